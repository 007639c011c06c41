// The "Select Classes" page and the "Add Java Classes" dialog: picking classes from a project
// archive or from the current JVM's archives, the job that loads each new class once, and
// removing classes, as a user drives them.
#include "ClassRepository.h"
#include "GlobalSettings.h"
#include "JniClassesPage.h"
#include "PagesTestSupport.h"
#include "TestSupport.h"

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>

using namespace pagestest;

namespace {

// Root folder of the compiled fixture classes. The suite uses it as the `-C` base when building
// the jar, and one test uses it as the location of a single-class module.
const std::string kClasses = kavrin_test::kFixtureClasses;

// The jar is built once for the whole suite. The model maps and the JVM definition are fresh for
// each test. The page edits them in place, so each test reads its results straight from these
// members.
class JniClassesPageTest : public wizardtest::WizardUiTest {
 protected:
  static void SetUpTestSuite() {
    // Every test shares one temporary folder and the jar inside it; `s_jar` holds that jar's path.
    s_dir = std::make_unique<kavrin_test::TempDir>("jni-classes-page");
    s_jar = s_dir->file("fixtures.jar");
    // Beside the classes, the class files a jar holds that are no classes.
    const std::string infos = s_dir->file("infos");
    std::filesystem::create_directories(infos + "/fixtures");
    // Both extra entries reuse the bytes of `Base.class`. Only their entry names matter: the
    // listing test expects the dialog to leave package-info and module-info out.
    const std::string bytes = kavrin_test::readFile(kClasses + "/fixtures/Base.class");
    kavrin_test::writeFile(infos + "/fixtures/package-info.class", bytes);
    kavrin_test::writeFile(infos + "/module-info.class", bytes);
    // The inner class `NativeMethods$Inner` is packed on purpose, so the dialog can be shown to
    // omit inner classes from its list.
    kavrin_test::CommandResult made =
        kavrin_test::runCommand({kavrin_test::kJar, "cf", s_jar, "-C", kClasses, "fixtures/Base.class", "-C", kClasses,
                                 "fixtures/Named.class", "-C", kClasses, "fixtures/natives/NativeMethods.class", "-C",
                                 kClasses, "fixtures/natives/NativeMethods$Inner.class"});
    // A failed jar run ends the suite setup here, with the tool's output attached to the failure.
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // zip, as jar would read the module descriptor.
    made = kavrin_test::runCommand(
        {"sh", "-c", "cd '" + infos + "' && zip -q '" + s_jar + "' fixtures/package-info.class module-info.class"});
    // The `cd` into the infos folder makes zip store the two entries under
    // `fixtures/package-info.class` and `module-info.class`. They are appended to the jar that was
    // just built.
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  static void TearDownTestSuite() { s_dir.reset(); }

  // The templates must be registered before any page or dialog opens. The modules are reset so
  // that a module added by an earlier test cannot make a JVM class findable in the next one.
  void SetUp() override {
    WizardUiTest::SetUp();
    ui::setModalIdleLimit(10000);
    registerJniClassesPageTemplate();
    registerAddClassesDialogTemplate();
    ClassRepository::resetModules("");
  }
  // The page is closed first, which stops any job still running. Only then are the shared modules
  // cleared and the base fixture torn down.
  void TearDown() override {
    host.close();
    ClassRepository::resetModules("");
    WizardUiTest::TearDown();
  }

  // `SetModel` hands the page pointers to the fixture's bar, maps and JVM definition. Tests fill
  // `modules` and `jvm` before this call, or call `showAgain` after changing them.
  void open() {
    ASSERT_TRUE(host.open());
    host.page.SetModel(&host.bar, &modules, &classes, &jvm);
  }
  // The page's own class list. The dialog has a control with the same ID, so inside a dialog
  // script that control is looked up from the dialog handle instead.
  HWND list() const { return host.control(IDC_CLASS_LIST); }

  // Opens "Add Java Classes", runs `script` in it and waits for the job that OK starts.
  void addThrough(std::function<void(HWND dialog)> script) {
    // The handler is registered before the click because the click runs the modal dialog. The
    // script runs inside that modal loop.
    ui::onModalDialog([script](CDialog& dialog) { script(dialog.m_hWnd); }, IDD_ADD_CLASSES_DIALOG);
    ASSERT_TRUE(host.click(IDC_ADD));
    ASSERT_TRUE(host.waitForJob());
  }
  // Picks the classes of `module` with these names and presses OK.
  void add(const std::string& module, const std::vector<std::string>& names) {
    // `module` and `names` are captured by value because the script runs later, inside the dialog.
    addThrough([module, names](HWND dialog) {
      HWND combo = ::GetDlgItem(dialog, IDC_MODULE_COMBO);
      HWND classList = ::GetDlgItem(dialog, IDC_CLASS_LIST);
      ASSERT_TRUE(ui::chooseComboItem(combo, module));
      // Row indices follow the order of the offered names. For example, asking for
      // `fixtures.Named` in {`fixtures.Base`, `fixtures.Named`, `fixtures.natives.NativeMethods`}
      // selects row 1.
      std::vector<std::string> offered = columnTexts(classList);
      std::vector<int> rows;
      for (const std::string& name : names) {
        auto at = std::find(offered.begin(), offered.end(), name);
        // A name that is not offered ends the script here, before OK is pressed.
        ASSERT_NE(at, offered.end()) << name;
        rows.push_back(static_cast<int>(at - offered.begin()));
      }
      selectRows(classList, rows);
      ASSERT_TRUE(ui::clickButton(::GetDlgItem(dialog, IDOK)));
    });
  }

  static std::unique_ptr<kavrin_test::TempDir> s_dir;
  static std::string s_jar;

  ModuleMap modules;
  ClassSettingsMap classes;
  JvmDefinition jvm;
  // Declared last, so it is destroyed first. The page therefore never outlives the maps and
  // definition it points to.
  PageHost<CJniClassesPage> host;
};

std::unique_ptr<kavrin_test::TempDir> JniClassesPageTest::s_dir;
std::string JniClassesPageTest::s_jar;

// Add needs at least one source to pick from: an added path, a JVM library or a project module.
// Each source is tried alone by clearing the previous one before `showAgain`.
TEST_F(JniClassesPageTest, AddIsEnabledOnlyWithSomethingToAddFrom) {
  open();
  EXPECT_FALSE(host.enabled(IDC_ADD)) << "no JVM libraries, no added paths, no modules";
  EXPECT_FALSE(host.enabled(IDC_REMOVE));
  host.showAgain();
  EXPECT_FALSE(host.enabled(IDC_ADD));

  jvm.setAddedPaths = {s_jar};
  host.showAgain();
  EXPECT_TRUE(host.enabled(IDC_ADD));
  jvm.setAddedPaths.clear();
  jvm.setLibraries = {kavrin_test::kFakeJreExtJar};
  host.showAgain();
  EXPECT_TRUE(host.enabled(IDC_ADD));
  jvm.setLibraries.clear();
  modules[CString(s_jar)] = kModuleArchive;
  host.showAgain();
  EXPECT_TRUE(host.enabled(IDC_ADD));

  // The page's list has two columns, Class name and Location, with fixed widths of 210 and 220.
  ui::ListState state = ui::listState(list());
  ASSERT_EQ(state.columns.size(), 2u);
  EXPECT_EQ(state.columns[0].text, "Class name");
  EXPECT_EQ(state.columns[0].width, 210);
  EXPECT_EQ(state.columns[1].text, "Location");
  EXPECT_EQ(state.columns[1].width, 220);
}

// Tab goes from the list to the buttons beside it, as on the modules and JVM pages.
TEST_F(JniClassesPageTest, TabGoesFromTheListToItsButtons) {
  modules[CString(s_jar)] = kModuleArchive;
  open();
  host.showAgain();
  ::SetFocus(list());
  // Tab from the list must land on Add, so the buttons follow the list in the tab order.
  ASSERT_TRUE(ui::pressKey(list(), XK_Tab));
  EXPECT_EQ(::GetFocus(), host.control(IDC_ADD));
}

// Only archive modules are offered from the project. The single-class module and the other module
// never reach the combo, which holds exactly three entries.
TEST_F(JniClassesPageTest, TheDialogOffersProjectArchivesThenJvmLibrariesThenAddedPaths) {
  modules = {
      {CString(s_jar), kModuleArchive}, {CString("/p/One.class"), kModuleClass}, {CString("/p/readme"), kModuleOther}};
  jvm.setLibraries = {kavrin_test::kFakeJreExtJar};
  jvm.setAddedPaths = {"/added/missing.jar"};
  open();

  std::vector<std::string> entries, firstRows, extRows, missingRows;
  // Starting at -1 tells a combo that was never read apart from a selection of 0.
  int selection = -1;
  ui::onModalDialog(
      [&](CDialog& dialog) {
        HWND combo = ::GetDlgItem(dialog.m_hWnd, IDC_MODULE_COMBO);
        HWND classList = ::GetDlgItem(dialog.m_hWnd, IDC_CLASS_LIST);
        ui::ComboState state = ui::comboState(combo);
        entries = state.items;
        selection = state.selection;
        firstRows = columnTexts(classList);
        ui::ListState rows = ui::listState(classList);
        EXPECT_EQ(rows.columns.size(), 1u);
        if (!rows.columns.empty()) {
          EXPECT_EQ(rows.columns[0].text, "Class Name");
        }
        // Choosing another combo entry refills the dialog's class list, so each module's rows are
        // read right after choosing it.
        ASSERT_TRUE(ui::chooseComboItem(combo, kavrin_test::kFakeJreExtJar));
        extRows = columnTexts(classList);
        ASSERT_TRUE(ui::chooseComboItem(combo, "/added/missing.jar"));
        missingRows = columnTexts(classList);
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(dialog.m_hWnd, IDCANCEL)));
      },
      IDD_ADD_CLASSES_DIALOG);
  ASSERT_TRUE(host.click(IDC_ADD));
  // Cancel starts no job, so pumping messages is enough to let the click finish.
  ui::pumpMessages();

  EXPECT_EQ(entries, (std::vector<std::string>{s_jar, kavrin_test::kFakeJreExtJar, "/added/missing.jar"}));
  EXPECT_EQ(selection, 0);
  // Dotted names, sorted; inner classes, package-info and module-info left out.
  EXPECT_EQ(firstRows, (std::vector<std::string>{"fixtures.Base", "fixtures.Named", "fixtures.natives.NativeMethods"}));
  EXPECT_EQ(extRows, std::vector<std::string>{"fixtures.ext.ExtensionClass"});
  EXPECT_TRUE(missingRows.empty()) << "a module that cannot be read lists nothing";
  // A wait cursor is expected for each listing: the first archive, the extension jar and the
  // unreadable path.
  EXPECT_GE(ui::waitCursorShows(), 3);
  // Cancel starts nothing.
  EXPECT_FALSE(host.page.IsJobRunning());
  EXPECT_TRUE(classes.empty());
  EXPECT_EQ(ui::modalRecords().back().result, IDCANCEL);
}

// A class added from a project archive keeps the archive as its location. `fixtures.Named` gets
// TYPE 1 and the interface image; `NativeMethods` gets TYPE 0 and is marked as having native
// methods.
TEST_F(JniClassesPageTest, ClassesOfAProjectArchiveKeepTheArchiveAsTheirLocation) {
  modules[CString(s_jar)] = kModuleArchive;
  open();
  add(s_jar, {"fixtures.Named", "fixtures.natives.NativeMethods"});

  EXPECT_EQ(columnTexts(list(), 0), (std::vector<std::string>{"fixtures.Named", "fixtures.natives.NativeMethods"}));
  EXPECT_EQ(columnTexts(list(), 1), (std::vector<std::string>{s_jar, s_jar}));
  EXPECT_EQ(rowImages(list()), (std::vector<int>{kImageInterface, kImageClass}));

  ASSERT_EQ(classes.size(), 2u);
  const ClassSettings& named = classes[CString("fixtures.Named")];
  EXPECT_EQ(named.strClassPath, s_jar);
  EXPECT_EQ(named.TYPE, 1);
  EXPECT_FALSE(named.bMissingBytecode);
  EXPECT_FALSE(named.bHasNativeMethods);
  EXPECT_TRUE(named.bUseGlobalFilter);
  const ClassSettings& natives = classes[CString("fixtures.natives.NativeMethods")];
  EXPECT_EQ(natives.TYPE, 0);
  EXPECT_TRUE(natives.bHasNativeMethods);
  EXPECT_FALSE(natives.bMissingBytecode);

  EXPECT_EQ(host.bar.shownTexts(), (std::vector<std::string>{"Processed 1 of 2 classes", "Processed 2 of 2 classes"}));
  // Progress runs one step per class: 1 of 2 gives 50, 2 of 2 gives 100, and then the bar is reset
  // to 0.
  EXPECT_EQ(host.bar.positions, (std::vector<int>{50, 100, 0}));
  EXPECT_EQ(host.bar.texts.back(), "");
  EXPECT_TRUE(host.wizardEnabled());
  EXPECT_TRUE(host.enabled(IDC_ADD));
}

// `SetUp` left the repository without modules, so the library class is stored with missing
// bytecode, an empty location and no native methods.
TEST_F(JniClassesPageTest, AClassOfTheJvmHasNoLocationAndIsMarkedWhenItsBytesAreNotFound) {
  jvm.setLibraries = {kavrin_test::kFakeJreExtJar};
  open();
  // The JVM's modules are not set up: the class cannot be found.
  add(kavrin_test::kFakeJreExtJar, {"fixtures.ext.ExtensionClass"});
  ASSERT_EQ(classes.count(CString("fixtures.ext.ExtensionClass")), 1u);
  const ClassSettings& missing = classes[CString("fixtures.ext.ExtensionClass")];
  EXPECT_TRUE(missing.bMissingBytecode);
  EXPECT_EQ(missing.strClassPath, "");
  EXPECT_EQ(missing.TYPE, 0);
  EXPECT_FALSE(missing.bHasNativeMethods);
  EXPECT_EQ(columnTexts(list(), 1), std::vector<std::string>{""});
  EXPECT_EQ(rowImages(list()), std::vector<int>{kImageClass});
}

TEST_F(JniClassesPageTest, AClassOfTheJvmIsFoundThroughTheJvmModules) {
  jvm.setAddedPaths = {s_jar};
  // Registering the jar as a repository module before `open` lets the job load `Base` through the
  // JVM's modules. Its location therefore stays empty even though it was picked from an archive.
  ClassRepository::addModule(s_jar);  // as the JVM job sets the modules up
  open();
  add(s_jar, {"fixtures.Base"});
  const ClassSettings& base = classes[CString("fixtures.Base")];
  EXPECT_FALSE(base.bMissingBytecode);
  EXPECT_EQ(base.strClassPath, "") << "an added path is found through the JVM's modules";
  EXPECT_TRUE(base.bHasNativeMethods);
}

// An image without jmods lists one combo entry per module under `lib/modules`. Each entry offers
// only that module's classes: `ArrayList` appears under `java.base`, not under `java.logging`.
TEST_F(JniClassesPageTest, AJdkWithoutJmodsOffersTheClassesOfEachModuleOfItsImage) {
  // The current JVM's libraries as the JVM page scans them, its modules as the JVM job sets them.
  const std::string home = kavrin_test::kJlinkImage;
  jvm.strJREPath = jvm.strJDKPath = home;
  jvm.setLibraries = globalsettings::scanJreLibraries(home);
  // Sets the image's modules before `open`, so the added `ArrayList` is found and not marked
  // missing.
  ClassRepository::resetModules(home);
  open();
  std::vector<std::string> offered;
  std::vector<std::string> logging;
  addThrough([&](HWND dialog) {
    HWND combo = ::GetDlgItem(dialog, IDC_MODULE_COMBO);
    ASSERT_TRUE(ui::chooseComboItem(combo, home + "/lib/modules/java.logging"));
    logging = columnTexts(::GetDlgItem(dialog, IDC_CLASS_LIST));
    ASSERT_TRUE(ui::chooseComboItem(combo, home + "/lib/modules/java.base"));
    offered = columnTexts(::GetDlgItem(dialog, IDC_CLASS_LIST));
    auto list = std::find(offered.begin(), offered.end(), "java.util.ArrayList");
    ASSERT_NE(list, offered.end());
    selectRows(::GetDlgItem(dialog, IDC_CLASS_LIST), {static_cast<int>(list - offered.begin())});
    ASSERT_TRUE(ui::clickButton(::GetDlgItem(dialog, IDOK)));
  });
  EXPECT_GT(offered.size(), 3000u);
  EXPECT_NE(std::find(logging.begin(), logging.end(), "java.util.logging.Logger"), logging.end());
  EXPECT_EQ(std::find(logging.begin(), logging.end(), "java.util.ArrayList"), logging.end());
  const ClassSettings& arrayList = classes[CString("java.util.ArrayList")];
  EXPECT_FALSE(arrayList.bMissingBytecode);
  EXPECT_EQ(arrayList.strClassPath, "") << "found through the JVM's modules";
}

// An entry already in the map is neither replaced nor loaded again. Its path, members and native
// flag stay as set here, even though `Base` has native methods once it is loaded.
TEST_F(JniClassesPageTest, AClassThatIsSelectedAlreadyIsLeftAsItIs) {
  modules[CString(s_jar)] = kModuleArchive;
  classes[CString("fixtures.Base")].members = {"level()Ljava/lang/String;"};
  classes[CString("fixtures.Base")].strClassPath = "/elsewhere";
  open();
  host.showAgain();
  ASSERT_EQ(columnTexts(list()), std::vector<std::string>{"fixtures.Base"});

  add(s_jar, {"fixtures.Base"});

  EXPECT_EQ(columnTexts(list()), std::vector<std::string>{"fixtures.Base"});
  EXPECT_EQ(classes[CString("fixtures.Base")].strClassPath, "/elsewhere");
  EXPECT_EQ(classes[CString("fixtures.Base")].members.size(), 1u);
  EXPECT_FALSE(classes[CString("fixtures.Base")].bHasNativeMethods) << "not loaded again";
}

// Double-clicking row 1 (`fixtures.Named`) closes the dialog with IDOK and starts the job without
// the OK button being pressed.
TEST_F(JniClassesPageTest, ADoubleClickOnAClassAddsIt) {
  modules[CString(s_jar)] = kModuleArchive;
  open();
  addThrough([](HWND dialog) {
    HWND classList = ::GetDlgItem(dialog, IDC_CLASS_LIST);
    ASSERT_TRUE(ui::doubleClickListItem(classList, 1));
  });
  EXPECT_EQ(columnTexts(list()), std::vector<std::string>{"fixtures.Named"});
  EXPECT_EQ(ui::modalRecords().back().result, IDOK);
}

// `Named`'s class-file module is an interface module, and removing its class removes that module
// too. The archive module stays even after every class in it is removed.
TEST_F(JniClassesPageTest, RemovingAClassOfAClassModuleTakesTheModuleAlongButLeavesArchives) {
  const std::string classModule = kClasses + "/fixtures/Named.class";
  modules = {{CString(s_jar), kModuleArchive}, {CString(classModule), kModuleInterface}};
  classes[CString("fixtures.Named")].strClassPath = kClasses;
  classes[CString("fixtures.Named")].TYPE = 1;
  classes[CString("fixtures.Base")].strClassPath = s_jar;
  classes[CString("fixtures.Gone")].strClassPath = s_jar;
  open();
  host.showAgain();
  // The page lists the classes sorted by name, whatever order they were inserted in.
  ASSERT_EQ(columnTexts(list()), (std::vector<std::string>{"fixtures.Base", "fixtures.Gone", "fixtures.Named"}));
  EXPECT_EQ(rowImages(list()), (std::vector<int>{kImageClass, kImageClass, kImageInterface}));
  EXPECT_EQ(columnTexts(list(), 1), (std::vector<std::string>{s_jar, s_jar, kClasses}));
  EXPECT_FALSE(host.enabled(IDC_REMOVE)) << "no row is selected yet";
  ASSERT_TRUE(ui::clickListItem(list(), 0));
  EXPECT_TRUE(host.enabled(IDC_REMOVE));

  // The entry is erased after the rows are shown, so `Gone`'s row is still there to be removed
  // while its map entry is already gone.
  classes.erase(CString("fixtures.Gone"));  // an entry already gone only loses its row
  selectRows(list(), {0, 1, 2});
  ASSERT_TRUE(host.click(IDC_REMOVE));
  ASSERT_TRUE(host.waitForJob());

  EXPECT_TRUE(classes.empty());
  EXPECT_TRUE(ui::listState(list()).items.empty());
  EXPECT_EQ(modules, (ModuleMap{{CString(s_jar), kModuleArchive}}));
  EXPECT_EQ(host.bar.shownTexts(),
            (std::vector<std::string>{"Removed 1 of 3 classes", "Removed 2 of 3 classes", "Removed 3 of 3 classes"}));
  EXPECT_EQ(host.bar.positions, (std::vector<int>{100, 50, 0, 0}));
  EXPECT_FALSE(host.enabled(IDC_REMOVE));
  EXPECT_TRUE(host.enabled(IDC_ADD));
  EXPECT_TRUE(host.wizardEnabled());
}

// OK starts the job, and the job must still be running right after the click. Destroying the page
// stops it before any class has been stored.
TEST_F(JniClassesPageTest, ClosingThePageWhileAJobRunsStopsIt) {
  modules[CString(s_jar)] = kModuleArchive;
  open();
  ui::onModalDialog(
      [](CDialog& dialog) {
        selectRows(::GetDlgItem(dialog.m_hWnd, IDC_CLASS_LIST), {0, 1, 2});
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(dialog.m_hWnd, IDOK)));
      },
      IDD_ADD_CLASSES_DIALOG);
  ASSERT_TRUE(host.click(IDC_ADD));
  ASSERT_TRUE(host.page.IsJobRunning());
  host.page.DestroyWindow();
  EXPECT_FALSE(host.page.IsJobRunning());
  EXPECT_TRUE(classes.empty());
}

}  // namespace
