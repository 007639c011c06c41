// The checked JNI family, the exception check, JObject_t and JStringHelper against a fake JNI
// environment (no Java VM). Each case runs on a thread of its own, whose environment slot
// starts empty.
#include "FakeJni.h"
#include "JNIHelpers.h"
#include "RuntimeInternal.h"
#include "RuntimeTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>

using jni_helpers::CSmartString;
using jni_helpers::EnvironmentNotInitializedException;
using jni_helpers::JStringHelper;
using jni_helpers::JVMException;

namespace {

// Runs body on a new std::thread, so the JNIEnvHelper environment slot it sees starts empty, and
// reports any jni_helpers::BaseException as a test failure rather than letting it leave the
// thread; an exception of another type leaving a std::thread function calls std::terminate.
void onFreshThread(const std::function<void()>& body) {
  std::thread thread([&] {
    try {
      body();
    } catch (const jni_helpers::BaseException& e) {
      ADD_FAILURE() << "unexpected exception: " << static_cast<const char*>(e.getMessage());
    }
  });
  // The lambda captures body by reference, so the thread must finish before this function returns;
  // joining also means every expectation made inside has run before the caller's next statement.
  thread.join();
}

// The message of the JVMException that `call` throws, or "<nothing thrown>".
std::string thrownBy(const std::function<void()>& call) { return messageOf<JVMException>(call); }

// Each test gets a fresh fakejni::Env; TearDown drops the library's held classes so none from this
// fake are used against the next test's fake.
class CheckedWrappers : public ::testing::Test {
 protected:
  // The classes the library holds belong to this fake VM: they go with it.
  void TearDown() override { jni_helpers::detail::forgetHeldClasses(); }

  // The fake JNI table and its bookkeeping: call counts by function name, live local and global
  // references, the pending exception and recorded errors, which the tests inspect directly.
  fakejni::Env fake;
};

}  // namespace

// Under a VM that reports JNI 1.1, each wrapper for a function added later throws before using the
// table, and ExceptionCheck and the critical-string pair are rebuilt from 1.1 functions.
TEST_F(CheckedWrappers, JniOneOneVmRefusesTheNewerMembers) {
  fake.version = JNI_VERSION_1_1;
  // With the slot null, any wrapper that called through it would crash instead of passing, so a
  // pass shows the wrapper avoided it.
  fake.table.ExceptionCheck = nullptr;  // a JNI 1.1 table has no such slot
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject obj = fake.ref(fake.make("object", "java/lang/Object"));
    jclass cls = fake.classRef("java/lang/Object");
    jstring str = fake.stringRef({'a', 'b'});
    jchar wide[4];
    char utf[4];
    // Each entry pairs the expected function name with a call that needs it; the IDs given as 1
    // are only non-null placeholders and never reach the fake.
    const std::vector<std::pair<std::string, std::function<void()>>> members{
        {"FromReflectedMethod", [&] { JNIEnvHelper::FromReflectedMethod(obj); }},
        {"FromReflectedField", [&] { JNIEnvHelper::FromReflectedField(obj); }},
        {"ToReflectedMethod", [&] { JNIEnvHelper::ToReflectedMethod(cls, reinterpret_cast<jmethodID>(1), JNI_TRUE); }},
        {"ToReflectedField", [&] { JNIEnvHelper::ToReflectedField(cls, reinterpret_cast<jfieldID>(1), JNI_TRUE); }},
        {"PushLocalFrame", [&] { JNIEnvHelper::PushLocalFrame(4); }},
        {"PopLocalFrame", [&] { JNIEnvHelper::PopLocalFrame(nullptr); }},
        {"NewLocalRef", [&] { JNIEnvHelper::NewLocalRef(obj); }},
        {"EnsureLocalCapacity", [&] { JNIEnvHelper::EnsureLocalCapacity(4); }},
        {"GetStringRegion", [&] { JNIEnvHelper::GetStringRegion(str, 0, 1, wide); }},
        {"GetStringUTFRegion", [&] { JNIEnvHelper::GetStringUTFRegion(str, 0, 1, utf); }},
        {"GetPrimitiveArrayCritical",
         [&] { JNIEnvHelper::GetPrimitiveArrayCritical(static_cast<jarray>(obj), nullptr); }},
        {"ReleasePrimitiveArrayCritical",
         [&] { JNIEnvHelper::ReleasePrimitiveArrayCritical(static_cast<jarray>(obj), wide, 0); }},
        {"NewWeakGlobalRef", [&] { JNIEnvHelper::NewWeakGlobalRef(obj); }},
        {"DeleteWeakGlobalRef", [&] { JNIEnvHelper::DeleteWeakGlobalRef(obj); }},
    };
    // thrownBy returns the JVMException message, so each call must throw with exactly "<name> is
    // not implemented", e.g. "PushLocalFrame is not implemented".
    for (const auto& member : members) EXPECT_EQ(thrownBy(member.second), member.first + " is not implemented");
    // Only the version was asked: the table slots of these members are empty and unused.
    EXPECT_EQ(fake.count("ExceptionOccurred"), 0);

    // ExceptionCheck works through ExceptionOccurred and deletes the reference it got.
    EXPECT_EQ(JNIEnvHelper::ExceptionCheck(), JNI_FALSE);
    // An exception raised straight in the fake, so it is pending without any wrapper having run.
    fake.raise("java/lang/Error", "pending");
    // ExceptionOccurred hands back a local reference; comparing the live-local count before and
    // after proves ExceptionCheck deleted it.
    const std::size_t locals = fake.liveLocals.size();
    EXPECT_EQ(JNIEnvHelper::ExceptionCheck(), JNI_TRUE);
    EXPECT_EQ(fake.liveLocals.size(), locals);
    // Cleared in the fake directly, so no later wrapper sees this exception and throws.
    fake.pending = nullptr;

    // The critical string pair becomes the string's monitor around GetStringChars.
    const jchar* chars = JNIEnvHelper::GetStringCritical(str, nullptr);
    // ASSERT stops the test here on null, so chars[0] below is never read through a null pointer.
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(chars[0], 'a');
    EXPECT_EQ(fake.count("MonitorEnter"), 1);
    JNIEnvHelper::ReleaseStringCritical(str, chars);
    EXPECT_EQ(fake.count("ReleaseStringChars"), 1);
    EXPECT_EQ(fake.count("MonitorExit"), 1);
    // Release goes through ReleaseStringChars and MonitorExit, each once; the table's own
    // ReleaseStringCritical is never called.
    EXPECT_EQ(fake.count("ReleaseStringCritical"), 0);
  });
}

// A null class is refused in the wrapper, before any JNI function or exception check runs.
TEST_F(CheckedWrappers, NullClassNeverReachesJni) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jmethodID id = reinterpret_cast<jmethodID>(1);
    jfieldID fid = reinterpret_cast<jfieldID>(1);
    // Entries name the prefix the message must start with; the CallStaticStringMethod call is
    // expected to report itself as CallStaticObjectMethod.
    const std::vector<std::pair<std::string, std::function<void()>>> members{
        {"GetMethodID", [] { JNIEnvHelper::GetMethodID(nullptr, "m", "()V"); }},
        {"GetStaticMethodID", [] { JNIEnvHelper::GetStaticMethodID(nullptr, "m", "()V"); }},
        {"GetFieldID", [] { JNIEnvHelper::GetFieldID(nullptr, "f", "I"); }},
        {"GetStaticFieldID", [] { JNIEnvHelper::GetStaticFieldID(nullptr, "f", "I"); }},
        {"RegisterNatives", [] { JNIEnvHelper::RegisterNatives(nullptr, nullptr, 0); }},
        {"NewObject", [&] { JNIEnvHelper::NewObject(nullptr, id); }},
        {"NewObjectA", [&] { JNIEnvHelper::NewObjectA(nullptr, id, nullptr); }},
        {"AllocObject", [] { JNIEnvHelper::AllocObject(nullptr); }},
        {"CallStaticIntMethod", [&] { JNIEnvHelper::CallStaticIntMethod(nullptr, id, 1); }},
        {"CallStaticVoidMethodA", [&] { JNIEnvHelper::CallStaticVoidMethodA(nullptr, id, nullptr); }},
        {"CallStaticObjectMethod", [&] { JNIEnvHelper::CallStaticStringMethod(nullptr, id); }},
        {"GetStaticLongField", [&] { JNIEnvHelper::GetStaticLongField(nullptr, fid); }},
        {"SetStaticDoubleField", [&] { JNIEnvHelper::SetStaticDoubleField(nullptr, fid, 1.0); }},
    };
    // Only the start of each message is compared, so whatever follows the name may vary; a
    // mismatching message is printed for diagnosis.
    for (const auto& member : members) {
      const std::string message = thrownBy(member.second);
      EXPECT_EQ(message.compare(0, member.first.size(), member.first), 0) << message;
    }
    // No JNI function ran, so nothing was checked either.
    EXPECT_EQ(fake.count("GetMethodID"), 0);
    EXPECT_EQ(fake.count("RegisterNatives"), 0);
    EXPECT_EQ(fake.count("NewObject"), 0);
    EXPECT_EQ(fake.count("CallStaticIntMethod"), 0);
    // No ExceptionOccurred calls means the refused calls skipped the after-call exception check as
    // well.
    EXPECT_EQ(fake.count("ExceptionOccurred"), 0);

    // A null receiver or member ID is refused the same way.
    jclass cls = fake.classRef("java/lang/Object");
    // Exact texts: the wrapper name, a colon and which argument was null.
    EXPECT_EQ(thrownBy([&] { JNIEnvHelper::CallIntMethod(nullptr, id); }), "CallIntMethod: the object is null");
    EXPECT_EQ(thrownBy([&] { JNIEnvHelper::CallStaticIntMethod(cls, nullptr); }),
              "CallStaticIntMethod: the member ID is null");
    EXPECT_EQ(thrownBy([&] { JNIEnvHelper::GetObjectField(nullptr, fid); }), "GetObjectField: the object is null");
  });
}

TEST_F(CheckedWrappers, NullGuardedMembers) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    // A null argument returns null without calling NewGlobalRef.
    EXPECT_EQ(JNIEnvHelper::NewGlobalRef(nullptr), nullptr);
    EXPECT_EQ(fake.count("NewGlobalRef"), 0);
    // The check after the skipped call still goes through the table's ExceptionCheck, counted
    // once.
    EXPECT_EQ(fake.count("ExceptionCheck"), 1);  // still checked
    JNIEnvHelper::DeleteLocalRef(nullptr);
    JNIEnvHelper::DeleteGlobalRef(nullptr);
    JNIEnvHelper::ReleaseStringChars(nullptr, nullptr);
    JNIEnvHelper::ReleaseStringUTFChars(nullptr, nullptr);
    // The four release and delete wrappers return at once on null; none reaches the fake.
    EXPECT_EQ(fake.count("DeleteLocalRef") + fake.count("DeleteGlobalRef") + fake.count("ReleaseStringChars"), 0);
    // A null string reads as length 0 and null characters without any JNI call.
    EXPECT_EQ(JNIEnvHelper::GetStringLength(nullptr), 0);
    EXPECT_EQ(JNIEnvHelper::GetStringUTFLength(nullptr), 0);
    EXPECT_EQ(JNIEnvHelper::GetStringChars(nullptr, nullptr), nullptr);
    EXPECT_EQ(JNIEnvHelper::GetStringUTFChars(nullptr, nullptr), nullptr);
    EXPECT_EQ(fake.count("GetStringLength"), 0);
  });
}

// Deleting references and releasing characters must work while an exception is pending, and must
// neither check nor clear it.
TEST_F(CheckedWrappers, ReleaseMembersLeaveAPendingExceptionAlone) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject local = fake.ref(fake.make("object", "java/lang/Object"));
    jobject global = fake.ref(fake.make("object", "java/lang/Object"), true);
    jstring str = fake.stringRef({'x'});
    fake.raise("java/lang/IllegalStateException", "left pending by the caller");
    // Kept to prove afterwards that the same exception object is still the pending one.
    fakejni::Object* pending = fake.pending;

    JNIEnvHelper::DeleteLocalRef(local);
    JNIEnvHelper::DeleteGlobalRef(global);
    // The characters passed are the fake string's own storage, the pointer a GetStringChars on the
    // fake would hand out.
    JNIEnvHelper::ReleaseStringChars(str, fake.object(str)->chars.data());
    EXPECT_EQ(fake.pending, pending);
    EXPECT_EQ(fake.count("ExceptionOccurred"), 0);
    EXPECT_EQ(fake.count("ExceptionClear"), 0);
    // The references were really deleted despite the pending exception.
    EXPECT_EQ(fake.liveLocals.count(local), 0u);
    EXPECT_EQ(fake.liveGlobals.count(global), 0u);
    fake.pending = nullptr;
  });
}

TEST_F(CheckedWrappers, MonitorExitAndReleaseStringCriticalAreChecked) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject lock = fake.ref(fake.make("object", "java/lang/Object"));
    JNIEnvHelper::MonitorEnter(lock);
    // The first exit after the enter succeeds and returns JNI_OK.
    EXPECT_EQ(JNIEnvHelper::MonitorExit(lock), JNI_OK);
    // A monitor the thread does not own: the Java error is thrown here, not by the next call.
    EXPECT_EQ(thrownBy([&] { JNIEnvHelper::MonitorExit(lock); }).rfind("java.lang.IllegalMonitorStateException", 0),
              0u);
    // Turning the Java error into a JVMException cleared it, so nothing stays pending for the next
    // call.
    EXPECT_EQ(fake.pending, nullptr);
    EXPECT_EQ(thrownBy([] { JNIEnvHelper::MonitorExit(nullptr); }), "MonitorExit: the object is null");

    // An exception still pending when a critical region ends (the region's own calls are
    // not checked) is thrown as it ends.
    jstring str = fake.stringRef({'x'});
    // Raised before the critical region starts; GetStringCritical is not checked, so it does not
    // throw here.
    fake.raise("java/lang/IllegalStateException", "left pending");
    const jchar* chars = JNIEnvHelper::GetStringCritical(str, nullptr);
    // The message starts with the Java class in dotted form, a colon and the exception's message.
    EXPECT_EQ(thrownBy([&] {
                JNIEnvHelper::ReleaseStringCritical(str, chars);
              }).rfind("java.lang.IllegalStateException: left pending", 0),
              0u);
    EXPECT_EQ(fake.pending, nullptr);
    EXPECT_TRUE(fake.errors.empty());
  });
}

// The two-argument ThrowNew takes the message first and the class name second.
TEST_F(CheckedWrappers, TwoTextThrowNewLeavesItsExceptionPending) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    const std::size_t locals = fake.liveLocals.size();
    EXPECT_EQ(JNIEnvHelper::ThrowNew("bad argument", "java/lang/IllegalArgumentException"), JNI_OK);
    ASSERT_NE(fake.pending, nullptr);
    EXPECT_EQ(fake.pending->name, "java/lang/IllegalArgumentException");
    EXPECT_EQ(fake.pending->message, "bad argument");
    // The class reference looked up for ThrowNew was deleted, so the local count is back where it
    // was.
    EXPECT_EQ(fake.liveLocals.size(), locals);  // the class reference was deleted

    // The message alone gives a RuntimeException; so does a class that cannot be found.
    fake.pending = nullptr;
    // With only a message, the thrown class is java/lang/RuntimeException.
    JNIEnvHelper::ThrowNew(CSmartString("native failure"));
    ASSERT_NE(fake.pending, nullptr);
    EXPECT_EQ(fake.pending->name, "java/lang/RuntimeException");
    // An unknown class name falls back to RuntimeException but keeps the message.
    JNIEnvHelper::ThrowNew("no such class", "no/Such");
    ASSERT_NE(fake.pending, nullptr);
    EXPECT_EQ(fake.pending->name, "java/lang/RuntimeException");
    EXPECT_EQ(fake.pending->message, "no such class");
    // The failed lookup of no/Such left no local reference behind.
    EXPECT_EQ(fake.liveLocals.size(), locals);
    fake.pending = nullptr;
    EXPECT_TRUE(fake.errors.empty());
  });
}

// A missing class gives null and clears the lookup's exception instead of throwing a JVMException.
TEST_F(CheckedWrappers, FindClassOfAMissingClassGivesNullAndNothingPending) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    EXPECT_EQ(JNIEnvHelper::FindClass("no/such/Class"), nullptr);
    EXPECT_EQ(fake.pending, nullptr);
    jclass found = JNIEnvHelper::FindClass("java/lang/String");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(fake.object(found)->name, "java/lang/String");
    // FindClass returns a local reference, which the caller deletes.
    JNIEnvHelper::DeleteLocalRef(found);
  });
}

TEST_F(CheckedWrappers, PendingExceptionBecomesJVMExceptionWithItsTrace) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jclass cls = fake.classRef("java/lang/Object");
    // The fake's static fail method raises IllegalStateException("fail called") when invoked.
    jmethodID fail = JNIEnvHelper::GetStaticMethodID(cls, "fail", "()V");
    jobject receiver = fake.ref(fake.make("object", "java/lang/Object"));
    const std::size_t locals = fake.liveLocals.size();

    const std::string message = thrownBy([&] { JNIEnvHelper::CallVoidMethod(receiver, fail); });
    // Rendering is "<dotted class>: <message>" followed by one "\tat ..." line per stack frame,
    // each ending in a newline.
    EXPECT_EQ(message, "java.lang.IllegalStateException: fail called\n\tat Fake.frame(Fake.java:1)\n");
    EXPECT_EQ(fake.pending, nullptr);
    // Every local reference made by the check is gone (the throwable and the trace included).
    EXPECT_EQ(fake.liveLocals.size(), locals);

    fake.raise("java/lang/Error", "boom");
    try {
      // A file name and line number put "Foo.cpp:42\n" before the rendered exception, e.g.
      // "Foo.cpp:42\njava.lang.Error: boom\n...".
      JNIEnvHelper::exceptionCheck(42, "Foo.cpp");
      ADD_FAILURE() << "nothing thrown";
    } catch (const JVMException& e) {
      EXPECT_EQ(text(e.getMessage()), "Foo.cpp:42\njava.lang.Error: boom\n\tat Fake.frame(Fake.java:1)\n");
    }
    // With nothing pending the check returns without throwing and makes no local reference.
    JNIEnvHelper::exceptionCheck(7, "Bar.cpp");  // nothing pending: returns
    EXPECT_EQ(fake.liveLocals.size(), locals);
    EXPECT_TRUE(fake.errors.empty());
  });
}

// If rendering the pending exception fails, the thrown JVMException still carries that exception's
// throwable and a fallback text.
TEST_F(CheckedWrappers, AFailureWhileRenderingKeepsThePendingExceptionAndSaysSo) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    const std::size_t locals = fake.liveLocals.size();
    // The exception thrown is the one that was pending, whatever the rendering met.
    auto thrownMessage = [&](const char* expectedMessage) {
      try {
        JNIEnvHelper::exceptionCheck(0, CSmartString());
      } catch (const JVMException& e) {
        EXPECT_EQ(fake.object(e.getThrowable())->message, expectedMessage);
        return text(e.getMessage());
      }
      return std::string("<nothing thrown>");
    };

    // The trace cannot be had, the class name can.
    fake.failGetObjectClass = 1;
    fake.raise("java/lang/Error", "first");
    EXPECT_EQ(thrownMessage("first"), "java.lang.Error: its message could not be read");
    EXPECT_EQ(fake.liveLocals.size(), locals);

    // Every Java call fails (as at the end of the thread's stack): one attempt each, then words.
    const int before = fake.count("GetObjectClass");
    // -1 makes every GetObjectClass fail, so neither class name nor message can be read and only
    // the fixed sentence remains.
    fake.failGetObjectClass = -1;
    fake.raise("java/lang/Error", "second");
    EXPECT_EQ(thrownMessage("second"), "A Java exception was thrown; its class and message could not be read");
    // Two GetObjectClass calls in all: one attempt for the class name and one for the message,
    // with no retry.
    EXPECT_EQ(fake.count("GetObjectClass") - before, 2);
    EXPECT_EQ(fake.pending, nullptr);
    EXPECT_EQ(fake.liveLocals.size(), locals);
    EXPECT_TRUE(fake.errors.empty());
  });
}

TEST_F(CheckedWrappers, CheckedCallsReturnResults) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jclass cls = JNIEnvHelper::FindClass("java/lang/Object");
    jmethodID twice = JNIEnvHelper::GetStaticMethodID(cls, "twice", "(I)I");
    // The fake's static twice doubles its argument: 21 gives 42.
    EXPECT_EQ(JNIEnvHelper::CallStaticIntMethod(cls, twice, 21), 42);
    // A missing method makes the checked GetMethodID throw, its message starting with the Java
    // error's class and the method name.
    const std::string missing = thrownBy([&] { JNIEnvHelper::GetMethodID(cls, "absent", "()V"); });
    EXPECT_EQ(missing.rfind("java.lang.NoSuchMethodError: absent", 0), 0u) << missing;
    JNIEnvHelper::DeleteLocalRef(cls);
  });
}

// Copies and assignments of JObject_t share the one global reference made by the first
// constructor, which is deleted once, when the last holder goes.
TEST_F(CheckedWrappers, ObjectCopiesShareOneGlobalReference) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject local = fake.ref(fake.make("object", "java/lang/Object"));
    {
      // Constructing from a local reference makes one global reference of its own.
      JObject_t first(local);
      EXPECT_EQ(fake.count("NewGlobalRef"), 1);
      // Allocated on the heap so one holder can be destroyed in the middle of the scope.
      JObject_t* second = new JObject_t(first);
      JObject_t third;
      third = *second;
      JObject_t fourth(third);
      // Self-assignment and assignment from a holder of the same reference must neither release it
      // nor make a new one.
      fourth = fourth;
      fourth = first;
      EXPECT_EQ(fake.count("NewGlobalRef"), 1);
      EXPECT_EQ(static_cast<jobject>(first), static_cast<jobject>(fourth));
      EXPECT_NE(static_cast<jobject>(first), local);  // the caller's reference is its own
      // Destroying one of several holders deletes nothing.
      delete second;
      JObject_t copy = first;
      EXPECT_EQ(fake.count("DeleteGlobalRef"), 0);
    }
    // The last holder leaving scope deleted the shared global exactly once.
    EXPECT_EQ(fake.count("DeleteGlobalRef"), 1);
    EXPECT_TRUE(fake.liveGlobals.empty());
    // The caller's local reference was never deleted by the wrapper.
    EXPECT_EQ(fake.liveLocals.count(local), 1u);

    // An empty object makes no JNI call.
    const int calls = fake.count("NewGlobalRef") + fake.count("ExceptionOccurred");
    {
      // A null jobject makes an empty holder; copying or assigning it makes no JNI call.
      JObject_t empty(static_cast<jobject>(nullptr));
      EXPECT_TRUE(empty.isNullObject());
      EXPECT_EQ(static_cast<jobject>(empty), nullptr);
      JObject_t also;
      also = empty;
    }
    EXPECT_EQ(fake.count("NewGlobalRef") + fake.count("ExceptionOccurred"), calls);
    EXPECT_EQ(fake.count("DeleteGlobalRef"), 1);
  });
}

// clear acts on the state every copy shares, so all holders become empty and none deletes the
// global reference on destruction.
TEST_F(CheckedWrappers, ClearForgetsTheReferenceForEveryCopy) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject local = fake.ref(fake.make("object", "java/lang/Object"));
    {
      JObject_t a(local);
      JObject_t b(a);
      a.clear();
      EXPECT_TRUE(a.isNullObject());
      EXPECT_TRUE(b.isNullObject());
    }
    EXPECT_EQ(fake.count("DeleteGlobalRef"), 0);
    // The global reference stays live in the fake after both holders are gone.
    EXPECT_EQ(fake.liveGlobals.size(), 1u);  // no longer released by the library
  });
}

// Releasing a held reference while the caller's exception is pending deletes it without checking,
// clearing or throwing.
TEST_F(CheckedWrappers, ReleaseNeitherThrowsNorClearsAPendingException) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject local = fake.ref(fake.make("object", "java/lang/Object"));
    JObject_t* held = new JObject_t(local);
    fake.raise("java/lang/IllegalStateException", "the caller's");
    fakejni::Object* pending = fake.pending;
    const int checks = fake.count("ExceptionOccurred");
    // The destructor runs DeleteGlobalRef even with an exception pending.
    delete held;
    EXPECT_EQ(fake.count("DeleteGlobalRef"), 1);
    EXPECT_EQ(fake.pending, pending);
    EXPECT_EQ(fake.count("ExceptionOccurred"), checks);
    EXPECT_EQ(fake.count("ExceptionClear"), 0);

    // Making a reference while an exception is pending fails and leaves the object empty.
    JObject_t target;
    // Constructing a holder while an exception is pending throws that exception as a JVMException,
    // which also clears it.
    EXPECT_EQ(thrownBy([&] { JObject_t failed(local); }).rfind("java.lang.IllegalStateException", 0), 0u);
    // Raised again, since the previous throw cleared the first one.
    fake.raise("java/lang/IllegalStateException", "again");
    try {
      JStringHelper s(local);
      ADD_FAILURE() << "nothing thrown";
    } catch (const JVMException&) {
    }
    // Neither failed construction left a global reference.
    EXPECT_TRUE(fake.liveGlobals.empty());
  });
}

TEST_F(CheckedWrappers, StringHelperConvertsOnceAndKeepsEveryUnit) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    // Holds an embedded zero and the surrogate pair 0xD834 0xDD1E; every unit must survive the
    // round trip.
    const unsigned short units[] = {'a', 0, 0xD834, 0xDD1E, 'z'};
    // The length 5 is given, so the embedded zero does not end the text.
    CSmartString source(units, 5);
    {
      // Building from text makes one Java string with NewString and holds it with one global
      // reference.
      JStringHelper helper(source);
      EXPECT_EQ(fake.count("NewString"), 1);
      EXPECT_EQ(fake.count("NewGlobalRef"), 1);
      // Both conversions compare equal to the source, yet Java is read only once, so the helper
      // keeps the text it read.
      CSmartString back = helper;
      CSmartString again = helper;
      EXPECT_EQ(back, source);
      EXPECT_EQ(again, source);
      EXPECT_EQ(fake.count("GetStringRegion"), 1);  // read from Java once

      JStringHelper copy(helper);
      JStringHelper fromObject(static_cast<const JObject_t&>(helper));
      // Between the single read above and the count of 2 below, exactly one more read happens:
      // this helper, built from the base object, reads the string, while the moved copy hands over
      // the text it holds.
      EXPECT_EQ(static_cast<CSmartString>(fromObject), source);
      // A helper converted as it goes hands over the text it holds, or reads it without keeping it.
      EXPECT_EQ(static_cast<CSmartString>(std::move(copy)), source);
      EXPECT_EQ(fake.count("GetStringRegion"), 2);
      // A helper over the raw jobject holds no text, so converting it reads Java again, bringing
      // the count to 3.
      EXPECT_EQ(static_cast<CSmartString>(JStringHelper(static_cast<jobject>(helper))), source);
      EXPECT_EQ(fake.count("GetStringRegion"), 3);
      // An empty text still makes a Java string object, so the helper is not null.
      JStringHelper empty(CSmartString(""));
      EXPECT_FALSE(empty.isNullObject());
      EXPECT_EQ(static_cast<CSmartString>(empty), CSmartString(""));
      // A null reference gives a null helper, whose conversion yields a CSmartString that tests
      // false.
      JStringHelper none(0L);
      EXPECT_TRUE(none.isNullObject());
      EXPECT_TRUE(!static_cast<CSmartString>(none));
    }
    // java.lang.String was looked up once, and is held while the VM lives.
    EXPECT_EQ(fake.count("FindClass"), 1);
    // The one global left is the held java.lang.String class; the helpers' own globals were
    // released.
    EXPECT_EQ(fake.liveGlobals.size(), 1u);
    EXPECT_TRUE(fake.liveLocals.empty());  // the local strings were deleted
    EXPECT_TRUE(fake.errors.empty());
  });
}

// Converting a helper whose object is not a java.lang.String throws before any string function is
// given the object.
TEST_F(CheckedWrappers, StringHelperOverAnotherObjectThrowsInsteadOfReadingIt) {
  onFreshThread([&] {
    JNIEnvHelper::init(fake.jni());
    jobject notAString = fake.ref(fake.make("object", "java/lang/Object"));
    {
      JStringHelper helper(notAString);
      EXPECT_EQ(thrownBy([&] { static_cast<CSmartString>(helper); }),
                "JStringHelper: the object is not a java.lang.String");
    }
    // No string function saw the object (each would bring a VM down).
    EXPECT_EQ(fake.count("GetStringLength"), 0);
    EXPECT_EQ(fake.count("GetStringRegion"), 0);
    // Only the reference the test made remains; the class check left no local reference.
    EXPECT_EQ(fake.liveLocals.size(), 1u);   // only the test's own reference
    EXPECT_EQ(fake.liveGlobals.size(), 1u);  // java.lang.String, held
    EXPECT_TRUE(fake.errors.empty());
  });
}

// Each thread has its own environment slot: init stores one only if none is there, and other
// threads do not see it.
TEST_F(CheckedWrappers, EnvironmentsBelongToTheirThread) {
  fakejni::Env other;
  // The fake's current environment is set, yet the fresh thread's JNIEnvHelper slot is still
  // empty.
  fakejni::Env::current() = &fake;
  onFreshThread([&] {
    EXPECT_FALSE(JNIEnvHelper::isInitialized());
    // No VM in this process: the thread cannot be attached.
    try {
      // With no Java VM loaded, getEnv cannot attach the thread and throws
      // EnvironmentNotInitializedException.
      JNIEnvHelper::getEnv();
      ADD_FAILURE() << "nothing thrown";
    } catch (const EnvironmentNotInitializedException& e) {
      EXPECT_EQ(text(e.getMessage()), "Environment not initialized: no Java VM is loaded (JVM::load comes first)");
    }
    // Attaching fails with -1 without a VM, while detaching a thread that was never attached
    // returns 0.
    EXPECT_EQ(jni_helpers::JVM::attachCurrentThread(), -1);
    EXPECT_EQ(jni_helpers::JVM::detachCurrentThread(), 0);

    // Storing a null environment leaves the thread uninitialized.
    JNIEnvHelper::init(nullptr);
    EXPECT_FALSE(JNIEnvHelper::isInitialized());
    JNIEnvHelper::init(fake.jni());
    // The second init is ignored: getEnv still returns the first environment stored.
    JNIEnvHelper::init(other.jni());  // an environment already stored is kept
    EXPECT_EQ(JNIEnvHelper::getEnv(), fake.jni());
    // A thread started from an initialized one starts with its own empty slot.
    onFreshThread([&] { EXPECT_FALSE(JNIEnvHelper::isInitialized()); });
  });
}
