// KAVRINLIB: the base class of generated interface implementations and delegators.
//
// A JNIInterface is the C++ peer of a Java object of a small generated Java class whose methods
// forward to native methods. `init` makes the class available in the VM (found, or defined from
// the bytes the generated C++ class carries), registers the native methods, creates the Java
// object and stores in its long field "peer" the number under which the library finds the C++
// objects that share it. The generated native methods ask for the C++ object with a Receiver.
//
// Copies share the Java object. Its calls reach one C++ object that shares it: the one that made
// it, and when that one ends, the oldest of those that remain (so a copy never takes the calls
// from a living object). Making, copying, assigning and destroying objects on any thread while
// Java calls the Java object is safe: which object receives the calls changes atomically, a call
// never reaches an object once its endJavaCalls has begun (JNIInterface's destructor calls it),
// and endJavaCalls waits for the calls that other threads are making into its object. Once no C++ object shares the
// Java object any more, Java code that kept it gets an IllegalStateException from an implementation, and the class's
// own Java methods from a delegator; the same whatever other objects of the class remain, as the natives of a class
// stay registered while the VM lives.
//
// The rule: Java's calls must be stopped before the object that receives them begins to end. The
// parts of a class derived from JNIInterface end before JNIInterface's destructor runs, and a
// call that arrives meanwhile reaches a half-destroyed object. So a class derived from a
// generated implementation or delegator calls endJavaCalls() first in its destructor:
//
//   MyShape::~MyShape() { endJavaCalls(); /* then its own clean-up */ }
//
// From then on the Java object's calls go to the next object that shares it (or fail as when
// none does), and the calls that other threads were making into this one have returned.
//
// Finding the C++ object of a call takes no lock: calls from any number of Java threads run side
// by side, and an object argument is held through the call's own local reference (see
// JObject_t and Receiver).
//
// A delegator (init with a delegate) forwards to its delegate, a Java object of the delegated
// class: the generated C++ methods call the delegate's. Made with an empty delegate, it makes
// nothing: it stays a null object, Java gets null where it is passed, and no C++ method of it
// runs. A delegator therefore cannot stand for an abstract class that has no Java object to
// delegate to: implement the interface the class stands for instead (whose methods all reach C++),
// or delegate to an object of a concrete Java subclass, whose own code then calls its own methods
// rather than the C++ overrides.
//
// JObject_t is a virtual base: a generated class derives from JNIInterface and from the class that
// stands for its Java type, both of which hold the Java object in that one JObject_t.
//
// A class defined from bytes goes into the class loader of the interface it implements or the
// class it extends (the boot loader for classes under java/), so that it sees them, and is
// defined once per process. One lock (recursive) serialises set-ups.
#ifndef KAVRIN_JNIINTEFACE_H
#define KAVRIN_JNIINTEFACE_H

#include "JNIHelpers.h"

// The address of the frame of the function it is written in, above everything that function and
// those it calls keep on the stack: what a generated native method gives its Receiver.
#if defined(_MSC_VER)
#include <intrin.h>
#define KAVRIN_NATIVE_FRAME() _AddressOfReturnAddress()
#else
#define KAVRIN_NATIVE_FRAME() __builtin_frame_address(0)
#endif

namespace jni_helpers {

class KAVRIN_API JNIInterface : public virtual JObject_t {
 public:
  JNIInterface();
  // A copy shares the Java object, the class and the delegate; it receives the Java object's
  // calls once every object that shared it before has ended. Never throws.
  JNIInterface(const JNIInterface& other);
  // Shares the other's Java object, class and delegate, and receives the Java object's calls
  // once every object that shared it before has ended. The Java object this one shared before
  // is let go (as by the destructor). Assigning an object to itself does nothing.
  JNIInterface& operator=(const JNIInterface& other);
  virtual ~JNIInterface();

  // Stops Java's calls into this object and waits for those that other threads are making into
  // it (a call of this thread that this object is serving goes on). The Java object's calls go to
  // the next object that shares it from now on. Call it first in the destructor of a derived
  // class; calling it again does nothing. Never throws.
  void endJavaCalls();

  // The C++ object that receives the calls of the Java object whose "peer" field holds `peer`,
  // held for one call from Java: made on the stack of a generated native method, it keeps the
  // object from being handed over while the call runs. Empty (`!` gives true) when no C++ object
  // shares the Java object (also for 0, a Java object not set up yet). Finding the object takes
  // no lock: calls on any number of threads at once do not wait for each other. `frame` is the
  // native method's frame address (KAVRIN_NATIVE_FRAME()); without it, arguments are held through
  // global references.
  class KAVRIN_API Receiver {
   public:
    explicit Receiver(jlong peer, const void* frame = 0);
    ~Receiver();
    JNIInterface* get() const { return m_pObject; }
    bool operator!() const { return m_pObject == 0; }
    // An object argument of the call as the C++ type `Type` that stands for the parameter's Java
    // type (or JObject_t), `local` as the native method received it: held through that local
    // reference (see JObject_t). Java has made sure of its class.
    template <typename Type>
    Type argument(jobject local) {
      Type object;
      hold(object, local);
      return object;
    }
    // The object result of the call, as the native method returns it to Java: a local reference
    // that lives until the call returns (null for an empty object).
    jobject result(const JObject_t& object);

   private:
    Receiver(const Receiver&);
    Receiver& operator=(const Receiver&);
    // Makes the empty `object` hold `local`.
    void hold(JObject_t& object, jobject local);

    JNIInterface* m_pObject;
    void* m_pLevel;  // the call's record on its thread, or null
  };

 protected:
  // Interface implementation: the generated class `className` (slash form) with its native
  // methods and its class-file bytes. Failures are thrown as JVMException
  // "Creating Interface Implementation:\r\n" + the Java stack trace or the runtime's own error
  // ("Environment not initialized" once the VM has ended).
  void init(CSmartString className, const JNINativeMethod* methods, int methodCount, const signed char* classBytes,
            int byteCount);
  // Delegator: as above, forwarding to `delegate`; the Java object is made with the
  // constructor `ctorSignature` and `ctorArgs` (null: the constructor without arguments). An
  // empty `delegate` makes no Java object: the delegator stays a null object (see above).
  void init(JObject_t delegate, CSmartString className, const JNINativeMethod* methods, int methodCount,
            const signed char* classBytes, int byteCount, CSmartString ctorSignature, jvalue* ctorArgs);
  // The object a delegator forwards to.
  JObject_t getDelegator();

 private:
  jclass getClass(CSmartString name, const signed char* classBytes, int byteCount);
  // Lets the Java object, the class and the delegate go. Never throws.
  void letGo();

  jclass m_clazz;  // global reference, or null
  jmethodID m_ctorID;
  CSmartString m_className;  // slash form
  JObject_t m_delegate;
  void* m_pLink;  // the C++ objects that share the Java object, or null
};

}  // namespace jni_helpers

#endif  // KAVRIN_JNIINTEFACE_H
