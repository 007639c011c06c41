// Lookups of generated proxies: classes held by the library for the life of the VM, and member
// IDs cached at the place in the generated code that asks for them.
//
// A place (LookupSite) points at an immutable record of what it found. Records are never freed:
// another thread may be reading one while a newer one takes its place. A class record is good
// while the lookup generation it was made in is current; a member record is good for the class
// it was made for, while the held classes live.
#include "RuntimeInternal.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace jni_helpers {

namespace {

using detail::LocalRef;

// Changes whenever an uncached lookup could find another class than before: the class loader was
// set up, forgotten or given entries, the library defined a class, or the VM ended.
std::atomic<unsigned> gLookupGeneration{1};
// Changes when the held classes are let go (the VM ends): member records made before are stale.
std::atomic<unsigned> gLookupEpoch{1};

struct Record {
  unsigned generation;
  unsigned epoch;
  jclass clazz;
  void* id;
};

struct HeldClass {
  jclass clazz = nullptr;  // global reference
  unsigned generation = 0;
};

struct Cache {
  std::mutex lock;
  std::unordered_map<std::string, HeldClass> classes;
  // Held classes that a later lookup replaced: proxies made before may still use them.
  std::vector<jclass> replaced;
  std::deque<Record> records;
  // The member record of each place and class, so that places used with two classes (made
  // before and after a class path change) do not make a new record on every call.
  std::map<std::pair<const void*, jclass>, const Record*> memberRecords;
};

// Lives as long as the process: threads may still use it while static objects are destroyed.
Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

// java.lang.String, held as the proxies' classes are (set under the cache's lock).
std::atomic<jclass> gStringClass{nullptr};

// A new record (the cache's lock is held).
const Record* keep(Cache& c, const Record& record) {
  c.records.push_back(record);
  return &c.records.back();
}

// A name (UTF-8) as JNI takes it (modified UTF-8); ASCII text is used as it is.
class JniName {
 public:
  explicit JniName(const char* text) : m_text(text != nullptr ? text : "") {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(m_text); *p != 0; ++p) {
      if (*p >= 0x80) {
        CSmartString wide(m_text);
        m_converted = detail::jniText(wide);
        m_text = m_converted.c_str();
        break;
      }
    }
  }
  JniName(const JniName&) = delete;
  JniName& operator=(const JniName&) = delete;
  const char* c_str() const { return m_text; }

 private:
  const char* m_text;
  std::string m_converted;
};

jclass findUncached(const char* name);

// The array class of `dimensions` dimensions over the element class `element` (a local reference,
// deleted here), or null with nothing pending.
jclass arrayClassOf(jclass element, std::size_t dimensions) {
  LocalRef clazz(element);
  JNIEnv* env = JNIEnvHelper::getEnv();
  for (std::size_t d = 0; clazz && d < dimensions; ++d) {
    const LocalRef array(env->NewObjectArray(0, static_cast<jclass>(clazz.get()), nullptr));
    if (!array) {
      env->ExceptionClear();
      return nullptr;
    }
    clazz.reset(env->GetObjectClass(array));
  }
  return static_cast<jclass>(clazz.release());
}

// The class `name` (slash form, or an array descriptor) as proxies find it, uncached: a local
// reference, or null with nothing pending. An array of classes is made from its element class,
// found as any class is: the VM alone does not see the classes of the library's loader.
jclass findUncached(const char* name) {
  const CSmartString text(name);
  detail::takeClassFailure();  // a reason noted before is not this lookup's
  if (name[0] == '[') {
    const std::size_t dimensions = std::strspn(name, "[");
    const std::string element(name + dimensions);
    if (element.size() > 2 && element[0] == 'L' && element.back() == ';')
      return arrayClassOf(findUncached(element.substr(1, element.size() - 2).c_str()), dimensions);
  } else if (jclass found = _simple_class_loader::getClass(text)) {
    return found;
  }
  return JNIEnvHelper::FindClass(text);
}

// The class lookup of the calling thread that found nothing last, when no lookup has found a
// class since: the class and why it could not be had (empty when it is not there). A member
// lookup that is given no class (the class a proxy was made with) tells it.
thread_local bool tLookupFailed = false;
thread_local std::string tFailedClass;
thread_local std::string tFailureReason;

void lookupFound() { tLookupFailed = false; }

void lookupFailed(const char* name) {
  tFailedClass = name;
  tFailureReason = detail::takeClassFailure();
  tLookupFailed = true;
}

// What a lookup that found no class `name` says: `member` and why.
std::string missingClass(const char* member, const std::string& name, const std::string& reason) {
  if (reason.empty()) {
    const std::string note = detail::classPathNote();
    return std::string(member) + ": the class " + name + " is not found (is it on the class path?" +
           (note.empty() ? std::string() : " " + note) + ")";
  }
  return std::string(member) + ": the class " + name + " cannot be loaded: " + reason;
}

// The held class `name` for a lookup that began in `generation`, or null when the class cannot
// be found.
jclass heldClass(const char* name, unsigned generation) {
  Cache& c = cache();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    const auto it = c.classes.find(name);
    if (it != c.classes.end() && it->second.generation == generation) return it->second.clazz;
  }
  // Looked up without the lock: the class loader runs Java code, which may come back here.
  LocalRef found(findUncached(name));
  if (!found) {
    lookupFailed(name);
    return nullptr;
  }
  JNIEnv* env = JNIEnvHelper::getEnv();
  std::lock_guard<std::mutex> guard(c.lock);
  HeldClass& held = c.classes[name];
  if (held.clazz != nullptr && held.generation > generation)
    return held.clazz;  // a lookup that began later has answered already
  if (held.clazz == nullptr || !env->IsSameObject(held.clazz, found)) {
    jclass ref = static_cast<jclass>(env->NewGlobalRef(found));
    if (ref == nullptr) return nullptr;
    if (held.clazz != nullptr) c.replaced.push_back(held.clazz);
    held.clazz = ref;
  }
  held.generation = generation;
  return held.clazz;
}

// Looks a member of `clazz` up as the checked wrapper `member` does.
template <typename Id>
Id lookupMember(Id (JNIEnv::*get)(jclass, const char*, const char*), const char* member, jclass clazz, const char* name,
                const char* signature) {
  JNIEnv* env = JNIEnvHelper::getEnv();
  if (clazz == nullptr) {
    if (!tLookupFailed)
      throw JVMException((std::string(member) + ": the class is null (not found: is it on the class path?)").c_str());
    tLookupFailed = false;
    throw JVMException(missingClass(member, tFailedClass, tFailureReason).c_str());
  }
  const JniName jniName(name);
  const JniName jniSignature(signature);
  const Id id = (env->*get)(clazz, jniName.c_str(), jniSignature.c_str());
  if (jthrowable thrown = env->ExceptionOccurred()) detail::raisePending(env, thrown, 0, CSmartString());
  return id;
}

}  // namespace

namespace detail {

void lookupsChanged() noexcept { gLookupGeneration.fetch_add(1, std::memory_order_acq_rel); }

void forgetHeldClasses() noexcept {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  gLookupEpoch.fetch_add(1, std::memory_order_acq_rel);
  gLookupGeneration.fetch_add(1, std::memory_order_acq_rel);
  for (auto& entry : c.classes) releaseGlobalRef(entry.second.clazz);
  for (jclass clazz : c.replaced) releaseGlobalRef(clazz);
  releaseGlobalRef(gStringClass.exchange(nullptr, std::memory_order_acq_rel));
  c.classes.clear();
  c.replaced.clear();
  c.memberRecords.clear();
}

jclass stringClass(JNIEnv* env) {
  if (jclass held = gStringClass.load(std::memory_order_acquire)) return held;
  const LocalRef found(env->FindClass("java/lang/String"));
  if (!found) {
    env->ExceptionClear();
    return nullptr;
  }
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  if (jclass held = gStringClass.load(std::memory_order_acquire)) return held;  // another thread was first
  jclass ref = static_cast<jclass>(env->NewGlobalRef(found));
  gStringClass.store(ref, std::memory_order_release);
  return ref;
}

}  // namespace detail

// --- The lookups --------------------------------------------------------------------------

namespace {

// The record a place holds, when it is good for a class lookup now.
inline const Record* classRecord(const std::atomic<const void*>& site) {
  const Record* record = static_cast<const Record*>(site.load(std::memory_order_acquire));
  if (record != nullptr && record->generation == gLookupGeneration.load(std::memory_order_relaxed)) return record;
  return nullptr;
}

// The record a place holds, when it is good for a member of `clazz`.
inline const Record* memberRecord(const std::atomic<const void*>& site, jclass clazz) {
  const Record* record = static_cast<const Record*>(site.load(std::memory_order_acquire));
  if (record != nullptr && record->clazz == clazz && clazz != nullptr &&
      record->epoch == gLookupEpoch.load(std::memory_order_relaxed))
    return record;
  return nullptr;
}

void publish(std::atomic<const void*>& site, const Record& record) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  if (record.epoch != gLookupEpoch.load(std::memory_order_relaxed)) return;  // the held classes went meanwhile
  site.store(keep(c, record), std::memory_order_release);
}

// A static member: the class and the ID, cached at `site`.
template <typename Id>
Id staticMember(std::atomic<const void*>& site, Id (JNIEnv::*get)(jclass, const char*, const char*), const char* member,
                const char* className, const char* name, const char* signature, jclass& clazz) {
  if (const Record* record = classRecord(site)) {
    clazz = record->clazz;
    return static_cast<Id>(record->id);
  }
  const unsigned generation = gLookupGeneration.load(std::memory_order_acquire);
  const unsigned epoch = gLookupEpoch.load(std::memory_order_acquire);
  clazz = className != nullptr ? heldClass(className, generation) : nullptr;
  if (clazz == nullptr && className != nullptr) {
    tLookupFailed = false;
    throw JVMException(missingClass(member, className, tFailureReason).c_str());
  }
  const Id id = lookupMember(get, member, clazz, name, signature);
  publish(site, Record{generation, epoch, clazz, static_cast<void*>(id)});
  return id;
}

// A member of `clazz`, cached at `site`.
template <typename Id>
Id instanceMember(std::atomic<const void*>& site, Id (JNIEnv::*get)(jclass, const char*, const char*),
                  const char* member, jclass clazz, const char* name, const char* signature) {
  if (const Record* record = memberRecord(site, clazz)) return static_cast<Id>(record->id);
  const unsigned epoch = gLookupEpoch.load(std::memory_order_acquire);
  Cache& c = cache();
  if (clazz != nullptr) {
    std::lock_guard<std::mutex> guard(c.lock);
    const auto known = c.memberRecords.find(std::make_pair(static_cast<const void*>(&site), clazz));
    if (known != c.memberRecords.end() && known->second->epoch == epoch) {
      site.store(known->second, std::memory_order_release);
      return static_cast<Id>(known->second->id);
    }
  }
  const Id id = lookupMember(get, member, clazz, name, signature);
  std::lock_guard<std::mutex> guard(c.lock);
  if (epoch == gLookupEpoch.load(std::memory_order_relaxed)) {
    const Record* record = keep(c, Record{0, epoch, clazz, static_cast<void*>(id)});
    c.memberRecords[std::make_pair(static_cast<const void*>(&site), clazz)] = record;
    site.store(record, std::memory_order_release);
  }
  return id;
}

}  // namespace

jclass ProxyLookup::proxyClass(LookupSite& site, const char* className) {
  if (const Record* record = classRecord(site.m_record)) {
    lookupFound();
    return record->clazz;
  }
  if (className == nullptr) return nullptr;
  const unsigned generation = gLookupGeneration.load(std::memory_order_acquire);
  const unsigned epoch = gLookupEpoch.load(std::memory_order_acquire);
  jclass clazz = heldClass(className, generation);
  if (clazz == nullptr) return nullptr;
  lookupFound();
  publish(site.m_record, Record{generation, epoch, clazz, nullptr});
  return clazz;
}

jmethodID ProxyLookup::staticMethod(LookupSite& site, const char* className, const char* name, const char* signature,
                                    jclass& clazz) {
  return staticMember<jmethodID>(site.m_record, &JNIEnv::GetStaticMethodID, "GetStaticMethodID", className, name,
                                 signature, clazz);
}

jfieldID ProxyLookup::staticField(LookupSite& site, const char* className, const char* name, const char* signature,
                                  jclass& clazz) {
  return staticMember<jfieldID>(site.m_record, &JNIEnv::GetStaticFieldID, "GetStaticFieldID", className, name,
                                signature, clazz);
}

jmethodID ProxyLookup::method(LookupSite& site, jclass clazz, const char* name, const char* signature) {
  return instanceMember<jmethodID>(site.m_record, &JNIEnv::GetMethodID, "GetMethodID", clazz, name, signature);
}

jfieldID ProxyLookup::field(LookupSite& site, jclass clazz, const char* name, const char* signature) {
  return instanceMember<jfieldID>(site.m_record, &JNIEnv::GetFieldID, "GetFieldID", clazz, name, signature);
}

namespace {

// The name of the object's class ("java.lang.Integer", "[J"), or "" when it cannot be had
// (nothing is left pending).
std::string objectClassName(JNIEnv* env, jobject obj) {
  CSmartString name;
  const LocalRef clazz(env->GetObjectClass(obj));
  const LocalRef classClass(clazz ? env->GetObjectClass(clazz) : nullptr);
  const jmethodID getName =
      classClass ? env->GetMethodID(static_cast<jclass>(classClass.get()), "getName", "()Ljava/lang/String;") : nullptr;
  if (getName != nullptr) {
    const LocalRef text(env->CallObjectMethod(clazz, getName));
    if (text && !env->ExceptionCheck()) name = detail::stringUnits(env, static_cast<jstring>(text.get()));
  }
  if (env->ExceptionCheck()) env->ExceptionClear();
  const char* text = name;
  return text != nullptr ? text : "";
}

// A class name in slash form with dots.
std::string dotted(std::string name) {
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

// A type as Java source names it: java.lang.Integer for java/lang/Integer, int[] for [I,
// java.lang.String[][] for [[Ljava/lang/String; (or [[Ljava.lang.String;, as Class.getName has it).
std::string javaTypeName(const std::string& name) {
  static const char kLetters[] = "ZBCSIJFD";
  static const char* const kKeywords[] = {"boolean", "byte", "char", "short", "int", "long", "float", "double"};
  const std::size_t dimensions = std::strspn(name.c_str(), "[");
  std::string element = name.substr(dimensions);
  if (dimensions > 0) {
    const char* letter = element.size() == 1 ? std::strchr(kLetters, element[0]) : nullptr;
    if (letter != nullptr && *letter != 0)
      element = kKeywords[letter - kLetters];
    else if (element.size() > 2 && element[0] == 'L' && element.back() == ';')
      element = element.substr(1, element.size() - 2);
  }
  element = dotted(element);
  for (std::size_t d = 0; d < dimensions; ++d) element += "[]";
  return element;
}

// "a java.lang.Integer", "an int[]".
std::string withArticle(const std::string& name) {
  return (!name.empty() && std::strchr("aeiouAEIOU", name[0]) ? "an " : "a ") + name;
}

// Refuses `obj` unless it is null or an instance of `clazz` (a class that was not found lets it
// through): the message says what the object is and that it is not a `wanted` (a class in slash
// form or an array descriptor), after `prefix` and before what `tail` adds. Nothing but the check
// is done for an object that passes.
template <typename Tail>
void refuseUnlessInstance(jobject obj, jclass clazz, const char* prefix, const char* wanted, Tail tail) {
  if (obj == nullptr || clazz == nullptr) return;
  JNIEnv* env = JNIEnvHelper::getEnv();
  if (env->IsInstanceOf(obj, clazz)) return;
  const std::string actual = objectClassName(env, obj);
  const std::string what = actual.empty() ? "of another class" : withArticle(javaTypeName(actual));
  throw JVMException(
      (std::string(prefix) + "the object is " + what + ", not " + withArticle(javaTypeName(wanted)) + tail(env))
          .c_str());
}

// Whether the class `className` (slash form), as proxies find it, takes `obj`; false when it
// cannot be found or looked up (nothing is left pending).
bool takesObject(JNIEnv* env, const char* className, jobject obj) {
  try {
    const LocalRef parameter(findUncached(className));
    return parameter && env->IsInstanceOf(obj, static_cast<jclass>(parameter.get()));
  } catch (const BaseException&) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    return false;
  }
}

// The array classes that array helpers hold, by ArrayKind: the start of a refusal, naming the
// helper, and the descriptor.
struct ArrayHelperType {
  const char* refusal;
  const char* descriptor;
};
const ArrayHelperType kArrayHelperTypes[] = {
    {"JBooleanArray: ", "[Z"}, {"JByteArray: ", "[B"},   {"JCharArray: ", "[C"},
    {"JShortArray: ", "[S"},   {"JIntArray: ", "[I"},    {"JLongArray: ", "[J"},
    {"JFloatArray: ", "[F"},   {"JDoubleArray: ", "[D"}, {"JObjectArrayHelper: ", "[Ljava/lang/Object;"},
};
const std::size_t kArrayKinds = sizeof kArrayHelperTypes / sizeof kArrayHelperTypes[0];
static_assert(kArrayKinds == static_cast<std::size_t>(ArrayKind::Object) + 1, "one entry per array kind");

}  // namespace

void ProxyLookup::checkInstance(jobject obj, jclass clazz, const char* className) {
  checkInstance(obj, clazz, className, nullptr);
}

void ProxyLookup::checkInstance(jobject obj, jclass clazz, const char* className, const char* const* constructors) {
  const char* wanted = className != nullptr ? className : "";
  refuseUnlessInstance(obj, clazz, "", wanted, [&](JNIEnv* env) {
    const std::string expected = dotted(wanted);
    std::string text = ": a proxy holds objects of its class only";
    for (const char* const* entry = constructors; entry != nullptr && entry[0] != nullptr && entry[1] != nullptr;
         entry += 2) {
      if (takesObject(env, entry[0], obj))
        text += "; the constructor " + expected.substr(expected.rfind('.') + 1) + "(" + dotted(entry[0]) +
                ") takes it: " + entry[1];
    }
    return text;
  });
}

void ProxyLookup::checkCast(LookupSite& site, jobject obj, const char* typeName) {
  if (obj == nullptr || typeName == nullptr) return;
  refuseUnlessInstance(obj, proxyClass(site, typeName), "", typeName, [](JNIEnv*) {
    return std::string(": the C++ class of a Java type holds objects of that type only");
  });
}

void detail::checkArray(jobject obj, ArrayKind kind) {
  if (obj == nullptr) return;
  static LookupSite sites[kArrayKinds];
  const std::size_t k = static_cast<std::size_t>(kind);
  if (k >= kArrayKinds) throw JVMException("JArrayHelper: no such kind of array");
  const ArrayHelperType& type = kArrayHelperTypes[k];
  refuseUnlessInstance(obj, ProxyLookup::proxyClass(sites[k], type.descriptor), type.refusal, type.descriptor,
                       [](JNIEnv*) { return std::string(": an array helper holds arrays of its type only"); });
}

}  // namespace jni_helpers
