package broken;

// On the VM's class path; its super class is missing there.
public class Orphan extends Gone {
    public static void make() {
    }
}
