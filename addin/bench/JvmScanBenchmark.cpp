// What the wizard does with the registry when it opens, over a registry that holds N versions of
// a JavaSoft runtime and of its development kit: the mirrors of both vendors looked at (nothing
// to change: the runtimes are registered), then the scan of every registration. Its anchor, in
// the same run, is one reading of the same file by one registry call, which every scan costs at
// least: the scan should cost a few readings, whatever N, and grow with N as a reading does.
#include "JvmRegistry.h"
#include "Registry.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kHklm = "HKEY_LOCAL_MACHINE\\";

// N runtime and N kit versions, the last of each current, as installers record them.
std::string registeredVersions(int versions) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (const char* key : {jvmregistry::kJavaSoftRuntimeKey, jvmregistry::kJavaSoftKitKey}) {
    text += "[" + kHklm + key + "]\n\"CurrentVersion\"=\"1.0." + std::to_string(versions - 1) + "\"\n\n";
    for (int i = 0; i < versions; ++i) {
      const std::string version = "1.0." + std::to_string(i);
      text += "[" + kHklm + key + "\\" + version + "]\n\"JavaHome\"=\"/opt/jdk-" + version + "\"\n";
      text += "\"RuntimeLib\"=\"/opt/jdk-" + version + "/lib/server/libjvm.so\"\n\n";
    }
  }
  return text;
}

// A registry file of the benchmark's own, named by KAVRIN_REGISTRY while it lives.
struct RegistryOfVersions {
  explicit RegistryOfVersions(int versions)
      : dir("jvm-scan-bench"), file(dir.file("registry.reg")), env("KAVRIN_REGISTRY", file) {
    kavrin_test::writeFile(file, registeredVersions(versions));
  }
  kavrin_test::TempDir dir;
  std::string file;
  kavrin_test::ScopedEnv env;
};

void BM_WizardJvmScan(benchmark::State& state) {
  const int versions = static_cast<int>(state.range(0));
  const RegistryOfVersions registry(versions);
  JvmDefinitionSet installed, registrations;
  for (auto _ : state) {
    jvmregistry::mirrorJdkRegistrations(jvmregistry::kIbmRuntimeKey, jvmregistry::kIbmKitKey,
                                        jvmregistry::kIbmMirrorKey);
    jvmregistry::mirrorJdkRegistrations(jvmregistry::kJavaSoftRuntimeKey, jvmregistry::kJavaSoftKitKey,
                                        jvmregistry::kJavaSoftMirrorKey);
    jvmregistry::loadInstalledJvms(installed, registrations);
    benchmark::DoNotOptimize(registrations);
  }
  if (registrations.size() != static_cast<size_t>(versions) || installed.size() != 1) {
    state.SkipWithError("the scan did not list every registered version");
  }
  state.SetComplexityN(versions);
}

// The anchor: one registry call, which reads and parses the whole file once.
void BM_OneReadingOfTheFile(benchmark::State& state) {
  const int versions = static_cast<int>(state.range(0));
  const RegistryOfVersions registry(versions);
  const std::string last = std::string(jvmregistry::kJavaSoftKitKey) + "\\1.0." + std::to_string(versions - 1);
  for (auto _ : state) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, last.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      state.SkipWithError("the last kit version is not in the file");
      break;
    }
    RegCloseKey(key);
  }
  state.SetComplexityN(versions);
}

BENCHMARK(BM_OneReadingOfTheFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_WizardJvmScan)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
