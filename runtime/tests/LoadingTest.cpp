// Finding the VM library through the registry and loading it, without a Java VM: a temporary
// registry file, and VM libraries that are fakes (one that records what it is given, one without
// JNI_CreateJavaVM, one without any JNI function).
#include "FakeJni.h"
#include "JNIHelpers.h"
#include "RuntimeTexts.h"
#include "TestRegistry.h"
#include "fakevm/FakeJvmControl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

using jni_helpers::CSmartString;
using jni_helpers::InitializationException;
using jni_helpers::JVM;
using jni_helpers::JVMException;

namespace {

// The two vendor keys and their two mirrors. The default load reads kSunKey and, only when that
// key does not exist, kSunMirror and then kIbmMirror. The JRE_IBM form reads kIbmKey or
// kIbmMirror.
const char kSunKey[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char kIbmKey[] = "SOFTWARE\\IBM\\Java2 Runtime Environment";
const char kSunMirror[] = "SOFTWARE\\QUENMAR\\JavaSoft\\Java2 Runtime Environment";
const char kIbmMirror[] = "SOFTWARE\\QUENMAR\\IBM\\Java2 Runtime Environment";

// A path no dlopen can open, so a failed load names the registry entry it chose. For example,
// missingLibrary("1.2") gives "/nonexistent/1.2/libjvm.so".
std::string missingLibrary(const std::string& name) { return "/nonexistent/" + name + "/libjvm.so"; }

// What the InitializationException of `load` says first: "Cannot find JVM: \"<path>\"", "Failed
// to initialize JVM", "Cannot load JNI SDK" (what follows is checked on its own).
std::string loadFailure(const std::function<void()>& load) {
  // The text of the InitializationException that `load` throws, which messageOf catches; a
  // different exception type does not reach this function.
  const std::string message = messageOf<InitializationException>(load);
  // The first quote opens the library path in a "Cannot find JVM" message.
  const std::size_t path = message.find('"');
  // For a path, the message is cut just after the closing quote, which drops the loader's error
  // text and source that follow. For example, `Cannot find JVM: "/x/libjvm.so": <error>` becomes
  // `Cannot find JVM: "/x/libjvm.so"`.
  if (message.rfind("Cannot find JVM: ", 0) == 0 && path != std::string::npos)
    return message.substr(0, message.find('"', path + 1) + 1);
  // Any other message is cut at its first colon, so "Failed to initialize JVM: no Java runtime
  // ..." becomes "Failed to initialize JVM". A message without a colon is kept whole, because find
  // gives npos.
  return message.substr(0, message.find(':'));
}

FakeJvmControl* fakeJvm() {
  // RTLD_NOLOAD gives a handle only when the fake library is already loaded, so asking never loads
  // it. Before the runtime's load, the answer is nullptr.
  void* handle = dlopen(FAKE_JVM_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  // A missing control symbol gives nullptr, not a crash.
  FakeJvmControlFn control = reinterpret_cast<FakeJvmControlFn>(dlsym(handle, "kavrin_fake_jvm"));
  // This drops only the reference this dlopen added. The library stays loaded, and the control
  // pointer taken below stays valid.
  dlclose(handle);
  return control ? control() : nullptr;
}

class Loading : public ::testing::Test {
 protected:
  // JVM keeps its options, class path and loaded VM in static state shared by every case in the
  // process. Each case therefore starts with no VM, no options and no class path. The registry
  // also starts with no injected failures and with no-admin mode off.
  void SetUp() override {
    JVM::unload();
    JVM::clearOptions();
    JVM::clearClassPath();
    registry::clearInjectedFailures();
    registry::setNoAdminMode(false);
  }
  // Unloading comes before the reset, so the destroy it causes is not counted into the next case.
  // The reset brings all counters and the environment's records back to zero.
  void TearDown() override {
    JVM::unload();
    if (FakeJvmControl* vm = fakeJvm()) vm->reset();
    // Every registry key the loader opened, on success or failure, must have been closed by now.
    EXPECT_EQ(registry::openKeyCount(), 0) << "a registry key was left open";
  }
  // The registry the case writes runtimes and values into; each case gets a new one.
  TempRegistry reg;
};

// The body runs on a thread that starts with no JNI environment. Joining waits until the thread
// has ended, so any detach done at thread exit is counted before the case checks.
void onThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

// The fake VM loaded and a new Java object held by a JObject_t (a global reference of `local`)
// whose last release a case watches; the VM's attach and detach counts as they were then.
struct HeldObject {
  // The initializers run in declaration order. loadFakeJvm must run before env can dereference
  // vm->env, so the fields must stay in this order. The counts are read after the JObject_t is
  // made, so its own attaches are left out of what a case compares.
  HeldObject()
      : vm(loadFakeJvm()),
        env(*vm->env),
        local(env.ref(env.make("object", "java/lang/Object"))),
        held(new JObject_t(local)),
        attached(vm->attachCalls),
        detached(vm->detachCalls) {}

  FakeJvmControl* vm;
  fakejni::Env& env;
  jobject local;
  JObject_t* held;
  int attached;
  int detached;

 private:
  // The method is static so it can run in the initializer list, before any member exists. It loads
  // the fake library directly and then finds its control record.
  static FakeJvmControl* loadFakeJvm() {
    JVM::load(CSmartString(FAKE_JVM_PATH));
    return fakeJvm();
  }
};

}  // namespace

TEST_F(Loading, FirstMatchingVersionSubkeyWithItsValueWins) {
  // CurrentVersion "1.3". The subkeys are tried in order: "1.2" does not begin with "1.3". "1.3"
  // begins with it but has an empty library value, so it is passed over. "1.3.1" is the first
  // match that has a value.
  reg.runtime(kSunKey, "1.3",
              {{"1.2", missingLibrary("1.2")},
               {"1.3", ""},
               {"1.3.1", missingLibrary("1.3.1")},
               {"1.3.2", missingLibrary("1.3.2")}});
  // With no version given, the version comes from CurrentVersion.
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"" + missingLibrary("1.3.1") + "\"");
  // A version given by the caller matches by prefix.
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_SUN, "1.2"); }),
            "Cannot find JVM: \"" + missingLibrary("1.2") + "\"");
  // A version given in full matches its own subkey, not the earlier "1.3.1".
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_SUN, "1.3.2"); }),
            "Cannot find JVM: \"" + missingLibrary("1.3.2") + "\"");
  // A version that no subkey begins with fails before any library is tried.
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_SUN, "1.4"); }), "Failed to initialize JVM");
  // The four loads above, the failing ones included, closed every key they opened.
  EXPECT_EQ(registry::openKeyCount(), 0);
}

TEST_F(Loading, SubkeysAreTriedInSortedOrder) {
  // Written out of order; enumerated sorted: 1.8.0_20 before 1.8.0_3 (byte order).
  reg.runtime(kSunKey, "1.8", {{"1.8.0_3", missingLibrary("3")}, {"1.8.0_20", missingLibrary("20")}});
  // Both subkeys begin with "1.8". "1.8.0_20" comes first in sorted order, although it was written
  // second, so its library is the one tried.
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"" + missingLibrary("20") + "\"");
}

TEST_F(Loading, MissingCurrentVersionFails) {
  // An empty CurrentVersion is written as no value at all. The load then fails without trying
  // "1.4".
  reg.runtime(kSunKey, "", {{"1.4", missingLibrary("1.4")}});
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Failed to initialize JVM");
  EXPECT_EQ(registry::openKeyCount(), 0);
}

TEST_F(Loading, NothingRegisteredFails) {
  // With nothing registered, the default load and the IBM form both end in the same failure.
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Failed to initialize JVM");
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_IBM, CSmartString()); }), "Failed to initialize JVM");
}

TEST_F(Loading, DefaultFallsBackOnTheJavaSoftMirrorThenTheIbmMirror) {
  reg.runtime(kIbmMirror, "1.4", {{"1.4.2", missingLibrary("ibm-mirror")}});
  // With only the IBM mirror present, the default load reaches it after finding no Sun key and no
  // Sun mirror.
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"" + missingLibrary("ibm-mirror") + "\"");
  reg.runtime(kSunMirror, "1.5", {{"1.5.0", missingLibrary("sun-mirror")}});
  // Once the Sun mirror exists, it is read before the IBM mirror.
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"" + missingLibrary("sun-mirror") + "\"");
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_SUN, CSmartString()); }),
            "Cannot find JVM: \"" + missingLibrary("sun-mirror") + "\"");
  // The IBM form reads the IBM mirror even while a Sun mirror is present.
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_IBM, CSmartString()); }),
            "Cannot find JVM: \"" + missingLibrary("ibm-mirror") + "\"");
  EXPECT_EQ(registry::openKeyCount(), 0);
}

TEST_F(Loading, AVendorKeyThatExistsKeepsTheMirrorUnread) {
  reg.runtime(kSunMirror, "1.5", {{"1.5.0", missingLibrary("sun-mirror")}});
  reg.runtime(kSunKey, "9.9", {{"1.5.0", missingLibrary("vendor")}});
  // The Sun key exists, but no subkey begins with "9.9". The load fails rather than going on to
  // the mirror, whose "1.5.0" would have given a "Cannot find JVM" message.
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Failed to initialize JVM");
  reg.runtime(kIbmKey, "1.4", {{"1.4.2", missingLibrary("ibm-vendor")}});
  // The IBM form reads kIbmKey here, with no IBM mirror written.
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_IBM, CSmartString()); }),
            "Cannot find JVM: \"" + missingLibrary("ibm-vendor") + "\"");
  EXPECT_EQ(registry::openKeyCount(), 0);
}

TEST_F(Loading, ReadAccessIsEnough) {
  reg.runtime(kSunKey, "1.4", {{"1.4.2", missingLibrary("1.4.2")}});
  // With no-admin mode set, the lookup still reaches the library path, so it needs nothing beyond
  // reading the keys.
  registry::setNoAdminMode(true);
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"" + missingLibrary("1.4.2") + "\"");
}

TEST_F(Loading, ASubkeyThatCannotBeOpenedIsSkipped) {
  reg.runtime(kSunKey, "1.4", {{"1.4.1", missingLibrary("1.4.1")}, {"1.4.2", missingLibrary("1.4.2")}});
  // Only subkey "1.4.1" refuses access. It is skipped, and "1.4.2" is chosen.
  registry::injectFailure(std::string("HKEY_LOCAL_MACHINE\\") + kSunKey + "\\1.4.1", ERROR_ACCESS_DENIED);
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"" + missingLibrary("1.4.2") + "\"");
  // When the vendor key itself refuses access, the load fails. No mirror is registered in this
  // case.
  registry::injectFailure(std::string("HKEY_LOCAL_MACHINE\\") + kSunKey, ERROR_ACCESS_DENIED);
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_SUN, CSmartString()); }), "Failed to initialize JVM");
  EXPECT_EQ(registry::openKeyCount(), 0);
}

TEST_F(Loading, RegistryProblemsSayWhatWasLookedForAndWhere) {
  const std::string file = registry::registryFilePath();
  const std::string sun = std::string("HKEY_LOCAL_MACHINE\\") + kSunKey;
  // The three keys the default load reads, in the order they are listed in the message.
  const std::string keys =
      sun + ", HKEY_LOCAL_MACHINE\\" + kSunMirror + ", HKEY_LOCAL_MACHINE\\" + kIbmMirror + " is in the registry file ";
  auto failure = [] { return messageOf<InitializationException>([] { JVM::load(); }); };

  // No registry file, an empty one, a damaged one.
  EXPECT_EQ(failure(), "Failed to initialize JVM: no Java runtime is registered: none of the keys " + keys + file +
                           ", which does not exist");
  kavrin_test::writeFile(file, std::string());
  EXPECT_EQ(failure(), "Failed to initialize JVM: no Java runtime is registered: none of the keys " + keys + file);
  kavrin_test::writeFile(file,
                         "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=broken\n");
  const std::string damaged = failure();
  EXPECT_EQ(damaged.rfind("Failed to initialize JVM: " + sun + " cannot be read: registry error 1009: registry file " +
                              file + ": line 4: ",
                          0),
            0u)
      << damaged;

  // A registration without its current version, without the version asked for, and one whose
  // library cannot be loaded.
  kavrin_test::writeFile(file, std::string());
  // The file is emptied first, so this registration is the only one. It has no CurrentVersion.
  reg.runtime(kSunKey, "", {{"1.4", missingLibrary("1.4")}});
  EXPECT_EQ(failure(),
            "Failed to initialize JVM: " + sun + " has no value CurrentVersion (the registry file " + file + ")");
  // Now "1.5" is asked for, but "1.4" is the only subkey.
  reg.set(kSunKey, "CurrentVersion", "1.5");
  EXPECT_EQ(failure(), "Failed to initialize JVM: no subkey of " + sun +
                           " that begins with \"1.5\" has the value RuntimeLib (the registry file " + file + ")");
  // The version now matches "1.4", whose library path does not exist.
  reg.set(kSunKey, "CurrentVersion", "1.4");
  const std::string unloadable = failure();
  // The loader's error text sits between the path and the source. The message is therefore checked
  // by its prefix, by one phrase inside it, and by its suffix.
  EXPECT_EQ(unloadable.rfind("Cannot find JVM: \"" + missingLibrary("1.4") + "\": ", 0), 0u) << unloadable;
  EXPECT_NE(unloadable.find("No such file or directory"), std::string::npos) << unloadable;
  const std::string source = " (the value RuntimeLib of " + sun + "\\1.4 in the registry file " + file + ")";
  // std::min keeps the start at zero for a message shorter than the suffix. substr then gives the
  // whole message, and the comparison fails instead of throwing.
  EXPECT_EQ(unloadable.substr(unloadable.size() - std::min(unloadable.size(), source.size())), source);

  // A library that is no VM.
  EXPECT_EQ(messageOf<InitializationException>([] { JVM::load(CSmartString(NO_JNI_PATH)); }),
            std::string("Failed to initialize JVM: ") + NO_JNI_PATH + " has no function JNI_GetDefaultJavaVMInitArgs");
  // The library that has that function but lacks JNI_CreateJavaVM fails one step later, and with a
  // different opening phrase.
  EXPECT_EQ(messageOf<InitializationException>([] { JVM::load(CSmartString(NO_SDK_PATH)); }),
            std::string("Cannot load JNI SDK: ") + NO_SDK_PATH + " has no function JNI_CreateJavaVM");
}

TEST_F(Loading, JdkOneOneUsesJavaHomeAndItsLegacyLibrary) {
  // With CurrentVersion "1.1", the path is JavaHome plus "/bin/javai.dll". The RuntimeLib value of
  // the same subkey is not used.
  reg.set(std::string(kSunKey), "CurrentVersion", "1.1");
  reg.set(std::string(kSunKey) + "\\1.1.8", "JavaHome", "/opt/jdk1.1.8");
  reg.set(std::string(kSunKey) + "\\1.1.8", "RuntimeLib", missingLibrary("not-this"));
  EXPECT_EQ(loadFailure([] { JVM::load(); }), "Cannot find JVM: \"/opt/jdk1.1.8/bin/javai.dll\"");
  // The Microsoft form reads no registry and asks for "msjava.dll" by its name alone.
  EXPECT_EQ(loadFailure([] { JVM::load(jni_helpers::JRE_MICROSOFT, CSmartString()); }),
            "Cannot find JVM: \"msjava.dll\"");
  // A failed load keeps no version: the next direct load decides it again.
  JVM::load(CSmartString(FAKE_JVM_PATH));
  // The failed 1.1 load above leaves the version at 1.1 nowhere, so this direct load creates the
  // VM with JNI_VERSION_1_2.
  EXPECT_EQ(fakeJvm()->createVersion, JNI_VERSION_1_2);
}

TEST_F(Loading, LibrariesWithoutTheVmFunctions) {
  EXPECT_EQ(loadFailure([] { JVM::load(CSmartString(NO_JNI_PATH)); }), "Failed to initialize JVM");
  EXPECT_EQ(loadFailure([] { JVM::load(CSmartString(NO_SDK_PATH)); }), "Cannot load JNI SDK");
  EXPECT_EQ(loadFailure([] { JVM::load(CSmartString("/nonexistent/libjvm.so")); }),
            "Cannot find JVM: \"/nonexistent/libjvm.so\"");
}

// The class path is CLASSPATH followed by each initClassPath in order, with the empty entry
// skipped and the parts joined by ':', which gives "/seed.jar:/a.jar:/b". The class path option
// comes first. The other options follow in byte order, duplicates once and the empty one dropped:
// "-Da=2" < "-Dz=1" < "-Xmx64m".
TEST_F(Loading, ClassPathAndSortedOptionsReachTheVm) {
  kavrin_test::ScopedEnv classPath("CLASSPATH", std::string("/seed.jar"));
  JVM::initClassPath("/a.jar");
  JVM::initClassPath("");
  JVM::initClassPath("/b");
  JVM::addOption("-Xmx64m");
  JVM::addOption("-Dz=1");
  JVM::addOption("-Da=2");
  JVM::addOption("-Dz=1");
  JVM::addOption("");
  JVM::load(CSmartString(FAKE_JVM_PATH));
  FakeJvmControl* vm = fakeJvm();
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(vm->createCalls, 1);
  EXPECT_EQ(vm->createVersion, JNI_VERSION_1_2);
  EXPECT_EQ(vm->defaultsVersion, JNI_VERSION_1_2);
  // Options the VM does not recognize are not ignored.
  EXPECT_FALSE(vm->ignoreUnrecognized);
  const std::vector<std::string> expected{"-Djava.class.path=/seed.jar:/a.jar:/b", "-Da=2", "-Dz=1", "-Xmx64m"};
  EXPECT_EQ(vm->options, expected);
  EXPECT_TRUE(JNIEnvHelper::isInitialized());
}

TEST_F(Loading, ClassPathWithoutClasspathVariable) {
  // CLASSPATH is unset for this case, so only the given entries form the class path.
  kavrin_test::ScopedEnv classPath("CLASSPATH", std::nullopt);
  JVM::initClassPath("a.jar");
  JVM::initClassPath("b.jar");
  JVM::load(CSmartString(FAKE_JVM_PATH));
  ASSERT_NE(fakeJvm(), nullptr);
  ASSERT_FALSE(fakeJvm()->options.empty());
  EXPECT_EQ(fakeJvm()->options[0], "-Djava.class.path=a.jar:b.jar");
  JVM::unload();
  JVM::clearClassPath();
  JVM::clearOptions();
  // With everything cleared, the class path option is still passed, with an empty value, and it is
  // the only option.
  JVM::load(CSmartString(FAKE_JVM_PATH));
  EXPECT_EQ(fakeJvm()->options, std::vector<std::string>{"-Djava.class.path="});
}

TEST_F(Loading, RegistryFormLoadsAndRemembersTheType) {
  reg.runtime(kSunMirror, "1.4", {{"1.4.2_05", FAKE_JVM_PATH}});
  // The mirror's CurrentVersion "1.4" gives JNI_VERSION_1_4, although the subkey is "1.4.2_05".
  JVM::load(jni_helpers::JRE_SUN, CSmartString());
  EXPECT_EQ(JVM::jreTypeLoaded, jni_helpers::JRE_SUN);
  EXPECT_EQ(JVM::version(), JNI_VERSION_1_4);  // from CurrentVersion, not the subkey name
  EXPECT_EQ(fakeJvm()->createVersion, JNI_VERSION_1_4);
}

TEST_F(Loading, LegacyLibraryNameSelectsTheJdkOneOneStructure) {
  kavrin_test::TempDir dir("kavrin-runtime");
  // Two names for the same fake library. Only the name decides which argument structure the load
  // uses.
  ASSERT_EQ(symlink(FAKE_JVM_PATH, dir.file("javai.dll").c_str()), 0);
  ASSERT_EQ(symlink(FAKE_JVM_PATH, dir.file("javai.dll.bak").c_str()), 0);
  JVM::initClassPath("/classes");
  JVM::load(CSmartString(dir.file("javai.dll").c_str()));
  // A library named javai.dll is created with the JDK 1.1 structure, and the class path is passed
  // in its own field.
  EXPECT_EQ(JVM::version(), JNI_VERSION_1_1);
  EXPECT_EQ(fakeJvm()->createVersion, JNI_VERSION_1_1);
  EXPECT_EQ(fakeJvm()->defaultsVersion, JNI_VERSION_1_1);
  EXPECT_EQ(fakeJvm()->legacyClassPath, "/classes");
  JVM::unload();
  JVM::load(CSmartString(dir.file("javai.dll.bak").c_str()));
  // A name that only begins with "javai.dll" gets the JNI 1.2 structure.
  EXPECT_EQ(fakeJvm()->createVersion, JNI_VERSION_1_2);
}

TEST_F(Loading, FailedCreationHoldsNothingAndCanBeRetried) {
  JVM::load(CSmartString(FAKE_JVM_PATH));
  JVM::unload();
  FakeJvmControl* vm = fakeJvm();
  ASSERT_NE(vm, nullptr);
  // The counter restarts here, so the two calls expected below are the failed creation and the
  // retry.
  vm->createCalls = 0;
  vm->createResult = JNI_EINVAL;
  // JNI_EINVAL is -6 in jni.h. The library's result is passed into the message as it is.
  EXPECT_EQ(messageOf<InitializationException>([] { JVM::load(CSmartString(FAKE_JVM_PATH)); }),
            "Failed to initialize JVM: JNI_CreateJavaVM returned -6");
  // After a failed creation there is no VM, so attaching a thread returns -1, and destroying or
  // detaching returns 0.
  onThread([] { EXPECT_EQ(JVM::attachCurrentThread(), -1); });
  EXPECT_FALSE(JNIEnvHelper::isInitialized());
  EXPECT_EQ(JVM::destroyJavaVM(), 0);

  vm->createResult = JNI_OK;
  JVM::load(CSmartString(FAKE_JVM_PATH));
  // The failed creation is counted but holds nothing, so a retry creates the VM again.
  EXPECT_EQ(vm->createCalls, 2);
  EXPECT_TRUE(JNIEnvHelper::isInitialized());

  // A second load while the VM is held is refused without asking the library.
  const std::string second = messageOf<InitializationException>([] { JVM::load(CSmartString(FAKE_JVM_PATH)); });
  EXPECT_EQ(second.rfind("Failed to initialize JVM", 0), 0u) << second;
  // The refusal came before JNI_CreateJavaVM was called.
  EXPECT_EQ(vm->createCalls, 2);
  JVM::unload();
  // One destroy comes from the unload at the start of the case and one from this unload. The
  // failed creation was never destroyed.
  EXPECT_EQ(vm->destroyCalls, 2);
  EXPECT_FALSE(JNIEnvHelper::isInitialized());
}

TEST_F(Loading, AnnouncedNativesAreRegisteredWhole) {
  // The function pointers are markers only and are never called.
  JNINativeMethod methods[2] = {
      {const_cast<char*>("first"), const_cast<char*>("()V"), reinterpret_cast<void*>(0x1234)},
      {const_cast<char*>("second"), const_cast<char*>("(I)I"), reinterpret_cast<void*>(0x5678)}};
  JVM::registerNatives("java/lang/Object", methods, 2);
  JVM::registerNatives("java/lang/String", methods + 1, 1);
  // A null table is ignored whatever its count.
  JVM::registerNatives("java/lang/String", nullptr, 3);  // nothing to announce
  // The caller's table may change after the announcement: the library keeps its own copy.
  methods[0] = {const_cast<char*>("changed"), const_cast<char*>("()I"), nullptr};
  methods[1] = methods[0];

  JVM::load(CSmartString(FAKE_JVM_PATH));
  fakejni::Env* env = fakeJvm()->env;
  ASSERT_NE(env, nullptr);
  const std::vector<std::string> classes{"java/lang/Object", "java/lang/String"};
  // Classes are registered in the order they were announced, and the table announced for a class
  // is registered whole.
  EXPECT_EQ(env->registeredClasses, classes);
  ASSERT_EQ(env->registered.size(), 3u);
  EXPECT_STREQ(env->registered[0].name, "first");
  EXPECT_STREQ(env->registered[0].signature, "()V");
  EXPECT_EQ(env->registered[0].fnPtr, reinterpret_cast<void*>(0x1234));
  EXPECT_STREQ(env->registered[1].name, "second");
  EXPECT_EQ(env->registered[1].fnPtr, reinterpret_cast<void*>(0x5678));
  EXPECT_STREQ(env->registered[2].name, "second");
  // Each class reference looked up for registering is released.
  EXPECT_TRUE(env->liveLocals.empty());  // the class references were deleted
  // unload forgets them: a later VM gets none.
  JVM::unload();
  // The environment's records are cleared, so an empty list afterwards shows that nothing was
  // registered again.
  env->registered.clear();
  JVM::load(CSmartString(FAKE_JVM_PATH));
  EXPECT_TRUE(env->registered.empty());
}

TEST_F(Loading, NativesOfAMissingClassFailTheLoad) {
  JNINativeMethod method = {const_cast<char*>("m"), const_cast<char*>("()V"), reinterpret_cast<void*>(1)};
  JVM::registerNatives("no/such/Class", &method, 1);
  // A class that cannot be found fails the load with a JVMException that names the class.
  const std::string message = messageOf<JVMException>([] { JVM::load(CSmartString(FAKE_JVM_PATH)); });
  EXPECT_NE(message.find("no/such/Class"), std::string::npos) << message;
  // The exception the lookup left is cleared, not left pending.
  EXPECT_EQ(fakeJvm()->env->pending, nullptr);
}

TEST_F(Loading, ThreadsTheLibraryAttachedAreDetachedWhenTheyEnd) {
  JVM::load(CSmartString(FAKE_JVM_PATH));
  FakeJvmControl* vm = fakeJvm();
  const int attached = vm->attachCalls;
  const int detached = vm->detachCalls;
  const int daemons = vm->daemonAttachCalls;
  // A thread without an environment is attached, as a daemon, the first time it asks. It is
  // detached when it ends.
  onThread([] { EXPECT_NE(JNIEnvHelper::getEnv(), nullptr); });
  EXPECT_EQ(vm->attachCalls - attached, 1);
  EXPECT_EQ(vm->daemonAttachCalls - daemons, 1);  // the VM does not wait for it when it is destroyed
  EXPECT_EQ(vm->detachCalls - detached, 1);

  // A thread whose environment came from Java is not detached.
  fakejni::Env javaEnv;
  onThread([&] {
    // The environment handed over from Java belongs to the thread's owner. The library neither
    // attaches nor detaches the thread.
    JNIEnvHelper::init(javaEnv.jni());
    EXPECT_EQ(JNIEnvHelper::getEnv(), javaEnv.jni());
    EXPECT_EQ(JVM::attachCurrentThread(), -1);  // already has an environment
  });
  EXPECT_EQ(vm->attachCalls - attached, 1);
  EXPECT_EQ(vm->detachCalls - detached, 1);

  // A thread that detached itself is not detached again.
  onThread([] {
    // A thread attached and detached by hand leaves nothing for the library to detach at the
    // thread's end.
    EXPECT_EQ(JVM::attachCurrentThread(), JNI_OK);
    EXPECT_EQ(JVM::detachCurrentThread(), JNI_OK);
    EXPECT_FALSE(JNIEnvHelper::isInitialized());
  });
  EXPECT_EQ(vm->attachCalls - attached, 2);
  EXPECT_EQ(vm->detachCalls - detached, 2);
}

TEST_F(Loading, LastReleaseOnAThreadWithoutEnvironmentAttachesForTheMoment) {
  const HeldObject h;
  FakeJvmControl* vm = h.vm;
  fakejni::Env& env = h.env;
  // Deleting the last holder on a new thread attaches that thread only long enough to delete the
  // global reference.
  onThread([&] { delete h.held; });
  EXPECT_EQ(vm->attachCalls - h.attached, 1);
  EXPECT_EQ(vm->detachCalls - h.detached, 1);
  EXPECT_EQ(env.count("DeleteGlobalRef"), 1);
  EXPECT_TRUE(env.liveGlobals.empty());

  // On a thread with an environment nothing is attached or detached.
  JObject_t* again = new JObject_t(h.local);
  delete again;
  EXPECT_EQ(vm->attachCalls - h.attached, 1);
  EXPECT_EQ(env.count("DeleteGlobalRef"), 2);
}

TEST_F(Loading, ThreadsTheApplicationAttachedStayAttached) {
  const HeldObject h;
  FakeJvmControl* vm = h.vm;
  fakejni::Env& env = h.env;
  onThread([&] {
    JNIEnv* own = nullptr;
    // The application attaches through the VM directly, not through the library.
    ASSERT_EQ(vm->vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr), JNI_OK);
    // The last release uses the thread as the application left it.
    delete h.held;
    EXPECT_EQ(env.count("DeleteGlobalRef"), 1);
    EXPECT_EQ(vm->detachCalls - h.detached, 0);
    // The library does not take the application's environment as its own.
    EXPECT_FALSE(JNIEnvHelper::isInitialized());
    // Calls use it too; the thread's end leaves it to the application.
    { JObject_t used(h.local); }
    EXPECT_EQ(env.count("DeleteGlobalRef"), 2);
    // The library does not attach a thread that already has an environment.
    EXPECT_EQ(JVM::attachCurrentThread(), -1);  // it has an environment now
  });
  EXPECT_EQ(vm->attachCalls - h.attached, 1);  // the application's own
  EXPECT_EQ(vm->detachCalls - h.detached, 0);
  EXPECT_TRUE(env.liveGlobals.empty());
}

TEST_F(Loading, AfterUnloadTheVmIsNotTouched) {
  JVM::load(CSmartString(FAKE_JVM_PATH));
  FakeJvmControl* vm = fakeJvm();
  fakejni::Env& env = *vm->env;
  JObject_t* held = new JObject_t(env.ref(env.make("object", "java/lang/Object")));
  std::thread worker;
  std::atomic<int> step{0};
  // The step handshake makes the worker attach before the unload and finish its checks only after
  // it.
  worker = std::thread([&] {
    JNIEnvHelper::getEnv();  // attached by the library
    step = 1;
    while (step != 2) std::this_thread::yield();
    // The VM is gone: the stale environment is not used, and the thread is not attached.
    EXPECT_FALSE(JNIEnvHelper::isInitialized());
    EXPECT_EQ(JVM::attachCurrentThread(), -1);
    EXPECT_THROW(JNIEnvHelper::getEnv(), jni_helpers::EnvironmentNotInitializedException);
  });
  while (step != 1) std::this_thread::yield();
  JVM::unload();
  // This is the only destroy: the VM was created once in this case, and TearDown's unload comes
  // after.
  EXPECT_EQ(vm->destroyCalls, 1);
  const int detached = vm->detachCalls;
  step = 2;
  worker.join();
  EXPECT_EQ(vm->detachCalls, detached);  // not detached from a VM that is gone
  delete held;                           // the last release after unload
  // A release after unload does not call the VM, so the global reference made above is never
  // deleted.
  EXPECT_EQ(env.count("DeleteGlobalRef"), 0);
  EXPECT_EQ(JVM::destroyJavaVM(), 0);
  EXPECT_EQ(JVM::detachCurrentThread(), 0);
}
