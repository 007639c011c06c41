// Java calling C++: a Java loop calls Function.apply on a C++ object of the generated
// implementation of java.util.function.Function, beside the anchor of the same run, a Java class
// whose apply is a raw JNI native method (registered here) doing the same work:
//
//   kind        the work of apply(x)                                   target ratio
//   Identity    returns x                                              3
//   Increment   unboxes the Long x and boxes x + 1 (the C++ object
//               through the generated proxy of java.lang.Long, the
//               anchor with cached IDs and an exception check)         (reported)
//
// Each *_CppOverRaw benchmark runs raw and C++ loops of kCalls calls in alternating batches, so
// that a change in the machine's load hits both alike, and reports medians over the batches: the
// time of one call ("raw_ns", "cpp_ns") and "ratio", C++ time over raw time. The *_Threads
// benchmarks do the same on four threads at once, all calling the one C++ object (and the one
// anchor object): calls on several threads share no lock.
#include "VmBenchmarkMain.h"
#include "defproxies.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using CPP_Java_Bridge::java::lang::LongJNIProxy;
using CPP_Java_Bridge::java::util::function::FunctionJNIImpl;
using jni_helpers::JNIEnvHelper;

namespace {

const int kCalls = 1000;  // Java's calls per batch

class Identity : public FunctionJNIImpl {
 public:
  JObject_t apply(CPP_Java_Bridge::java::lang::Object x) override { return x; }
};

class Increment : public FunctionJNIImpl {
 public:
  JObject_t apply(CPP_Java_Bridge::java::lang::Object x) override {
    return LongJNIProxy::valueOf(LongJNIProxy(x).longValue() + 1);
  }
};

jclass gLoops = nullptr;
jclass gLong = nullptr;
jmethodID gLongValue = nullptr;
jmethodID gValueOf = nullptr;

// The anchors' native methods.
jobject JNICALL rawIdentity(JNIEnv*, jobject, jobject x) { return x; }

jobject JNICALL rawIncrement(JNIEnv* env, jobject, jobject x) {
  const jlong value = env->CallLongMethod(x, gLongValue);
  if (env->ExceptionCheck()) return nullptr;
  return env->CallStaticObjectMethod(gLong, gValueOf, value + 1);
}

// One kind: the Java loop of the anchor and the one of the C++ object, each with its function
// object and argument.
struct Kind {
  jmethodID rawLoop;
  jobject rawFunction;
  jmethodID cppLoop;
  jobject cppFunction;
  jobject argument;
};
Kind gIdentity;
Kind gIncrement;

// A global reference to the new object of `cls` made with its constructor without arguments.
jobject newGlobal(jclass cls) {
  jobject local = JNIEnvHelper::NewObject(cls, JNIEnvHelper::GetMethodID(cls, "<init>", "()V"));
  jobject global = JNIEnvHelper::NewGlobalRef(local);
  JNIEnvHelper::DeleteLocalRef(local);
  return global;
}

// The anchor class `name` with `function` as the native apply, and a global reference to an
// object of it.
jobject rawFunction(const char* name, void* function) {
  jclass cls = JNIEnvHelper::FindClass(name);
  if (cls == nullptr) return nullptr;
  const JNINativeMethod apply = {const_cast<char*>("apply"),
                                 const_cast<char*>("(Ljava/lang/Object;)Ljava/lang/Object;"), function};
  JNIEnvHelper::RegisterNatives(cls, &apply, 1);
  jobject object = newGlobal(cls);
  JNIEnvHelper::DeleteLocalRef(cls);
  return object;
}

// The time of one Java loop of kCalls calls, in nanoseconds per call; false on a Java exception.
bool timeLoop(JNIEnv* env, jmethodID loop, jobject function, jobject argument, double& nsPerCall) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  jobject last = env->CallStaticObjectMethod(gLoops, loop, function, argument, kCalls);
  const Clock::time_point end = Clock::now();
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    return false;
  }
  env->DeleteLocalRef(last);
  nsPerCall = std::chrono::duration<double, std::nano>(end - start).count() / kCalls;
  return true;
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Raw and C++ loops in alternating batches; counters as medians (averaged over the threads).
void alternate(benchmark::State& state, const Kind& kind) {
  JNIEnv* env = JNIEnvHelper::getEnv();  // a benchmark thread is attached here
  std::vector<double> rawTimes;
  std::vector<double> cppTimes;
  std::vector<double> ratios;
  for (auto _ : state) {
    double raw = 0;
    double cpp = 0;
    if (!timeLoop(env, kind.rawLoop, kind.rawFunction, kind.argument, raw) ||
        !timeLoop(env, kind.cppLoop, kind.cppFunction, kind.argument, cpp)) {
      state.SkipWithError("Java exception");
      break;
    }
    rawTimes.push_back(raw);
    cppTimes.push_back(cpp);
    ratios.push_back(cpp / raw);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kCalls);
  state.counters["raw_ns"] = benchmark::Counter(median(rawTimes), benchmark::Counter::kAvgThreads);
  state.counters["cpp_ns"] = benchmark::Counter(median(cppTimes), benchmark::Counter::kAvgThreads);
  state.counters["ratio"] = benchmark::Counter(median(ratios), benchmark::Counter::kAvgThreads);
}

void BM_Identity_CppOverRaw(benchmark::State& state) { alternate(state, gIdentity); }
BENCHMARK(BM_Identity_CppOverRaw);
BENCHMARK(BM_Identity_CppOverRaw)->Name("BM_Identity_Threads")->Threads(4)->UseRealTime();

void BM_Increment_CppOverRaw(benchmark::State& state) { alternate(state, gIncrement); }
BENCHMARK(BM_Increment_CppOverRaw);
BENCHMARK(BM_Increment_CppOverRaw)->Name("BM_Increment_Threads")->Threads(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return kavrin_test::runVmBenchmarks(argc, argv, CALL_BENCH_CLASSES, [] {
    gLoops = kavrin_test::globalClass("callbench/Loops", CALL_BENCH_CLASSES);
    gLong = kavrin_test::globalClass("java/lang/Long", CALL_BENCH_CLASSES);
    if (gLoops == nullptr || gLong == nullptr) return false;
    gLongValue = JNIEnvHelper::GetMethodID(gLong, "longValue", "()J");
    gValueOf = JNIEnvHelper::GetStaticMethodID(gLong, "valueOf", "(J)Ljava/lang/Long;");

    // The C++ objects live until the process ends: Java may still hold them when the VM goes.
    const Identity* identity = new Identity;
    const Increment* increment = new Increment;
    const char* loopSignature = "(Ljava/util/function/Function;Ljava/lang/Object;I)Ljava/lang/Object;";
    jobject argument = JNIEnvHelper::NewGlobalRef(LongJNIProxy::valueOf(41));
    gIdentity = {JNIEnvHelper::GetStaticMethodID(gLoops, "rawIdentity", loopSignature),
                 rawFunction("callbench/Loops$RawIdentity", reinterpret_cast<void*>(&rawIdentity)),
                 JNIEnvHelper::GetStaticMethodID(gLoops, "cppIdentity", loopSignature), *identity, argument};
    gIncrement = {JNIEnvHelper::GetStaticMethodID(gLoops, "rawIncrement", loopSignature),
                  rawFunction("callbench/Loops$RawIncrement", reinterpret_cast<void*>(&rawIncrement)),
                  JNIEnvHelper::GetStaticMethodID(gLoops, "cppIncrement", loopSignature), *increment, argument};
    if (gIdentity.rawFunction == nullptr || gIncrement.rawFunction == nullptr) {
      std::fprintf(stderr, "the anchor classes are not found in %s\n", CALL_BENCH_CLASSES);
      return false;
    }
    return true;
  });
}
