package callbench;

import java.util.function.Function;

// Java loops over a Function, one loop per kind of function so that each call site sees one class:
// the anchors are functions whose apply is a native method the benchmark registers itself, the
// others are C++ objects of a generated implementation of Function.
public final class Loops {
  private Loops() {}

  // apply(x) is x, in raw JNI.
  public static final class RawIdentity implements Function<Object, Object> {
    public native Object apply(Object x);
  }

  // apply(x) is the Long x + 1, in raw JNI.
  public static final class RawIncrement implements Function<Object, Object> {
    public native Object apply(Object x);
  }

  // Each: n calls of f.apply(x), and the last result.
  public static Object rawIdentity(Function<Object, Object> f, Object x, int n) {
    Object r = null;
    for (int i = 0; i < n; ++i) r = f.apply(x);
    return r;
  }

  public static Object cppIdentity(Function<Object, Object> f, Object x, int n) {
    Object r = null;
    for (int i = 0; i < n; ++i) r = f.apply(x);
    return r;
  }

  public static Object rawIncrement(Function<Object, Object> f, Object x, int n) {
    Object r = null;
    for (int i = 0; i < n; ++i) r = f.apply(x);
    return r;
  }

  public static Object cppIncrement(Function<Object, Object> f, Object x, int n) {
    Object r = null;
    for (int i = 0; i < n; ++i) r = f.apply(x);
    return r;
  }
}
