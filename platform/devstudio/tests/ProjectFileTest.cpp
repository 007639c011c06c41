// The project file: reading, writing, and the errors of malformed files.
#include "DevStudioHost.h"
#include "PlatformTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

using devstudio::Project;

TEST(ProjectFile, ReadsEntriesAndWritesThemBack) {
  platform_test::TempDir dir;
  const std::string path = dir.file("App.dsp");
  platform_test::writeText(path,
                           "# a project\r\n"
                           "file /src/a.cpp\n"
                           "\n"
                           "configuration App - Win32 Debug\n"
                           "setting cl.exe /I\"$(JAVA_HOME)\\include\" /W3\n"
                           "setting link.exe /libpath:\"x\\\"\n"
                           "configuration App - Win32 Release\n");
  Project p;
  std::string error;
  ASSERT_TRUE(Project::load(path, p, error)) << error;
  EXPECT_EQ(p.fullName, path) << "the project file itself by default";
  EXPECT_EQ(p.files, std::vector<std::string>{"/src/a.cpp"});
  ASSERT_EQ(p.configurations.size(), 2u);
  EXPECT_EQ(p.configurations[0].name, "App - Win32 Debug");
  EXPECT_EQ(p.configurations[0].settingsOf("cl.exe"), std::vector<std::string>{"/I\"$(JAVA_HOME)\\include\" /W3"});
  EXPECT_EQ(p.configurations[0].settingsOf("link.exe"), std::vector<std::string>{"/libpath:\"x\\\""});
  EXPECT_TRUE(p.configurations[1].tools.empty());

  EXPECT_TRUE(p.addFile("/src/b.h"));
  EXPECT_FALSE(p.addFile("/src/a.cpp")) << "a file is listed once";
  EXPECT_TRUE(p.configurations[1].addSetting("cl.exe", "/I x"));
  EXPECT_FALSE(p.configurations[1].addSetting("cl.exe", "/I x"));
  ASSERT_TRUE(p.save(error)) << error;

  Project again;
  ASSERT_TRUE(Project::load(path, again, error)) << error;
  EXPECT_EQ(again.text(), p.text());
  EXPECT_EQ(again.files, (std::vector<std::string>{"/src/a.cpp", "/src/b.h"}));
  EXPECT_EQ(again.configurations[1].settingsOf("cl.exe"), std::vector<std::string>{"/I x"});
  EXPECT_EQ(platform_test::readText(path).find("fullname"), std::string::npos) << "a default full name is not written";
}

// Notepad on Windows starts a saved file with a byte-order mark, and "Unicode" is UTF-16.
TEST(ProjectFile, AFileWithAByteOrderMarkIsRead) {
  platform_test::TempDir dir;
  const std::string entries = "# made on Windows\r\nfile /src/\xC3\xBC.cpp\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char16_t unit : std::u16string(u"# made on Windows\r\nfile /src/\u00FC.cpp\r\n")) {
    utf16 += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  }
  for (const std::string& text : {"\xEF\xBB\xBF" + entries, utf16}) {
    platform_test::writeText(dir.file("App.dsp"), text);
    Project p;
    std::string error;
    ASSERT_TRUE(Project::load(dir.file("App.dsp"), p, error)) << error;
    EXPECT_EQ(p.files, std::vector<std::string>{"/src/\xC3\xBC.cpp"});
  }
}

// A project copied or moved with its folder is whole: the files inside it are written relative to
// it. A relative and a full name of one file are one entry; files written by their full names
// load as they stand.
TEST(ProjectFile, FilesInsideTheProjectsFolderAreKeptRelativeToIt) {
  platform_test::TempDir dir;
  const std::string folder = dir.file("App");
  const std::string path = folder + "/App.dsp";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  platform_test::writeText(path, "file defproxies.cpp\nfile " + folder + "/main.cpp\nfile /lib/other.cpp\n" +
                                     "file $(KAVRINVC6)/x.cpp\nconfiguration App - Win32 Debug\n");
  Project p;
  std::string error;
  ASSERT_TRUE(Project::load(path, p, error)) << error;
  EXPECT_EQ(p.files, (std::vector<std::string>{folder + "/defproxies.cpp", folder + "/main.cpp", "/lib/other.cpp",
                                               "$(KAVRINVC6)/x.cpp"}));
  // Backslashes separate folders too, as in a project file written on Windows (and as the build
  // reads them).
  for (const std::string& same :
       std::vector<std::string>{folder + "/defproxies.cpp", "./defproxies.cpp", "sub/../defproxies.cpp", "main.cpp",
                                ".\\defproxies.cpp", "sub\\..\\main.cpp"}) {
    EXPECT_FALSE(p.addFile(same)) << same;
  }
  EXPECT_TRUE(p.addFile(folder + "/sub/a.h"));
  EXPECT_TRUE(p.removeFile("main.cpp"));
  ASSERT_TRUE(p.save(error)) << error;
  EXPECT_EQ(platform_test::readText(path),
            "# dshost project file\nfile defproxies.cpp\nfile /lib/other.cpp\nfile $(KAVRINVC6)/x.cpp\n"
            "file sub/a.h\nconfiguration App - Win32 Debug\n");

  // The folder moved: its files go with it.
  const std::string moved = dir.file("Moved");
  ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
  Project again;
  ASSERT_TRUE(Project::load(moved + "/App.dsp", again, error)) << error;
  EXPECT_EQ(again.files, (std::vector<std::string>{moved + "/defproxies.cpp", "/lib/other.cpp", "$(KAVRINVC6)/x.cpp",
                                                   moved + "/sub/a.h"}));
}

TEST(ProjectFile, AnExplicitFullNameIsKept) {
  platform_test::TempDir dir;
  const std::string path = dir.file("p.dsp");
  platform_test::writeText(path, "fullname /work/App/App.dsp\n");
  Project p;
  std::string error;
  ASSERT_TRUE(Project::load(path, p, error)) << error;
  EXPECT_EQ(p.fullName, "/work/App/App.dsp");
  ASSERT_TRUE(p.save(error));
  EXPECT_NE(platform_test::readText(path).find("fullname /work/App/App.dsp\n"), std::string::npos);
}

TEST(ProjectFile, MalformedFilesNameTheLine) {
  platform_test::TempDir dir;
  const std::string path = dir.file("bad.dsp");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"file a\nsetting cl.exe /W3\n", "bad.dsp:2: a setting before any configuration"},
      {"configuration C\nsetting cl.exe\n", "bad.dsp:2: a setting needs a tool and the setting"},
      {"configuration C\nsetting  /W3\n", "bad.dsp:2: a setting needs a tool and the setting"},
      {"files a\n", "bad.dsp:1: unknown entry \"files\""},
      {"\n\nfile\n", "bad.dsp:3: \"file\" needs a value"},
  };
  for (const auto& c : cases) {
    platform_test::writeText(path, c.text);
    Project p;
    std::string error;
    EXPECT_FALSE(Project::load(path, p, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  Project p;
  std::string error;
  EXPECT_FALSE(Project::load(dir.file("missing.dsp"), p, error));
  EXPECT_NE(error.find("Cannot read the project file"), std::string::npos);
  EXPECT_FALSE(Project::load(dir.path(), p, error));
  EXPECT_NE(error.find("folder"), std::string::npos);

  // A long line is quoted in part only, and a file larger than a project file can be is not read.
  platform_test::writeText(path, std::string(1 << 20, 'x'));
  EXPECT_FALSE(Project::load(path, p, error));
  EXPECT_NE(error.find("bad.dsp:1: \"xxx"), std::string::npos) << error;
  EXPECT_LT(error.size(), path.size() + 200) << error;
  ASSERT_EQ(truncate(path.c_str(), devstudio::kMaxProjectFileSize + 1), 0);
  EXPECT_FALSE(Project::load(path, p, error));
  EXPECT_EQ(error, "Cannot read the project file " + path + ": it is larger than 64 MiB");
}

TEST(ProjectFile, AFailedSaveKeepsTheOldFile) {
  platform_test::TempDir dir;
  const std::string blocker = dir.file("plain");
  platform_test::writeText(blocker, "x");
  Project p;
  p.path = blocker + "/App.dsp";
  p.files.push_back("/a.cpp");
  std::string error;
  EXPECT_FALSE(p.save(error));
  EXPECT_NE(error.find("Cannot save"), std::string::npos);
  EXPECT_EQ(platform_test::readText(blocker), "x");

  // A project file that leads to a device (a node like /dev/null's, made here) is not saved over.
  const std::string device = dir.file("null");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return;  // no device nodes here
  p.path = dir.file("App.dsp");
  ASSERT_EQ(symlink(device.c_str(), p.path.c_str()), 0);
  EXPECT_FALSE(p.save(error));
  EXPECT_EQ(error, "Cannot save " + p.path + ": it is a link to " + device + ", a character device");
  struct stat st {};
  EXPECT_TRUE(stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));
}

// A project in a folder that cannot be written to (a read-only checkout or medium) opens, and a
// second session on it is still refused: the lock on the project file itself needs no lock file.
TEST(ProjectLock, AProjectInAFolderThatCannotBeWrittenToIsLocked) {
  platform_test::TempDir dir;
  const std::string folder = dir.file("checkout");
  const std::string path = folder + "/App.dsp";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  platform_test::writeText(path, "file main.cpp\n");
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  // In a process of its own, as a user whom the folder's mode binds (root is not bound by it).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    devstudio::ProjectLock first;
    devstudio::ProjectLock second;
    std::string error;
    if (!first.acquire(path, error)) _exit(1);
    if (second.acquire(path, error) || error.find("open in another session") == std::string::npos) _exit(2);
    first.release();
    _exit(second.acquire(path, error) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the first session refused, 2: the second let in, 3: not let in once free";
}

// What stands at the lock file's name is never written into, nor made where a link leads: a file
// that no session made (another name of an outside file) is left as it is, the lock on the project
// file alone keeping a second session out; the file of a killed session, another name of a file
// elsewhere too (a copy of the folder with hard links), loses only that name.
TEST(ProjectLock, ALockFileThatWasThereIsNeverWrittenInto) {
  platform_test::TempDir dir;
  const std::string path = dir.file("App.dsp");
  const std::string lockFile = path + ".lock";
  platform_test::writeText(path, "file a.cpp\n");
  const std::string outside = dir.file("outside");
  platform_test::writeText(outside, "an outside file, 26 bytes");
  ASSERT_EQ(chmod(outside.c_str(), 0444), 0);
  ASSERT_EQ(link(outside.c_str(), lockFile.c_str()), 0);
  struct stat st {};
  std::string error;
  {
    devstudio::ProjectLock first;
    ASSERT_TRUE(first.acquire(path, error)) << error;
    devstudio::ProjectLock second;
    EXPECT_FALSE(second.acquire(path, error));
    EXPECT_NE(error.find("open in another session"), std::string::npos) << error;
  }
  EXPECT_EQ(platform_test::readText(outside), "an outside file, 26 bytes");
  ASSERT_EQ(stat(lockFile.c_str(), &st), 0) << "left in place";
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(st.st_nlink, 2u);

  std::remove(lockFile.c_str());
  platform_test::writeText(outside, "16187\n");
  ASSERT_EQ(link(outside.c_str(), lockFile.c_str()), 0);
  {
    devstudio::ProjectLock lock;
    ASSERT_TRUE(lock.acquire(path, error)) << error;
    EXPECT_EQ(platform_test::readText(lockFile), std::to_string(getpid()) + "\n") << "a lock file of its own";
  }
  EXPECT_EQ(platform_test::readText(outside), "16187\n");
  ASSERT_EQ(stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_NE(lstat(lockFile.c_str(), &st), 0) << "removed when the session ended";

  const std::string missing = dir.file("elsewhere");
  ASSERT_EQ(symlink(missing.c_str(), lockFile.c_str()), 0);
  devstudio::ProjectLock linked;
  EXPECT_FALSE(linked.acquire(path, error));
  EXPECT_EQ(error,
            "Cannot lock the project " + path + ": " + lockFile + " is no lock file: it is a link to " + missing);
  EXPECT_NE(lstat(missing.c_str(), &st), 0);
}

// A save puts a new file in the project file's place: the lock goes to it, so that a name given to
// the saved file (a hard link made after the save) finds the project open too.
TEST(ProjectLock, TheSavedProjectFileIsLockedUnderANewName) {
  platform_test::TempDir dir;
  const std::string path = dir.file("App.dsp");
  platform_test::writeText(path, "file a.cpp\n");
  Project p;
  std::string error;
  ASSERT_TRUE(Project::load(path, p, error)) << error;
  devstudio::ProjectLock lock;
  ASSERT_TRUE(lock.acquire(path, error)) << error;
  p.lock = &lock;
  ASSERT_TRUE(p.addFile("b.cpp"));
  ASSERT_TRUE(p.save(error)) << error;
  const std::string hard = dir.file("Hard.dsp");
  ASSERT_EQ(link(path.c_str(), hard.c_str()), 0);
  devstudio::ProjectLock second;
  EXPECT_FALSE(second.acquire(hard, error));
  EXPECT_NE(error.find("open in another session"), std::string::npos) << error;
}

}  // namespace
