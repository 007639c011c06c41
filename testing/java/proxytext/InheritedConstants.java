package proxytext;

/**
 * Inherits constants that several of its super types declare: Java resolves a field in the class
 * first, then in its interfaces in their order, then in its super class. LEVEL is Second's (an
 * interface before the super classes), SHARED First's (the earlier interface), and
 * serialVersionUID ConstantMiddle's, a private one that hides ConstantRoot's.
 */
public class InheritedConstants extends ConstantMiddle implements FirstConstants, SecondConstants {
}

class ConstantRoot {
    static final long serialVersionUID = 1L;
    public static final int LEVEL = 1;
}

class ConstantMiddle extends ConstantRoot {
    private static final long serialVersionUID = 2L;
    public static final int LEVEL = 2;
}

interface FirstConstants {
    int SHARED = 10;
}

interface SecondConstants {
    int SHARED = 20;
    int LEVEL = 30;
}
