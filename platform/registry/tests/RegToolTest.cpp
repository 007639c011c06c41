// The `reg` command-line tool.
#include "RegistryTestSupport.h"
#include "Utf8.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

using platform_test::readText;
using platform_test::run;
using platform_test::RunResult;
using platform_test::writeText;

// Test fixture whose helper runs the built tool as a child process instead of calling the registry
// library in this process.
class RegTool : public RegistryTest {
 protected:
  // Puts the tool's path in front of the arguments, so each test passes only the tool's own
  // arguments. It runs in scratch() and returns the exit code, standard output and standard error
  // together.
  RunResult reg(std::vector<std::string> args) {
    args.insert(args.begin(), KAVRIN_REG_TOOL);
    return run(args, scratch(), 60);
  }
};

// The key passed to export uses the short root "HKLM" and other letter case
// ("Software\\JAVASOFT"). The output must still equal the imported text, so key lookup ignores
// case and export writes each name as it was stored.
TEST_F(RegTool, ImportThenExportGivesTheSameText) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit]\n"
      "\"CurrentVersion\"=\"17\"\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit\\17]\n"
      "\"JavaHome\"=\"C:\\\\Program Files\\\\Java \\\"17\\\"\"\n"
      "@=\"default\"\n"
      "\"MicroVersion\"=dword:00000000\n"
      "\"Flags\"=hex:00,ff,10\n"
      "\"Path\"=hex(2):25,4a,25,00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment]\n"
      "\"CurrentVersion\"=\"17\"\n"
      "\n";
  // Files named like temporaries beside the registry file and beside an export are a person's.
  const std::vector<std::string> people = {"registry.reg.backup", "registry.reg.v2026a", "out.reg.backup",
                                           "out.reg.Backup"};
  // Each decoy file holds its own name, so the final loop can tell whether any of them was
  // replaced, truncated or removed by the import or either export.
  for (const std::string& name : people) writeText(path(name), name);
  writeText(path("in.reg"), text);
  RunResult r = reg({"import", path("in.reg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "The operation completed successfully.\n");

  r = reg({"export", "HKLM\\Software\\JAVASOFT", path("out.reg"), "/y"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(path("out.reg")), text);

  // Export of a part holds only that part.
  r = reg({"export", "HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment", path("jre.reg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only the requested key appears, with the header and its trailing blank line. Its parent keys
  // are not written as empty sections.
  EXPECT_EQ(readText(path("jre.reg")),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment]\n"
            "\"CurrentVersion\"=\"17\"\n\n");
  // Checks that the decoys sitting beside the registry file and beside the export targets are
  // untouched.
  for (const std::string& name : people) EXPECT_EQ(readText(path(name)), name);
}

// What the registry editor of Windows exports: UTF-16 (little-endian, a byte-order mark), lines
// ending in CR LF, expandable strings as the hex of their 16-bit units.
TEST_F(RegTool, ImportReadsTheRegistryEditorsUtf16Export) {
  // Uses CR LF endings and non-ASCII text. The hex(2) bytes come in pairs, one pair per 16-bit
  // unit, and end with a zero unit. The query below expects them read back as the REG_EXPAND_SZ
  // text "%J%é".
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit\\17]\r\n"
      "\"JavaHome\"=\"C:\\\\Program Files\\\\Java\\\\jdk-17 \u00e9\u20ac\"\r\n"
      "\"Path\"=hex(2):25,00,4a,00,25,00,e9,00,00,00\r\n";
  // Turns the UTF-8 literal into UTF-16 units; the literal is well formed, so the replacement
  // policy never applies.
  std::u16string units;
  kavrin::appendUtf8AsUtf16(units, text.data(), text.size(), kavrin::Utf8Form::Standard,
                            kavrin::MalformedUtf8::EachByteReplaced);
  // FF FE is the little-endian byte-order mark. Each unit is then written low byte first: é
  // (U+00E9) becomes E9 00, and € (U+20AC) becomes AC 20.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  writeText(path("windows.reg"), bytes);
  const RunResult r = reg({"import", path("windows.reg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  KeyHolder key;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Development Kit\\17", key), ERROR_SUCCESS);
  // The doubled backslashes of the file come back as single ones, and é and € survive the trip
  // from UTF-16 to the stored string.
  EXPECT_EQ(getString(key.get(), "JavaHome"), "C:\\Program Files\\Java\\jdk-17 \u00e9\u20ac");
  const RunResult query = reg({"query", "HKLM\\SOFTWARE\\JavaSoft\\Java Development Kit\\17", "/v", "Path"});
  EXPECT_NE(query.out.find("REG_EXPAND_SZ    %J%\u00e9\n"), std::string::npos) << query.out;
}

// Keep starts with a and drop, and Gone has a child Deep. The file deletes the whole Gone tree
// with "[-...]", deletes drop with "=-", and adds b. Value a is not mentioned in the file and must
// survive, so import merges rather than replaces.
TEST_F(RegTool, ImportAppliesDeletionsAndMergesWithWhatIsThere) {
  ASSERT_EQ(reg({"add", "HKCU\\Keep", "/v", "a", "/d", "1"}).exitCode, 0);
  ASSERT_EQ(reg({"add", "HKCU\\Gone\\Deep", "/v", "a", "/d", "1"}).exitCode, 0);
  ASSERT_EQ(reg({"add", "HKCU\\Keep", "/v", "drop", "/d", "1"}).exitCode, 0);
  writeText(path("change.reg"),
            "Windows Registry Editor Version 5.00\n\n"
            "[-HKEY_CURRENT_USER\\Gone]\n\n"
            "[HKEY_CURRENT_USER\\Keep]\n\"drop\"=-\n\"b\"=\"2\"\n");
  ASSERT_EQ(reg({"import", path("change.reg")}).exitCode, 0);
  KeyHolder key;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Keep", key), ERROR_SUCCESS);
  EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"a", "b"}));
  // Gone is gone even though only its parent was named, so the deletion took the subkey Deep with
  // it.
  EXPECT_EQ(open(HKEY_CURRENT_USER, "Gone", key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegTool, BadImportChangesNothing) {
  ASSERT_EQ(reg({"add", "HKCU\\Keep", "/v", "a", "/d", "1"}).exitCode, 0);
  const std::string before = readText(file());
  writeText(path("bad.reg"),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\New]\n\"x\"=\"1\"\n"
            "\"y\"=dword:nothex\n");
  RunResult r = reg({"import", path("bad.reg")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readText(file()), before);

  // A missing input file fails with its path in the message.
  r = reg({"import", path("missing.reg")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("missing.reg"), std::string::npos) << r.err;
}

TEST_F(RegTool, AddQueryAndDelete) {
  // /ve names the default value, which query shows as "(Default)".
  ASSERT_EQ(reg({"add", "HKLM\\SOFTWARE\\Test", "/ve", "/d", "root value", "/f"}).exitCode, 0);
  // Data 42 is read as decimal and shown as 0x2a.
  ASSERT_EQ(reg({"add", "HKLM\\SOFTWARE\\Test", "/v", "Count", "/t", "REG_DWORD", "/d", "42"}).exitCode, 0);
  // The type name is matched without regard to case, and a 0x prefix makes the data hexadecimal.
  ASSERT_EQ(reg({"add", "HKLM\\SOFTWARE\\Test", "/v", "Hex", "/t", "reg_dword", "/d", "0x10"}).exitCode, 0);
  ASSERT_EQ(reg({"add", "HKLM\\SOFTWARE\\Test\\Sub B"}).exitCode, 0);
  // Options written with "-" are accepted like those with "/".
  ASSERT_EQ(reg({"add", "HKLM\\SOFTWARE\\Test\\sub a", "-v", "x", "-d", "y"}).exitCode, 0);

  // Values come first, then subkeys. "sub a" is listed before "Sub B", so subkeys are ordered
  // ignoring case.
  RunResult r = reg({"query", "HKEY_LOCAL_MACHINE\\software\\test"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Test\n"
            "    (Default)    REG_SZ    root value\n"
            "    Count    REG_DWORD    0x2a\n"
            "    Hex    REG_DWORD    0x10\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\sub a\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Sub B\n");

  // The value name "count" matches the stored "Count" and is printed in its stored spelling.
  r = reg({"query", "HKLM\\SOFTWARE\\Test", "/v", "count"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Test\n    Count    REG_DWORD    0x2a\n\n");

  // /s also lists the subkeys' values and ends with a count of matches.
  r = reg({"query", "HKLM\\SOFTWARE\\Test", "/s"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\sub a\n    x    REG_SZ    y\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("End of search: 7 match(es) found."), std::string::npos) << r.out;

  // Deleting a single value; the query after it fails with "unable to find".
  r = reg({"delete", "HKLM\\SOFTWARE\\Test", "/v", "Hex", "/f"});
  ASSERT_EQ(r.exitCode, 0);
  r = reg({"query", "HKLM\\SOFTWARE\\Test", "/v", "Hex"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("unable to find"), std::string::npos);

  // Without /v the key itself is deleted, together with its values and subkeys.
  r = reg({"delete", "HKLM\\SOFTWARE\\Test", "/f"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = reg({"query", "HKLM\\SOFTWARE\\Test"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ERROR:"), std::string::npos);
}

TEST_F(RegTool, FailuresExitWithOneAndAMessage) {
  // Covers no command, an unknown command, missing or bad arguments, an unknown type, data with no
  // value name, an option with no value, an unknown option, deleting a root, and a missing key.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"add"},
      {"add", "HKNOWHERE\\x"},
      {"add", "HKCU\\x", "/v", "n", "/t", "REG_DWORD", "/d", "twelve"},
      {"add", "HKCU\\x", "/v", "n", "/t", "REG_FANCY", "/d", "1"},
      {"add", "HKCU\\x", "/d", "data without a name"},
      {"add", "HKCU\\x", "/v"},
      {"add", "HKCU\\x", "/q"},
      {"delete", "HKCU"},
      {"delete", "HKCU\\does not exist"},
      {"export", "HKCU\\does not exist", "/tmp/never-written.reg"},
  };
  for (const auto& args : bad) {
    RunResult r = reg(args);
    std::string line;
    // Joins the arguments into a readable command line for failure messages.
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(r.exitCode, 1) << line;
    // Every failure must begin standard error with "ERROR: " and leave standard output empty.
    EXPECT_EQ(r.err.compare(0, 7, "ERROR: "), 0) << line << ": " << r.err;
    EXPECT_EQ(r.out, "") << line;
  }
  // The failed export must not create its target file.
  EXPECT_FALSE(win32::fileExists("/tmp/never-written.reg"));

  // A key the registry cannot hold: the message names the limit passed.
  std::string deep = "HKCU";
  // 513 levels under HKCU is one more than the 512 allowed. The 256-character name is one over
  // 255, and the message quotes only its first 40 characters followed by "...".
  for (int i = 0; i < 513; ++i) deep += "\\k";
  const struct {
    std::string key;
    std::string reason;
  } keys[] = {
      {deep, "the path nests keys more than 512 deep."},
      {"HKCU\\Software\\" + std::string(256, 'n'),
       "\"" + std::string(40, 'n') + "...\" is 256 characters long, more than 255."},
      {"HKNOWHERE\\x", "it must start with a root key: HKLM, HKCU, HKCR"},
  };
  for (const auto& k : keys) {
    RunResult r = reg({"add", k.key});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(k.reason), std::string::npos) << r.err;
  }
  // If the deep key had been written, "\k\k" would appear in the file.
  EXPECT_EQ(readText(file()).find("\\k\\k"), std::string::npos) << "nothing written";

  // The hooks reach the tool through its environment.
  setenv("KAVRIN_REGISTRY_NOADMIN", "1", 1);
  RunResult r = reg({"add", "HKLM\\SOFTWARE\\X", "/v", "a", "/d", "b"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Access is denied"), std::string::npos) << r.err;
  EXPECT_EQ(reg({"add", "HKCU\\SOFTWARE\\X", "/v", "a", "/d", "b"}).exitCode, 0);
  unsetenv("KAVRIN_REGISTRY_NOADMIN");

  // A malformed registry file is named in the message and left alone.
  writeText(file(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X\n");
  r = reg({"add", "HKCU\\Y"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
  EXPECT_EQ(readText(file()), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X\n");

  // So is one that cannot be read at all.
  std::remove(file().c_str());
  // A folder in the file's place makes reading fail, and the message says it is a folder.
  ASSERT_EQ(mkdir(file().c_str(), 0755), 0);
  r = reg({"query", "HKCU\\Environment"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot read registry file " + file() + ": it is a folder"), std::string::npos) << r.err;
  rmdir(file().c_str());

  // A FIFO without a writer, and a link to an endless device (a node like /dev/zero's, made here),
  // are neither waited on nor read: each is named with what it is, and stays what it was.
  const auto refused = [&](const std::string& what) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"query", "HKCU\\Environment"},
                                                 std::vector<std::string>{"add", "HKCU\\Y", "/v", "a", "/d", "b"}}) {
      const RunResult refusal = reg(args);
      EXPECT_EQ(refusal.exitCode, 1) << args[0] << ": " << refusal.err;
      EXPECT_NE(refusal.err.find("registry file " + file() + ": " + what), std::string::npos) << refusal.err;
    }
  };
  struct stat st {};
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  refused("it is a FIFO");
  // lstat looks at the path itself, so this confirms the FIFO was neither removed nor replaced.
  EXPECT_TRUE(lstat(file().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  std::remove(file().c_str());
  // Nor is a FIFO in the place of its lock file, which a change opens first.
  const std::string lockFile = file() + ".lock";
  std::remove(lockFile.c_str());
  ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0);
  const RunResult locked = reg({"add", "HKCU\\Y", "/v", "a", "/d", "b"});
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_NE(locked.err.find("cannot lock registry file " + file() + " (" + lockFile + "): it is a FIFO"),
            std::string::npos)
      << locked.err;
  EXPECT_TRUE(lstat(lockFile.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  std::remove(lockFile.c_str());
  // A link there is not followed, so the file it leads to is not made; another name of a file
  // (a hard link) is locked and the file left as it was.
  const std::string outside = path("outside");
  // The link points at a path that does not exist yet. Afterwards it must still not exist, which
  // shows the link was not followed.
  ASSERT_EQ(symlink(outside.c_str(), lockFile.c_str()), 0);
  const RunResult linked = reg({"add", "HKCU\\Y", "/v", "a", "/d", "b"});
  EXPECT_EQ(linked.exitCode, 1);
  EXPECT_NE(linked.err.find("cannot lock registry file " + file() + " (" + lockFile + "): it is a link to " + outside),
            std::string::npos)
      << linked.err;
  EXPECT_NE(lstat(outside.c_str(), &st), 0);
  std::remove(lockFile.c_str());
  writeText(outside, "an outside file, 26 bytes");
  ASSERT_EQ(chmod(outside.c_str(), 0444), 0);
  // A hard link to a read-only file is an ordinary file to lock. The change succeeds, and the
  // outside file keeps its contents and its 0444 mode.
  ASSERT_EQ(link(outside.c_str(), lockFile.c_str()), 0);
  EXPECT_EQ(reg({"add", "HKCU\\Y", "/v", "a", "/d", "b"}).exitCode, 0);
  EXPECT_EQ(readText(outside), "an outside file, 26 bytes");
  EXPECT_TRUE(stat(outside.c_str(), &st) == 0 && (st.st_mode & 0777) == 0444);
  std::remove(lockFile.c_str());
  std::remove(file().c_str());
  const std::string device = scratch() + "/zero";
  // mknod usually needs privilege. When it fails, the test returns here and skips the device case.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) return;  // no device nodes here
  ASSERT_EQ(symlink(device.c_str(), file().c_str()), 0);
  refused("it is a link to " + device + ", a character device");
  // stat follows the link, confirming the device node is still the same character device.
  EXPECT_TRUE(stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 5));
}
