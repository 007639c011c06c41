// Keys: creation, opening, names, enumeration and deletion.
#include "RegistryTestSupport.h"

using Keys = RegistryTest;

// Creating the same four-level path twice shows the disposition: the first call builds every
// missing level and reports REG_CREATED_NEW_KEY, and the second finds the leaf and reports
// REG_OPENED_EXISTING_KEY.
TEST_F(Keys, CreateMakesMissingParentsAndTellsWhatItDid) {
  KeyHolder key;
  DWORD disposition = 0;
  ASSERT_EQ(
      create(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\17", key, KEY_ALL_ACCESS, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(
      create(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\17", key, KEY_ALL_ACCESS, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  KeyHolder parent;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", parent, KEY_ALL_ACCESS), ERROR_SUCCESS);
  // A single subkey under the parent shows that the second create reused the levels the first one
  // made instead of adding new ones.
  EXPECT_EQ(subkeys(parent.get()), std::vector<std::string>{"Java Runtime Environment"});

  // Relative to an open key.
  KeyHolder child;
  // A path relative to an open handle also creates its missing levels; reopening it by the full
  // path from the root proves it landed under that parent.
  ASSERT_EQ(create(parent.get(), "Java Development Kit\\17", child, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  KeyHolder reopened;
  EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\Java Development Kit\\17", reopened), ERROR_SUCCESS);
}

TEST_F(Keys, OpenOfMissingKeyFails) {
  KeyHolder key;
  // A failed open leaves the holder empty, so callers can test the handle as well as the code.
  EXPECT_EQ(open(HKEY_CURRENT_USER, "Nothing\\Here", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.get(), nullptr);
  // A null result pointer is refused as a bad parameter before any lookup happens.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // A handle value that was never issued and is not a root is refused as a bad handle, not
  // reported as a missing key.
  EXPECT_EQ(open(reinterpret_cast<HKEY>(static_cast<intptr_t>(0x1234)), "x", key), ERROR_INVALID_HANDLE);
  // Roots are separate trees.
  KeyHolder made;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Environment", made), ERROR_SUCCESS);
  // A key made under HKEY_CURRENT_USER is invisible from the other two roots.
  EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "Environment", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(open(HKEY_CLASSES_ROOT, "Environment", key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Keys, NamesIgnoreCaseAndKeepTheCaseTheyWereMadeWith) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", key), ERROR_SUCCESS);
  KeyHolder again;
  DWORD disposition = 0;
  // The differently cased path matches the existing key, so nothing new is made and the
  // disposition says it was opened.
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, "software\\JAVASOFT", again, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  KeyHolder software;
  ASSERT_EQ(open(HKEY_LOCAL_MACHINE, "Software", software), ERROR_SUCCESS);
  // Enumeration gives the case from the first create, not from the later call.
  EXPECT_EQ(subkeys(software.get()), std::vector<std::string>{"JavaSoft"});
  // The stored file's section header keeps that first case too, so the case is saved, not just
  // reported.
  EXPECT_NE(platform_test::readText(file()).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft]"), std::string::npos);
}

TEST_F(Keys, SubkeysEnumerateSortedWithoutCase) {
  KeyHolder base;
  ASSERT_EQ(create(HKEY_CURRENT_USER, "Order", base), ERROR_SUCCESS);
  // The names mix digits, an underscore and both cases so that the sort rule shows.
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "Delta", "_x", "1.8"}) {
    KeyHolder k;
    ASSERT_EQ(create(base.get(), name, k), ERROR_SUCCESS);
  }
  // Sorting folds case to lower: '_' (95) comes before 'a' (97), so "_x" precedes "Alpha", while
  // folding to upper would put letters (65 to 90) first. "beta" precedes "Delta" although 'D' is
  // below 'b' in byte order.
  EXPECT_EQ(subkeys(base.get()), (std::vector<std::string>{"1.8", "_x", "Alpha", "ALPHA2", "beta", "Delta", "gamma"}));

  char name[256];
  DWORD size = sizeof name;
  // Index 7 is one past the seven subkeys.
  EXPECT_EQ(RegEnumKeyEx(base.get(), 7, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // A name that does not fit: ERROR_MORE_DATA and the size to pass.
  size = 3;
  // "Alpha" has 5 characters, so a 3-character buffer fails and size becomes 6, which includes the
  // terminator; on success the size comes back as 5, without it.
  EXPECT_EQ(RegEnumKeyEx(base.get(), 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegEnumKeyEx(base.get(), 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(size, 5u);

  // In a batch, where the calls share one reading, an enumeration goes on over keys made and
  // deleted meanwhile as over the keys there are at each step; backwards too.
  ASSERT_EQ(registry::beginBatch(), ERROR_SUCCESS);
  // Failures are turned into text so that a wrong code shows in the comparison instead of an empty
  // name.
  const auto nameAt = [&base](DWORD index) {
    char text[256];
    DWORD textSize = sizeof text;
    const LONG rc = RegEnumKeyEx(base.get(), index, text, &textSize, nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_SUCCESS ? std::string(text) : "error " + std::to_string(rc);
  };
  // In the sorted list 1.8, _x, Alpha, ALPHA2, beta, Delta, gamma, index 3 is ALPHA2.
  EXPECT_EQ(nameAt(3), "ALPHA2");
  {
    KeyHolder k;
    // "0" sorts first, so every later entry moves up one and ALPHA2 is now at index 4.
    ASSERT_EQ(create(base.get(), "0", k), ERROR_SUCCESS);
  }
  EXPECT_EQ(nameAt(4), "ALPHA2");
  // After "beta" goes, the list is 0, 1.8, _x, Alpha, ALPHA2, Delta, gamma, so index 5 is Delta
  // and index 7 is past the end.
  EXPECT_EQ(RegDeleteKey(base.get(), "beta"), ERROR_SUCCESS);
  EXPECT_EQ(nameAt(5), "Delta");
  EXPECT_EQ(nameAt(1), "1.8");
  EXPECT_EQ(nameAt(7), "error " + std::to_string(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(subkeys(base.get()), (std::vector<std::string>{"0", "1.8", "_x", "Alpha", "ALPHA2", "Delta", "gamma"}));
  ASSERT_EQ(registry::endBatch(), ERROR_SUCCESS);
}

// RegDeleteKey deletes only a key with no subkeys; a parent is refused and the deep key survives.
TEST_F(Keys, DeleteKeyRefusesAKeyWithSubkeys) {
  KeyHolder key;
  ASSERT_EQ(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENMAR\\JavaSoft\\Java2 Runtime Environment\\17", key),
            ERROR_SUCCESS);
  key.reset();
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENMAR\\JavaSoft"), ERROR_ACCESS_DENIED);
  KeyHolder still;
  EXPECT_EQ(open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENMAR\\JavaSoft\\Java2 Runtime Environment\\17", still),
            ERROR_SUCCESS);
  // The childless leaf can be deleted once; the second attempt finds nothing.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENMAR\\JavaSoft\\Java2 Runtime Environment\\17"),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUENMAR\\JavaSoft\\Java2 Runtime Environment\\17"),
            ERROR_FILE_NOT_FOUND);
  // The handle of a deleted key reports it.
  EXPECT_EQ(getString(still.get(), "JavaHome"), "<error " + std::to_string(ERROR_KEY_DELETED) + ">");
  // An empty subkey name names the root itself, and a root is never deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a root stays
}

TEST_F(Keys, DeleteTreeRemovesEverythingBelow) {
  {
    KeyHolder a;
    ASSERT_EQ(create(HKEY_CURRENT_USER, "Tree\\a\\b\\c", a), ERROR_SUCCESS);
    ASSERT_EQ(setString(a.get(), "v", "1"), ERROR_SUCCESS);
    KeyHolder d;
    ASSERT_EQ(create(HKEY_CURRENT_USER, "Tree\\d", d), ERROR_SUCCESS);
    ASSERT_EQ(setString(d.get(), "w", "2"), ERROR_SUCCESS);
    KeyHolder keep;
    // "Treeless" begins with "Tree", so it checks that deletion matches whole name components, not
    // a string prefix.
    ASSERT_EQ(create(HKEY_CURRENT_USER, "Treeless", keep), ERROR_SUCCESS);
  }
  // The path matches without regard to case and removes a, b, c and c's value, while the sibling d
  // stays.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "TREE\\A"), ERROR_SUCCESS);
  KeyHolder tree;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Tree", tree), ERROR_SUCCESS);
  EXPECT_EQ(subkeys(tree.get()), std::vector<std::string>{"d"});

  // Without a subkey name the key stays, emptied.
  KeyHolder writable;
  ASSERT_EQ(open(HKEY_CURRENT_USER, "Tree", writable, KEY_ALL_ACCESS), ERROR_SUCCESS);
  ASSERT_EQ(setString(writable.get(), "own", "x"), ERROR_SUCCESS);
  // With a null subkey name the key keeps existing, but its subkeys and its own values go; the
  // read-only handle opened earlier stays valid and sees it empty.
  EXPECT_EQ(RegDeleteTree(writable.get(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(subkeys(tree.get()).empty());
  EXPECT_TRUE(valueNames(tree.get()).empty());

  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree"), ERROR_SUCCESS);
  // Deleting a tree that is already gone reports it as not found.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Tree"), ERROR_FILE_NOT_FOUND);
  KeyHolder other;
  EXPECT_EQ(open(HKEY_CURRENT_USER, "Treeless", other), ERROR_SUCCESS);
}

TEST_F(Keys, BadNamesAreRefused) {
  KeyHolder key;
  // Refused: a 256-character name, a line break in a key or value name, and 513 levels of nesting,
  // whether counted from a root or from an open key.
  EXPECT_EQ(create(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(create(HKEY_CURRENT_USER, "line\nbreak", key), ERROR_INVALID_PARAMETER);
  std::string deep;
  for (int i = 0; i < 513; ++i) deep += "d\\";
  EXPECT_EQ(create(HKEY_CURRENT_USER, deep.c_str(), key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(create(HKEY_CURRENT_USER, "a", key), ERROR_SUCCESS);
  KeyHolder tooDeep;
  EXPECT_EQ(create(key.get(), deep.c_str(), tooDeep), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(setString(key.get(), "line\nbreak", "x"), ERROR_INVALID_PARAMETER);
  // Create also refuses a null result pointer, even when the key already exists.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
}
