// KAVRINREG over a registry that holds N versions of a JavaSoft development kit and no runtime:
// the program records the runtime of every version. Its time grows with N (1,000 versions take
// about ten times as long as 100), as the registry file is read and written once per run; the
// complexity line says so.
#include "TestSupport.h"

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

}  // namespace

BENCHMARK_MAIN();
