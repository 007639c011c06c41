// The runtime library against JDK 17's VM, found through the registry. Each case runs in a
// process of its own (a process hosts one VM), with -Xcheck:jni.
#include "JvmSupport.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <pthread.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

using jni_helpers::CSmartString;
using jni_helpers::JStringHelper;
using jni_helpers::JVM;
using jni_helpers::JVMException;

namespace {

// Looks up the test class through the helper. EXPECT_NE records a failure but does not stop the
// test, so a caller may still get null back. The caller owns the returned local reference and
// deletes it.
jclass echoClass() {
  jclass cls = JNIEnvHelper::FindClass("runtimetest/Echo");
  EXPECT_NE(cls, nullptr);
  return cls;
}

// Calls System.getProperty with a Java string built by JStringHelper and turns the result into
// std::string with javaText. Only the class reference is deleted here, because a jmethodID is not
// a reference and needs no release.
std::string systemProperty(const char* name) {
  jclass system = JNIEnvHelper::FindClass("java/lang/System");
  jmethodID get = JNIEnvHelper::GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  JStringHelper key{CSmartString(name)};
  std::string value = javaText(JNIEnvHelper::CallStaticObjectMethod(system, get, static_cast<jobject>(key)));
  JNIEnvHelper::DeleteLocalRef(system);
  return value;
}

// Looks up toString on java.lang.Object so that the call dispatches on the object's real class. A
// List then prints its elements in brackets, and a throwable prints "class: message".
std::string toString(jobject obj) {
  jclass object = JNIEnvHelper::FindClass("java/lang/Object");
  jmethodID toString = JNIEnvHelper::GetMethodID(object, "toString", "()Ljava/lang/String;");
  std::string value = javaText(JNIEnvHelper::CallObjectMethod(obj, toString));
  JNIEnvHelper::DeleteLocalRef(object);
  return value;
}

// Whether the object behind a weak reference has been collected, after asking for a collection.
bool collected(jweak weak) {
  // System.gc is only a request, so the loop asks up to 20 times and stops as soon as the referent
  // is gone. Comparing a weak global reference with null through IsSameObject is how JNI tells
  // whether its object has been collected.
  jclass system = JNIEnvHelper::FindClass("java/lang/System");
  jmethodID gc = JNIEnvHelper::GetStaticMethodID(system, "gc", "()V");
  bool gone = false;
  for (int i = 0; i < 20 && !gone; ++i) {
    JNIEnvHelper::CallStaticVoidMethod(system, gc);
    gone = JNIEnvHelper::IsSameObject(weak, nullptr) == JNI_TRUE;
  }
  JNIEnvHelper::DeleteLocalRef(system);
  return gone;
}

jint JNICALL nativeTwice(JNIEnv*, jclass, jint value) { return 2 * value; }

}  // namespace

// The class path expected at 73 is the CLASSPATH seed, then ':', then the folder given to
// initClassPath, so the environment's entries come first. Of the five options added, the duplicate
// is expected once and the empty one must not stop load from succeeding.
TEST_F(JvmTest, ClassPathAndSortedOptionsReachTheVm) {
  kavrin_test::ScopedEnv classPath("CLASSPATH", std::string("/seed/classes"));
  JVM::initClassPath(RUNTIME_TEST_CLASSES);
  JVM::addOption("-Dkavrin.z=last");
  JVM::addOption("-Dkavrin.a=first");
  JVM::addOption("-Dkavrin.a=first");
  JVM::addOption("");
  JVM::addOption("-Xcheck:jni");
  JVM::load();

  EXPECT_EQ(systemProperty("java.class.path"), std::string("/seed/classes:") + RUNTIME_TEST_CLASSES);
  EXPECT_EQ(systemProperty("kavrin.a"), "first");
  EXPECT_EQ(systemProperty("kavrin.z"), "last");

  // The VM's own list of its arguments: each option once, in sorted order.
  jclass factory = JNIEnvHelper::FindClass("java/lang/management/ManagementFactory");
  ASSERT_NE(factory, nullptr);
  jmethodID getBean =
      JNIEnvHelper::GetStaticMethodID(factory, "getRuntimeMXBean", "()Ljava/lang/management/RuntimeMXBean;");
  jobject bean = JNIEnvHelper::CallStaticObjectMethod(factory, getBean);
  jclass beanClass = JNIEnvHelper::FindClass("java/lang/management/RuntimeMXBean");
  jmethodID getArgs = JNIEnvHelper::GetMethodID(beanClass, "getInputArguments", "()Ljava/util/List;");
  jobject args = JNIEnvHelper::CallObjectMethod(bean, getArgs);
  // The VM's argument list printed as one bracketed text, so the position of each option can be
  // compared with find.
  const std::string list = toString(args);
  // Releases the four local references made for the lookup in a single call.
  deleteLocalRefs(args, beanClass, bean, factory);
  const std::size_t a = list.find("-Dkavrin.a=first");
  const std::size_t z = list.find("-Dkavrin.z=last");
  const std::size_t x = list.find("-Xcheck:jni");
  ASSERT_NE(a, std::string::npos) << list;
  // Sorted by bytes: "-Dkavrin.a" comes before "-Dkavrin.z" because 'a' < 'z', and both come
  // before "-Xcheck:jni" because 'D' (0x44) < 'X' (0x58). Other arguments the VM adds on its own
  // may lie between them; only the order is checked.
  EXPECT_LT(a, z) << list;
  EXPECT_LT(z, x) << list;
  // Searching again from one past the first match proves that the option reached the VM only once.
  EXPECT_EQ(list.find("-Dkavrin.a=first", a + 1), std::string::npos) << list;
}

TEST_F(JvmTest, ClassPathWildcardsReachTheVmAsTheJarsOfTheFolder) {
  // The VM does not expand "dir/*" itself; the java launcher does, and so does the library.
  kavrin_test::TempDir dir("kavrin-wildcard");
  const std::string jar = dir.file("jars/tests.jar");
  std::filesystem::create_directories(dir.file("jars"));
  // Packs the compiled runtimetest package into jars/tests.jar with the jar tool, so the wildcard
  // has exactly one jar to expand to.
  ASSERT_EQ(kavrin_test::runCommand({kavrin_test::kJar, "cf", jar, "-C", RUNTIME_TEST_CLASSES, "runtimetest"}).exitCode,
            0);
  kavrin_test::ScopedEnv classPath("CLASSPATH", dir.file("jars") + "/*");
  JVM::addOption("-Xcheck:jni");
  // A wildcard over a folder that does not exist; the expected class path is the jar alone, so
  // this entry contributes nothing.
  JVM::initClassPath(CSmartString(dir.file("none/*").c_str()));
  JVM::load();
  EXPECT_EQ(systemProperty("java.class.path"), jar);
  // Finding Echo proves that the VM reads classes out of the jar the wildcard expanded to, and not
  // only the class path text.
  jclass echo = echoClass();
  JNIEnvHelper::DeleteLocalRef(echo);
}

TEST_F(JvmTest, NativesAnnouncedBeforeLoadAreCallableFromJava) {
  // The casts are needed because JNINativeMethod declares its name and signature as char*. The
  // count 1 passed below must match the one entry.
  JNINativeMethod method = {const_cast<char*>("nativeTwice"), const_cast<char*>("(I)I"),
                            reinterpret_cast<void*>(&nativeTwice)};
  JVM::registerNatives("runtimetest/Echo", &method, 1);
  startVm();
  jclass echo = echoClass();
  jmethodID callNative = JNIEnvHelper::GetStaticMethodID(echo, "callNative", "(I)I");
  EXPECT_EQ(JNIEnvHelper::CallStaticIntMethod(echo, callNative, 20), 41);
  JNIEnvHelper::DeleteLocalRef(echo);
}

TEST_F(JvmTest, VersionOfTheLoadedVm) {
  startVm();
  EXPECT_EQ(JVM::jreTypeLoaded, jni_helpers::JRE_DEFAULT);
  // JVM::version reports the JNI level the library uses, while GetVersion asks the running VM; the
  // two are checked separately.
  EXPECT_EQ(JVM::version(), JNI_VERSION_1_2);  // "17" is newer than 1.6: treated as JNI 1.2
  EXPECT_GE(JNIEnvHelper::GetVersion(), JNI_VERSION_1_8);
  JavaVM* vm = nullptr;
  EXPECT_EQ(JNIEnvHelper::GetJavaVM(&vm), JNI_OK);
  EXPECT_NE(vm, nullptr);
}

// A std::thread starts with no environment. getEnv is expected to attach it, giving an env
// different from the main thread's, since JNIEnv is per thread.
TEST_F(JvmTest, GetEnvAttachesANewThread) {
  startVm();
  JNIEnv* mainEnv = JNIEnvHelper::getEnv();
  JavaVM* vm = nullptr;
  JNIEnvHelper::GetJavaVM(&vm);
  std::thread worker([&] {
    EXPECT_FALSE(JNIEnvHelper::isInitialized());
    JNIEnv* env = JNIEnvHelper::getEnv();
    EXPECT_NE(env, mainEnv);
    EXPECT_TRUE(JNIEnvHelper::isInitialized());
    void* vmEnv = nullptr;
    // Asking the VM directly confirms that the attach was real and that the helper's env is the
    // VM's env for this thread.
    EXPECT_EQ(vm->GetEnv(&vmEnv, JNI_VERSION_1_2), JNI_OK);
    EXPECT_EQ(vmEnv, env);
    jclass echo = echoClass();
    jmethodID twice = JNIEnvHelper::GetStaticMethodID(echo, "twice", "(I)I");
    EXPECT_EQ(JNIEnvHelper::CallStaticIntMethod(echo, twice, 21), 42);
    JNIEnvHelper::DeleteLocalRef(echo);
    // The library reports -1 for an attach asked on a thread already attached, as the test expects
    // here.
    EXPECT_EQ(JVM::attachCurrentThread(), -1);  // attached already
  });
  worker.join();
}

TEST_F(JvmTest, AThreadWhoseStackIsTooSmallForTheVmIsToldSo) {
  // Attached, a thread of the least stack the C library gives had the VM end the process; a
  // thread the VM refused was told only "Environment not initialized".
  startVm();
  struct Outcome {
    std::size_t stack = 0;
    std::string message;
  } outcome;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // pthread_attr_setstacksize refuses sizes below the platform minimum, so this assert proves that
  // 16 KB was accepted.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 16 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* out) -> void* {
                  Outcome& o = *static_cast<Outcome*>(out);
                  pthread_attr_t own;
                  // pthread_getattr_np reads the stack the thread really got, which can differ
                  // from the size asked for.
                  if (pthread_getattr_np(pthread_self(), &own) == 0) {
                    pthread_attr_getstacksize(&own, &o.stack);
                    pthread_attr_destroy(&own);
                  }
                  // A sanitizer's thread start gives a thread a stack of its own least size.
                  if (o.stack != 16 * 1024) return nullptr;
                  o.message =
                      messageOf<jni_helpers::EnvironmentNotInitializedException>([] { JNIEnvHelper::getEnv(); });
                  return nullptr;
                },
                &outcome),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  // Checked only after the join, so the thread's writes to outcome are complete. A different size
  // means getEnv was never tried and the message check would not apply.
  if (outcome.stack != 16 * 1024) GTEST_SKIP() << "the thread got a stack of " << outcome.stack << " bytes, not 16 KB";
  EXPECT_EQ(outcome.message,
            "Environment not initialized: the Java VM did not attach the thread (-1), whose stack of 16 KB may be too "
            "small for the VM");
}

TEST_F(JvmTest, JavaExceptionBecomesJVMExceptionWithTheStackTrace) {
  startVm();
  jclass echo = echoClass();
  jmethodID failDeep = JNIEnvHelper::GetStaticMethodID(echo, "failDeep", "(I)V");
  jclass illegalState = JNIEnvHelper::FindClass("java/lang/IllegalStateException");
  try {
    // failDeep(2) is expected to throw IllegalStateException("deep failure") through fail. The
    // helper turns the pending Java exception into a C++ JVMException whose message is the Java
    // stack trace text.
    JNIEnvHelper::CallStaticVoidMethod(echo, failDeep, 2);
    ADD_FAILURE() << "nothing thrown";
  } catch (const JVMException& e) {
    const std::string message = text(e.getMessage());
    // rfind(x, 0) == 0 tests for a prefix: the message must begin with the exception's toString
    // line.
    EXPECT_EQ(message.rfind("java.lang.IllegalStateException: deep failure\n", 0), 0u) << message;
    EXPECT_NE(message.find("\tat runtimetest.Echo.fail(Echo.java:"), std::string::npos) << message;
    EXPECT_NE(message.find("\tat runtimetest.Echo.failDeep(Echo.java:"), std::string::npos) << message;
    // The Java exception itself is kept; a copy, and an exception that adds to the text,
    // share it; thrown again it is the one pending.
    ASSERT_NE(e.getThrowable(), nullptr);
    EXPECT_TRUE(JNIEnvHelper::IsInstanceOf(JObject_t(e.getThrowable()), illegalState));
    const JVMException copy(e);
    // Builds a new message with "context:" in front of the old one, yet still carries the same
    // Java throwable as e.
    const JVMException wrapped(CSmartString("context:\n") + e.getMessage(), e);
    EXPECT_EQ(copy.getThrowable(), e.getThrowable());
    EXPECT_EQ(wrapped.getThrowable(), e.getThrowable());
    // Throw makes the kept throwable pending again. ExceptionOccurred hands back a new local
    // reference to it, and the clear comes before any other use, because JNI allows only a few
    // functions while an exception is pending.
    EXPECT_EQ(JNIEnvHelper::Throw(wrapped.getThrowable()), JNI_OK);
    jthrowable pending = JNIEnvHelper::ExceptionOccurred();
    JNIEnvHelper::ExceptionClear();
    EXPECT_TRUE(JNIEnvHelper::IsSameObject(pending, e.getThrowable()));
    JNIEnvHelper::DeleteLocalRef(pending);
  }
  // Nothing is left pending after the catch: the helper cleared the Java exception when it made
  // the C++ one.
  EXPECT_FALSE(JNIEnvHelper::ExceptionCheck());
  // An exception made from text alone has no Java throwable behind it.
  EXPECT_EQ(JVMException("made in C++").getThrowable(), nullptr);
  JNIEnvHelper::DeleteLocalRef(illegalState);

  try {
    // The VM raises NoSuchMethodError for an unknown method; the helper reports it as a
    // JVMException that starts with that class name.
    JNIEnvHelper::GetMethodID(echo, "absent", "()V");
    ADD_FAILURE() << "nothing thrown";
  } catch (const JVMException& e) {
    const std::string message = text(e.getMessage());
    EXPECT_EQ(message.rfind("java.lang.NoSuchMethodError", 0), 0u) << message;
  }

  // The message comes first and the class name second, the reverse of JNI's own ThrowNew(clazz,
  // msg).
  JNIEnvHelper::ThrowNew("with a place", "java/lang/Error");
  try {
    // Turns the pending Error into a JVMException whose message starts with "file:line" and a
    // newline, here "Foo.cpp:42", followed by the trace.
    JNIEnvHelper::exceptionCheck(42, "Foo.cpp");
    ADD_FAILURE() << "nothing thrown";
  } catch (const JVMException& e) {
    EXPECT_EQ(text(e.getMessage()).rfind("Foo.cpp:42\njava.lang.Error: with a place\n", 0), 0u);
  }
  EXPECT_FALSE(JNIEnvHelper::ExceptionCheck());
  JNIEnvHelper::DeleteLocalRef(echo);
}

TEST_F(JvmTest, FindClassOfAMissingClassGivesNullWithNothingPending) {
  startVm();
  // JNI's FindClass raises NoClassDefFoundError for a missing class; the helper is expected to
  // return null and leave no exception pending. An empty name also gives null.
  EXPECT_EQ(JNIEnvHelper::FindClass("no/such/Missing"), nullptr);
  EXPECT_FALSE(JNIEnvHelper::ExceptionCheck());
  EXPECT_EQ(JNIEnvHelper::FindClass(CSmartString()), nullptr);
}

TEST_F(JvmTest, TwoTextThrowNewLeavesExactlyThatExceptionPending) {
  startVm();
  EXPECT_EQ(JNIEnvHelper::ThrowNew("bad value", "java/lang/IllegalArgumentException"), JNI_OK);
  ASSERT_TRUE(JNIEnvHelper::ExceptionCheck());
  jthrowable thrown = JNIEnvHelper::ExceptionOccurred();
  JNIEnvHelper::ExceptionClear();
  jclass iae = JNIEnvHelper::FindClass("java/lang/IllegalArgumentException");
  // Class references are compared with IsSameObject because two local references to one class can
  // be different handles.
  jclass thrownClass = JNIEnvHelper::GetObjectClass(thrown);
  EXPECT_TRUE(JNIEnvHelper::IsSameObject(thrownClass, iae));
  jmethodID getMessage = JNIEnvHelper::GetMethodID(iae, "getMessage", "()Ljava/lang/String;");
  EXPECT_EQ(javaText(JNIEnvHelper::CallObjectMethod(thrown, getMessage)), "bad value");

  // With the message alone: a java.lang.RuntimeException.
  JNIEnvHelper::ThrowNew("only a message");
  jthrowable second = JNIEnvHelper::ExceptionOccurred();
  JNIEnvHelper::ExceptionClear();
  EXPECT_EQ(toString(second), "java.lang.RuntimeException: only a message");
  deleteLocalRefs(second, thrownClass, iae, thrown);
}

TEST_F(JvmTest, EveryPrimitiveTypeRoundTripsThroughTheVariadicForms) {
  startVm();
  jclass echo = echoClass();
  jclass child = JNIEnvHelper::FindClass("runtimetest/EchoChild");
  ASSERT_NE(child, nullptr);
  jobject kid = JNIEnvHelper::NewObject(child, JNIEnvHelper::GetMethodID(child, "<init>", "()V"));

  // Each value sits at a limit of its type (jchar 0xFFFF is 65535, unsigned), so any truncation or
  // sign change on the way would show. Through "..." the small types travel promoted to int and
  // jfloat to double, so exact round trips prove each one is narrowed back by the signature.
  const jboolean z = JNI_TRUE;
  const jbyte b = -128;
  const jchar c = 0xFFFF;
  const jshort s = -32768;
  const jint i = INT_MIN;
  const jlong j = LLONG_MIN;
  const jfloat f = -1.5e-38f;
  const jdouble d = 1.0e300;

  // Short lookups of Echo's static and instance method IDs by name and signature.
  auto sid = [&](const char* name, const char* sig) { return JNIEnvHelper::GetStaticMethodID(echo, name, sig); };
  auto mid = [&](const char* name, const char* sig) { return JNIEnvHelper::GetMethodID(echo, name, sig); };

  // Static
  EXPECT_EQ(JNIEnvHelper::CallStaticBooleanMethod(echo, sid("sechoZ", "(Z)Z"), z), z);
  EXPECT_EQ(JNIEnvHelper::CallStaticByteMethod(echo, sid("sechoB", "(B)B"), b), b);
  EXPECT_EQ(JNIEnvHelper::CallStaticCharMethod(echo, sid("sechoC", "(C)C"), c), c);
  EXPECT_EQ(JNIEnvHelper::CallStaticShortMethod(echo, sid("sechoS", "(S)S"), s), s);
  EXPECT_EQ(JNIEnvHelper::CallStaticIntMethod(echo, sid("sechoI", "(I)I"), i), i);
  EXPECT_EQ(JNIEnvHelper::CallStaticLongMethod(echo, sid("sechoJ", "(J)J"), j), j);
  EXPECT_EQ(JNIEnvHelper::CallStaticFloatMethod(echo, sid("sechoF", "(F)F"), f), f);
  EXPECT_EQ(JNIEnvHelper::CallStaticDoubleMethod(echo, sid("sechoD", "(D)D"), d), d);
  jobject same =
      JNIEnvHelper::CallStaticObjectMethod(echo, sid("sechoL", "(Ljava/lang/Object;)Ljava/lang/Object;"), kid);
  EXPECT_TRUE(JNIEnvHelper::IsSameObject(same, kid));
  JNIEnvHelper::DeleteLocalRef(same);
  JNIEnvHelper::CallStaticVoidMethod(echo, sid("sstore", "(I)V"), 77);
  EXPECT_EQ(JNIEnvHelper::GetStaticIntField(echo, JNIEnvHelper::GetStaticFieldID(echo, "si", "I")), 77);
  // The describe call passes every type at once; 2.5f and -0.125 are exact in binary, so Java
  // prints them exactly as "2.5" and "-0.125".
  EXPECT_EQ(javaText(JNIEnvHelper::CallStaticStringMethod(echo, sid("label", "(I)Ljava/lang/String;"), 3)), "item3");
  EXPECT_EQ(javaText(JNIEnvHelper::CallStaticObjectMethod(echo, sid("describe", "(ZBCSIJFD)Ljava/lang/String;"), z, b,
                                                          c, s, i, j, 2.5f, -0.125)),
            "true,-128,65535,-32768,-2147483648,-9223372036854775808,2.5,-0.125");

  // Virtual calls reach the subclass; non-virtual ones the class named.
  EXPECT_EQ(JNIEnvHelper::CallBooleanMethod(kid, mid("echoZ", "(Z)Z"), z), JNI_FALSE);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualBooleanMethod(kid, echo, mid("echoZ", "(Z)Z"), z), z);
  EXPECT_EQ(JNIEnvHelper::CallByteMethod(kid, mid("echoB", "(B)B"), b), b + 1);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualByteMethod(kid, echo, mid("echoB", "(B)B"), b), b);
  // 0x41 + 1 gives 0x42.
  EXPECT_EQ(JNIEnvHelper::CallCharMethod(kid, mid("echoC", "(C)C"), jchar(0x41)), 0x42);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualCharMethod(kid, echo, mid("echoC", "(C)C"), c), c);
  EXPECT_EQ(JNIEnvHelper::CallShortMethod(kid, mid("echoS", "(S)S"), s), s + 1);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualShortMethod(kid, echo, mid("echoS", "(S)S"), s), s);
  EXPECT_EQ(JNIEnvHelper::CallIntMethod(kid, mid("echoI", "(I)I"), i), i + 1);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualIntMethod(kid, echo, mid("echoI", "(I)I"), i), i);
  EXPECT_EQ(JNIEnvHelper::CallLongMethod(kid, mid("echoJ", "(J)J"), j), j + 1);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualLongMethod(kid, echo, mid("echoJ", "(J)J"), j), j);
  // 2.5f is used instead of f because -1.5e-38f + 1 rounds to exactly 1 and would not show the
  // input went through; 2.5 + 1 = 3.5 is exact.
  EXPECT_EQ(JNIEnvHelper::CallFloatMethod(kid, mid("echoF", "(F)F"), 2.5f), 3.5f);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualFloatMethod(kid, echo, mid("echoF", "(F)F"), f), f);
  EXPECT_EQ(JNIEnvHelper::CallDoubleMethod(kid, mid("echoD", "(D)D"), 2.5), 3.5);
  EXPECT_EQ(JNIEnvHelper::CallNonvirtualDoubleMethod(kid, echo, mid("echoD", "(D)D"), d), d);
  // The child's echoL returns null, while Echo's version, called non-virtually below, returns the
  // same object it was given.
  EXPECT_EQ(JNIEnvHelper::CallObjectMethod(kid, mid("echoL", "(Ljava/lang/Object;)Ljava/lang/Object;"), kid), nullptr);
  same =
      JNIEnvHelper::CallNonvirtualObjectMethod(kid, echo, mid("echoL", "(Ljava/lang/Object;)Ljava/lang/Object;"), kid);
  EXPECT_TRUE(JNIEnvHelper::IsSameObject(same, kid));
  JNIEnvHelper::DeleteLocalRef(same);
  // The field is found on Echo but read on the child object. The child's store(7) leaves 8 and
  // Echo's store(7) leaves 7.
  jfieldID fi = JNIEnvHelper::GetFieldID(echo, "i", "I");
  JNIEnvHelper::CallVoidMethod(kid, mid("store", "(I)V"), 7);
  EXPECT_EQ(JNIEnvHelper::GetIntField(kid, fi), 8);
  JNIEnvHelper::CallNonvirtualVoidMethod(kid, echo, mid("store", "(I)V"), 7);
  EXPECT_EQ(JNIEnvHelper::GetIntField(kid, fi), 7);

  // A constructor with every type, and the fields it set.
  jobject full = JNIEnvHelper::NewObject(echo, mid("<init>", "(ZBCSIJFDLjava/lang/String;)V"), z, b, c, s, i, j, 2.5f,
                                         -0.125, static_cast<jobject>(JStringHelper(CSmartString("txt"))));
  EXPECT_EQ(javaText(JNIEnvHelper::CallObjectMethod(full, mid("describeFields", "()Ljava/lang/String;"))),
            "true,-128,65535,-32768,-2147483648,-9223372036854775808,2.5,-0.125,txt");
  EXPECT_EQ(JNIEnvHelper::GetBooleanField(full, JNIEnvHelper::GetFieldID(echo, "z", "Z")), z);
  EXPECT_EQ(JNIEnvHelper::GetByteField(full, JNIEnvHelper::GetFieldID(echo, "b", "B")), b);
  EXPECT_EQ(JNIEnvHelper::GetCharField(full, JNIEnvHelper::GetFieldID(echo, "c", "C")), c);
  EXPECT_EQ(JNIEnvHelper::GetShortField(full, JNIEnvHelper::GetFieldID(echo, "s", "S")), s);
  EXPECT_EQ(JNIEnvHelper::GetLongField(full, JNIEnvHelper::GetFieldID(echo, "j", "J")), j);
  EXPECT_EQ(JNIEnvHelper::GetFloatField(full, JNIEnvHelper::GetFieldID(echo, "f", "F")), 2.5f);
  EXPECT_EQ(JNIEnvHelper::GetDoubleField(full, JNIEnvHelper::GetFieldID(echo, "d", "D")), -0.125);

  // Field setters of every type, instance and static.
  JNIEnvHelper::SetBooleanField(full, JNIEnvHelper::GetFieldID(echo, "z", "Z"), JNI_FALSE);
  JNIEnvHelper::SetByteField(full, JNIEnvHelper::GetFieldID(echo, "b", "B"), 127);
  JNIEnvHelper::SetCharField(full, JNIEnvHelper::GetFieldID(echo, "c", "C"), 0x20AC);
  JNIEnvHelper::SetShortField(full, JNIEnvHelper::GetFieldID(echo, "s", "S"), 32767);
  JNIEnvHelper::SetIntField(full, fi, INT_MAX);
  JNIEnvHelper::SetLongField(full, JNIEnvHelper::GetFieldID(echo, "j", "J"), LLONG_MAX);
  JNIEnvHelper::SetFloatField(full, JNIEnvHelper::GetFieldID(echo, "f", "F"), 0.25f);
  JNIEnvHelper::SetDoubleField(full, JNIEnvHelper::GetFieldID(echo, "d", "D"), -1e-300);
  JNIEnvHelper::SetObjectField(full, JNIEnvHelper::GetFieldID(echo, "text", "Ljava/lang/String;"), nullptr);
  EXPECT_EQ(javaText(JNIEnvHelper::CallObjectMethod(full, mid("describeFields", "()Ljava/lang/String;"))),
            "false,127,8364,32767,2147483647,9223372036854775807,0.25,-1.0E-300,null");
  // The static int field is left out here because sstore already set and checked it.
  JNIEnvHelper::SetStaticBooleanField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sz", "Z"), JNI_TRUE);
  JNIEnvHelper::SetStaticByteField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sb", "B"), b);
  JNIEnvHelper::SetStaticCharField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sc", "C"), c);
  JNIEnvHelper::SetStaticShortField(echo, JNIEnvHelper::GetStaticFieldID(echo, "ss", "S"), s);
  JNIEnvHelper::SetStaticLongField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sj", "J"), j);
  JNIEnvHelper::SetStaticFloatField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sf", "F"), f);
  JNIEnvHelper::SetStaticDoubleField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sd", "D"), d);
  JNIEnvHelper::SetStaticObjectField(echo, JNIEnvHelper::GetStaticFieldID(echo, "stext", "Ljava/lang/String;"),
                                     static_cast<jobject>(JStringHelper(CSmartString("static"))));
  EXPECT_EQ(JNIEnvHelper::GetStaticBooleanField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sz", "Z")), JNI_TRUE);
  EXPECT_EQ(JNIEnvHelper::GetStaticByteField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sb", "B")), b);
  EXPECT_EQ(JNIEnvHelper::GetStaticCharField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sc", "C")), c);
  EXPECT_EQ(JNIEnvHelper::GetStaticShortField(echo, JNIEnvHelper::GetStaticFieldID(echo, "ss", "S")), s);
  EXPECT_EQ(JNIEnvHelper::GetStaticLongField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sj", "J")), j);
  EXPECT_EQ(JNIEnvHelper::GetStaticFloatField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sf", "F")), f);
  EXPECT_EQ(JNIEnvHelper::GetStaticDoubleField(echo, JNIEnvHelper::GetStaticFieldID(echo, "sd", "D")), d);
  EXPECT_EQ(javaText(JNIEnvHelper::GetStaticObjectField(
                echo, JNIEnvHelper::GetStaticFieldID(echo, "stext", "Ljava/lang/String;"))),
            "static");

  // The A forms take the same values as a jvalue array.
  jvalue value;
  value.j = j;
  EXPECT_EQ(JNIEnvHelper::CallStaticLongMethodA(echo, sid("sechoJ", "(J)J"), &value), j);
  value.d = d;
  EXPECT_EQ(JNIEnvHelper::CallDoubleMethodA(kid, mid("echoD", "(D)D"), &value), d + 1);

  deleteLocalRefs(full, kid, child, echo);
}

namespace {
// Global because the replacement JNI functions below are lambdas without captures, which become
// plain function pointers and cannot carry state. The counters are atomic for that reason too.
std::atomic<int> gNewGlobalRefs{0};
std::atomic<int> gDeleteGlobalRefs{0};
// The original function table, which both hooks forward to after counting.
const JNINativeInterface_* gRealFunctions = nullptr;
}  // namespace

TEST_F(JvmTest, ObjectCopiesShareOneGlobalReference) {
  startVm();
  jclass echo = echoClass();
  jobject local = JNIEnvHelper::NewObject(echo, JNIEnvHelper::GetMethodID(echo, "<init>", "()V"));
  jweak weak = JNIEnvHelper::NewWeakGlobalRef(local);

  // Count this thread's global references by routing two of its JNI functions through counters.
  JNIEnv* env = JNIEnvHelper::getEnv();
  gRealFunctions = env->functions;
  // Copies the whole table, replaces two entries, and installs the copy on this thread's env only.
  // Other threads and the helper's other calls are unaffected.
  JNINativeInterface_ counting = *env->functions;
  counting.NewGlobalRef = [](JNIEnv* e, jobject o) -> jobject {
    ++gNewGlobalRefs;
    return gRealFunctions->NewGlobalRef(e, o);
  };
  counting.DeleteGlobalRef = [](JNIEnv* e, jobject o) {
    ++gDeleteGlobalRefs;
    gRealFunctions->DeleteGlobalRef(e, o);
  };
  env->functions = &counting;
  {
    // Making a JObject_t from a local reference takes one global reference; the local is deleted
    // right after, and the object stays reachable through first.
    JObject_t first(local);
    JNIEnvHelper::DeleteLocalRef(local);
    JObject_t second(first);
    JObject_t third;
    third = second;
    JObject_t* fourth = new JObject_t(third);
    *fourth = first;
    EXPECT_EQ(static_cast<jobject>(*fourth), static_cast<jobject>(first));
    EXPECT_EQ(gNewGlobalRefs, 1);
    delete fourth;
    { JObject_t fifth = second; }
    EXPECT_EQ(gDeleteGlobalRefs, 0);
    EXPECT_FALSE(collected(weak));  // still held
  }
  EXPECT_EQ(gNewGlobalRefs, 1);
  // When the last copy left the scope, the single global reference was deleted exactly once.
  EXPECT_EQ(gDeleteGlobalRefs, 1);
  // Restored before the weak check; counting is a local of this test and must not stay installed
  // on the env afterwards.
  env->functions = gRealFunctions;
  EXPECT_TRUE(collected(weak));

  // The last copy released on a thread that has no environment: attached for the moment.
  local = JNIEnvHelper::NewObject(echo, JNIEnvHelper::GetMethodID(echo, "<init>", "()V"));
  jweak weak2 = JNIEnvHelper::NewWeakGlobalRef(local);
  JObject_t* held = new JObject_t(local);
  JNIEnvHelper::DeleteLocalRef(local);
  // The releasing thread has no env. The test expects the library to attach it for the release and
  // detach it again, and the object to be collectable afterwards, which proves the global
  // reference was deleted.
  std::thread releaser([&] {
    delete held;
    EXPECT_FALSE(JNIEnvHelper::isInitialized());  // detached again
  });
  releaser.join();
  EXPECT_TRUE(collected(weak2));
  JNIEnvHelper::DeleteWeakGlobalRef(weak2);
  JNIEnvHelper::DeleteWeakGlobalRef(weak);
  JNIEnvHelper::DeleteLocalRef(echo);
}

TEST_F(JvmTest, StringsAndArraysThroughTheHelpers) {
  startVm();
  // Five UTF-16 units: an embedded zero, a unit outside ASCII, and a surrogate pair. The length
  // must count all five and the round trip must keep the zero.
  const unsigned short units[] = {'a', 0, 0x20AC, 0xD834, 0xDD1E};
  CSmartString source(units, 5);
  JStringHelper helper(source);
  EXPECT_EQ(JNIEnvHelper::GetStringLength(static_cast<jstring>(static_cast<jobject>(helper))), 5);
  EXPECT_EQ(static_cast<CSmartString>(helper), source);
  // An empty text becomes a real Java "" and not a null object.
  JStringHelper empty(CSmartString(""));
  EXPECT_FALSE(empty.isNullObject());
  EXPECT_EQ(static_cast<CSmartString>(empty), CSmartString(""));

  const jint values[] = {1, -2, INT_MAX};
  jni_helpers::JIntArray ints(values, 3);
  EXPECT_EQ(ints.length(), 3);
  jint back[3] = {};
  ints.getRegion(0, 3, back);
  EXPECT_EQ(back[2], INT_MAX);
  // A region of five elements from index 2 reaches past the last index of a three-element array,
  // so the VM raises an exception that arrives as JVMException.
  EXPECT_THROW(ints.getRegion(2, 5, back), JVMException);  // ArrayIndexOutOfBoundsException
  jni_helpers::JIntArray copy(static_cast<const JObject_t&>(ints));
  EXPECT_EQ(copy.length(), 3);
  EXPECT_EQ(jni_helpers::JIntArray(0L).length(), 0);
  // A helper holds arrays of its type only: an int[] helper refuses a long[] (whose longs it would
  // read in halves) and a String (whose fields it would write over), naming both types.
  const jlong longValues[] = {1, 2};
  const jni_helpers::JLongArray longs(longValues, 2);
  // refusal is messageOf instantiated for JVMException, and it returns the message of the
  // exception the lambda throws.
  const auto refusal = messageOf<JVMException>;
  EXPECT_EQ(refusal([&] { jni_helpers::JIntArray wrong(static_cast<jobject>(longs)); }),
            "JIntArray: the object is a long[], not an int[]: an array helper holds arrays of its type only");
  EXPECT_EQ(refusal([&] { jni_helpers::JIntArray wrong(static_cast<const JObject_t&>(helper)); }),
            "JIntArray: the object is a java.lang.String, not an int[]: an array helper holds arrays of its type only");
  // A null object is not refused; the helper just holds null.
  EXPECT_TRUE(jni_helpers::JIntArray(static_cast<jobject>(nullptr)).isNullObject());
  // An object array helper takes any array of references, and nothing else.
  jni_helpers::JObjectArrayHelper held(static_cast<jobject>(jni_helpers::JStringArrayHelper(nullptr, 0)));
  EXPECT_EQ(held.length(), 0);
  EXPECT_NE(refusal([&] {
              jni_helpers::JObjectArrayHelper wrong(static_cast<jobject>(ints));
            }).find("the object is an int[], not a java.lang.Object[]"),
            std::string::npos);

  // A default CSmartString becomes a null element, which getString returns as a text that tests
  // false.
  const CSmartString texts[] = {CSmartString("one"), CSmartString(), CSmartString("three")};
  jni_helpers::JStringArrayHelper strings(texts, 3);
  EXPECT_EQ(strings.length(), 3);
  EXPECT_EQ(text(strings.getString(0)), "one");
  EXPECT_TRUE(!strings.getString(1));
  EXPECT_EQ(text(strings.getString(2)), "three");
  jni_helpers::JStringArrayHelper none(0L);
  EXPECT_TRUE(none.isNullObject());
  // String[] has no toString of its own, so Java prints the type name "[Ljava.lang.String;"
  // followed by '@' and a hash.
  EXPECT_EQ(toString(static_cast<jobject>(strings)).rfind("[Ljava.lang.String;", 0), 0u);
}

namespace {

// A field of /proc/self/status in bytes ("VmHWM:", the most memory the process has held since the
// last reset, or "VmRSS:"), or -1.
long long statusBytes(const char* field) {
  // Values in /proc/self/status are given in kB. atoll skips the spaces after the field name and
  // stops at " kB", so "VmRSS:   123456 kB" gives 123456 * 1024 = 126418944 bytes.
  std::istringstream status(kavrin_test::readFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
  return -1;
}

}  // namespace

TEST_F(JvmTest, AHundredMillionCharactersBecomeTextWithOneMoreCopyOfTheirUnits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts as the process's";
#endif
  startVm();
  // The string is 100,000,000 characters, made by repeating ten digits 10,000,000 times; this fits
  // in jint.
  const long long n = 100 * 1000 * 1000;
  jclass stringClass = JNIEnvHelper::FindClass("java/lang/String");
  JStringHelper digits(CSmartString("0123456789"));
  jobject big = JNIEnvHelper::CallObjectMethod(
      digits, JNIEnvHelper::GetMethodID(stringClass, "repeat", "(I)Ljava/lang/String;"), static_cast<jint>(n / 10));
  ASSERT_NE(big, nullptr);
  // Made before the measure: the string's text in Java.
  std::ofstream("/proc/self/clear_refs") << "5";  // the highest mark starts again from here
  // Measured after the Java string exists and after the high-water mark was reset, so only the
  // copies made below count toward peak - before.
  const long long before = statusBytes("VmRSS:");
  long long peak = 0;
  {
    // As a proxy's String result is read: the helper keeps the UTF-16 text, its copy is read as
    // UTF-8.
    JStringHelper helper(big);
    CSmartString text = helper;
    const char* narrow = text;
    // Read while the helper, the text and its UTF-8 form are all still alive, so the peak includes
    // every copy at once.
    peak = statusBytes("VmHWM:");
    ASSERT_EQ(text.length(), static_cast<unsigned int>(n));
    const unsigned short* units = text;
    // The length is a multiple of ten, so the last unit is the last digit, '9'.
    EXPECT_EQ(units[n - 1], '9');
    EXPECT_EQ(std::string(narrow, 12), "012345678901");
    EXPECT_EQ(std::strlen(narrow), static_cast<std::size_t>(n));
  }
  ASSERT_GT(before, 0);
  // The result's UTF-16 units (2n bytes) and UTF-8 (n), the helper's copy of the units (2n), and
  // little else: no copy made on the way.
  EXPECT_LT(peak - before, 5 * n + n / 2) << "before " << before << ", peak " << peak;
  deleteLocalRefs(big, stringClass);
}

TEST_F(JvmTest, UnloadAfterAThreadThatAttachedAndEndedReturns) {
  startVm();
  // This worker is attached on demand by the helper's first call and simply ends; unload must
  // still return afterwards.
  std::thread worker([] {
    jclass echo = echoClass();
    jmethodID twice = JNIEnvHelper::GetStaticMethodID(echo, "twice", "(I)I");
    EXPECT_EQ(JNIEnvHelper::CallStaticIntMethod(echo, twice, 4), 8);
    JNIEnvHelper::DeleteLocalRef(echo);
  });
  worker.join();
  jclass echo = echoClass();
  // A global reference kept across the unload; the test expects its release after the VM is gone
  // to touch nothing.
  JObject_t* held = new JObject_t(echo);
  JNIEnvHelper::DeleteLocalRef(echo);

  // DestroyJavaVM waits for every attached thread; a thread left attached would hang it.
  {
    // The watchdog lives only in this inner block, so it covers the unload call alone.
    const Watchdog watchdog("unload", 60);
    JVM::unload();
  }
  EXPECT_FALSE(JNIEnvHelper::isInitialized());
  // After unload, destroyJavaVM is expected to report 0.
  EXPECT_EQ(JVM::destroyJavaVM(), 0);
  delete held;  // released after the VM is gone: not touched
  EXPECT_THROW(JNIEnvHelper::getEnv(), jni_helpers::EnvironmentNotInitializedException);
}

TEST_F(JvmTest, LoadingAgainAfterUnloadSaysThatAProcessCannotMakeASecondVm) {
  startVm();
  // A second load while the first VM is loaded is refused with this exact message.
  EXPECT_EQ(messageOf<jni_helpers::InitializationException>([] { JVM::load(); }),
            "Failed to initialize JVM: a Java VM is already loaded");
  JVM::unload();
  // Every load after (the VM answers the first with JNI_ERR, later ones with JNI_EEXIST).
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt after unload must give the same explanation, whichever code the VM returned. It
    // must not suggest the VM was made outside the library.
    const std::string again = messageOf<jni_helpers::InitializationException>([] { JVM::load(); });
    EXPECT_NE(again.find("the Java VM of this process was unloaded, and a VM cannot be created again"),
              std::string::npos)
        << again;
    EXPECT_EQ(again.find("made outside this library"), std::string::npos) << again;
  }
  EXPECT_THROW(JNIEnvHelper::getEnv(), jni_helpers::EnvironmentNotInitializedException);
}

namespace {
// volatile sig_atomic_t is the type the C standard allows a signal handler to write.
volatile sig_atomic_t gInterrupted = 0;
}  // namespace

TEST_F(JvmTest, AProgramsOwnSigintHandlerStaysInPlaceOnceTheVmIsLoaded) {
  // Zero-initialized, so the mask is empty and no flags are set. The handler is installed before
  // the VM loads, which is the point of the test.
  struct sigaction handler {};
  handler.sa_handler = [](int) { gInterrupted = 1; };
  ASSERT_EQ(sigaction(SIGINT, &handler, nullptr), 0);
  startVm();
  // The VM's handler would end the process through Java's shutdown instead.
  raise(SIGINT);
  EXPECT_EQ(gInterrupted, 1);
  JVM::unload();
}

namespace {

// Whether the calling thread is a daemon thread of the VM.
bool isDaemonThread() {
  // Calls Thread.currentThread().isDaemon() through JNI; the jboolean result becomes a bool.
  jclass thread = JNIEnvHelper::FindClass("java/lang/Thread");
  jobject current = JNIEnvHelper::CallStaticObjectMethod(
      thread, JNIEnvHelper::GetStaticMethodID(thread, "currentThread", "()Ljava/lang/Thread;"));
  const bool daemon = JNIEnvHelper::CallBooleanMethod(current, JNIEnvHelper::GetMethodID(thread, "isDaemon", "()Z"));
  deleteLocalRefs(current, thread);
  return daemon;
}

}  // namespace

TEST_F(JvmTest, UnloadReturnsWhileAThreadTheLibraryAttachedIsParked) {
  // A worker of a pool: it made one call (attached on demand) and waits for more work.
  startVm();
  EXPECT_FALSE(isDaemonThread());  // the thread that created the VM stays what it is
  Gate called;
  Gate unloaded;
  std::string later;
  // Runs in order: call, open called, wait for unloaded, try again. Attached by the library, the
  // worker is expected to be a daemon thread, which DestroyJavaVM does not wait for, so unload can
  // return while it is parked.
  std::thread worker([&] {
    jclass echo = echoClass();
    EXPECT_EQ(JNIEnvHelper::CallStaticIntMethod(echo, JNIEnvHelper::GetStaticMethodID(echo, "twice", "(I)I"), 4), 8);
    JNIEnvHelper::DeleteLocalRef(echo);
    EXPECT_TRUE(isDaemonThread());
    called.open();
    unloaded.wait();
    // The VM is gone: the next call is refused, and the thread ends without touching the VM.
    later = messageOf<jni_helpers::EnvironmentNotInitializedException>([] { echoClass(); });
  });
  called.wait();
  {
    const Watchdog watchdog("unload with a parked worker", 60);
    JVM::unload();
  }
  unloaded.open();
  worker.join();
  // The VM is gone, so the second attempt finds no environment and is refused with the short
  // message.
  EXPECT_EQ(later, "Environment not initialized");
}

namespace {

// Whether the VM is being destroyed: a new thread is then no longer attached to it.
bool vmEnding() {
  // A new thread is needed for each probe: on a thread already attached, -1 means "attached
  // already", not that the VM is ending.
  long attached = 0;
  std::thread probe([&] { attached = JVM::attachCurrentThread(); });
  probe.join();
  return attached == -1;
}

}  // namespace

TEST_F(JvmTest, ClassesHeldForProxiesStayWhileAnotherThreadUnloads) {
  // A worker is still calling through a proxy while the program unloads: the class the library
  // holds for the proxy is what it calls with, until the VM has ended. Without the JNI checks,
  // which would end the process at the first use of a deleted reference instead of saying so.
  JVM::initClassPath(RUNTIME_TEST_CLASSES);
  JVM::load();
  jni_helpers::LookupSite site;
  // The class reference the library keeps for proxies of Echo; the worker uses it directly.
  const jclass held = jni_helpers::ProxyLookup::proxyClass(site, "runtimetest/Echo");
  ASSERT_NE(held, nullptr);
  JavaVM* vm = nullptr;
  ASSERT_EQ(JNIEnvHelper::GetJavaVM(&vm), JNI_OK);
  Gate attached;
  jobjectRefType during = JNIInvalidRefType;
  jint twice = 0;
  std::thread worker([&] {
    // Attached by the program as a thread the VM waits for, so that it calls on while unload runs.
    JNIEnv* env = nullptr;
    // Attached with null arguments, the worker is a non-daemon thread, so DestroyJavaVM waits for
    // it while it still calls.
    const jint result = vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
    // Opened before the assert, so the main thread is not left waiting if the attach fails; a
    // failed ASSERT returns only from the lambda.
    attached.open();
    ASSERT_EQ(result, JNI_OK);
    while (!vmEnding()) std::this_thread::yield();
    during = env->GetObjectRefType(held);
    // The call is made only while the reference is still global, so a deleted reference is never
    // used.
    if (during == JNIGlobalRefType)
      twice = env->CallStaticIntMethod(held, env->GetStaticMethodID(held, "twice", "(I)I"), 4);
    // Detaching lets DestroyJavaVM, which is waiting for this thread, finish.
    vm->DetachCurrentThread();
  });
  attached.wait();
  {
    const Watchdog watchdog("unload while a worker calls", 60);
    JVM::unload();
  }
  worker.join();
  EXPECT_EQ(during, JNIGlobalRefType);
  EXPECT_EQ(twice, 8);
}
