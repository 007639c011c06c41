package classgentest;

/**
 * Methods named like the members that generated C++ classes declare or inherit: the class bytes
 * and the methods table, the Java class name, the C++ classes of the implementation and of the
 * delegator, and members of the runtime's base classes.
 */
public interface Clashing {
    int bytes();

    String methods();

    int _clazzName();

    int ClashingJNIImpl();

    int ClashingJNIDelegator();

    int getDelegator();

    int endJavaCalls();

    boolean isNullObject();
}
