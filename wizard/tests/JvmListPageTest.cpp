// The "Installed JVMs" page and the JVM dialog: the JVM rows and their radio-like check boxes,
// adding, editing and removing JVM definitions, and the dialog's folder pickers, library scan,
// added archives and input checks, as a user drives them.
#include "JvmDlg.h"
#include "JvmListPage.h"
#include "PagesTestSupport.h"
#include "TestSupport.h"

#include <X11/keysym.h>

#include <unistd.h>

#include <filesystem>

using namespace pagestest;

namespace {

// A JDK home with a classic embedded runtime: archives in jre/lib, jre/lib/ext and jre/javaws.
void makeJdk(const std::string& home) {
  // The six files cover the three archive folders a JDK scan reads, both archive kinds (.zip and
  // .jar), and one text file. The tests expect five libraries from this home, so notes.txt is
  // never listed. Only the names and places of the files matter to the assertions; each holds one
  // byte.
  for (const char* file : {"jre/lib/b.zip", "jre/lib/a.jar", "jre/lib/c.jar", "jre/lib/ext/e.jar", "jre/javaws/w.jar",
                           "jre/lib/notes.txt"}) {
    kavrin_test::writeFile(home + "/" + file, std::string("x"));
  }
}

// Keeps the process's current directory, which the folder pickers change.
class CurrentDirectory {
 public:
  // Records the directory at construction. If getcwd fails, for example on a path longer than the
  // 4096-byte buffer, m_path stays empty and the destructor restores nothing.
  CurrentDirectory() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) m_path = buffer;
  }
  ~CurrentDirectory() {
    // ADD_FAILURE records a non-fatal failure instead of throwing, which a destructor must not do.
    // A test whose picker moved the process elsewhere still ends in its starting directory.
    if (!m_path.empty() && chdir(m_path.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << m_path;
  }

 private:
  // An empty value means "nothing to restore".
  std::string m_path;
};

// Returns an empty string when getcwd fails, so a comparison against a real path fails cleanly
// instead of building a string from a null pointer.
std::string cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// --- The JVM dialog ---------------------------------------------------------------------------------

class JvmDialogTest : public wizardtest::WizardUiTest {
 protected:
  // The base setup runs first. The dialog template is registered, and the fake JDK is built in the
  // temp folder, before any test calls run().
  void SetUp() override {
    WizardUiTest::SetUp();
    // Set before any dialog runs. One test reads the modal record's idleTimeout flag to show that
    // the script's own click, not this limit, ended the dialog.
    ui::setModalIdleLimit(10000);
    registerJvmDialogTemplate();
    jdk = dir.file("jdk1.4");
    makeJdk(jdk);
  }

  // Runs the dialog with `script`; returns its result.
  INT_PTR run(std::function<void(HWND dialog)> script) {
    // The handler must be registered before DoModal, because DoModal blocks in its own loop until
    // the dialog ends. The script is captured by value, so the stored handler owns its copy. It
    // gets the live HWND, so the script can drive child controls by id.
    ui::onModalDialog([script](CDialog& dialog) { script(dialog.m_hWnd); }, IDD_JVM_DIALOG);
    // Returns the id of the button that ended the dialog, IDOK or IDCANCEL in these tests.
    return dialog.DoModal();
  }
  static HWND item(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }
  static std::string text(HWND dialog, int id) { return ui::windowState(item(dialog, id)).text; }
  static bool enabled(HWND dialog, int id) { return ::IsWindowEnabled(item(dialog, id)) != FALSE; }
  // The first-column texts of the library list, in row order, so the tests can check ordering as
  // well as contents.
  static std::vector<std::string> libraries(HWND dialog) { return columnTexts(item(dialog, IDC_LIBRARY_LIST)); }

  // Declared first, so it is built before any folder picker can change the directory and destroyed
  // last, after the dialog and the temp folder.
  CurrentDirectory keepDirectory;
  kavrin_test::TempDir dir{"jvm-dialog"};
  std::string jdk;
  // One dialog object per test. Some tests call SetJvm again and run it a second time.
  CJvmDlg dialog;
};

TEST_F(JvmDialogTest, OpensWithTheDefinitionItsLibrariesAndAddedPaths) {
  // The aggregate order is name, JRE path, JDK path, library set, then added-path set, as the
  // GetJvm field checks in later tests show.
  JvmDefinition jvm{"SUN1.4", "/j/jre", "/j", {"/j/jre/lib/rt.jar", "/j/jre/lib/ext/x.jar"}, {}};
  // Passed by pointer, so the dialog can list these and hand them back through GetAddedPaths. A
  // null pointer in other tests means no added paths.
  std::set<std::string> added = {"/mine/b.jar", "/mine/a.zip"};
  dialog.SetJvm("Edit JDK", &added, jvm);

  INT_PTR result = run([&](HWND d) {
    EXPECT_EQ(ui::windowState(d).text, "Edit JDK");
    EXPECT_EQ(text(d, IDC_JVM_NAME), "SUN1.4");
    EXPECT_EQ(text(d, IDC_JRE_HOME), "/j/jre");
    EXPECT_EQ(text(d, IDC_JDK_HOME), "/j");
    EXPECT_TRUE(enabled(d, IDC_JRE_HOME));
    // The libraries come first in std::set order ("ext/x.jar" before "rt.jar", since 'e' < 'r'),
    // then the added paths in set order ("a.zip" before "b.jar"). Nothing is inserted at the top
    // on open.
    EXPECT_EQ(libraries(d),
              (std::vector<std::string>{"/j/jre/lib/ext/x.jar", "/j/jre/lib/rt.jar", "/mine/a.zip", "/mine/b.jar"}));
    ui::ListState list = ui::listState(item(d, IDC_LIBRARY_LIST));
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_TRUE(list.items[0].selected);
    // Every row, library or added path, uses the same archive image.
    for (const ui::ListItemState& row : list.items) EXPECT_EQ(row.image, kImageArchive);
    ASSERT_EQ(list.columns.size(), 1u);
    EXPECT_EQ(list.columns[0].width, 500);
    // A JRE library cannot be edited or removed, an added path can.
    EXPECT_FALSE(enabled(d, IDC_EDIT_JAR));
    EXPECT_FALSE(enabled(d, IDC_REMOVE_JAR));
    // Row 3 is "/mine/b.jar", an added path, so Edit and Remove become enabled.
    ASSERT_TRUE(ui::clickListItem(item(d, IDC_LIBRARY_LIST), 3));
    EXPECT_TRUE(enabled(d, IDC_EDIT_JAR));
    EXPECT_TRUE(enabled(d, IDC_REMOVE_JAR));
    // Row 1 is "/j/jre/lib/rt.jar", a JRE library, so Remove is disabled again.
    ASSERT_TRUE(ui::clickListItem(item(d, IDC_LIBRARY_LIST), 1));
    EXPECT_FALSE(enabled(d, IDC_REMOVE_JAR));
    ASSERT_TRUE(ui::clickButton(item(d, IDCANCEL)));
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(JvmDialogTest, WithoutAJdkTheJreCannotBeChosenFirst) {
  // An empty definition and no added-path set: the JDK home is blank, so the JRE field, its Browse
  // button and the library list all start inert.
  dialog.SetJvm("Add JDK", nullptr, JvmDefinition());
  run([&](HWND d) {
    EXPECT_EQ(ui::windowState(d).text, "Add JDK");
    EXPECT_FALSE(enabled(d, IDC_JRE_HOME));
    EXPECT_FALSE(enabled(d, IDC_BROWSE_JRE));
    EXPECT_TRUE(libraries(d).empty());
    EXPECT_FALSE(enabled(d, IDC_EDIT_JAR));
    ui::clickButton(item(d, IDCANCEL));
  });
}

// OK checks the entries in a fixed order: name, then JDK home, then JRE home. Each failure writes
// a message naming the entry and how to give it, and moves the focus to that field.
TEST_F(JvmDialogTest, OkNamesTheFirstMissingEntryAndHowToGiveIt) {
  dialog.SetJvm("Add JDK", nullptr, JvmDefinition());
  INT_PTR result = run([&](HWND d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    EXPECT_EQ(text(d, IDC_JVM_MESSAGE), "Enter JVM Name: type a name for this JVM");
    EXPECT_EQ(::GetFocus(), item(d, IDC_JVM_NAME));
    ASSERT_TRUE(ui::typeText(item(d, IDC_JVM_NAME), "Mine"));
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    EXPECT_EQ(text(d, IDC_JVM_MESSAGE), "Enter JDK Path: type the JDK home directory or use Browse...");
    EXPECT_EQ(::GetFocus(), item(d, IDC_JDK_HOME));
    ASSERT_TRUE(ui::typeText(item(d, IDC_JDK_HOME), "/mine"));
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // "/mine" does not exist, so no JRE can be derived from it. OK keeps the dialog open and now
    // enables the JRE field it asks for.
    EXPECT_EQ(text(d, IDC_JVM_MESSAGE), "Enter JRE Path: the JDK home holds no JRE; type its path or use Browse...");
    EXPECT_TRUE(::IsWindowVisible(d));
    // The field the message asks for takes the path.
    EXPECT_TRUE(enabled(d, IDC_JRE_HOME));
    EXPECT_TRUE(enabled(d, IDC_BROWSE_JRE));
    EXPECT_EQ(::GetFocus(), item(d, IDC_JRE_HOME));
    ASSERT_TRUE(ui::typeText(item(d, IDC_JRE_HOME), "/mine/jre"));
    // With all three entries given, OK ends the dialog even though none of the typed folders
    // exists.
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetJvm().strJREPath, "/mine/jre");
  // The record of the last modal run reports no idle timeout, so the OK click closed it.
  EXPECT_EQ(ui::modalRecords().back().idleTimeout, false);
}

// Typing a JDK path behaves like choosing it with Browse. The JRE home is derived, the JRE
// controls are enabled and the library list is rescanned on each change of the text.
TEST_F(JvmDialogTest, ATypedJdkPathThatHoldsARuntimeFillsTheJreAsBrowseDoes) {
  // A JRE of the classic layout given as the JDK: its own runtime.
  const std::string jre = dir.file("jre8");
  // This folder has rt.jar directly in lib and a VM library below it, with no jre subfolder, so it
  // counts as its own runtime.
  kavrin_test::writeFile(jre + "/lib/rt.jar", std::string("x"));
  kavrin_test::writeFile(jre + "/lib/amd64/server/libjvm.so", std::string("ELF"));
  dialog.SetJvm("Add JDK", nullptr, JvmDefinition());
  INT_PTR result = run([&](HWND d) {
    ASSERT_TRUE(ui::typeText(item(d, IDC_JVM_NAME), "Typed"));
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // The first OK leaves a non-empty message, so the check below shows the typed JDK path
    // clearing it.
    ASSERT_NE(text(d, IDC_JVM_MESSAGE), "");
    ASSERT_TRUE(ui::typeText(item(d, IDC_JDK_HOME), jdk));
    EXPECT_EQ(text(d, IDC_JVM_MESSAGE), "") << "the path asked for is given";
    EXPECT_EQ(text(d, IDC_JRE_HOME), jdk + "/jre");
    EXPECT_TRUE(enabled(d, IDC_JRE_HOME));
    EXPECT_TRUE(enabled(d, IDC_BROWSE_JRE));
    // Five archives: a.jar, b.zip and c.jar from jre/lib, e.jar from ext and w.jar from javaws.
    // notes.txt is skipped.
    EXPECT_EQ(libraries(d).size(), 5u) << "scanned";
    ASSERT_TRUE(ui::typeText(item(d, IDC_JDK_HOME), jre));
    EXPECT_EQ(text(d, IDC_JRE_HOME), jre);
    // The second path replaces the five earlier rows rather than adding to them, and the JRE home
    // becomes the typed folder itself.
    EXPECT_EQ(libraries(d), std::vector<std::string>{jre + "/lib/rt.jar"});
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetJvm().strJDKPath, jre);
  EXPECT_EQ(dialog.GetJvm().strJREPath, jre);
  // The definition handed back holds exactly the scanned library of the last path typed.
  EXPECT_EQ(dialog.GetJvm().setLibraries, std::set<std::string>{jre + "/lib/rt.jar"});
}

// An edit that changes only the name returns a definition with empty library and added-path sets,
// even though the input held both. The added paths come back only through GetAddedPaths.
TEST_F(JvmDialogTest, OkAfterChangingOnlyTheNameGivesADefinitionWithoutLibraries) {
  JvmDefinition jvm{"Old", "/j/jre", "/j", {"/j/jre/lib/rt.jar"}, {"/mine/a.jar"}};
  std::set<std::string> added = {"/mine/a.jar"};
  dialog.SetJvm("Edit JDK", &added, jvm);
  INT_PTR result = run([&](HWND d) {
    ASSERT_TRUE(ui::typeText(item(d, IDC_JVM_NAME), "New"));
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetJvm().strName, "New");
  EXPECT_EQ(dialog.GetJvm().strJREPath, "/j/jre");
  EXPECT_EQ(dialog.GetJvm().strJDKPath, "/j");
  EXPECT_TRUE(dialog.GetJvm().setLibraries.empty());
  EXPECT_TRUE(dialog.GetJvm().setAddedPaths.empty());
  // The set given to SetJvm is returned unchanged.
  EXPECT_EQ(dialog.GetAddedPaths(), added);
}

TEST_F(JvmDialogTest, BrowsingToAJdkFillsBothHomesAndScansTheRuntime) {
  std::set<std::string> added = {"/mine/a.jar", "/mine/b.jar"};
  JvmDefinition jvm;
  // A non-empty JDK path seeds the folder browser's starting selection, as initialSelection
  // confirms below.
  jvm.strJDKPath = dir.path();  // the browser starts here
  dialog.SetJvm("Add JDK", &added, jvm);
  std::string initialSelection, statusText;
  // The handler drives the next folder browser: it records the starting selection, picks the JDK
  // and confirms.
  ui::onFolderBrowser([&](ui::FolderBrowser& browser) {
    EXPECT_EQ(browser.title(), "Select JDK Home");
    // Only file-system folders can be returned, a status line is shown and typed folder names are
    // validated.
    EXPECT_EQ(browser.flags(), static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE));
    initialSelection = browser.selection();
    ASSERT_TRUE(browser.select(jdk));
    // After a selection the browser's status line shows the chosen path.
    statusText = browser.statusText();
    ASSERT_TRUE(browser.ok());
  });
  INT_PTR result = run([&](HWND d) {
    ASSERT_TRUE(ui::typeText(item(d, IDC_JVM_NAME), "Mine"));
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JDK)));
    EXPECT_EQ(text(d, IDC_JDK_HOME), jdk);
    EXPECT_EQ(text(d, IDC_JRE_HOME), jdk + "/jre");
    EXPECT_TRUE(enabled(d, IDC_JRE_HOME));
    EXPECT_TRUE(enabled(d, IDC_BROWSE_JRE));
    // Inserted at the top: the added paths, then javaws, ext and lib.
    EXPECT_EQ(libraries(d), (std::vector<std::string>{"/mine/b.jar", "/mine/a.jar", jdk + "/jre/javaws/w.jar",
                                                      jdk + "/jre/lib/ext/e.jar", jdk + "/jre/lib/c.jar",
                                                      jdk + "/jre/lib/a.jar", jdk + "/jre/lib/b.zip"}));
    // The top row, the last inserted, ends up selected.
    EXPECT_TRUE(ui::listState(item(d, IDC_LIBRARY_LIST)).items[0].selected);
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(initialSelection, dir.path());
  EXPECT_EQ(statusText, jdk);
  // After browsing, the process is left in the browser's starting folder, not the chosen JDK.
  // keepDirectory restores it at the end of the test.
  EXPECT_EQ(cwd(), dir.path()) << "the browser starts in the process's current directory";
  const JvmDefinition& made = dialog.GetJvm();
  EXPECT_EQ(made.strName, "Mine");
  EXPECT_EQ(made.strJDKPath, jdk);
  EXPECT_EQ(made.strJREPath, jdk + "/jre");
  EXPECT_EQ(made.setLibraries,
            (std::set<std::string>{jdk + "/jre/javaws/w.jar", jdk + "/jre/lib/ext/e.jar", jdk + "/jre/lib/c.jar",
                                   jdk + "/jre/lib/a.jar", jdk + "/jre/lib/b.zip"}));
  // Added paths stay out of the returned definition; they are shown in the list only.
  EXPECT_TRUE(made.setAddedPaths.empty());
}

TEST_F(JvmDialogTest, AJdkWithoutAJreFolderIsItsOwnRuntime) {
  // A run-time image without jmods: its class library is the modules of its image.
  const std::string image = kavrin_test::kJlinkImage;
  dialog.SetJvm("Add JDK", nullptr, JvmDefinition());
  // Queues the answer for the next folder browser, which the Browse click below opens.
  ui::answerFolderBrowser(image);
  INT_PTR result = run([&](HWND d) {
    ASSERT_TRUE(ui::typeText(item(d, IDC_JVM_NAME), "Linked"));
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JDK)));
    EXPECT_EQ(text(d, IDC_JDK_HOME), image);
    EXPECT_EQ(text(d, IDC_JRE_HOME), image);
    EXPECT_TRUE(enabled(d, IDC_BROWSE_JRE));
    // Both JDK and JRE homes become the image folder. The list is filled from jrt-fs.jar and the
    // module entries instead of a jre/lib scan.
    EXPECT_EQ(libraries(d), (std::vector<std::string>{image + "/lib/jrt-fs.jar", image + "/lib/modules/java.logging",
                                                      image + "/lib/modules/java.base"}));
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetJvm().strJREPath, image);
  EXPECT_EQ(dialog.GetJvm().setLibraries.count(image + "/lib/modules/java.base"), 1u);

  // A folder with a VM library but no class library is no JDK.
  kavrin_test::writeFile(dir.file("vm-only/lib/server/libjvm.so"), std::string("ELF"));
  dialog.SetJvm("Add JDK", nullptr, JvmDefinition());
  ui::answerFolderBrowser(dir.file("vm-only"));
  run([&](HWND d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JDK)));
    // A rejected pick leaves the JDK home blank and the JRE field disabled.
    EXPECT_EQ(text(d, IDC_JDK_HOME), "");
    EXPECT_FALSE(enabled(d, IDC_JRE_HOME));
    ui::clickButton(item(d, IDCANCEL));
  });
}

TEST_F(JvmDialogTest, AFolderWithoutARuntimeIsNoJdkAndCancelledBrowsersChangeNothing) {
  JvmDefinition jvm{"Mine", "/keep/jre", "/keep", {}, {}};
  dialog.SetJvm("Edit JDK", nullptr, jvm);
  // Queued answers are used in order. The JDK browser gets a folder with no runtime, and the JRE
  // browser, opened second, is cancelled.
  ui::answerFolderBrowser(dir.path());  // no jre/lib in it
  ui::cancelFolderBrowser();
  run([&](HWND d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JDK)));
    // The rejected folder does not replace the JDK home the definition started with.
    EXPECT_EQ(text(d, IDC_JDK_HOME), "/keep");
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JRE)));
    EXPECT_EQ(text(d, IDC_JRE_HOME), "/keep/jre");
    ui::clickButton(item(d, IDCANCEL));
  });
  // Two browsers ran, and the second was the JRE picker by its title.
  ASSERT_EQ(ui::folderBrowserRecords().size(), 2u);
  EXPECT_EQ(ui::folderBrowserRecords()[1].title, "Select JRE Home");
}

TEST_F(JvmDialogTest, BrowsingToAJreScansItWithoutCheckingIt) {
  // The JRE path "/nowhere" is replaced by the browser picks below.
  JvmDefinition jvm{"Mine", "/nowhere", jdk, {}, {}};
  dialog.SetJvm("Edit JDK", nullptr, jvm);
  // The JRE browser accepts any folder. The first pick, jre/lib, yields no archives but is still
  // taken as the JRE home.
  ui::answerFolderBrowser(jdk + "/jre/lib");  // a folder that is no runtime: still taken
  ui::answerFolderBrowser(jdk + "/jre");
  INT_PTR result = run([&](HWND d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JRE)));
    EXPECT_EQ(text(d, IDC_JRE_HOME), jdk + "/jre/lib");
    EXPECT_TRUE(libraries(d).empty());
    ASSERT_TRUE(ui::clickButton(item(d, IDC_BROWSE_JRE)));
    // The second pick rescans, and the list holds the five archives of a proper jre folder.
    EXPECT_EQ(libraries(d).size(), 5u);
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetJvm().strJREPath, jdk + "/jre");
  EXPECT_EQ(dialog.GetJvm().setLibraries.size(), 5u);
}

TEST_F(JvmDialogTest, ExternalArchivesAreAddedEditedAndRemoved) {
  JvmDefinition jvm{"Mine", "/j/jre", "/j", {"/j/jre/lib/rt.jar"}, {}};
  std::set<std::string> added = {"/lib/Old.jar"};
  dialog.SetJvm("Edit JDK", &added, jvm);

  // Three queued file-dialog answers, used in order: the first Add, the second Add, then Edit.
  ui::answerFileDialog({"/work/New.jar"});
  ui::answerFileDialog({"/LIB/old.JAR"});  // a listed archive in another case
  ui::answerFileDialog({"/work/Other.zip"});
  INT_PTR result = run([&](HWND d) {
    HWND list = item(d, IDC_LIBRARY_LIST);
    ASSERT_TRUE(ui::clickButton(item(d, IDC_ADD_JARS)));
    // An added archive is appended at the bottom, unlike scanned libraries, which are inserted at
    // the top.
    EXPECT_EQ(libraries(d), (std::vector<std::string>{"/j/jre/lib/rt.jar", "/lib/Old.jar", "/work/New.jar"}));

    ASSERT_TRUE(ui::clickButton(item(d, IDC_ADD_JARS)));
    // The second answer matches "/lib/Old.jar" when case is ignored, so it adds no row and selects
    // the existing row 1 instead.
    EXPECT_EQ(libraries(d).size(), 3u) << "nothing added";
    EXPECT_TRUE(ui::listState(list).items[1].selected) << "the listed row is selected";

    // Edit the selected added path: its row takes the new path.
    ASSERT_TRUE(ui::clickButton(item(d, IDC_EDIT_JAR)));
    // Edit replaces the selected row's path in place, using the third queued answer, and keeps
    // that row selected.
    EXPECT_EQ(libraries(d), (std::vector<std::string>{"/j/jre/lib/rt.jar", "/work/Other.zip", "/work/New.jar"}));
    EXPECT_TRUE(ui::listState(list).items[1].selected);

    ASSERT_TRUE(ui::clickListItem(list, 2));
    ASSERT_TRUE(ui::clickButton(item(d, IDC_REMOVE_JAR)));
    EXPECT_EQ(libraries(d), (std::vector<std::string>{"/j/jre/lib/rt.jar", "/work/Other.zip"}));
    // Removing the last row leaves the new last row, row 1, selected.
    EXPECT_TRUE(ui::listState(list).items[1].selected) << "the last row is selected";
    EXPECT_EQ(::GetFocus(), list) << "from Remove, now disabled";
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
  });
  ASSERT_EQ(result, IDOK);
  // Only Other.zip remains: Old.jar was replaced by the edit and New.jar was removed.
  EXPECT_EQ(dialog.GetAddedPaths(), std::set<std::string>{"/work/Other.zip"});

  std::vector<ui::FileDialogRecord> dialogs = ui::fileDialogRecords();
  ASSERT_EQ(dialogs.size(), 3u);
  std::vector<std::pair<std::string, std::string>> filters = {
      {"Java Files(*.jar *.zip)", "*.jar;*.zip"}, {"Jar Files (*.jar)", "*.jar"}, {"Zip Files (*.zip)", "*.zip"}};
  EXPECT_EQ(dialogs[0].filters, filters);
  // Single selection with a large return buffer.
  EXPECT_EQ(dialogs[0].bufferSize, 200000u);
  EXPECT_EQ(dialogs[0].flags & OFN_ALLOWMULTISELECT, 0u);
  EXPECT_EQ(dialogs[0].initialFile, "");
  // Add opens with no file name, and Edit opens on the selected row's archive.
  EXPECT_EQ(dialogs[2].initialFile, "/lib/Old.jar") << "Edit starts at the row's archive";
}

// --- The page ---------------------------------------------------------------------------------------

const char kSettingsFile[] = "kavringlobals.xml";

class JvmListPageTest : public wizardtest::WizardUiTest {
 protected:
  // COM is initialised apartment-threaded before the DOM document is created. TearDown undoes both
  // in reverse order.
  void SetUp() override {
    WizardUiTest::SetUp();
    ui::setModalIdleLimit(10000);
    registerJvmListPageTemplate();
    registerJvmDialogTemplate();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The settings document handed to the page. The test fails early if the XML DOM cannot be
    // created.
    ASSERT_TRUE(SUCCEEDED(document.CreateInstance(CLSID_DOMDocument)));
    sun.strName = "SUN1.4";
    sun.strJREPath = dir.file("sun/jre");
    sun.strJDKPath = dir.file("sun");
    ibm.strName = "IBM1.3";
    ibm.strJREPath = dir.file("ibm/jre");
    ibm.strJDKPath = dir.file("ibm");
    // Installed: a JVM whose folders are gone is told of.
    for (const JvmDefinition* jvm : {&sun, &ibm}) std::filesystem::create_directories(jvm->strJREPath);
    jdk = dir.file("jdk-custom");
    makeJdk(jdk);
  }
  void TearDown() override {
    // The page is closed and the document released before CoUninitialize. Releasing a COM object
    // after COM is uninitialised would call into a torn-down apartment.
    host.close();
    document = nullptr;
    CoUninitialize();
    WizardUiTest::TearDown();
  }

  // Writes the global settings file: the current JVM and the user-defined JVMs.
  void writeSettings(const JvmDefinition& current, const std::vector<JvmDefinition>& extras) {
    // Builds the three attributes for one JVM. For {"Mine", "/m/jre", "/m"} this gives `
    // Name="Mine" JREPath="/m/jre" JDKPath="/m"`.
    auto attributes = [](const JvmDefinition& jvm) {
      return " Name=\"" + jvm.strName + "\" JREPath=\"" + jvm.strJREPath + "\" JDKPath=\"" + jvm.strJDKPath + "\"";
    };
    // One Project root holding the CurrentJVM element, an ExtraJVMs list of the user-defined JVMs,
    // and an empty AddedPaths element.
    std::string xml = "<Project><CurrentJVM" + attributes(current) + "/><ExtraJVMs>";
    for (const JvmDefinition& jvm : extras) xml += "<ExtraJVM" + attributes(jvm) + "/>";
    xml += "</ExtraJVMs><AddedPaths/></Project>";
    // Written into the temp folder, which the KAVRINVC6 variable of the fixture names as the
    // install folder the page reads from.
    kavrin_test::writeFile(dir.file(kSettingsFile), xml);
  }
  std::string settings() const { return kavrin_test::readFile(dir.file(kSettingsFile)); }

  // Opens the page, gives it the progress bar, class settings, installed JVMs and document, then
  // waits for the job the page starts. A failed ASSERT here returns only from this helper, so the
  // calling test goes on with its own checks.
  void open(const JvmDefinitionSet& installed) {
    ASSERT_TRUE(host.open());
    host.page.SetJvmData(&host.bar, &classes, installed, document);
    ASSERT_TRUE(host.waitForJob());
  }
  HWND list() const { return host.control(IDC_JVM_LIST); }
  // One flag per row, in list order, from each row's check box.
  std::vector<bool> checks() const {
    std::vector<bool> result;
    for (const ui::ListItemState& row : ui::listState(list()).items) result.push_back(row.checked);
    return result;
  }
  // Returns -1 when no row has that name. Callers use it only for names the list shows.
  int rowOf(const std::string& name) const {
    std::vector<std::string> names = columnTexts(list());
    auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
  }
  // Runs the JVM dialog that `button` opens with `script`.
  void throughDialog(int button, std::function<void(HWND dialog)> script) {
    ui::onModalDialog([script](CDialog& dialog) { script(dialog.m_hWnd); }, IDD_JVM_DIALOG);
    ASSERT_TRUE(host.click(button));
    ASSERT_TRUE(host.waitForJob());
  }
  // Adds a JVM through the JVM dialog: `name` typed, `jdkHome` picked as its JDK, OK;
  // `opened` looks at the dialog first.
  void addJvm(
      const std::string& name, const std::string& jdkHome,
      const std::function<void(HWND dialog)>& opened = [](HWND) {}) {
    // The script captures the arguments by reference. This holds because the handler runs inside
    // host.click, before this call returns.
    throughDialog(IDC_ADD, [&](HWND d) {
      opened(d);
      ASSERT_TRUE(ui::typeText(::GetDlgItem(d, IDC_JVM_NAME), name));
      // Queued inside the script, so the answer waits for the Browse click that follows and is not
      // taken by an earlier browser.
      ui::answerFolderBrowser(jdkHome);
      ASSERT_TRUE(ui::clickButton(::GetDlgItem(d, IDC_BROWSE_JDK)));
      ASSERT_TRUE(ui::clickButton(::GetDlgItem(d, IDOK)));
    });
  }

  CurrentDirectory keepDirectory;
  kavrin_test::TempDir dir{"jvm-page"};
  // Members are initialised in declaration order, so dir exists before these variables point into
  // it. Each ScopedEnv restores its variable when the fixture is destroyed.
  kavrin_test::ScopedEnv installFolder{"KAVRINVC6", dir.path()};
  kavrin_test::ScopedEnv registry{"KAVRIN_REGISTRY", dir.file("registry.reg")};
  // Unset for the test, so a JAVA_HOME seen later was set by the page's job.
  kavrin_test::ScopedEnv javaHome{"JAVA_HOME", std::nullopt};
  // Released explicitly in TearDown, before COM is uninitialised.
  IXMLDOMDocumentPtr document;
  JvmDefinition sun, ibm;
  std::string jdk;
  ClassSettingsMap classes;
  // Declared last and destroyed first, although TearDown already closes it.
  PageHost<CJvmListPage> host;
};

TEST_F(JvmListPageTest, WithNothingInstalledAndNoSettingsTheListIsEmptyAndNothingChecked) {
  open({});
  ui::ListState state = ui::listState(list());
  EXPECT_TRUE(state.items.empty());
  ASSERT_EQ(state.columns.size(), 3u);
  EXPECT_EQ(state.columns[0].text, "Name");
  EXPECT_EQ(state.columns[0].width, 90);
  EXPECT_EQ(state.columns[1].text, "JRE Location");
  EXPECT_EQ(state.columns[2].text, "JDK Location");
  EXPECT_EQ(state.columns[2].width, 180);
  const DWORD styles = LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT;
  // Only the three required extended-style bits are compared; other bits may be set.
  EXPECT_EQ(state.extendedStyle & styles, styles);
  EXPECT_EQ(host.page.m_installFolder, CString(dir.path()));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "");
  // Opening with nothing to change writes no settings file.
  EXPECT_FALSE(std::filesystem::exists(dir.file(kSettingsFile))) << "nothing changed, nothing saved";
  EXPECT_TRUE(host.wizardEnabled());
}

TEST_F(JvmListPageTest, ListsInstalledThenUserDefinedJvmsAndChecksTheCurrentOne) {
  JvmDefinition mine{"Mine", dir.file("mine/jre"), dir.file("mine"), {}, {}};
  JvmDefinition shadow{"SUN1.4", "/shadow/jre", "/shadow", {}, {}};
  writeSettings(sun, {mine, shadow});
  open({sun, ibm});

  // Installed rows come first, here in name order, then the user-defined ones. A user-defined JVM
  // named like an installed one is dropped.
  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"IBM1.3", "SUN1.4", "Mine"}))
      << "a user-defined JVM with an installed name is shown once";
  EXPECT_EQ(columnTexts(list(), 1), (std::vector<std::string>{ibm.strJREPath, sun.strJREPath, mine.strJREPath}));
  EXPECT_EQ(columnTexts(list(), 2), (std::vector<std::string>{ibm.strJDKPath, sun.strJDKPath, mine.strJDKPath}));
  // The row named in CurrentJVM is the only checked one and is also selected.
  EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(ui::listState(list()).items[1].selected);
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4");
  EXPECT_TRUE(host.enabled(IDC_EDIT)) << "the selected row is the current JVM";
}

TEST_F(JvmListPageTest, ACurrentJvmWhoseRowShowsOtherPathsTakesThemAfterTheFirstJobAndAppliesThem) {
  // Same name as an installed JVM but other paths, so the settings and the row disagree.
  JvmDefinition moved = sun;
  moved.strJDKPath = "/moved";
  moved.strJREPath = "/moved/jre";
  writeSettings(moved, {});
  open({sun, ibm});

  EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
  const JvmDefinition& current = host.page.GetCurrentJvmName();
  EXPECT_EQ(current.strJDKPath, sun.strJDKPath);
  EXPECT_EQ(current.strJREPath, sun.strJREPath);
  // The settings are rewritten with the row's JDK path.
  EXPECT_NE(settings().find("JDKPath=\"" + sun.strJDKPath + "\""), std::string::npos) << settings();
  const char* javaHome = getenv("JAVA_HOME");
  // The fixture unset JAVA_HOME, so this value comes from the job that applied the row's JVM.
  EXPECT_EQ(javaHome != nullptr ? javaHome : "", sun.strJDKPath) << "a second job applied the row's JVM";
}

TEST_F(JvmListPageTest, CheckingAnotherRowMakesItTheOnlyCheckedAndTheCurrentJvm) {
  writeSettings(sun, {});
  open({sun, ibm});
  // Clears the recorded progress positions, so positions.back() below shows the job started by the
  // check.
  host.bar.forget();

  // Ticking the unchecked row clears the other box, selects the row and makes its JVM current,
  // then starts a job.
  ASSERT_TRUE(ui::setListItemChecked(list(), rowOf("IBM1.3"), true));
  ASSERT_TRUE(host.waitForJob());

  EXPECT_EQ(checks(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(ui::listState(list()).items[0].selected);
  const JvmDefinition& current = host.page.GetCurrentJvmName();
  EXPECT_EQ(current.strName, "IBM1.3");
  EXPECT_EQ(current.strJREPath, ibm.strJREPath);
  EXPECT_EQ(current.strJDKPath, ibm.strJDKPath);
  EXPECT_NE(settings().find("<CurrentJVM Name=\"IBM1.3\""), std::string::npos) << settings();
  EXPECT_EQ(host.bar.positions.back(), 0) << "the JVM job ran again";
  const char* javaHome = getenv("JAVA_HOME");
  EXPECT_EQ(javaHome != nullptr ? javaHome : "", ibm.strJDKPath);

  // Unchecking the only checked row checks it again.
  ASSERT_TRUE(ui::setListItemChecked(list(), 0, false));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_EQ(checks(), (std::vector<bool>{true, false}));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "IBM1.3");
}

TEST_F(JvmListPageTest, EditFollowsTheCurrentRowAndRemoveTheUserDefinedOnes) {
  JvmDefinition mine{"Mine", dir.file("mine/jre"), dir.file("mine"), {}, {}};
  writeSettings(sun, {mine});
  open({sun, ibm});
  // An installed JVM that is not current: neither Edit nor Remove.
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("IBM1.3")));
  EXPECT_FALSE(host.enabled(IDC_EDIT));
  EXPECT_FALSE(host.enabled(IDC_REMOVE));
  // A user-defined JVM can be removed, but Edit follows only the current row.
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("Mine")));
  EXPECT_FALSE(host.enabled(IDC_EDIT));
  EXPECT_TRUE(host.enabled(IDC_REMOVE));
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("SUN1.4")));
  EXPECT_TRUE(host.enabled(IDC_EDIT));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4") << "selecting does not change the current JVM";
}

TEST_F(JvmListPageTest, AddListsTheNewJvmChecksItAndSavesIt) {
  writeSettings(sun, {});
  open({sun});
  // Add opens the dialog titled for adding, with a blank name.
  addJvm("Custom", jdk, [](HWND d) {
    EXPECT_EQ(ui::windowState(d).text, "Add JDK");
    EXPECT_EQ(ui::windowState(::GetDlgItem(d, IDC_JVM_NAME)).text, "");
  });

  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"SUN1.4", "Custom"}));
  EXPECT_EQ(columnTexts(list(), 1)[1], jdk + "/jre");
  EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
  const JvmDefinition& current = host.page.GetCurrentJvmName();
  EXPECT_EQ(current.strName, "Custom");
  EXPECT_EQ(current.strJDKPath, jdk);
  // The new JVM is kept among the user-defined ones under its name, and it is the one saved as an
  // ExtraJVM.
  EXPECT_EQ(host.page.m_extraJvms.count(std::string("Custom")), 1u);
  std::string saved = settings();
  EXPECT_NE(saved.find("<CurrentJVM Name=\"Custom\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<ExtraJVM Name=\"Custom\""), std::string::npos) << saved;
  EXPECT_TRUE(host.enabled(IDC_EDIT));
}

// Add pressed at the keys: its dialog and then the JVM job take the focus from the button, and
// both give it back, so that the keys go on where they were. Remove, which cannot stay enabled
// for the installed JVM's row left, leaves the keys to the list.
TEST_F(JvmListPageTest, AddAndRemoveLeaveTheFocusWhereTheKeysGoOn) {
  writeSettings(sun, {});
  open({sun});
  ::SetFocus(host.control(IDC_ADD));
  addJvm("Custom", jdk);
  ASSERT_EQ(host.page.GetCurrentJvmName().strName, "Custom");
  EXPECT_EQ(::GetFocus(), host.control(IDC_ADD));

  ASSERT_TRUE(ui::clickListItem(list(), rowOf("Custom")));
  ::SetFocus(host.control(IDC_REMOVE));
  // Space on the focused Remove button acts as a click.
  ASSERT_TRUE(ui::pressKey(host.control(IDC_REMOVE), XK_space));
  ASSERT_TRUE(host.waitForJob());
  ASSERT_EQ(columnTexts(list()), std::vector<std::string>{"SUN1.4"});
  // Only the installed row is left, so Remove is disabled, and the focus falls to the list.
  EXPECT_FALSE(host.enabled(IDC_REMOVE));
  EXPECT_EQ(::GetFocus(), list());
}

TEST_F(JvmListPageTest, AddTakesTheHomeOfJdk17AsItsOwnRuntime) {
  // A modern JDK home with no jre folder is its own runtime, and its jmods archives are its
  // libraries.
  const std::string jdk17 = kavrin_test::kJdkHome;
  writeSettings(sun, {});
  open({sun});
  addJvm("JDK17", jdk17);
  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"SUN1.4", "JDK17"}));
  EXPECT_EQ(columnTexts(list(), 1)[1], jdk17);
  const JvmDefinition& current = host.page.GetCurrentJvmName();
  EXPECT_EQ(current.strJREPath, jdk17);
  EXPECT_EQ(current.strJDKPath, jdk17);
  EXPECT_EQ(current.setLibraries.count(jdk17 + "/jmods/java.base.jmod"), 1u);
  // Library paths are saved as CDATA sections in the settings file.
  EXPECT_NE(settings().find("<![CDATA[" + jdk17 + "/jmods/java.base.jmod]]>"), std::string::npos);
}

TEST_F(JvmListPageTest, AddWithAnInstalledNameAddsNoRowAndLeavesTheInstalledJvmAsItIs) {
  writeSettings(sun, {});
  open({sun, ibm});
  // The name differs from the installed one only in case, yet it matches. No row is added, and the
  // installed JVM becomes current with its own paths.
  addJvm("ibm1.3", jdk);
  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"IBM1.3", "SUN1.4"}));
  EXPECT_EQ(columnTexts(list(), 2), (std::vector<std::string>{ibm.strJDKPath, sun.strJDKPath}))
      << "the installed row keeps its paths";
  EXPECT_TRUE(host.page.m_extraJvms.empty());
  EXPECT_EQ(checks(), (std::vector<bool>{true, false})) << "the list shows which JVM is current";
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "IBM1.3");
  EXPECT_EQ(host.page.GetCurrentJvmName().strJDKPath, ibm.strJDKPath);
  EXPECT_NE(settings().find("<CurrentJVM Name=\"IBM1.3\" JREPath=\"" + ibm.strJREPath), std::string::npos)
      << settings();
  // Exactly one message box with that title explains the refusal.
  const std::vector<std::string> notes = messageBoxTexts("KAVRIN Add-In");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("\"IBM1.3\" is the name of an installed JVM"), std::string::npos) << notes[0];
}

TEST_F(JvmListPageTest, RemoveIsOfferedForUserDefinedJvmsOnlyAlsoAfterTheJob) {
  JvmDefinition mine{"Mine", dir.file("mine/jre"), dir.file("mine"), {}, {}};
  JvmDefinition shadow{"SUN1.4", "/shadow/jre", "/shadow", {}, {}};
  writeSettings(sun, {mine, shadow});
  open({sun, ibm});
  // After the opening job the selected row is the installed current JVM, so Remove is off.
  EXPECT_FALSE(host.enabled(IDC_REMOVE)) << "the installed current JVM's row, after the job";
  ASSERT_TRUE(ui::setListItemChecked(list(), rowOf("IBM1.3"), true));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_FALSE(host.enabled(IDC_REMOVE));
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("Mine")));
  EXPECT_TRUE(host.enabled(IDC_REMOVE));
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("SUN1.4")));
  // The settings held a user-defined JVM of this name, but the row is the installed one, so it
  // cannot be removed.
  EXPECT_FALSE(host.enabled(IDC_REMOVE)) << "shown as the installed JVM of that name";
  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"IBM1.3", "SUN1.4", "Mine"}));
}

TEST_F(JvmListPageTest, WhileNoRowIsCheckedAClickOnARowChecksIt) {
  // No settings file, so no row starts checked.
  open({sun, ibm});
  ASSERT_EQ(checks(), (std::vector<bool>{false, false}));
  // With no row checked, a plain click checks the row and runs the job that applies it.
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("SUN1.4")));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4");
  const char* javaHome = getenv("JAVA_HOME");
  EXPECT_EQ(javaHome != nullptr ? javaHome : "", sun.strJDKPath);

  // Once a row is checked, a click only selects.
  ASSERT_TRUE(ui::clickListItem(list(), rowOf("IBM1.3")));
  EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4");
}

TEST_F(JvmListPageTest, TickingABoxWhileNoRowIsCheckedMakesItsJvmCurrent) {
  open({sun, ibm});
  ASSERT_EQ(checks(), (std::vector<bool>{false, false}));
  ASSERT_TRUE(ui::setListItemChecked(list(), rowOf("SUN1.4"), true));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
  // The ticked row is also selected.
  EXPECT_TRUE(ui::listState(list()).items[static_cast<size_t>(rowOf("SUN1.4"))].selected);
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4");
  EXPECT_NE(settings().find("<CurrentJVM Name=\"SUN1.4\""), std::string::npos) << settings();
  const char* javaHome = getenv("JAVA_HOME");
  EXPECT_EQ(javaHome != nullptr ? javaHome : "", sun.strJDKPath);
}

// Space on the row that Tab gave the focus ticks it and chooses it, as a click on its box does:
// its JVM becomes the current one, not only its box.
TEST_F(JvmListPageTest, SpaceOnTheRowWithTheFocusMakesItsJvmCurrent) {
  open({sun, ibm});
  // The row order puts this JVM first, so the list's focus row is the one Space acts on.
  ASSERT_EQ(rowOf("IBM1.3"), 0);
  ::SetFocus(host.control(IDC_ADD));
  // Shift+Tab from Add moves the focus back to the list.
  ASSERT_TRUE(ui::pressKey(host.control(IDC_ADD), XK_ISO_Left_Tab, ui::kKeyShift));
  ASSERT_EQ(::GetFocus(), list());
  ASSERT_TRUE(ui::pressKey(list(), XK_space));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_EQ(checks(), (std::vector<bool>{true, false}));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "IBM1.3");
  EXPECT_NE(settings().find("<CurrentJVM Name=\"IBM1.3\""), std::string::npos) << settings();
}

// Cancelling the dialog from either button leaves the list, the current JVM and the settings file
// unchanged.
TEST_F(JvmListPageTest, CancelledDialogsChangeNothing) {
  writeSettings(sun, {});
  open({sun});
  const std::string before = settings();
  // Two handlers for two dialogs, used in order: Add's and then Edit's, each pressing Cancel.
  ui::onModalDialog([](CDialog& d) { ui::clickButton(::GetDlgItem(d.m_hWnd, IDCANCEL)); }, IDD_JVM_DIALOG);
  ui::onModalDialog([](CDialog& d) { ui::clickButton(::GetDlgItem(d.m_hWnd, IDCANCEL)); }, IDD_JVM_DIALOG);
  ASSERT_TRUE(host.click(IDC_ADD));
  ASSERT_TRUE(host.click(IDC_EDIT));
  // Processes the messages left by the two dialogs before the checks.
  ui::pumpMessages();
  EXPECT_EQ(columnTexts(list()), std::vector<std::string>{"SUN1.4"});
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4");
  // The settings file is unchanged byte for byte.
  EXPECT_EQ(settings(), before);
}

TEST_F(JvmListPageTest, EditChangesTheCurrentJvmAndItsRowAndAppliesIt) {
  JvmDefinition mine{"Mine", dir.file("mine/jre"), dir.file("mine"), {}, {}};
  // The current JVM is user-defined, so Edit is enabled for its checked row.
  writeSettings(mine, {mine});
  open({sun});
  ASSERT_EQ(checks(), (std::vector<bool>{false, true}));

  throughDialog(IDC_EDIT, [&](HWND d) {
    EXPECT_EQ(ui::windowState(d).text, "Edit JDK");
    EXPECT_EQ(ui::windowState(::GetDlgItem(d, IDC_JVM_NAME)).text, "Mine");
    EXPECT_EQ(ui::windowState(::GetDlgItem(d, IDC_JDK_HOME)).text, mine.strJDKPath);
    ASSERT_TRUE(ui::typeText(::GetDlgItem(d, IDC_JVM_NAME), "Renamed"));
    ASSERT_TRUE(ui::typeText(::GetDlgItem(d, IDC_JDK_HOME), jdk));
    ASSERT_TRUE(ui::clickButton(::GetDlgItem(d, IDOK)));
  });

  // The row is renamed and its JDK path replaced in place. It stays checked, and no second
  // user-defined entry appears.
  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"SUN1.4", "Renamed"}));
  EXPECT_EQ(columnTexts(list(), 2)[1], jdk);
  EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "Renamed");
  EXPECT_EQ(host.page.GetCurrentJvmName().strJDKPath, jdk);
  EXPECT_EQ(host.page.m_extraJvms.size(), 1u);
  EXPECT_EQ(host.page.m_extraJvms.count(std::string("Renamed")), 1u) << "the user's JVM was renamed";
  EXPECT_NE(settings().find("<CurrentJVM Name=\"Renamed\""), std::string::npos);
  const char* javaHome = getenv("JAVA_HOME");
  EXPECT_EQ(javaHome != nullptr ? javaHome : "", jdk) << "the edited JVM is applied";

  // A later click on the row keeps the edit.
  ASSERT_TRUE(ui::clickListItem(list(), 0));
  ASSERT_TRUE(ui::clickListItem(list(), 1));
  EXPECT_EQ(host.page.GetCurrentJvmName().strJDKPath, jdk);
}

TEST_F(JvmListPageTest, RemoveDropsAUserDefinedJvmAndTheLastRowTakesOverTheCheck) {
  JvmDefinition mine{"Mine", dir.file("mine/jre"), dir.file("mine"), {}, {}};
  JvmDefinition other{"Other", dir.file("other/jre"), dir.file("other"), {}, {}};
  writeSettings(mine, {mine, other});
  open({sun});
  ASSERT_EQ(columnTexts(list()), (std::vector<std::string>{"SUN1.4", "Mine", "Other"}));

  // A JVM that is not the current one goes without changing the current one.
  ASSERT_TRUE(ui::clickListItem(list(), 2));
  ASSERT_TRUE(host.click(IDC_REMOVE));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_EQ(columnTexts(list()), (std::vector<std::string>{"SUN1.4", "Mine"}));
  EXPECT_EQ(host.page.m_extraJvms.count(std::string("Other")), 0u);
  // The removed JVM is also gone from the saved file.
  EXPECT_EQ(settings().find("Other"), std::string::npos);
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "Mine");

  // The current one: the last row is checked and becomes current.
  ASSERT_TRUE(ui::clickListItem(list(), 1));
  ASSERT_TRUE(host.click(IDC_REMOVE));
  ASSERT_TRUE(host.waitForJob());
  EXPECT_EQ(columnTexts(list()), std::vector<std::string>{"SUN1.4"});
  EXPECT_EQ(checks(), std::vector<bool>{true});
  EXPECT_EQ(host.page.GetCurrentJvmName().strName, "SUN1.4");
  EXPECT_TRUE(host.page.m_extraJvms.empty());
  EXPECT_NE(settings().find("<CurrentJVM Name=\"SUN1.4\""), std::string::npos);
}

TEST_F(JvmListPageTest, SizingKeepsTheThreeButtonsAtTheRightEdgeAndStretchesTheList) {
  open({});
  // The page is resized to 640 by 420, and the pumped messages let the layout run.
  host.page.MoveWindow(0, 0, 640, 420);
  ui::pumpMessages();
  RECT add = ui::windowState(host.control(IDC_ADD)).rect;
  for (int id : {IDC_ADD, IDC_EDIT, IDC_REMOVE, IDC_DESCRIPTION}) {
    // The three buttons and the description share the right edge of the page.
    EXPECT_EQ(ui::windowState(host.control(id)).rect.right, 640) << id;
  }
  RECT rows = ui::windowState(list()).rect;
  // The list stretches to 5 pixels left of the buttons and down to the bottom edge.
  EXPECT_EQ(rows.right, add.left - 5);
  EXPECT_EQ(rows.bottom, 420);
}

}  // namespace
