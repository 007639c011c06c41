package runtimetest;

// Calls from Java into objects that C++ implements.
public class Calls {
    public static int area(Shape shape, int scale) {
        return shape.area(scale);
    }

    public static String describe(Shape shape, String prefix) {
        return shape.describe(prefix);
    }

    public static int next(Counter counter) {
        return counter.next();
    }

    // Runs the task on a new Java thread and waits for it; the name of the thread that ran it.
    public static String runOnJavaThread(Runnable task) throws InterruptedException {
        Thread thread = new Thread(task, "kavrin-runner");
        thread.start();
        thread.join();
        return thread.getName();
    }

    public static String loaderOf(Class<?> c) {
        ClassLoader loader = c.getClassLoader();
        return loader == null ? "boot" : loader.getClass().getName();
    }

    // An exception whose message cannot be read: its getMessage throws.
    public static class Unreadable extends RuntimeException {
        public String getMessage() {
            throw new IllegalStateException("the message is not to be read");
        }
    }

    public static int throwUnreadable() {
        throw new Unreadable();
    }

    // What Java catches from shape.area(scale): "none", or the class name of what it caught.
    public static String failureOfArea(Shape shape, int scale) {
        try {
            shape.area(scale);
            return "none";
        } catch (Unreadable e) {
            return "its own " + e.getClass().getName();
        } catch (Throwable t) {
            return t.getClass().getName() + ": " + t.getMessage();
        }
    }

    // Calls shape.area(scale) until its C++ object is gone (an IllegalStateException); how many
    // calls answered something other than `expected`.
    public static int callUntilGone(Shape shape, int scale, int expected) {
        int wrong = 0;
        while (true) {
            try {
                if (shape.area(scale) != expected)
                    wrong++;
            } catch (IllegalStateException e) {
                return wrong;
            }
        }
    }
}
