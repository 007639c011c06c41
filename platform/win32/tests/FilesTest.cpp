// Folder scans and whole-file saves.
#include "PlatformTestUtil.h"
#include "Win32.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <algorithm>

#include <string>
#include <vector>

using platform_test::readText;
using platform_test::TempDir;
using platform_test::writeText;

namespace {

std::vector<std::string> findAll(const std::string& pattern, DWORD* firstError = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    if (firstError != nullptr) *firstError = GetLastError();
    return names;
  }
  do {
    names.push_back(data.cFileName);
  } while (FindNextFile(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  return names;
}

std::string hexText(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> sortedEntries(const std::string& folder) { return sorted(win32::listFolder(folder, "")); }

// What a save killed after it named its temporary leaves in `folder`: a file named `prefix`,
// "kavrin-save-" and its inode number. Its path.
std::string leaveTemporary(const std::string& folder, const std::string& prefix) {
  const std::string made = folder + "/" + prefix + "being-made";
  writeText(made, "cut sh");
  struct stat st {};
  EXPECT_EQ(stat(made.c_str(), &st), 0);
  const std::string name = folder + "/" + prefix + "kavrin-save-" + hexText(st.st_ino);
  EXPECT_EQ(rename(made.c_str(), name.c_str()), 0);
  return name;
}

}  // namespace

TEST(Files, SuffixScanIgnoresCaseAndSkipsDanglingLinks) {
  TempDir dir;
  writeText(dir.file("b.jar"), "1");
  writeText(dir.file("A.JAR"), "22");
  writeText(dir.file("c.Jar"), "333");
  writeText(dir.file("notes.txt"), "");
  writeText(dir.file("jar"), "");
  ASSERT_EQ(mkdir(dir.file("sub.jar").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.file("gone.jar").c_str(), dir.file("dangling.jar").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("b.jar").c_str(), dir.file("link.jar").c_str()), 0);

  const std::vector<std::string> expected{"A.JAR", "b.jar", "c.Jar", "link.jar", "sub.jar"};
  EXPECT_EQ(findAll(dir.path() + "/*.jar"), expected);
  EXPECT_EQ(win32::listFolder(dir.path(), ".JAR"), expected);

  // Attributes and sizes come with each entry; a link reports its target.
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile((dir.path() + "/*.jar").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "A.JAR");
  EXPECT_EQ(data.nFileSize, 2u);
  ASSERT_TRUE(FindNextFile(h, &data));
  ASSERT_TRUE(FindNextFile(h, &data));
  ASSERT_TRUE(FindNextFile(h, &data));
  EXPECT_STREQ(data.cFileName, "link.jar");
  EXPECT_EQ(data.nFileSize, 1u);
  ASSERT_TRUE(FindNextFile(h, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(FindClose(h));
  EXPECT_FALSE(FindNextFile(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(h));
}

TEST(Files, StarListsEverythingButDotEntriesAndExactNamesMatchExactly) {
  TempDir dir;
  writeText(dir.file("Only.class"), "x");
  writeText(dir.file("other"), "x");
  EXPECT_EQ(findAll(dir.path() + "/*"), (std::vector<std::string>{"Only.class", "other"}));
  EXPECT_EQ(findAll(dir.path() + "/Only.class"), std::vector<std::string>{"Only.class"});
  EXPECT_EQ(findAll(dir.path() + "/O?ly.*"), std::vector<std::string>{"Only.class"});
  EXPECT_EQ(win32::listFolder(dir.path(), ""), (std::vector<std::string>{"Only.class", "other"}));

  DWORD error = 0;
  EXPECT_TRUE(findAll(dir.path() + "/only.class", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(findAll(dir.path() + "/*.zip", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(findAll(dir.file("missing") + "/*.jar", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(win32::listFolder(dir.file("missing"), ".jar").empty());
}

// --- Whole-file saves -------------------------------------------------------------------------

TEST(FileSave, AFailedOrKilledSaveLeavesTheFormerFileAndTheNextSaveClearsWhatAKilledOneLeft) {
  TempDir dir;
  const std::string file = dir.file("App.jniprj");
  ASSERT_EQ(win32::replaceFile(file, win32::TempName::Hidden, "first"), 0);
  EXPECT_EQ(readText(file), "first");
  chmod(file.c_str(), 0600);
  const std::string big(100000, 'x');

  // A full disk part of the way: the file is as it was, and no temporary is left.
  win32::injectWriteFailure("App.jniprj", ENOSPC, 4096);
  EXPECT_EQ(win32::replaceFile(file, win32::TempName::Hidden, big), ENOSPC);
  win32::clearWriteFailures();
  EXPECT_EQ(readText(file), "first");
  EXPECT_EQ(win32::listFolder(dir.path(), ""), std::vector<std::string>{"App.jniprj"});

  // Killed in the middle of writing: the file is whole, the temporary stays behind, named by its
  // own inode number.
  EXPECT_EXIT(
      {
        win32::injectKillDuringWrite("App.jniprj", 4096);
        win32::replaceFile(file, win32::TempName::Hidden, big);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(readText(file), "first");
  const std::vector<std::string> left = win32::listFolder(dir.path(), "");
  ASSERT_EQ(left.size(), 2u);
  const std::string leftover = left[0] == "App.jniprj" ? left[1] : left[0];
  struct stat st {};
  ASSERT_EQ(stat(dir.file(leftover).c_str(), &st), 0);
  EXPECT_EQ(leftover, ".App.jniprj.kavrin-save-" + hexText(st.st_ino));

  // Files that only look like temporaries are a person's, whatever their name: six characters
  // after the name, this program's pattern with another inode number, or a new temporary's name
  // on a file with text in it.
  const std::vector<std::string> people = {"App.jniprj.backup",         ".App.jniprj.backup",
                                           ".App.jniprj.Backup",        ".App.jniprj.v2026a",
                                           ".App.jniprj.kavrin-save-1", ".App.jniprj.kavrin-save-new-Ab12Cd",
                                           "App.jniprj.other1"};
  for (const std::string& name : people) writeText(dir.file(name), "a person's " + name);
  // A save killed before it renamed its new temporary left it empty: that one is removed.
  writeText(dir.file(".App.jniprj.kavrin-save-new-Xy34Zw"), "");
  // A save at work (in this process or another) holds its temporary's lock: its temporary stays,
  // and the leftovers of the killed ones are removed by the next save, which keeps the file's mode.
  win32::FileSave busy;
  ASSERT_EQ(busy.begin(file, win32::TempName::Hidden, win32::LinkRule::Follow), 0);
  ASSERT_EQ(win32::replaceFile(file, win32::TempName::Hidden, "second"), 0);
  EXPECT_EQ(readText(file), "second");
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> expected = people;
  expected.push_back("App.jniprj");
  EXPECT_EQ(sortedEntries(dir.path()).size(), expected.size() + 1) << "the busy save's temporary stays";
  busy.abandon();
  EXPECT_EQ(sortedEntries(dir.path()), sorted(expected));
  for (const std::string& name : people) EXPECT_EQ(readText(dir.file(name)), "a person's " + name);

  // The other naming: "registry.reg.kavrin-save-N"; a folder in the way is refused.
  const std::string reg = dir.file("registry.reg");
  ASSERT_EQ(win32::replaceFile(reg, win32::TempName::Beside, "r"), 0);
  const std::string killed = leaveTemporary(dir.path(), "registry.reg.");
  writeText(reg + ".AbC123", "a person's");
  ASSERT_EQ(win32::replaceFile(reg, win32::TempName::Beside, "r2"), 0);
  EXPECT_FALSE(win32::fileExists(killed));
  EXPECT_EQ(readText(reg + ".AbC123"), "a person's");
  EXPECT_EQ(win32::replaceFile(dir.path(), win32::TempName::Beside, "x"), EISDIR);

  // Saves made as one batch read the folder once, and still clear what killed saves of each name
  // left.
  leaveTemporary(dir.path(), ".App.jniprj.");
  leaveTemporary(dir.path(), "registry.reg.");
  {
    win32::SaveBatch batch;
    ASSERT_EQ(win32::replaceFile(file, win32::TempName::Hidden, "third"), 0);
    ASSERT_EQ(win32::replaceFile(reg, win32::TempName::Beside, "r3"), 0);
  }
  expected.push_back("registry.reg");
  expected.push_back("registry.reg.AbC123");
  EXPECT_EQ(sortedEntries(dir.path()), sorted(expected));
}

// A save keeps the file's owner, group, permissions and access ACL; one by a user who cannot give
// the new file the owner (not the owner, not root) is refused, and the file stays as it was.
TEST(FileSave, TheSavedFileKeepsItsOwnerGroupModeAndAcl) {
  TempDir dir;
  const std::string file = dir.file("registry.reg");
  writeText(file, "before");
  if (chown(file.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "no file can be given to another user here";
  // user::rw-, user:1234:rw-, group::r--, mask::rw-, other::---, as the kernel keeps an ACL.
  const uint32_t acl[] = {2,          0x00060001, 0xFFFFFFFF, 0x00060002, 1234,      0x00040004,
                          0xFFFFFFFF, 0x00060010, 0xFFFFFFFF, 0x00000020, 0xFFFFFFFF};
  const char* const aclName = "system.posix_acl_access";
  const bool withAcl = setxattr(file.c_str(), aclName, acl, sizeof acl, 0) == 0;
  if (!withAcl) {
    ASSERT_EQ(chmod(file.c_str(), 0660), 0);
  }
  ASSERT_EQ(win32::replaceFile(file, win32::TempName::Beside, "after"), 0);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (withAcl) {
    uint32_t kept[16] = {};
    EXPECT_EQ(getxattr(file.c_str(), aclName, kept, sizeof kept), static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(kept, acl, sizeof acl), 0);
  }

  // Another user, in a folder open to all: the file is not taken from its owner.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const struct passwd* user = getpwuid(1000);
  const std::string expected = "it belongs to nobody:nogroup, which a save by " +
                               std::string(user != nullptr ? user->pw_name : "1000") + " cannot keep";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(1000) != 0 || setuid(1000) != 0) _exit(10);
    const int err = win32::replaceFile(file, win32::TempName::Beside, "taken");
    _exit(err != EPERM ? 1 : win32::fileFailureText(file, err) != expected ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no other user to be here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: another message than: " << expected;
  EXPECT_EQ(readText(file), "after");
  EXPECT_EQ(win32::listFolder(dir.path(), ""), std::vector<std::string>{"registry.reg"});
}

// Only a regular file or a new name is saved: a FIFO, a device or a link to one is refused without
// being opened, and stays what it was; a save that replaces links replaces the link only. Reads
// refuse the same, and files over their limit, at once.
TEST(FileSave, NothingButARegularFileIsWrittenOrRead) {
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.file("settings.xml");
  ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
  EXPECT_EQ(win32::replaceFile(fifo, win32::TempName::Hidden, "x"), EINVAL);
  EXPECT_EQ(win32::fileFailureText(fifo, EINVAL), "it is a FIFO");
  EXPECT_EQ(win32::replaceFile(link, win32::TempName::Beside, "x"), EINVAL);
  EXPECT_EQ(win32::fileFailureText(link, EINVAL), "it is a link to " + fifo + ", a FIFO");
  std::string content = "left";
  EXPECT_EQ(win32::readWholeFile(link, 1 << 20, content), EINVAL);
  EXPECT_EQ(content, "");

  win32::FileSave save;
  EXPECT_EQ(save.begin(fifo, win32::TempName::Hidden, win32::LinkRule::Replace), EINVAL);
  EXPECT_FALSE(save.begun());
  ASSERT_EQ(save.begin(link, win32::TempName::Hidden, win32::LinkRule::Replace), 0);
  ASSERT_EQ(save.commit("generated", false), 0);
  struct stat st {};
  EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  EXPECT_EQ(readText(link), "generated");
  EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));

  writeText(link, std::string(2048, 'x'));
  EXPECT_EQ(win32::readWholeFile(link, 1024, content), EFBIG);
  EXPECT_EQ(win32::fileFailureText(link, EFBIG, 1024), "it is larger than 1 KiB");
  EXPECT_EQ(win32::excerpt(std::string(100, 'y'), 10), "yyyyyyyyyy...");
  EXPECT_EQ(win32::excerpt("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9...") << "not in the middle of a character";

  // An endless device (a node like /dev/zero's, made here): neither read nor written.
  std::vector<std::string> made = {"fifo", "settings.xml"};
  const std::string device = dir.file("zero");
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {
    made.push_back("zero");
    EXPECT_EQ(win32::readWholeFile(device, 1 << 20, content), EINVAL);
    EXPECT_EQ(win32::replaceFile(device, win32::TempName::Beside, "x"), EINVAL);
    EXPECT_EQ(win32::fileFailureText(device, EINVAL), "it is a character device");
    EXPECT_TRUE(stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 5));
  }
  EXPECT_EQ(win32::listFolder(dir.path(), ""), made) << "no temporary is left";
}
