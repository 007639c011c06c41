package broken;

// The super class of Orphan and Stray, compiled with them and then left out of every class path.
public class Gone {
}
