// The main function of a benchmark program over JDK 17's VM: the VM loaded with a class path,
// the program's own set-up, then Google Benchmark. For benchmarks that link KAVRINLIB.
#pragma once

#include "JNIHelpers.h"
#include "TestPaths.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace kavrin_test {

// A global reference to the class `name` (slash form) for the whole run; null after saying on
// stderr that it is not found in `classPath`.
inline jclass globalClass(const char* name, const char* classPath) {
  jclass local = jni_helpers::JNIEnvHelper::FindClass(name);
  if (local == nullptr) {
    std::fprintf(stderr, "%s not found in %s\n", name, classPath);
    return nullptr;
  }
  jclass global = static_cast<jclass>(jni_helpers::JNIEnvHelper::NewGlobalRef(local));
  jni_helpers::JNIEnvHelper::DeleteLocalRef(local);
  return global;
}

// Loads the VM with `classPath`, runs `setUp` (which returns false after saying on stderr what is
// missing) and then the benchmarks the command line names. The exit status: 1 when the VM or the
// set-up failed, else 0.
template <typename SetUp>
int runVmBenchmarks(int argc, char** argv, const char* classPath, SetUp setUp) {
  try {
    jni_helpers::JVM::initClassPath(classPath);
    jni_helpers::JVM::load(jni_helpers::CSmartString(kLibJvm));
    if (!setUp()) return 1;
  } catch (const jni_helpers::BaseException& e) {
    std::fprintf(stderr, "cannot start the VM: %s\n", static_cast<const char*>(e.getMessage()));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kavrin_test
