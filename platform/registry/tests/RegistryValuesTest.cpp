// Values: types, sizes, names, enumeration and deletion.
#include "RegistryTestSupport.h"

#include <cstring>

using Values = RegistryTest;

// A null data pointer asks only for the type and the size, and the size counts the terminator.
TEST_F(Values, StringComesBackWithTerminatorAndTheSizeItNeeds) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\17", key), ERROR_SUCCESS);
  const std::string home = "/usr/lib/jvm/java-17-openjdk-amd64";
  ASSERT_EQ(setString(key.get(), "JavaHome", home), ERROR_SUCCESS);

  DWORD type = 0;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueEx(key.get(), "JavaHome", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The home path has 34 characters, so 35 bytes are needed.
  EXPECT_EQ(size, home.size() + 1);

  char small[10];
  // The '#' filler exposes any byte the query fails to write, such as a missing terminator.
  std::memset(small, '#', sizeof small);
  size = sizeof small;
  // Ten bytes are too few; the call fails with ERROR_MORE_DATA and puts the needed 35 into size.
  EXPECT_EQ(RegQueryValueEx(key.get(), "JavaHome", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, home.size() + 1);

  std::vector<char> exact(size, '#');
  EXPECT_EQ(RegQueryValueEx(key.get(), "JavaHome", nullptr, &type, reinterpret_cast<LPBYTE>(exact.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(exact.data()), home);
  // A buffer of exactly the reported size gets the whole text, with '\0' in its last byte.
  EXPECT_EQ(exact.back(), '\0');

  // Data given without its terminator is stored as the same text.
  ASSERT_EQ(RegSetValueEx(key.get(), "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  // Three bytes with no terminator read back as "abc", so a terminator is added when the value is
  // stored or read.
  EXPECT_EQ(getString(key.get(), "Bare"), "abc");
  // getString turns a failure into "<error N>" text, here for a value that does not exist.
  EXPECT_EQ(getString(key.get(), "Missing"), "<error " + std::to_string(ERROR_FILE_NOT_FOUND) + ">");
}

TEST_F(Values, NamesIgnoreCaseAndKeepTheirFirstCase) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Environment", key), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), "JAVA_HOME", "/a"), ERROR_SUCCESS);
  // Setting the value again under another case overwrites its data but not its name, so one value
  // remains, named "JAVA_HOME".
  ASSERT_EQ(setString(key.get(), "java_home", "/b"), ERROR_SUCCESS);
  EXPECT_EQ(getString(key.get(), "Java_Home"), "/b");
  EXPECT_EQ(valueNames(key.get()), std::vector<std::string>{"JAVA_HOME"});
  // Deletion matches any case; the second attempt finds nothing to delete.
  EXPECT_EQ(RegDeleteValue(key.get(), "JaVa_HoMe"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key.get(), "JAVA_HOME"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(valueNames(key.get()).empty());
}

TEST_F(Values, DefaultDwordAndBinaryValues) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_CLASSES_ROOT, "KAVRINGEN.DSAddIn.1\\CLSID", key), ERROR_SUCCESS);
  // A null name and an empty name both address the key's default value.
  ASSERT_EQ(setString(key.get(), nullptr, "{0000-1111}"), ERROR_SUCCESS);
  EXPECT_EQ(getString(key.get(), ""), "{0000-1111}");
  EXPECT_EQ(getString(key.get(), nullptr), "{0000-1111}");

  const DWORD number = 0xDEADBEEF;
  // A REG_DWORD is stored as its 4 bytes.
  ASSERT_EQ(RegSetValueEx(key.get(), "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  const BYTE blob[] = {0x00, 0x01, 0xFE, 0xFF, 0x0A};
  ASSERT_EQ(RegSetValueEx(key.get(), "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // A zero-length binary value with null data is accepted and reads back with size 0.
  ASSERT_EQ(RegSetValueEx(key.get(), "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  DWORD got = 0;
  DWORD type = 0;
  DWORD size = sizeof got;
  // The lower-case "count" finds "Count" and returns type, size 4 and the same number.
  ASSERT_EQ(RegQueryValueEx(key.get(), "count", nullptr, &type, reinterpret_cast<LPBYTE>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(got, number);

  BYTE back[8] = {};
  size = 2;
  // Two bytes are too few for the 5-byte blob; size is set to the 5 it needs.
  EXPECT_EQ(RegQueryValueEx(key.get(), "Blob", nullptr, &type, back, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof blob);
  size = sizeof back;
  ASSERT_EQ(RegQueryValueEx(key.get(), "Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, sizeof blob);
  EXPECT_EQ(std::memcmp(back, blob, sizeof blob), 0);
  size = sizeof back;
  ASSERT_EQ(RegQueryValueEx(key.get(), "Empty", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);

  // In the file the default value is written as @=, a DWORD as dword: with lower-case hex, and
  // binary data as comma-separated lower-case hex pairs.
  const std::string text = platform_test::readText(file());
  EXPECT_NE(text.find("@=\"{0000-1111}\""), std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:deadbeef"), std::string::npos);
  EXPECT_NE(text.find("\"Blob\"=hex:00,01,fe,ff,0a"), std::string::npos);
}

TEST_F(Values, AwkwardTextSurvivesTheFile) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Odd", key), ERROR_SUCCESS);
  // These hold quotes, backslashes, CR and LF, a line shaped like a section header, and non-ASCII
  // bytes, in names as well as in data.
  const std::string quoted = "C:\\Program Files\\\"Java\"\\";
  const std::string lines = "first line\nsecond \"line\"\r\n[HKEY_LOCAL_MACHINE\\Injected]";
  const std::string utf8 = "J\xC3\xA4vaHome \xE2\x82\xAC";
  ASSERT_EQ(setString(key.get(), "Quoted \"name\" \\", quoted), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), "Lines", lines), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), utf8.c_str(), utf8), ERROR_SUCCESS);
  const std::string expand = "%JAVA_HOME%\\bin";
  // A REG_EXPAND_SZ value comes back with its type and its text unchanged; the %...% is not
  // expanded on reading.
  ASSERT_EQ(RegSetValueEx(key.get(), "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand.c_str()),
                          static_cast<DWORD>(expand.size() + 1)),
            ERROR_SUCCESS);

  // Every call reads the file again, so these come back through the file.
  EXPECT_EQ(getString(key.get(), "Quoted \"name\" \\"), quoted);
  EXPECT_EQ(getString(key.get(), "Lines"), lines);
  EXPECT_EQ(getString(key.get(), utf8.c_str()), utf8);
  char buf[64];
  DWORD size = sizeof buf;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueEx(key.get(), "Path", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(std::string(buf), expand);

  const std::string text = platform_test::readText(file());
  // In the file each quote and backslash gets an escaping backslash; on failure the whole file
  // text is printed.
  EXPECT_NE(text.find("\"Quoted \\\"name\\\" \\\\\"=\"C:\\\\Program Files\\\\\\\"Java\\\"\\\\\""), std::string::npos)
      << text;
  // The text with line breaks must not open a key of its own.
  KeyHolder injected;
  // Line breaks in data are escaped, so the header-like text never starts a line and no key called
  // Injected appears.
  EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "Injected", injected), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text.find("\n[HKEY_LOCAL_MACHINE\\Injected]"), std::string::npos);
}

TEST_F(Values, EnumerationKeepsOrderAndReportsSizes) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Enum", key), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), "zeta", "1"), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), "Alpha", "22"), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), nullptr, "default"), ERROR_SUCCESS);
  // Values enumerate in the order they were set, unsorted unlike subkeys, and the default value
  // shows as "" where it was added.
  EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"zeta", "Alpha", ""}));

  char name[8];
  DWORD nameSize = sizeof name;
  DWORD type = 0;
  char data[2];
  DWORD dataSize = sizeof data;
  // Index 1 is "Alpha"; its data "22" needs 3 bytes with the terminator, so the 2-byte buffer
  // fails, but the name is still filled in.
  EXPECT_EQ(RegEnumValue(key.get(), 1, name, &nameSize, nullptr, &type, reinterpret_cast<LPBYTE>(data), &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 3u);
  EXPECT_STREQ(name, "Alpha");
  dataSize = 0;
  nameSize = sizeof name;
  // A null data pointer with size 0 succeeds and reports the 3 bytes; nameSize comes back as 5,
  // without the terminator.
  EXPECT_EQ(RegEnumValue(key.get(), 1, name, &nameSize, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
  EXPECT_EQ(dataSize, 3u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(nameSize, 5u);
  nameSize = 3;
  // A 3-character name buffer cannot hold "Alpha".
  EXPECT_EQ(RegEnumValue(key.get(), 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // Index 3 is past the three values.
  EXPECT_EQ(RegEnumValue(key.get(), 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // In a batch the calls share one reading: a value taken out of the middle leaves the others in
  // their order and found by any case, and one set again goes to the end.
  ASSERT_EQ(registry::beginBatch(), ERROR_SUCCESS);
  // Deleting "zeta" leaves Alpha and the default value, still found by any case.
  EXPECT_EQ(RegDeleteValue(key.get(), "ZETA"), ERROR_SUCCESS);
  EXPECT_EQ(getString(key.get(), "alpha"), "22");
  EXPECT_EQ(getString(key.get(), nullptr), "default");
  // "Zeta" comes back as a new value at the end with the new case, while "ALPHA" only replaces
  // Alpha's data and keeps its name and place.
  ASSERT_EQ(setString(key.get(), "Zeta", "3"), ERROR_SUCCESS);
  ASSERT_EQ(setString(key.get(), "ALPHA", "4"), ERROR_SUCCESS);
  EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"Alpha", "", "Zeta"}));
  EXPECT_EQ(getString(key.get(), "zeta"), "3");
  EXPECT_EQ(getString(key.get(), "alpha"), "4");
  ASSERT_EQ(registry::endBatch(), ERROR_SUCCESS);
  // After endBatch a fresh reading shows the same order, so the batch's changes were written.
  EXPECT_EQ(valueNames(key.get()), (std::vector<std::string>{"Alpha", "", "Zeta"})) << "as the batch left them";
}
