// JNIEnvHelper: the checked JNI family and the exception check that renders Java stack traces.
#include "RuntimeInternal.h"

#include <string>
#include <type_traits>

namespace jni_helpers {

namespace detail {

namespace {

// The texts of an exception whose stack trace cannot be had.
const char kUnreadableMessage[] = ": its message could not be read";
// Used when neither the stack trace nor the class name of the exception can be read.
const char kUnreadableException[] = "A Java exception was thrown; its class and message could not be read";

// Local references made while rendering; all of them are deleted at the end.
class LocalRefs {
 public:
  // Holds at most 16 references: raisePending adds the exception, renderTrace up to eight and
  // readClassName up to three, twelve in all; noteClassFailure adds at most five. Null results are
  // not recorded.
  explicit LocalRefs(JNIEnv* env) : m_env(env) {}
  LocalRefs(const LocalRefs&) = delete;
  LocalRefs& operator=(const LocalRefs&) = delete;
  // Deleted newest first; the references of a failed step are released too, since each step adds
  // its result before it is checked.
  ~LocalRefs() {
    for (int i = m_count - 1; i >= 0; --i) m_env->DeleteLocalRef(m_refs[i]);
  }
  template <typename T>
  T add(T ref) {
    if (ref != nullptr) m_refs[m_count++] = ref;
    return ref;
  }

 private:
  JNIEnv* m_env;
  jobject m_refs[16];
  int m_count = 0;
};

// The steps of a text about an exception call JNI directly: a step that leaves an exception
// pending (cleared here) or gives nothing ends the text, and nothing it raised escapes.
bool failed(JNIEnv* env, const void* result) {
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return true;
  }
  return result == nullptr;
}

// The text of the java.lang.String `text`; false when it cannot be read.
bool readText(JNIEnv* env, jobject text, CSmartString& out) {
  // Any BaseException from reading the string ends the text; a pending exception is cleared so
  // that later JNI calls may run.
  try {
    out = stringUnits(env, static_cast<jstring>(text));
    return true;
  } catch (const BaseException&) {
    env->ExceptionClear();
    return false;
  }
}

// The stack trace of `thrown` as printStackTrace writes it.
bool renderTrace(JNIEnv* env, jthrowable thrown, LocalRefs& refs, CSmartString& trace) {
  // A StringWriter gathers what printStackTrace writes through a PrintWriter, and its buffer is
  // then read as a String; the first step that fails ends the rendering.
  const jclass throwableClass = refs.add(env->GetObjectClass(thrown));
  if (failed(env, throwableClass)) return false;
  const jclass writerClass = refs.add(env->FindClass("java/io/StringWriter"));
  if (failed(env, writerClass)) return false;
  const jclass printerClass = refs.add(env->FindClass("java/io/PrintWriter"));
  if (failed(env, printerClass)) return false;
  const jclass bufferClass = refs.add(env->FindClass("java/lang/StringBuffer"));
  if (failed(env, bufferClass)) return false;
  const jmethodID writerInit = env->GetMethodID(writerClass, "<init>", "()V");
  if (failed(env, writerInit)) return false;
  const jmethodID printerInit = env->GetMethodID(printerClass, "<init>", "(Ljava/io/Writer;)V");
  if (failed(env, printerInit)) return false;
  const jmethodID printStackTrace = env->GetMethodID(throwableClass, "printStackTrace", "(Ljava/io/PrintWriter;)V");
  if (failed(env, printStackTrace)) return false;
  const jmethodID getBuffer = env->GetMethodID(writerClass, "getBuffer", "()Ljava/lang/StringBuffer;");
  if (failed(env, getBuffer)) return false;
  const jmethodID toString = env->GetMethodID(bufferClass, "toString", "()Ljava/lang/String;");
  if (failed(env, toString)) return false;
  const jobject writer = refs.add(env->NewObject(writerClass, writerInit));
  if (failed(env, writer)) return false;
  const jobject printer = refs.add(env->NewObject(printerClass, printerInit, writer));
  if (failed(env, printer)) return false;
  // `thrown` stands as the result: the call returns nothing, so only an exception from
  // printStackTrace fails it.
  env->CallVoidMethod(thrown, printStackTrace, printer);
  if (failed(env, thrown)) return false;
  const jobject buffer = refs.add(env->CallObjectMethod(writer, getBuffer));
  if (failed(env, buffer)) return false;
  const jobject text = refs.add(env->CallObjectMethod(buffer, toString));
  if (failed(env, text)) return false;
  return readText(env, text, trace);
}

// The name of the class of `thrown` ("java.lang.IllegalStateException").
bool readClassName(JNIEnv* env, jthrowable thrown, LocalRefs& refs, CSmartString& name) {
  // Class.getName gives the binary name with dots; it is what remains when the stack trace cannot
  // be had.
  const jclass thrownClass = refs.add(env->GetObjectClass(thrown));
  if (failed(env, thrownClass)) return false;
  const jclass classClass = refs.add(env->FindClass("java/lang/Class"));
  if (failed(env, classClass)) return false;
  const jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
  if (failed(env, getName)) return false;
  const jobject text = refs.add(env->CallObjectMethod(thrownClass, getName));
  if (failed(env, text)) return false;
  return readText(env, text, name);
}

// Why the last class lookup of the calling thread found no class, when the VM said more than
// that the class is not there; empty otherwise.
thread_local std::string tClassFailure;

// `name` with '/' for every '.'.
std::string slashed(std::string name) {
  // Lets "a.b.C" and "a/b/C" compare equal whichever form a message uses.
  for (char& c : name)
    if (c == '.') c = '/';
  return name;
}

}  // namespace

// The first reason noted since the last takeClassFailure is kept: a later failure on the thread
// does not overwrite it.
void noteClassFailure(JNIEnv* env, jthrowable thrown, const std::string& name) {
  if (thrown == nullptr || !tClassFailure.empty()) return;
  LocalRefs refs(env);
  const jclass throwableClass = refs.add(env->FindClass("java/lang/Throwable"));
  if (failed(env, throwableClass)) return;
  const jmethodID getCause = env->GetMethodID(throwableClass, "getCause", "()Ljava/lang/Throwable;");
  if (failed(env, getCause)) return;
  const jmethodID getMessage = env->GetMethodID(throwableClass, "getMessage", "()Ljava/lang/String;");
  if (failed(env, getMessage)) return;
  const jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
  if (failed(env, toString)) return;
  // The library's class loader gives the reason as the cause of its ClassNotFoundException.
  const jclass notFoundClass = refs.add(env->FindClass("java/lang/ClassNotFoundException"));
  if (failed(env, notFoundClass)) return;
  jobject reason = thrown;
  // A ClassNotFoundException with a cause gives that cause as the reason; without one, the
  // exception itself is the reason.
  if (env->IsInstanceOf(thrown, notFoundClass)) {
    const jobject cause = refs.add(env->CallObjectMethod(thrown, getCause));
    if (failed(env, thrown)) return;
    if (cause != nullptr) reason = cause;
  }
  const jobject message = refs.add(env->CallObjectMethod(reason, getMessage));
  // `reason` stands as the result so that only a pending exception ends the step; a null message
  // goes on to the toString step.
  if (failed(env, reason)) return;
  CSmartString text;
  // A class that is not there is named by the exception and says no more.
  if (message != nullptr && readText(env, message, text)) {
    const char* narrow = text;
    if (narrow != nullptr && slashed(narrow) == slashed(name)) return;
  }
  // Otherwise the reason's toString, its class name and message, is what the thread keeps.
  const jobject described = refs.add(env->CallObjectMethod(reason, toString));
  if (failed(env, described) || !readText(env, described, text)) return;
  const char* narrow = text;
  if (narrow != nullptr) tClassFailure = narrow;
}

// Swapping leaves the thread's record empty, so the next failure can be noted again.
std::string takeClassFailure() {
  std::string failure;
  failure.swap(tClassFailure);
  return failure;
}

// The exception that was pending is the one kept, whatever happens while its text is made: an
// exception whose message cannot be read (its getMessage throws), or one near the end of the
// thread's stack, where every further Java call fails, is told in words.
void raisePending(JNIEnv* env, jthrowable thrown, int line, const CSmartString& file) {
  // Cleared first: the JNI calls that render the trace may not run while an exception is pending.
  env->ExceptionClear();
  // The exception keeps the Java object, for Java code that the failure reaches again; without a
  // reference it still carries the text.
  JObject_t held;
  // If holding the object fails, its pending exception is cleared and the JVMException carries
  // only the text.
  try {
    held = JObject_t(thrown);
  } catch (const BaseException&) {
    env->ExceptionClear();
  }
  CSmartString trace;
  {
    LocalRefs refs(env);
    // The exception's local reference is released with the rendering's own when `refs` ends.
    refs.add(thrown);
    if (!renderTrace(env, thrown, refs, trace)) {
      CSmartString name;
      // Without a trace the text is, for example, "java.lang.IllegalStateException: its message
      // could not be read", or the fixed text when even the name fails.
      trace = readClassName(env, thrown, refs, name) ? name + CSmartString(kUnreadableMessage)
                                                     : CSmartString(kUnreadableException);
    }
  }
  // With a line, the message starts with the file and line: "Shape.cpp" and 42 give
  // "Shape.cpp:42\n" followed by the trace.
  if (line == 0) throw JVMException(trace, held);
  CSmartString message(file);
  message += CSmartString((":" + std::to_string(line) + "\n").c_str());
  message += trace;
  throw JVMException(message, held);
}

}  // namespace detail

// What every checked call runs stays inline in each member, whatever the compiler's budget for
// the file: a call per check would tax every JNI call made through the helper.
#if defined(__GNUC__)
#define KAVRIN_HOT inline __attribute__((always_inline))
#else
// Other compilers get plain inline, which they may or may not honour.
#define KAVRIN_HOT inline
#endif

namespace {

using detail::jniText;

// The calling thread's environment as JNIEnvHelper::getEnv gives it.
KAVRIN_HOT JNIEnv* env() { return JNIEnvHelper::getEnv(); }

KAVRIN_HOT bool isVersion11(JNIEnv* e) { return detail::versionOf(e) == JNI_VERSION_1_1; }

// After every checked call: a pending Java exception becomes JVMException. ExceptionCheck
// makes no reference; a JNI 1.1 VM has only ExceptionOccurred.
KAVRIN_HOT void check(JNIEnv* e) {
  // From JNI 1.2, ExceptionCheck settles the common case without making a reference; on 1.1,
  // ExceptionOccurred is always asked.
  if (!isVersion11(e) && !e->ExceptionCheck()) return;
  // raisePending throws, so check returns only when nothing is pending.
  if (jthrowable thrown = e->ExceptionOccurred()) detail::raisePending(e, thrown, 0, CSmartString());
}

// The message is the member's name followed by the reason, as "GetMethodID: the class is null".
[[noreturn]] void refuse(const char* member, const char* what) {
  throw JVMException((std::string(member) + what).c_str());
}

// What a member refuses before it calls JNI, told apart by type: a null class, object or member
// ID, and (kJni12) a JNI 1.1 VM for the members such a VM does not have.
struct Jni12 {};
// A tag that selects the version check among the need overloads.
constexpr Jni12 kJni12{};

KAVRIN_HOT void need(JNIEnv* e, const char* member, Jni12) {
  if (isVersion11(e)) refuse(member, " is not implemented");
}

// A jclass matches this overload exactly, so a null class is reported as a class and not as an
// object.
KAVRIN_HOT void need(JNIEnv*, const char* member, jclass clazz) {
  if (clazz == nullptr) refuse(member, ": the class is null");
}

// In C++ JNI, jstring, jarray and jthrowable convert to jobject, so they are checked here as
// objects.
KAVRIN_HOT void need(JNIEnv*, const char* member, jobject obj) {
  if (obj == nullptr) refuse(member, ": the object is null");
}

// Shared by method and field IDs, whose types differ.
KAVRIN_HOT void needID(const char* member, const void* id) {
  if (id == nullptr) refuse(member, ": the member ID is null");
}

KAVRIN_HOT void need(JNIEnv*, const char* member, jmethodID id) { needID(member, id); }

KAVRIN_HOT void need(JNIEnv*, const char* member, jfieldID id) { needID(member, id); }

// The calling thread's environment for `member`, once `needs` are met (checked in their order;
// the first not met is refused naming the member).
template <typename... Needs>
KAVRIN_HOT JNIEnv* envFor(const char* member, Needs... needs) {
  // The environment is fetched before any need is checked, because the version check reads it.
  JNIEnv* e = env();
  (need(e, member, needs), ...);
  return e;
}

// Makes `call`, a JNI call on `e`, and throws what it left pending; gives the call's result.
template <typename Call>
KAVRIN_HOT auto checked(JNIEnv* e, Call call) -> decltype(call()) {
  // if constexpr keeps `result` from being declared for a void call; check still runs after it.
  if constexpr (std::is_void<decltype(call())>::value) {
    call();
    check(e);
  } else {
    auto result = call();
    check(e);
    return result;
  }
}

// The result of a call held until the variadic arguments are ended (none for a void call).
template <typename T>
struct Held {
  // Lets the variadic form keep a call's result across va_end, whatever its type.
  T value;
  T get() const { return value; }
};

template <>
struct Held<void> {
  // Keeps nothing; returning its void get from a void function is allowed, so one macro serves
  // void calls too.
  void get() const {}
};

template <typename Call>
KAVRIN_HOT auto hold(Call call) -> Held<decltype(call())> {
  if constexpr (std::is_void<decltype(call())>::value) {
    call();
    return {};
  } else {
    return {call()};
  }
}

}  // namespace

// Gives raw JNI calls made elsewhere in the library the same conversion of a pending exception
// into JVMException.
void detail::raiseIfPending(JNIEnv* env) { check(env); }

// The variadic form collects its arguments and calls the V form.
#define KAVRIN_VARIADIC(Ret, Head, Last, VCall)        \
  Ret JNIEnvHelper::Head {                             \
    va_list args;                                      \
    va_start(args, Last);                              \
    try {                                              \
      const auto result = hold([&] { return VCall; }); \
      va_end(args);                                    \
      return result.get();                             \
    } catch (...) {                                    \
      va_end(args);                                    \
      throw;                                           \
    }                                                  \
  }

// Unlike check, it always asks ExceptionOccurred, so it works alike on JNI 1.1; a nonzero line
// puts file and line before the trace.
void JNIEnvHelper::exceptionCheck(int line, CSmartString file) {
  JNIEnv* e = env();
  if (jthrowable thrown = e->ExceptionOccurred()) detail::raisePending(e, thrown, line, file);
}

// --- Version, classes, exceptions ---------------------------------------------------------

jint JNIEnvHelper::GetVersion() { return env()->GetVersion(); }

// Not checked: a failure returns null with its Java exception left pending for the caller. A
// negative length, or no bytes for a positive one, gives null without calling JNI.
jclass JNIEnvHelper::DefineClass(CSmartString name, jobject loader, const jbyte* buf, jsize len) {
  JNIEnv* e = env();
  if ((buf == nullptr && len > 0) || len < 0) return nullptr;
  const std::string text = jniText(name);
  // A null name passes null rather than an empty text.
  return e->DefineClass(!name ? nullptr : text.c_str(), loader, buf, len);
}

namespace {

// The class `name` ("a/b/C", modified UTF-8) as the system class loader loads it: a local
// reference, or null with nothing pending.
jclass systemLoaderClass(JNIEnv* e, const std::string& name) {
  // Each step runs only when the one before it gave something; whatever exception is left is
  // cleared and noted at the end.
  jclass loaderClass = e->FindClass("java/lang/ClassLoader");
  jclass classClass = loaderClass ? e->FindClass("java/lang/Class") : nullptr;
  jobject loader = nullptr;
  jstring dotted = nullptr;
  jclass found = nullptr;
  if (classClass) {
    const jmethodID systemLoader =
        e->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
    const jmethodID forName =
        e->GetStaticMethodID(classClass, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    loader = systemLoader ? e->CallStaticObjectMethod(loaderClass, systemLoader) : nullptr;
    // ExceptionCheck makes sure getSystemClassLoader left nothing pending before forName runs.
    if (loader && forName && !e->ExceptionCheck()) {
      // Class.forName wants the binary name with dots: "a/b/C" becomes "a.b.C".
      std::string dottedName = name;
      for (char& c : dottedName)
        if (c == '/') c = '.';
      dotted = e->NewStringUTF(dottedName.c_str());
      // JNI_FALSE loads the class without running its static initialisers.
      if (dotted)
        found = static_cast<jclass>(e->CallStaticObjectMethod(classClass, forName, dotted, JNI_FALSE, loader));
    }
  }
  // Noted only if nothing was noted yet, so the reason from JNI's own FindClass stays first.
  if (jthrowable thrown = e->ExceptionOccurred()) {
    e->ExceptionClear();
    detail::noteClassFailure(e, thrown, name);
    e->DeleteLocalRef(thrown);
  }
  // Every local made here is released; only the class found goes back to the caller, as a local
  // reference.
  for (jobject ref :
       {static_cast<jobject>(dotted), loader, static_cast<jobject>(classClass), static_cast<jobject>(loaderClass)})
    if (ref) e->DeleteLocalRef(ref);
  return found;
}

}  // namespace

// JNI's FindClass searches with the loader of the class whose native method is running: inside
// the native method of a class of the boot loader (a C++ implementation of a java.* interface
// called from Java) it cannot see the application's classes. What it does not find there is
// looked up with the system class loader, as FindClass does outside any native method.
jclass JNIEnvHelper::FindClass(CSmartString name) {
  JNIEnv* e = env();
  // A null name gives null without any lookup.
  if (!name) return nullptr;
  const std::string text = jniText(name);
  jclass clazz = e->FindClass(text.c_str());
  if (clazz) return clazz;
  // JNI's lookup leaves an error such as NoClassDefFoundError pending; it is cleared so the second
  // lookup can run, and its reason is noted first.
  if (jthrowable thrown = e->ExceptionOccurred()) {
    e->ExceptionClear();
    detail::noteClassFailure(e, thrown, text);
    e->DeleteLocalRef(thrown);
  }
  return systemLoaderClass(e, text);
}

jmethodID JNIEnvHelper::FromReflectedMethod(jobject method) {
  // Refused on JNI 1.1 first, then for a null object.
  JNIEnv* e = envFor("FromReflectedMethod", kJni12, method);
  return checked(e, [&] { return e->FromReflectedMethod(method); });
}

jfieldID JNIEnvHelper::FromReflectedField(jobject field) {
  JNIEnv* e = envFor("FromReflectedField", kJni12, field);
  return checked(e, [&] { return e->FromReflectedField(field); });
}

jobject JNIEnvHelper::ToReflectedMethod(jclass cls, jmethodID methodID, jboolean isStatic) {
  // Checked in order: JNI 1.1, a null class, a null method ID.
  JNIEnv* e = envFor("ToReflectedMethod", kJni12, cls, methodID);
  return checked(e, [&] { return e->ToReflectedMethod(cls, methodID, isStatic); });
}

jclass JNIEnvHelper::GetSuperclass(jclass sub) {
  JNIEnv* e = envFor("GetSuperclass", sub);
  return checked(e, [&] { return e->GetSuperclass(sub); });
}

jboolean JNIEnvHelper::IsAssignableFrom(jclass sub, jclass sup) {
  JNIEnv* e = envFor("IsAssignableFrom", sub, sup);
  return checked(e, [&] { return e->IsAssignableFrom(sub, sup); });
}

jobject JNIEnvHelper::ToReflectedField(jclass cls, jfieldID fieldID, jboolean isStatic) {
  JNIEnv* e = envFor("ToReflectedField", kJni12, cls, fieldID);
  return checked(e, [&] { return e->ToReflectedField(cls, fieldID, isStatic); });
}

jint JNIEnvHelper::Throw(jthrowable obj) {
  JNIEnv* e = env();
  // A null exception returns JNI_ERR without reaching JNI; otherwise the Java exception is left
  // pending for Java, and nothing is thrown in C++.
  if (obj == nullptr) return JNI_ERR;
  return e->Throw(obj);
}

jint JNIEnvHelper::ThrowNew(jclass clazz, CSmartString msg) {
  JNIEnv* e = env();
  if (clazz == nullptr) return JNI_ERR;
  const std::string text = jniText(msg);
  // A null message gives the exception no message.
  return e->ThrowNew(clazz, !msg ? nullptr : text.c_str());
}

jint JNIEnvHelper::ThrowNew(CSmartString msg, CSmartString className) {
  JNIEnv* e = env();
  // The new exception takes the place of one already pending.
  if (jthrowable pending = e->ExceptionOccurred()) {
    e->ExceptionClear();
    e->DeleteLocalRef(pending);
  }
  // A class that cannot be found falls back to java/lang/RuntimeException; if that is missing too,
  // JNI_ERR is returned with nothing pending.
  jclass clazz = FindClass(className);
  if (clazz == nullptr) clazz = FindClass("java/lang/RuntimeException");
  if (clazz == nullptr) return JNI_ERR;
  const std::string text = jniText(msg);
  const jint result = e->ThrowNew(clazz, !msg ? nullptr : text.c_str());
  // The class's local reference goes; the new exception stays pending for Java.
  e->DeleteLocalRef(clazz);
  return result;
}

jthrowable JNIEnvHelper::ExceptionOccurred() { return env()->ExceptionOccurred(); }

void JNIEnvHelper::ExceptionDescribe() { env()->ExceptionDescribe(); }

void JNIEnvHelper::ExceptionClear() { env()->ExceptionClear(); }

void JNIEnvHelper::FatalError(CSmartString msg) { env()->FatalError(jniText(msg).c_str()); }

jboolean JNIEnvHelper::ExceptionCheck() {
  JNIEnv* e = env();
  // JNI 1.1 has no ExceptionCheck: ExceptionOccurred's reference is deleted and the exception
  // stays pending.
  if (isVersion11(e)) {
    jthrowable pending = e->ExceptionOccurred();
    if (pending == nullptr) return JNI_FALSE;
    e->DeleteLocalRef(pending);
    return JNI_TRUE;
  }
  return e->ExceptionCheck();
}

// --- References and frames ----------------------------------------------------------------

jint JNIEnvHelper::PushLocalFrame(jint capacity) {
  // Local frames need JNI 1.2; a push that fails leaves an OutOfMemoryError pending, thrown as
  // JVMException.
  JNIEnv* e = envFor("PushLocalFrame", kJni12);
  return checked(e, [&] { return e->PushLocalFrame(capacity); });
}

jobject JNIEnvHelper::PopLocalFrame(jobject result) {
  JNIEnv* e = envFor("PopLocalFrame", kJni12);
  return checked(e, [&] { return e->PopLocalFrame(result); });
}

jobject JNIEnvHelper::NewGlobalRef(jobject lobj) {
  JNIEnv* e = env();
  // A null reference gives null without calling JNI.
  jobject ref = lobj != nullptr ? e->NewGlobalRef(lobj) : nullptr;
  if (!isVersion11(e) && !e->ExceptionCheck()) return ref;
  // If the call left an exception, the new reference is deleted before throwing, since nothing
  // would hold it.
  if (jthrowable thrown = e->ExceptionOccurred()) {
    // The reference would be lost with the result.
    if (ref != nullptr) e->DeleteGlobalRef(ref);
    detail::raisePending(e, thrown, 0, CSmartString());
  }
  return ref;
}

void JNIEnvHelper::DeleteGlobalRef(jobject gref) {
  // A null reference is ignored.
  if (gref != nullptr) env()->DeleteGlobalRef(gref);
}

void JNIEnvHelper::DeleteLocalRef(jobject obj) {
  if (obj != nullptr) env()->DeleteLocalRef(obj);
}

// Null is allowed on either side; two nulls are the same object.
jboolean JNIEnvHelper::IsSameObject(jobject obj1, jobject obj2) {
  JNIEnv* e = env();
  return checked(e, [&] { return e->IsSameObject(obj1, obj2); });
}

jobject JNIEnvHelper::NewLocalRef(jobject ref) {
  JNIEnv* e = envFor("NewLocalRef", kJni12);
  return checked(e, [&] { return e->NewLocalRef(ref); });
}

jint JNIEnvHelper::EnsureLocalCapacity(jint capacity) {
  JNIEnv* e = envFor("EnsureLocalCapacity", kJni12);
  return checked(e, [&] { return e->EnsureLocalCapacity(capacity); });
}

jweak JNIEnvHelper::NewWeakGlobalRef(jobject obj) {
  JNIEnv* e = envFor("NewWeakGlobalRef", kJni12);
  return checked(e, [&] { return e->NewWeakGlobalRef(obj); });
}

void JNIEnvHelper::DeleteWeakGlobalRef(jweak ref) {
  JNIEnv* e = envFor("DeleteWeakGlobalRef", kJni12);
  // The version is checked even for a null reference, which is then ignored.
  if (ref != nullptr) e->DeleteWeakGlobalRef(ref);
}

// --- Objects ------------------------------------------------------------------------------

jobject JNIEnvHelper::AllocObject(jclass clazz) {
  JNIEnv* e = envFor("AllocObject", clazz);
  return checked(e, [&] { return e->AllocObject(clazz); });
}

jobject JNIEnvHelper::NewObjectV(jclass clazz, jmethodID methodID, va_list args) {
  // Refusals name "NewObject", the form through which the variadic call arrives.
  JNIEnv* e = envFor("NewObject", clazz, methodID);
  return checked(e, [&] { return e->NewObjectV(clazz, methodID, args); });
}

KAVRIN_VARIADIC(jobject, NewObject(jclass clazz, jmethodID methodID, ...), methodID, NewObjectV(clazz, methodID, args))

jobject JNIEnvHelper::NewObjectA(jclass clazz, jmethodID methodID, const jvalue* args) {
  JNIEnv* e = envFor("NewObjectA", clazz, methodID);
  return checked(e, [&] { return e->NewObjectA(clazz, methodID, args); });
}

jclass JNIEnvHelper::GetObjectClass(jobject obj) {
  JNIEnv* e = envFor("GetObjectClass", obj);
  return checked(e, [&] { return e->GetObjectClass(obj); });
}

// An empty `obj` passes null, which JNI counts as an instance of every class.
jboolean JNIEnvHelper::IsInstanceOf(const JObject_t& obj, jclass clazz) {
  JNIEnv* e = envFor("IsInstanceOf", clazz);
  return checked(e, [&] { return e->IsInstanceOf(static_cast<jobject>(obj), clazz); });
}

// --- Member IDs ---------------------------------------------------------------------------

#define KAVRIN_ID_LOOKUP(Member, IdType)                                                              \
  IdType JNIEnvHelper::Member(jclass clazz, CSmartString name, CSmartString sig) {                    \
    JNIEnv* e = envFor(#Member, clazz);                                                               \
    return checked(e, [&] { return e->Member(clazz, jniText(name).c_str(), jniText(sig).c_str()); }); \
  }

// The name and signature become modified UTF-8 temporaries that live until the call returns; a
// member that is not there leaves NoSuchMethodError or NoSuchFieldError pending, thrown as
// JVMException.
KAVRIN_ID_LOOKUP(GetMethodID, jmethodID)
KAVRIN_ID_LOOKUP(GetFieldID, jfieldID)
KAVRIN_ID_LOOKUP(GetStaticMethodID, jmethodID)
KAVRIN_ID_LOOKUP(GetStaticFieldID, jfieldID)
#undef KAVRIN_ID_LOOKUP

// --- Method calls -------------------------------------------------------------------------

// Call<T>Method, CallNonvirtual<T>Method and CallStatic<T>Method, each in its V, A and variadic
// form (the V form's refusals name the variadic one).
#define KAVRIN_CALLS(Type, jtype)                                                                                    \
  jtype JNIEnvHelper::Call##Type##MethodV(jobject obj, jmethodID methodID, va_list args) {                           \
    JNIEnv* e = envFor("Call" #Type "Method", obj, methodID);                                                        \
    return checked(e, [&] { return e->Call##Type##MethodV(obj, methodID, args); });                                  \
  }                                                                                                                  \
  jtype JNIEnvHelper::Call##Type##MethodA(jobject obj, jmethodID methodID, const jvalue* args) {                     \
    JNIEnv* e = envFor("Call" #Type "MethodA", obj, methodID);                                                       \
    return checked(e, [&] { return e->Call##Type##MethodA(obj, methodID, args); });                                  \
  }                                                                                                                  \
  KAVRIN_VARIADIC(jtype, Call##Type##Method(jobject obj, jmethodID methodID, ...), methodID,                         \
                  Call##Type##MethodV(obj, methodID, args))                                                          \
  jtype JNIEnvHelper::CallNonvirtual##Type##MethodV(jobject obj, jclass clazz, jmethodID methodID, va_list args) {   \
    JNIEnv* e = envFor("CallNonvirtual" #Type "Method", obj, clazz, methodID);                                       \
    return checked(e, [&] { return e->CallNonvirtual##Type##MethodV(obj, clazz, methodID, args); });                 \
  }                                                                                                                  \
  jtype JNIEnvHelper::CallNonvirtual##Type##MethodA(jobject obj, jclass clazz, jmethodID methodID,                   \
                                                    const jvalue* args) {                                            \
    JNIEnv* e = envFor("CallNonvirtual" #Type "MethodA", obj, clazz, methodID);                                      \
    return checked(e, [&] { return e->CallNonvirtual##Type##MethodA(obj, clazz, methodID, args); });                 \
  }                                                                                                                  \
  KAVRIN_VARIADIC(jtype, CallNonvirtual##Type##Method(jobject obj, jclass clazz, jmethodID methodID, ...), methodID, \
                  CallNonvirtual##Type##MethodV(obj, clazz, methodID, args))                                         \
  jtype JNIEnvHelper::CallStatic##Type##MethodV(jclass clazz, jmethodID methodID, va_list args) {                    \
    JNIEnv* e = envFor("CallStatic" #Type "Method", clazz, methodID);                                                \
    return checked(e, [&] { return e->CallStatic##Type##MethodV(clazz, methodID, args); });                          \
  }                                                                                                                  \
  jtype JNIEnvHelper::CallStatic##Type##MethodA(jclass clazz, jmethodID methodID, const jvalue* args) {              \
    JNIEnv* e = envFor("CallStatic" #Type "MethodA", clazz, methodID);                                               \
    return checked(e, [&] { return e->CallStatic##Type##MethodA(clazz, methodID, args); });                          \
  }                                                                                                                  \
  KAVRIN_VARIADIC(jtype, CallStatic##Type##Method(jclass clazz, jmethodID methodID, ...), methodID,                  \
                  CallStatic##Type##MethodV(clazz, methodID, args))

KAVRIN_CALLS(Object, jobject)
KAVRIN_JNI_PRIMITIVES(KAVRIN_CALLS)
KAVRIN_CALLS(Void, void)
#undef KAVRIN_CALLS

// The Class and String names of the Object calls.
KAVRIN_VARIADIC(jclass, CallClassMethod(jobject obj, jmethodID methodID, ...), methodID,
                static_cast<jclass>(CallObjectMethodV(obj, methodID, args)))
KAVRIN_VARIADIC(jstring, CallStringMethod(jobject obj, jmethodID methodID, ...), methodID,
                static_cast<jstring>(CallObjectMethodV(obj, methodID, args)))
KAVRIN_VARIADIC(jclass, CallNonvirtualClassMethod(jobject obj, jclass clazz, jmethodID methodID, ...), methodID,
                static_cast<jclass>(CallNonvirtualObjectMethodV(obj, clazz, methodID, args)))
KAVRIN_VARIADIC(jstring, CallNonvirtualStringMethod(jobject obj, jclass clazz, jmethodID methodID, ...), methodID,
                static_cast<jstring>(CallNonvirtualObjectMethodV(obj, clazz, methodID, args)))
KAVRIN_VARIADIC(jclass, CallStaticClassMethod(jclass clazz, jmethodID methodID, ...), methodID,
                static_cast<jclass>(CallStaticObjectMethodV(clazz, methodID, args)))
KAVRIN_VARIADIC(jstring, CallStaticStringMethod(jclass clazz, jmethodID methodID, ...), methodID,
                static_cast<jstring>(CallStaticObjectMethodV(clazz, methodID, args)))
#undef KAVRIN_VARIADIC

// --- Fields -------------------------------------------------------------------------------

#define KAVRIN_FIELDS(Type, jtype)                                                         \
  jtype JNIEnvHelper::Get##Type##Field(jobject obj, jfieldID fieldID) {                    \
    JNIEnv* e = envFor("Get" #Type "Field", obj, fieldID);                                 \
    return checked(e, [&] { return e->Get##Type##Field(obj, fieldID); });                  \
  }                                                                                        \
  void JNIEnvHelper::Set##Type##Field(jobject obj, jfieldID fieldID, jtype val) {          \
    JNIEnv* e = envFor("Set" #Type "Field", obj, fieldID);                                 \
    checked(e, [&] { e->Set##Type##Field(obj, fieldID, val); });                           \
  }                                                                                        \
  jtype JNIEnvHelper::GetStatic##Type##Field(jclass clazz, jfieldID fieldID) {             \
    JNIEnv* e = envFor("GetStatic" #Type "Field", clazz, fieldID);                         \
    return checked(e, [&] { return e->GetStatic##Type##Field(clazz, fieldID); });          \
  }                                                                                        \
  void JNIEnvHelper::SetStatic##Type##Field(jclass clazz, jfieldID fieldID, jtype value) { \
    JNIEnv* e = envFor("SetStatic" #Type "Field", clazz, fieldID);                         \
    checked(e, [&] { e->SetStatic##Type##Field(clazz, fieldID, value); });                 \
  }

KAVRIN_FIELDS(Object, jobject)
KAVRIN_JNI_PRIMITIVES(KAVRIN_FIELDS)
#undef KAVRIN_FIELDS

// --- Strings ------------------------------------------------------------------------------

namespace {

// A null text gives an empty string.
KAVRIN_HOT jstring newString(const jchar* unicode, jsize len) {
  // A null text makes an empty string whatever `len` is; the zero unit gives JNI a non-null
  // pointer.
  JNIEnv* e = env();
  static const jchar none = 0;
  return checked(e, [&] { return e->NewString(unicode != nullptr ? unicode : &none, unicode != nullptr ? len : 0); });
}

}  // namespace

jstring JNIEnvHelper::NewString(const jchar* unicode, jsize len) { return newString(unicode, len); }

// A null CSmartString gives an empty Java string, not null.
jstring JNIEnvHelper::NewString(CSmartString text) {
  const unsigned short* units = text;
  return newString(units, static_cast<jsize>(text.length()));
}

namespace {

// A string's length, its characters and their release are asked alike in UTF-16 units and in
// modified UTF-8: a null string has length 0 and no characters, and nothing is released for it.
template <auto Length>
KAVRIN_HOT jsize lengthOf(jstring str) {
  // `Length` is a pointer to a JNIEnv member; a null string gives 0 without calling it.
  JNIEnv* e = env();
  if (str == nullptr) return 0;
  return checked(e, [&] { return (e->*Length)(str); });
}

template <auto Chars>
KAVRIN_HOT auto charsOf(jstring str, jboolean* isCopy) {
  JNIEnv* e = env();
  // A null string gives null characters and leaves `isCopy` as it was.
  return checked(e, [&] { return str != nullptr ? (e->*Chars)(str, isCopy) : nullptr; });
}

template <auto Release, typename Char>
KAVRIN_HOT void releaseChars(jstring str, const Char* chars) {
  // Nothing is released unless both the string and its characters are given.
  if (str != nullptr && chars != nullptr) (env()->*Release)(str, chars);
}

}  // namespace

jsize JNIEnvHelper::GetStringLength(jstring str) { return lengthOf<&JNIEnv::GetStringLength>(str); }

const jchar* JNIEnvHelper::GetStringChars(jstring str, jboolean* isCopy) {
  return charsOf<&JNIEnv::GetStringChars>(str, isCopy);
}

void JNIEnvHelper::ReleaseStringChars(jstring str, const jchar* chars) {
  releaseChars<&JNIEnv::ReleaseStringChars>(str, chars);
}

jstring JNIEnvHelper::NewStringUTF(const char* utf) {
  JNIEnv* e = env();
  // Unlike NewString, a null text gives null; the text must be modified UTF-8.
  if (utf == nullptr) return nullptr;
  return checked(e, [&] { return e->NewStringUTF(utf); });
}

jsize JNIEnvHelper::GetStringUTFLength(jstring str) { return lengthOf<&JNIEnv::GetStringUTFLength>(str); }

const char* JNIEnvHelper::GetStringUTFChars(jstring str, jboolean* isCopy) {
  return charsOf<&JNIEnv::GetStringUTFChars>(str, isCopy);
}

void JNIEnvHelper::ReleaseStringUTFChars(jstring str, const char* chars) {
  releaseChars<&JNIEnv::ReleaseStringUTFChars>(str, chars);
}

void JNIEnvHelper::GetStringRegion(jstring str, jsize start, jsize len, jchar* buf) {
  // A range outside the string leaves StringIndexOutOfBoundsException pending, thrown as
  // JVMException.
  JNIEnv* e = envFor("GetStringRegion", kJni12, str);
  checked(e, [&] { e->GetStringRegion(str, start, len, buf); });
}

void JNIEnvHelper::GetStringUTFRegion(jstring str, jsize start, jsize len, char* buf) {
  JNIEnv* e = envFor("GetStringUTFRegion", kJni12, str);
  checked(e, [&] { e->GetStringUTFRegion(str, start, len, buf); });
}

const jchar* JNIEnvHelper::GetStringCritical(jstring string, jboolean* isCopy) {
  JNIEnv* e = envFor("GetStringCritical", string);
  // JNI 1.1 has no critical regions: the string's monitor is entered and an ordinary copy taken,
  // and ReleaseStringCritical undoes both in reverse order.
  if (isVersion11(e)) {
    // The string's monitor stands for the critical region.
    MonitorEnter(string);
    return GetStringChars(string, isCopy);
  }
  // Left unchecked on success, since even an exception check is a JNI call inside the region.
  const jchar* chars = e->GetStringCritical(string, isCopy);
  // No JNI call may follow while the region is open: only a failure is checked.
  if (chars == nullptr) check(e);
  return chars;
}

void JNIEnvHelper::ReleaseStringCritical(jstring string, const jchar* cstring) {
  // A null string or null characters release nothing.
  if (string == nullptr || cstring == nullptr) return;
  JNIEnv* e = env();
  if (isVersion11(e)) {
    // The characters are released before the monitor is exited, reversing GetStringCritical.
    checked(e, [&] { e->ReleaseStringChars(string, cstring); });
    MonitorExit(string);
    return;
  }
  checked(e, [&] { e->ReleaseStringCritical(string, cstring); });
}

// --- Arrays -------------------------------------------------------------------------------

jsize JNIEnvHelper::GetArrayLength(jarray array) {
  JNIEnv* e = envFor("GetArrayLength", array);
  return checked(e, [&] { return e->GetArrayLength(array); });
}

// `init` may be null, and every element then starts null.
jobjectArray JNIEnvHelper::NewObjectArray(jsize len, jclass clazz, jobject init) {
  JNIEnv* e = envFor("NewObjectArray", clazz);
  return checked(e, [&] { return e->NewObjectArray(len, clazz, init); });
}

jobject JNIEnvHelper::GetObjectArrayElement(jobjectArray array, jsize index) {
  // An index out of range leaves ArrayIndexOutOfBoundsException pending, thrown as JVMException.
  JNIEnv* e = envFor("GetObjectArrayElement", array);
  return checked(e, [&] { return e->GetObjectArrayElement(array, index); });
}

void JNIEnvHelper::SetObjectArrayElement(jobjectArray array, jsize index, jobject val) {
  JNIEnv* e = envFor("SetObjectArrayElement", array);
  checked(e, [&] { e->SetObjectArrayElement(array, index, val); });
}

// For each primitive type: Release<T>ArrayElements ignores nulls and passes `mode` (0, JNI_COMMIT
// or JNI_ABORT) as it is; the region calls refuse a null array.
#define KAVRIN_ARRAYS(Type, jtype)                                                                          \
  jtype##Array JNIEnvHelper::New##Type##Array(jsize len) {                                                  \
    JNIEnv* e = env();                                                                                      \
    return checked(e, [&] { return e->New##Type##Array(len); });                                            \
  }                                                                                                         \
  jtype* JNIEnvHelper::Get##Type##ArrayElements(jtype##Array array, jboolean* isCopy) {                     \
    JNIEnv* e = envFor("Get" #Type "ArrayElements", array);                                                 \
    return checked(e, [&] { return e->Get##Type##ArrayElements(array, isCopy); });                          \
  }                                                                                                         \
  void JNIEnvHelper::Release##Type##ArrayElements(jtype##Array array, jtype* elems, jint mode) {            \
    if (array != nullptr && elems != nullptr) env()->Release##Type##ArrayElements(array, elems, mode);      \
  }                                                                                                         \
  void JNIEnvHelper::Get##Type##ArrayRegion(jtype##Array array, jsize start, jsize len, jtype* buf) {       \
    JNIEnv* e = envFor("Get" #Type "ArrayRegion", array);                                                   \
    checked(e, [&] { e->Get##Type##ArrayRegion(array, start, len, buf); });                                 \
  }                                                                                                         \
  void JNIEnvHelper::Set##Type##ArrayRegion(jtype##Array array, jsize start, jsize len, const jtype* buf) { \
    JNIEnv* e = envFor("Set" #Type "ArrayRegion", array);                                                   \
    checked(e, [&] { e->Set##Type##ArrayRegion(array, start, len, buf); });                                 \
  }

// Expanded once for each primitive type the KAVRIN_JNI_PRIMITIVES list gives.
KAVRIN_JNI_PRIMITIVES(KAVRIN_ARRAYS)
#undef KAVRIN_ARRAYS

void* JNIEnvHelper::GetPrimitiveArrayCritical(jarray array, jboolean* isCopy) {
  // Unlike the string form, arrays have no JNI 1.1 path here: the call is refused.
  JNIEnv* e = envFor("GetPrimitiveArrayCritical", kJni12, array);
  void* result = e->GetPrimitiveArrayCritical(array, isCopy);
  // No JNI call may follow while the region is open: only a failure is checked.
  if (result == nullptr) check(e);
  return result;
}

void JNIEnvHelper::ReleasePrimitiveArrayCritical(jarray array, void* carray, jint mode) {
  // The version is checked even when nothing is to be released.
  JNIEnv* e = envFor("ReleasePrimitiveArrayCritical", kJni12);
  if (array != nullptr && carray != nullptr) e->ReleasePrimitiveArrayCritical(array, carray, mode);
}

// --- Natives, monitors, VM ----------------------------------------------------------------

jint JNIEnvHelper::RegisterNatives(jclass clazz, const JNINativeMethod* methods, jint nMethods) {
  JNIEnv* e = envFor("RegisterNatives", clazz);
  // A null table with a positive count is refused before JNI sees it; a count of 0 with a null
  // table passes.
  if (methods == nullptr && nMethods > 0) refuse("RegisterNatives", ": the method table is null");
  return checked(e, [&] { return e->RegisterNatives(clazz, methods, nMethods); });
}

jint JNIEnvHelper::UnregisterNatives(jclass clazz) {
  JNIEnv* e = envFor("UnregisterNatives", clazz);
  return checked(e, [&] { return e->UnregisterNatives(clazz); });
}

jint JNIEnvHelper::MonitorEnter(jobject obj) {
  JNIEnv* e = envFor("MonitorEnter", obj);
  return checked(e, [&] { return e->MonitorEnter(obj); });
}

// A monitor the thread does not own leaves an IllegalMonitorStateException pending.
jint JNIEnvHelper::MonitorExit(jobject obj) {
  // The thread must hold the monitor, as entered by MonitorEnter or by Java's synchronized.
  JNIEnv* e = envFor("MonitorExit", obj);
  return checked(e, [&] { return e->MonitorExit(obj); });
}

jint JNIEnvHelper::GetJavaVM(JavaVM** vm) {
  JNIEnv* e = env();
  return checked(e, [&] { return e->GetJavaVM(vm); });
}

}  // namespace jni_helpers
