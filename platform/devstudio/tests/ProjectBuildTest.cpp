// Building a project: the g++ commands its files and first configuration's settings give, the
// settings that stop a build before anything runs, and what a failed link says.
#include "PlatformTestUtil.h"
#include "ProjectBuild.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using devstudio::BuildPlan;
using devstudio::Project;

// The map is copied into the lambda; an unknown name returns false and leaves value untouched, and
// the third argument is never written.
devstudio::VariableLookup variables(std::map<std::string, std::string> values) {
  return [values](const std::string& name, std::string& value, std::string&) {
    auto it = values.find(name);
    if (it == values.end()) return false;
    value = it->second;
    return true;
  };
}

// Writes App.dsp into dir and loads it; each call overwrites the file, so tests reuse one folder
// for several projects.
Project load(const platform_test::TempDir& dir, const std::string& text) {
  platform_test::writeText(dir.file("App.dsp"), text);
  Project project;
  std::string error;
  EXPECT_TRUE(Project::load(dir.file("App.dsp"), project, error)) << error;
  return project;
}

TEST(ProjectBuild, FilesAndTheFirstConfigurationsSettingsGiveTheCommands) {
  platform_test::TempDir dir;
  const Project project =
      load(dir, "file " + dir.path() +
                    "/main.cpp\n"
                    "file gen\\Proxy.h\n"
                    "file gen\\Proxy.CPP\n"
                    "file /elsewhere/main.cpp\n"
                    "configuration App - Win32 Debug\n"
                    "setting cl.exe /I\"$(KAVRINVC6)\\include\" /I \"$(JAVA_HOME)/include\" /W3 /D \"WIN32\"\n"
                    "setting cl.exe -DLEVEL=2\n"
                    "setting link.exe /libpath:\"$(KAVRINVC6)\\lib\\\" KAVRINLIB.lib kernel32.lib\n"
                    "setting link.exe /out:App.exe\n"
                    "setting midl.exe /Oicf\n"
                    "configuration App - Win32 Release\n"
                    "setting cl.exe /D NDEBUG\n");
  BuildPlan plan;
  std::string error;
  // The value with a space stays one argument, and the backslashes in JAVA_HOME become slashes,
  // giving "-IC:/jdk/include".
  ASSERT_TRUE(
      devstudio::planBuild(project, variables({{"KAVRINVC6", "/opt/kav rin"}, {"JAVA_HOME", "C:\\jdk"}}), plan, error))
      << error;
  const std::string d = dir.path();
  EXPECT_EQ(plan.directory, d);
  EXPECT_EQ(plan.program, d + "/App");
  EXPECT_EQ(plan.objects, d + "/Debug");
  // The link writes to this name relative to plan.directory inside the object folder, not to
  // plan.program.
  EXPECT_EQ(plan.linkedAs, "Debug/.App.linking");
  // Only the first configuration's cl.exe settings are used: Release's /D NDEBUG is absent, and
  // /W3 is dropped with a note.
  const std::vector<std::string> options = {"-I/opt/kav rin/include", "-IC:/jdk/include", "-DWIN32", "-DLEVEL=2"};
  // The .h file is skipped, while the upper-case .CPP counts.
  ASSERT_EQ(plan.compiles.size(), 3u) << "every .cpp file, and nothing else";
  // Sources in the project folder are given relative to it, gen\Proxy.CPP has its backslash turned
  // into a slash, and an absolute path stays as it is.
  const std::string sources[] = {"main.cpp", "gen/Proxy.CPP", "/elsewhere/main.cpp"};
  // Objects are named after a file's base name, so the second main.cpp gets main_2.o.
  const std::string objects[] = {"Debug/main.o", "Debug/Proxy.o", "Debug/main_2.o"};
  for (size_t i = 0; i < 3; ++i) {
    // Layout of each compile: index 4 is the source, which a later test checks.
    std::vector<std::string> expected = {"g++", "-std=c++17", "-g", "-c", sources[i], "-o", objects[i]};
    expected.insert(expected.end(), options.begin(), options.end());
    EXPECT_EQ(plan.compiles[i], expected);
  }
  // Objects in project order, then -L and -rpath for each /libpath and -l for KAVRINLIB.lib;
  // kernel32.lib gets no flag.
  EXPECT_EQ(plan.link, (std::vector<std::string>{"g++", "-o", plan.linkedAs, objects[0], objects[1], objects[2],
                                                 "-L/opt/kav rin/lib", "-Wl,-rpath,/opt/kav rin/lib", "-lKAVRINLIB"}));
  // Dropped options come first, then the folders that do not exist, each quoting its setting with
  // the quotes removed.
  EXPECT_EQ(plan.notes, (std::vector<std::string>{"cl.exe option /W3 has no counterpart here: left out",
                                                  "kernel32.lib is a library of the Windows platform: left out",
                                                  "link.exe option /out:App.exe has no counterpart here: left out",
                                                  "the settings of midl.exe are left out",
                                                  "the include folder /opt/kav rin/include (cl.exe "
                                                  "/I$(KAVRINVC6)\\include) does not exist",
                                                  "the include folder C:/jdk/include (cl.exe /I $(JAVA_HOME)/include) "
                                                  "does not exist",
                                                  "the library folder /opt/kav rin/lib (link.exe "
                                                  "/libpath:$(KAVRINVC6)\\lib\\) does not exist"}));
}

TEST(ProjectBuild, AMissingPrecompiledHeaderThatSourcesIncludeIsNoted) {
  platform_test::TempDir dir;
  platform_test::writeText(dir.file("main.cpp"), "int main() { return 0; }\n");
  platform_test::writeText(dir.file("AJNIProxy.cpp"),
                           "/* banner */\n#include \"stdafx.h\"\n#include \"defproxies.h\"\n");
  platform_test::writeText(dir.file("BJNIProxy.cpp"), "  #include \"stdafx.h\"\n");
  const Project project = load(dir,
                               "file main.cpp\nfile AJNIProxy.cpp\nfile BJNIProxy.cpp\nconfiguration A\n"
                               "setting cl.exe /I inc\n");
  // Two sources include stdafx.h, one of them after leading spaces, so the note names the first
  // and counts "1 more"; main.cpp does not include it.
  const std::string note =
      "AJNIProxy.cpp and 1 more include \"stdafx.h\", which is missing: it is the project's precompiled header, "
      "which may be empty; put one beside the project file";
  BuildPlan plan;
  std::string error;
  // Making inc keeps "/I inc" from adding a missing-folder note, leaving just the header note.
  std::filesystem::create_directory(dir.file("inc"));
  ASSERT_TRUE(devstudio::planBuild(project, variables({}), plan, error)) << error;
  // The missing defproxies.h is not noted, only stdafx.h.
  EXPECT_EQ(plan.notes, std::vector<std::string>{note});
  // One in an include folder, or beside the sources, is found.
  platform_test::writeText(dir.file("inc/stdafx.h"), "");
  ASSERT_TRUE(devstudio::planBuild(project, variables({}), plan, error)) << error;
  EXPECT_TRUE(plan.notes.empty());
  std::filesystem::remove(dir.file("inc/stdafx.h"));
  // A header beside the sources is found as well.
  platform_test::writeText(dir.file("stdafx.h"), "#pragma once\n");
  ASSERT_TRUE(devstudio::planBuild(project, variables({}), plan, error)) << error;
  EXPECT_TRUE(plan.notes.empty());
}

// A Generate that did not end leaves its files listed and gone: the build says so once.
TEST(ProjectBuild, GeneratedFilesListedButMissingAreNotedOnce) {
  platform_test::TempDir dir;
  platform_test::writeText(dir.file("main.cpp"), "int main() { return 0; }\n");
  // Only main.cpp exists, so the three other files make one note, which names the first and gives
  // the count; there is no configuration, yet planning still succeeds.
  const Project project = load(dir, "file main.cpp\nfile AJNIProxy.h\nfile AJNIProxy.cpp\nfile defproxies.cpp\n");
  BuildPlan plan;
  std::string error;
  ASSERT_TRUE(devstudio::planBuild(project, variables({}), plan, error)) << error;
  EXPECT_EQ(plan.notes, std::vector<std::string>{"3 generated files (AJNIProxy.h and more) are listed in the project "
                                                 "but missing: Generate writes them again"});
}

// A folder may be named "a$(X)b": its files are its own, written relative to it and built as they
// are, while a name below it may still hold a variable.
TEST(ProjectBuild, AProjectFolderWhoseNameHoldsDollarParenIsNoVariable) {
  platform_test::TempDir dir;
  const std::string folder = dir.file("a$(X)b");
  std::filesystem::create_directory(folder);
  platform_test::writeText(folder + "/App.dsp", "file main.cpp\nfile $(GEN)/g.cpp\n");
  Project project;
  std::string error;
  ASSERT_TRUE(Project::load(folder + "/App.dsp", project, error)) << error;
  EXPECT_EQ(project.text(), "# dshost project file\nfile main.cpp\nfile $(GEN)/g.cpp\n");
  BuildPlan plan;
  // Even with X defined, the folder keeps its name as written, while $(GEN) in the file line
  // expands to gen.
  ASSERT_TRUE(devstudio::planBuild(project, variables({{"X", "x"}, {"GEN", "gen"}}), plan, error)) << error;
  ASSERT_EQ(plan.compiles.size(), 2u);
  // Index 4 of a compile command is the source file.
  EXPECT_EQ(plan.compiles[0][4], "main.cpp");
  EXPECT_EQ(plan.compiles[1][4], "gen/g.cpp");
}

// Sources that use the runtime library in a project that does not link it: the failed link says
// so after the linker's undefined references.
TEST(ProjectBuild, AFailedLinkOfSourcesThatUseTheRuntimeSaysToLinkIt) {
  platform_test::TempDir dir;
  platform_test::writeText(dir.file("defproxies.h"), "void calledInTheRuntime();\n");
  platform_test::writeText(dir.file("main.cpp"),
                           "// the program\n#include \"defproxies.h\"\nint main() { calledInTheRuntime(); }\n");
  // The source calls a function that is declared in defproxies.h but never defined, and the link
  // names no library, so the link has to fail.
  const Project project = load(dir, "file main.cpp\nconfiguration A\n");
  BuildPlan plan;
  std::string error;
  ASSERT_TRUE(devstudio::planBuild(project, variables({}), plan, error)) << error;
  // runBuild runs the planned g++ commands and writes their output here; the reason for the
  // failure comes back in error.
  std::ostringstream log;
  EXPECT_FALSE(devstudio::runBuild(plan, log, error));
  EXPECT_EQ(error, "The link of " + plan.program +
                       " failed: main.cpp uses the runtime library KAVRINLIB, which the project does not link: add "
                       "KAVRINLIB.lib to the settings of link.exe");
  // A project that links it gets no hint.
  ASSERT_TRUE(devstudio::planBuild(load(dir, "file main.cpp\nconfiguration A\nsetting link.exe KAVRINLIB.lib\n"),
                                   variables({}), plan, error))
      << error;
  EXPECT_EQ(plan.linkHint, "");
}

TEST(ProjectBuild, SettingsThatCannotBeUsedStopTheBuild) {
  platform_test::TempDir dir;
  // Each case pairs a project text with a piece of the error its planning must give.
  const struct {
    const char* project;
    const char* error;
  } cases[] = {
      {"file a.cpp\nconfiguration A\nsetting cl.exe /I\"$(KAVRINVC6)/include\"\n",
       "cl.exe setting \"/I$(KAVRINVC6)/include\" names $(KAVRINVC6), which is not set"},
      {"file $(SRC)/a.cpp\n", "file \"$(SRC)/a.cpp\" names $(SRC), which is not set"},
      {"file a.cpp\nconfiguration A\nsetting cl.exe /I\n", "/I needs a value"},
      {"file a.cpp\nconfiguration A\nsetting link.exe /libpath:\n", "/libpath: needs a folder"},
      {"file a.h\nconfiguration A\n", "has no .cpp file to build"},
  };
  for (const auto& c : cases) {
    BuildPlan plan;
    std::string error;
    // Every case uses an empty variable lookup, so any $(...) name is unset; only a part of the
    // error is compared.
    EXPECT_FALSE(devstudio::planBuild(load(dir, c.project), variables({}), plan, error)) << c.project;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
