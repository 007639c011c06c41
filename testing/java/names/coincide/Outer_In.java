package names.coincide;

/** Its C++ name would be that of the nested class names.coincide.Outer$In: both Outer_In. */
public class Outer_In {
    public String which() { return "Outer_In"; }
    public static Outer.In other() { return new Outer.In(); }
}
