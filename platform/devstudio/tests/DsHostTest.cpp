// The dshost program end to end: it registers and connects the test add-in, runs its command
// over a project file, and saves what the command added.
#include "PlatformTestUtil.h"
#include "TestAddIn.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

namespace {

class DsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<platform_test::ScratchRegistry>();
    projectFile = dir->file("App.dsp");
    platform_test::writeText(projectFile,
                             "configuration App - Win32 Debug\n"
                             "setting cl.exe /W3\n");
  }
  platform_test::RunResult dshost(std::vector<std::string> args) {
    args.insert(args.begin(), KAVRIN_DSHOST);
    return platform_test::run(args, dir->path(), 120);
  }

  std::unique_ptr<platform_test::ScratchRegistry> dir;
  std::string projectFile;
};

TEST_F(DsHostTest, RunsTheAddInsCommandAndSavesTheProject) {
  // Files named like temporaries beside the project file and the registry file are a person's.
  const std::vector<std::string> people = {".App.dsp.backup", "App.dsp.v2026a", "registry.reg.backup"};
  for (const std::string& name : people) platform_test::writeText(dir->file(name), name);
  const auto r =
      dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--register", "--run", "TestCmd", "--print"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  // The files the add-in added by their full names, kept relative to the project's folder.
  const std::string expectedFile =
      "# dshost project file\n"
      "file a_b_CJNIProxy.h\n"
      "file a_b_CJNIProxy.cpp\n"
      "configuration App - Win32 Debug\n"
      "setting cl.exe /W3\n"
      "setting cl.exe " TEST_ADDIN_SETTING_CL
      "\n"
      "setting link.exe " TEST_ADDIN_SETTING_LINK "\n";
  EXPECT_EQ(platform_test::readText(projectFile), expectedFile);
  for (const std::string& name : people) EXPECT_EQ(platform_test::readText(dir->file(name)), name);

  const std::string& out = r.out;
  for (const char* line :
       {"DllRegisterServer 0x00000000\n", "firstTime=true cookie=1\n", "AddCommand TestCmd method=AddOutputs glyph=0\n",
        "AddCommandBarButton TestCmd type=1\n", "EnableModeless false\n", "EnableModeless true\n",
        "Run TestCmd (AddOutputs) 0x00000000\n", "OnDisconnection\n", "DllCanUnloadNow 0x00000000\n",
        "command TestCmd AddOutputs\n", "command FailCmd FailHere\n", "button TestCmd\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n--- in ---\n" << out;
  }
  EXPECT_NE(out.find(expectedFile), std::string::npos) << "--print shows the project";
  EXPECT_LT(out.find("EnableModeless false"), out.find("AddFile"));
  EXPECT_LT(out.find("AddToolSettings"), out.find("EnableModeless true"));

  // A second session: registered already, not the first connection, no second button.
  const auto again = dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("firstTime=false"), std::string::npos);
  EXPECT_EQ(again.out.find("AddCommandBarButton"), std::string::npos);
  EXPECT_EQ(platform_test::readText(projectFile), expectedFile) << "nothing changed, nothing saved";
}

// A program started without waiting for it; killed, if it still runs, when the object goes.
struct Child {
  explicit Child(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() { kill(); }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  bool running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  pid_t pid = -1;
};

// A session has the project to itself: a second one is refused while the first lasts, and a first
// session that was killed leaves no lock behind.
TEST_F(DsHostTest, ASecondSessionOnAnOpenProjectIsRefusedUntilTheFirstIsGone) {
  ASSERT_EQ(dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--register"}).exitCode, 0);
  const std::string before = platform_test::readText(projectFile);
  const std::string hold = dir->file("hold");
  ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
  std::unique_ptr<Child> first;
  {
    platform_test::ScopedEnv held("KAVRIN_TEST_ADDIN_HOLD", hold.c_str());
    first = std::make_unique<Child>(std::vector<std::string>{KAVRIN_DSHOST, "--project", projectFile, "--addin",
                                                             KAVRIN_TEST_ADDIN, "--run", "TestCmd"});
  }
  // The pipe opens for writing once the first session, inside its command, opened it for reading.
  int end = -1;
  for (int tries = 0; end < 0 && tries < 6000 && first->running(); ++tries) {
    end = open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (end < 0) usleep(10000);
  }
  ASSERT_GE(end, 0) << "the first session never reached its command";

  const auto second = dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--run", "TestCmd"});
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_NE(second.err.find("dshost: The project " + projectFile + " is open in another session (process " +
                            std::to_string(first->pid) + "): close it there first"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out.find("OnConnection"), std::string::npos) << "refused before the add-in is loaded";
  const auto build = dshost({"--project", projectFile, "--build"});
  EXPECT_EQ(build.exitCode, 2) << "no build of the files a session is writing";
  EXPECT_NE(build.err.find("is open in another session"), std::string::npos) << build.err;
  // The same project under other names: a symbolic link to it, one to its folder, a hard link.
  const std::string other = dir->file("other");
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_EQ(symlink(projectFile.c_str(), (other + "/Linked.dsp").c_str()), 0);
  ASSERT_EQ(symlink(dir->path().c_str(), (other + "/folder").c_str()), 0);
  ASSERT_EQ(link(projectFile.c_str(), (other + "/Hard.dsp").c_str()), 0);
  for (const std::string& name : {other + "/Linked.dsp", other + "/folder/App.dsp", other + "/Hard.dsp"}) {
    const auto linked = dshost({"--project", name, "--addin", KAVRIN_TEST_ADDIN, "--run", "TestCmd"});
    EXPECT_EQ(linked.exitCode, 2) << name;
    EXPECT_NE(linked.err.find("dshost: The project " + name + " is open in another session"), std::string::npos)
        << linked.err;
    EXPECT_EQ(linked.out.find("OnConnection"), std::string::npos) << name;
  }
  EXPECT_EQ(platform_test::readText(projectFile), before);
  struct stat held {};
  EXPECT_NE(stat((other + "/Hard.dsp.lock").c_str(), &held), 0) << "a refused session leaves no lock file";

  first->kill();
  close(end);
  struct stat st {};
  EXPECT_EQ(stat((projectFile + ".lock").c_str(), &st), 0) << "the killed session's file stays, without its lock";
  const auto third = dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--run", "TestCmd"});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_NE(platform_test::readText(projectFile).find("a_b_CJNIProxy.cpp"), std::string::npos);
  EXPECT_NE(stat((projectFile + ".lock").c_str(), &st), 0) << "a session that ends removes its lock file";
}

TEST_F(DsHostTest, FailuresGiveTheirExitStatusAndReason) {
  const auto usage = dshost({"--project", projectFile});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.err.find("usage"), std::string::npos);

  platform_test::writeText(dir->file("bad.dsp"), "setting cl.exe /W3\n");
  const auto badProject = dshost({"--project", dir->file("bad.dsp"), "--addin", KAVRIN_TEST_ADDIN});
  EXPECT_EQ(badProject.exitCode, 2);
  EXPECT_NE(badProject.err.find("bad.dsp:1: a setting before any configuration"), std::string::npos) << badProject.err;

  const auto unregistered = dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN});
  EXPECT_EQ(unregistered.exitCode, 3);
  EXPECT_NE(unregistered.err.find("register the add-in first"), std::string::npos) << unregistered.err;

  // A project file checked out read-only is kept as it is, and the session says which and why.
  const std::string text = platform_test::readText(projectFile);
  ASSERT_EQ(chmod(projectFile.c_str(), 0444), 0);
  const auto readOnly =
      dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--register", "--run", "TestCmd"});
  EXPECT_EQ(readOnly.exitCode, 2);
  EXPECT_NE(readOnly.err.find("dshost: Cannot save " + projectFile + ": it is read-only"), std::string::npos)
      << readOnly.err;
  EXPECT_EQ(platform_test::readText(projectFile), text);
  ASSERT_EQ(chmod(projectFile.c_str(), 0644), 0);

  const auto failing = dshost(
      {"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--register", "--run", "FailCmd", "--run", "TestCmd"});
  EXPECT_EQ(failing.exitCode, 4);
  EXPECT_NE(failing.err.find(TEST_ADDIN_FAILURE), std::string::npos) << failing.err;
  EXPECT_EQ(failing.out.find("Run TestCmd"), std::string::npos) << "commands stop at a failure";

  platform_test::ScopedEnv decline("KAVRIN_TEST_ADDIN_DECLINE", "1");
  const auto declined = dshost({"--addin", KAVRIN_TEST_ADDIN, "--run", "TestCmd"});
  EXPECT_EQ(declined.exitCode, 3);
  EXPECT_NE(declined.err.find("not connected"), std::string::npos);

  // A damaged registry file: the file and the line the registry found wrong are named.
  platform_test::writeText(dir->file("registry.reg"),
                           "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=broken\n");
  const std::string damaged = "registry error 1009: registry file " + dir->file("registry.reg") + ": line 4";
  const auto registering = dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--register"});
  EXPECT_NE(registering.exitCode, 0);
  EXPECT_NE(registering.err.find(damaged), std::string::npos) << registering.err;
  const auto connecting = dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN});
  EXPECT_NE(connecting.err.find("registry file " + dir->file("registry.reg") + ": line 4"), std::string::npos)
      << connecting.err;
  // A variable of the settings, looked for in the registry's user environment, says so too.
  platform_test::writeText(dir->file("vars.dsp"),
                           "configuration Vars - Win32 Debug\nsetting cl.exe /I$(KAVRIN_TEST_NOT_SET)/include\n");
  const auto building = dshost({"--project", dir->file("vars.dsp"), "--build"});
  EXPECT_EQ(building.exitCode, 5);
  EXPECT_NE(building.err.find("names $(KAVRIN_TEST_NOT_SET), which is not set (HKEY_CURRENT_USER\\Environment cannot "
                              "be read: registry error 1009: registry file " +
                              dir->file("registry.reg") + ": line 4"),
            std::string::npos)
      << building.err;
}

// A project file or a script that is a FIFO without a writer, or a link to an endless device (a
// node like /dev/zero's, made here), is named with what it is at once: never waited on, never read
// until memory runs out.
TEST_F(DsHostTest, AFifoOrADeviceAsProjectOrScriptIsRefusedAtOnce) {
  const std::string fifo = dir->file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir->file("zero");
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
  const std::string linked = dir->file("linked");
  ASSERT_EQ(symlink(device.c_str(), linked.c_str()), 0);
  std::vector<std::pair<std::string, std::string>> places = {{fifo, "it is a FIFO"}};
  if (haveDevice) places.push_back({linked, "it is a link to " + device + ", a character device"});
  for (const auto& place : places) {
    const auto build = dshost({"--project", place.first, "--build"});
    EXPECT_EQ(build.exitCode, 2) << build.err;
    EXPECT_NE(build.err.find("Cannot read the project file " + place.first + ": " + place.second), std::string::npos)
        << build.err;
    const auto scripted =
        dshost({"--project", projectFile, "--addin", KAVRIN_TEST_ADDIN, "--script", place.first, "--run", "TestCmd"});
    EXPECT_EQ(scripted.exitCode, 1) << scripted.err;
    EXPECT_NE(scripted.err.find("Cannot read the script " + place.first + ": " + place.second), std::string::npos)
        << scripted.err;
  }
  struct stat st {};
  EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  if (haveDevice) {
    EXPECT_TRUE(stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 5));
  }
}

}  // namespace
