package broken;

// Given only to the runtime's own loader; its super class is missing there too.
public class Stray extends Gone {
}
