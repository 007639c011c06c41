// The registry file at the sizes a machine with many JDKs gives it.
//
// KAVRINREG over a registry that holds N versions of a JavaSoft development kit and no runtime:
// the program records the runtime of every version. Its time grows with N no faster than the
// file does, as the registry file is read and written once per run (1,000 versions take about
// twice as long as 100, the start of the program being most of the time); the complexity line
// says so.
//
// One reading of a registry file by a registry call: a key of N values (10,000 to 40,000: the
// time grows with N, as the file does), and a file of 64 MiB less a little (the largest the
// registry reads), of many keys or of one key of about a million values, beside the anchor,
// reading the same bytes without parsing them.
#include "Registry.h"
#include "TestSupport.h"
#include "Win32.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string kitRegistry(int versions) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit]\n\"CurrentVersion\"=\"1.0.0\"\n\n";
  for (int i = 0; i < versions; ++i) {
    const std::string version = "1.0." + std::to_string(i);
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit\\" + version + "]\n";
    text += "\"JavaHome\"=\"/opt/jdk-" + version + "\"\n\n";
  }
  return text;
}

void BM_KavrinRegOverKitVersions(benchmark::State& state) {
  const int versions = static_cast<int>(state.range(0));
  kavrin_test::TempDir dir("kavrinreg-bench");
  const std::string file = dir.file("registry.reg");
  kavrin_test::ScopedEnv registry("KAVRIN_REGISTRY", file);
  const std::string kit = kitRegistry(versions);
  for (auto _ : state) {
    state.PauseTiming();
    kavrin_test::writeFile(file, kit);
    state.ResumeTiming();
    const kavrin_test::CommandResult run = kavrin_test::runCommand({KAVRINREG_PROGRAM}, 600);
    if (run.exitCode != 0) {
      state.SkipWithError(("KAVRINREG: " + run.output).c_str());
      break;
    }
  }
  const std::string written = kavrin_test::readFile(file);
  const std::string last = "QUENMAR\\JavaSoft\\Java2 Runtime Environment\\1.0." + std::to_string(versions - 1) + "]";
  if (written.find(last) == std::string::npos) state.SkipWithError("the last version was not recorded");
  state.SetComplexityN(versions);
}

BENCHMARK(BM_KavrinRegOverKitVersions)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The text of a registry file of one key that holds `values` values of about 60 bytes each, or
// that holds as many as fill `bytes`.
std::string keyOfValues(int values, size_t bytes = 0) {
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
  for (int i = 0; bytes > 0 || i < values; ++i) {
    const std::string n = std::to_string(i);
    const std::string line = "\"Value" + n + "\"=\"/opt/some/folder/of/value/number/" + n + "\"\n";
    if (bytes > 0 && text.size() + line.size() + 1 > bytes) break;
    text += line;
  }
  return text + "\n";
}

// JDK keys of two values each, as many as fill `bytes`.
std::string manyKeys(size_t bytes) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (int i = 0;; ++i) {
    const std::string version = "1.0." + std::to_string(i);
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit\\" + version +
                            "]\n\"JavaHome\"=\"/opt/jdk-" + version + "\"\n\"RuntimeLib\"=\"/opt/jdk-" + version +
                            "/lib/server/libjvm.so\"\n\n";
    if (text.size() + key.size() > bytes) return text;
    text += key;
  }
}

// A registry file of the benchmark's own holding `text`.
struct RegistryFile {
  explicit RegistryFile(const std::string& text)
      : dir("registry-read-bench"), file(dir.file("registry.reg")), env("KAVRIN_REGISTRY", file) {
    kavrin_test::writeFile(file, text);
  }
  kavrin_test::TempDir dir;
  std::string file;
  kavrin_test::ScopedEnv env;
};

// One registry call, which reads the file whole, again and again: the opening of `keyPath`;
// the value `valueName` is looked up in it once.
void readKey(benchmark::State& state, const std::string& keyPath, const std::string& valueName) {
  HKEY key = nullptr;
  for (auto _ : state) {
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      state.SkipWithError(("not read: " + registry::lastFileError()).c_str());
      return;
    }
    RegCloseKey(key);
  }
  DWORD size = 0;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  if (RegQueryValueEx(key, valueName.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    state.SkipWithError(("the value " + valueName + " is not there").c_str());
  }
  RegCloseKey(key);
}

void BM_ReadKeyOfManyValues(benchmark::State& state) {
  const int values = static_cast<int>(state.range(0));
  const RegistryFile registry(keyOfValues(values));
  readKey(state, "SOFTWARE\\Many", "Value" + std::to_string(values - 1));
  state.SetComplexityN(values);
}

BENCHMARK(BM_ReadKeyOfManyValues)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The largest file the registry reads, 64 MiB, less a little.
constexpr size_t kLargestFile = (size_t(64) << 20) - 4096;

void BM_ReadLargestFileOfManyKeys(benchmark::State& state) {
  const RegistryFile registry(manyKeys(kLargestFile));
  readKey(state, "SOFTWARE\\JavaSoft\\Java Development Kit\\1.0.0", "JavaHome");
}

void BM_ReadLargestFileOfOneKey(benchmark::State& state) {
  const RegistryFile registry(keyOfValues(0, kLargestFile));
  readKey(state, "SOFTWARE\\Many", "Value0");
}

// The anchor: the same bytes read into memory, as the registry reads them before it parses.
void BM_ReadLargestFileBytesOnly(benchmark::State& state) {
  const RegistryFile registry(manyKeys(kLargestFile));
  std::string text;
  for (auto _ : state) {
    if (win32::readWholeFile(registry.file, kLargestFile, text) != 0) {
      state.SkipWithError("the file could not be read");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_ReadLargestFileBytesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestFileOfManyKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestFileOfOneKey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
