// Many threads calling Java through the checked wrappers at once, against JDK 17's VM with
// -Xcheck:jni (which warns when a thread's local references outgrow their frame), and reading the
// same const strings at once.
#include "JvmSupport.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

using jni_helpers::CSmartString;
using jni_helpers::JStringHelper;
using jni_helpers::JVMException;

namespace {

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

TEST_F(JvmTest, EightThreadsCallJavaConcurrentlyWithBoundedMemory) {
  startVm();
  jclass local = JNIEnvHelper::FindClass("runtimetest/Echo");
  ASSERT_NE(local, nullptr);
  const JObject_t echo(local);
  JNIEnvHelper::DeleteLocalRef(local);
  const jclass cls = static_cast<jclass>(static_cast<jobject>(echo));
  const jmethodID twice = JNIEnvHelper::GetStaticMethodID(cls, "twice", "(I)I");
  const jmethodID label = JNIEnvHelper::GetStaticMethodID(cls, "label", "(I)Ljava/lang/String;");
  const jmethodID fail = JNIEnvHelper::GetStaticMethodID(cls, "fail", "(Ljava/lang/String;)V");
  const jmethodID add = JNIEnvHelper::GetMethodID(cls, "add", "(I)I");
  const jmethodID init = JNIEnvHelper::GetMethodID(cls, "<init>", "()V");

  const int kThreads = 8;
  const int kCalls = 100000;
  std::atomic<long> wrong{0};
  std::atomic<long> caught{0};
  std::vector<long> resident;

  auto work = [&](int rounds) {
    // Each thread has an object of its own, shared by copies made on every call.
    jobject made = JNIEnvHelper::NewObject(cls, init);
    const JObject_t mine(made);
    JNIEnvHelper::DeleteLocalRef(made);
    for (int i = 0; i < rounds; ++i) {
      const JObject_t shared = echo;  // a copy: one interlocked increment, no JNI call
      if (JNIEnvHelper::CallStaticIntMethod(static_cast<jclass>(static_cast<jobject>(shared)), twice, i) != 2 * i)
        ++wrong;
      if (JNIEnvHelper::CallIntMethod(mine, add, i) != i) ++wrong;
      if (i % 8 == 0) {
        jobject text = JNIEnvHelper::CallStaticObjectMethod(cls, label, i);
        if (text == nullptr) ++wrong;
        JNIEnvHelper::DeleteLocalRef(text);
      }
      if (i % 5000 == 0) {
        try {
          JNIEnvHelper::CallStaticVoidMethod(cls, fail, static_cast<jobject>(nullptr));
        } catch (const JVMException&) {
          ++caught;
        }
      }
    }
  };

  // A warm-up round first, so that compiled code and heap growth are not counted.
  std::thread warmup(work, kCalls / 4);
  warmup.join();
  const long before = residentKiB();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, kCalls);
  for (std::thread& t : threads) t.join();
  const long after = residentKiB();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(caught, 5 + kThreads * (kCalls / 5000));
  // Leaking one local reference per call would be 800,000 references on the eight threads.
  EXPECT_LT(after - before, 64 * 1024) << "resident memory grew from " << before << " KiB to " << after << " KiB";
  std::printf("resident memory: %ld KiB before, %ld KiB after the concurrent calls\n", before, after);
}

TEST_F(JvmTest, EightThreadsReadOneConstStringAtOnce) {
  startVm();
  // Many strings, each read first by eight threads together: the UTF-8 copy of a CSmartString and
  // the text of a JStringHelper are made by whichever thread comes first.
  const int kThreads = 8;
  const int kTexts = 2000;
  std::vector<std::string> expected;
  std::vector<CSmartString> texts;
  std::vector<JStringHelper> helpers;
  for (int i = 0; i < kTexts; ++i) {
    expected.push_back("Gr\xC3\xBC\xC3\x9F" + std::to_string(i) + std::string(200, 'x') + "\xF0\x9D\x84\x9E");
    texts.emplace_back(expected.back().c_str());
    helpers.emplace_back(texts.back());
  }
  const std::vector<CSmartString>& constTexts = texts;
  const std::vector<JStringHelper>& constHelpers = helpers;

  std::atomic<int> waiting{0};
  std::atomic<bool> go{false};
  std::atomic<long> wrong{0};
  std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      JNIEnvHelper::getEnv();  // attached before the start, not in the race
      ++waiting;
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kTexts; ++i) {
        seen[t][i] = constTexts[i];
        const CSmartString fromJava = constHelpers[i];
        if (fromJava != constTexts[i]) ++wrong;
      }
    });
  }
  while (waiting < kThreads) std::this_thread::yield();
  go = true;
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(wrong, 0);
  for (int i = 0; i < kTexts; ++i) {
    // One UTF-8 copy, made once and kept: every thread got it.
    const char* narrow = constTexts[i];
    ASSERT_EQ(std::string(narrow), expected[i]);
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(seen[t][i], narrow) << "thread " << t << ", text " << i;
  }
}
