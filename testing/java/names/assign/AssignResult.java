package names.assign;

// An interface named like the member of JObject_t that generated code calls to keep an object
// result; it and Assign name each other.
public interface AssignResult {
    int value();

    Assign next();
}
