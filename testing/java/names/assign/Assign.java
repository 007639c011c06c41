package names.assign;

// A class named like the member of JObject_t that generated code calls to share an object; it and
// AssignResult name each other in constructors, results and fields.
public class Assign implements AssignResult {
    public static Assign last;

    public AssignResult previous;
    private final int value;

    public Assign() {
        this(1);
    }

    public Assign(AssignResult previous) {
        this(previous.value() + 1);
        this.previous = previous;
    }

    private Assign(int value) {
        this.value = value;
        last = this;
    }

    public int value() {
        return value;
    }

    public Assign next() {
        return new Assign(this);
    }

    public AssignResult back() {
        return previous;
    }

    public static int valueOf(AssignResult result) {
        return result.value();
    }
}
