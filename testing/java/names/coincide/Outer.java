package names.coincide;

/** Its nested class Outer$In would have the C++ name of names.coincide.Outer_In: both Outer_In. */
public class Outer {
    public static class In {
        public String which() { return "Outer$In"; }
        public static Outer_In other() { return new Outer_In(); }
    }
}
