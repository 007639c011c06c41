package classgentest;

/** A Clashing implemented in Java: the delegate of delegators of Clashing. */
public class ClashingValues implements Clashing {
    public int bytes() { return 1; }

    public String methods() { return "Java methods"; }

    public int _clazzName() { return 3; }

    public int ClashingJNIImpl() { return 4; }

    public int ClashingJNIDelegator() { return 5; }

    public int getDelegator() { return 6; }

    public int endJavaCalls() { return 7; }

    public boolean isNullObject() { return true; }
}
