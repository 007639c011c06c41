// The generator dialog as a user meets it: opening over a project held by the Developer Studio
// stand-in, the page tree and the pages it shows, the fonts and colours of its title and bar,
// the registered JVMs, StoreSettings, Generate with its run on the worker, and the ways out of
// the dialog while a run is at work.
#include "GeneratedFile.h"
#include "GeneratorTestSupport.h"
#include "JvmRegistry.h"
#include "TestSupport.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include <algorithm>
#include <functional>

namespace {

// Fixture that runs the generator dialog modally over a project prepared by GeneratorProjectTest,
// and inspects it from a script run inside the modal loop.
class GeneratorDlgTest : public wizardtest::GeneratorProjectTest {
 protected:
  GeneratorDlgTest() : GeneratorProjectTest("generator-dialog") {}
  void SetUp() override {
    GeneratorProjectTest::SetUp();
    // Sets the modal idle limit of the ui helpers before any dialog runs. The registry import
    // gives the current user an Environment key with no values.
    ui::setModalIdleLimit(20000);
    importReg("[HKEY_CURRENT_USER\\Environment]\n");
  }

  // Runs the dialog modally with `script` inside its loop; returns DoModal's result.
  INT_PTR run(const std::function<void(CGeneratorDlg&)>& script) {
    // The dialog is kept in the fixture rather than in the lambda, so tests can check it after
    // DoModal has returned, as the close tests do with IsJobRunning.
    dialog = std::make_unique<CGeneratorDlg>(nullptr);
    dialog->SetApplication(host->application());
    CGeneratorDlg* d = dialog.get();
    // The callback fires when the generator dialog's modal loop starts. It first waits until the
    // JVM list page's job has ended and pending messages are handled, so each script begins on a
    // settled dialog with its controls enabled.
    ui::onModalDialog(
        [d, script](CDialog&) {
          ASSERT_TRUE(ui::pumpUntil([d] { return !d->m_jvmListPage.IsJobRunning(); }));
          ui::pumpMessages();
          script(*d);
        },
        IDD_GENERATOR_DIALOG);
    // DoModal returns only once the script, or a message it posts, ends the dialog; the close
    // tests compare its result with IDOK or IDCANCEL.
    return dialog->DoModal();
  }
  static HWND item(CGeneratorDlg& d, int id) { return ::GetDlgItem(d.m_hWnd, id); }
  // Reads the enabled state straight from the window, so it reflects the last EnableWindow call
  // whoever made it.
  static bool enabled(CGeneratorDlg& d, int id) { return ::IsWindowEnabled(item(d, id)) != FALSE; }
  // Finds the first tree item with exactly this text; when none exists it records a failure and
  // returns null.
  static HTREEITEM treeItem(CGeneratorDlg& d, const std::string& text) {
    for (const ui::TreeItemState& i : ui::treeState(item(d, IDC_PAGE_TREE)).items) {
      if (i.text == text) return i.handle;
    }
    ADD_FAILURE() << "no tree item " << text;
    return nullptr;
  }
  // The nine pages in one fixed order. visiblePages keeps that order, so comparing it with a
  // one-page vector works.
  static std::vector<CWnd*> pages(CGeneratorDlg& d) {
    return {&d.m_jvmListPage, &d.m_classesPage,    &d.m_modulesPage,    &d.m_substituteNamesPage, &d.m_filterDlg,
            &d.m_nativesPage, &d.m_interfacesPage, &d.m_jniClassesPage, &d.m_delegatorsPage};
  }
  static std::vector<CWnd*> visiblePages(CGeneratorDlg& d) {
    std::vector<CWnd*> shown;
    for (CWnd* page : pages(d)) {
      if (ui::windowState(page->m_hWnd).visible) shown.push_back(page);
    }
    return shown;
  }
  // The LOGFONT of the font the window currently uses, so lfHeight and lfFaceName can be compared.
  static LOGFONT fontOf(HWND window) { return ui::fontState(ui::windowState(window).font).logFont; }
  bool exists(const std::string& name) const { return win32::fileExists(projectDir + name); }
  // Texts of every recorded message box with this caption, in the order they appeared.
  std::vector<std::string> boxTexts(const std::string& caption) const {
    std::vector<std::string> texts;
    for (const ui::MessageBoxRecord& box : ui::messageBoxRecords()) {
      if (box.caption == caption) texts.push_back(box.text);
    }
    return texts;
  }
};

TEST_F(GeneratorDlgTest, OpensOnJniClassesWithBothRootsExpandedAndTheModelAtItsDefaults) {
  const INT_PTR result = run([&](CGeneratorDlg& d) {
    EXPECT_EQ(theGeneratorDlg, &d);
    EXPECT_EQ(ui::windowState(d.m_hWnd).text, "KAVRIN Generator");
    const ui::TreeState tree = ui::treeState(item(d, IDC_PAGE_TREE));
    std::vector<std::string> items;
    // Each item becomes its depth and text, so the expected list shows the two roots, Installed
    // JVMs and JNI Classes, with their children beneath.
    for (const ui::TreeItemState& i : tree.items) items.push_back(std::to_string(i.depth) + " " + i.text);
    EXPECT_EQ(items,
              (std::vector<std::string>{"0 Installed JVMs", "1 Java modules", "0 JNI Classes", "1 Select Classes",
                                        "1 Substitute Names", "1 Class Member Filters", "1 Implement Native Methods",
                                        "1 Implement Interfaces", "1 Create Delegators"}));
    // Every root is expanded, every item uses image 0, and only JNI Classes is selected.
    for (const ui::TreeItemState& i : tree.items) {
      if (i.depth == 0) {
        EXPECT_TRUE(i.expanded) << i.text;
      }
      EXPECT_EQ(i.image, 0);
      EXPECT_EQ(i.selected, i.text == "JNI Classes") << i.text;
    }
    // The opening page is the classes page, the only one visible. Its title uses Times New Roman
    // with an lfHeight of -25, a character height of 25.
    EXPECT_EQ(d.m_pCurrentPage, &d.m_classesPage);
    EXPECT_EQ(visiblePages(d), std::vector<CWnd*>{&d.m_classesPage});
    EXPECT_EQ(ui::windowState(item(d, IDC_PAGE_TITLE)).text, "JNI Classes");
    const LOGFONT title = fontOf(item(d, IDC_PAGE_TITLE));
    EXPECT_EQ(title.lfHeight, -25);
    EXPECT_STREQ(title.lfFaceName, "Times New Roman");
    // The global filter opens at its defaults: all fields and methods, nothing excluded.
    EXPECT_TRUE(d.m_globalFilter.fields_bAll && d.m_globalFilter.methods_bAll);
    EXPECT_FALSE(d.m_globalFilter.fields_bExcludePrivate || d.m_globalFilter.methods_bExcludeInherited);

    // Every page fills the frame; the bar has its font, colours and stretched gradient.
    CRect frame;
    d.m_staticPageFrame.GetClientRect(&frame);
    // Each page, hidden or not, is a child of the frame static and has its client size.
    for (CWnd* page : pages(d)) {
      CRect r;
      page->GetClientRect(&r);
      EXPECT_EQ(r.Width(), frame.Width());
      EXPECT_EQ(r.Height(), frame.Height());
      EXPECT_EQ(ui::windowState(page->m_hWnd).parent, d.m_staticPageFrame.m_hWnd);
    }
    const LOGFONT bar = fontOf(item(d, IDC_PROGRESS_BAR));
    EXPECT_EQ(bar.lfHeight, -15);
    EXPECT_STREQ(bar.lfFaceName, "Times New Roman");
    EXPECT_NE(d.m_progressBar.GetStyle() & CPercentBar::kStretchGradient, 0u);
    // The gradient runs from the button face to the button shadow colour over a face-coloured
    // background, with both text colours 0.
    EXPECT_EQ(d.m_progressBar.m_colors,
              (std::vector<COLORREF>{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW)}));
    EXPECT_EQ(d.m_progressBar.m_backColor, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.m_progressBar.m_barTextColor, 0u);
    EXPECT_EQ(d.m_progressBar.m_backTextColor, 0u);
    EXPECT_TRUE(enabled(d, IDOK) && enabled(d, IDC_STORE_SETTINGS) && enabled(d, IDC_PAGE_TREE))
        << "the JVM job gave the controls back";
    EXPECT_TRUE(ui::clickButton(item(d, IDCANCEL)));
  });
  // Cancel ends the modal loop with IDCANCEL, and no add-in error box was shown.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(boxTexts("KAVRIN Add-In Error"), std::vector<std::string>{});
}

TEST_F(GeneratorDlgTest, TheTreeShowsOnePageAtATimeUnderItsTitle) {
  run([&](CGeneratorDlg& d) {
    const HWND tree = item(d, IDC_PAGE_TREE);
    // JNI Classes comes last, returning to the opening page after every other page has been shown.
    for (const char* text :
         {"Installed JVMs", "Java modules", "Select Classes", "Substitute Names", "Class Member Filters",
          "Implement Native Methods", "Implement Interfaces", "Create Delegators", "JNI Classes"}) {
      ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, text))) << text;
      ui::pumpMessages();
      // After each click exactly one page is visible and it is the current page; the title takes
      // the item's text and keeps its font.
      ASSERT_EQ(visiblePages(d).size(), 1u) << text;
      EXPECT_EQ(visiblePages(d)[0], d.m_pCurrentPage) << text;
      EXPECT_EQ(ui::windowState(item(d, IDC_PAGE_TITLE)).text, text);
      EXPECT_EQ(fontOf(item(d, IDC_PAGE_TITLE)).lfHeight, -25) << text;
    }
    // Java modules, a child of Installed JVMs, maps to the modules page.
    ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, "Java modules")));
    EXPECT_EQ(d.m_pCurrentPage, &d.m_modulesPage);
    ui::clickButton(item(d, IDCANCEL));
  });
}

TEST_F(GeneratorDlgTest, AKitWithoutRuntimeIsMirroredAndListedAsTheInstalledJvm) {
  // The kit is registered without a runtime; the dialog then uses the kit's home as both its JRE
  // and its JDK path and keeps one registration.
  registerJdk(false);
  run([&](CGeneratorDlg& d) {
    ASSERT_EQ(d.m_installedJvms.size(), 1u);
    const JvmDefinition& jvm = *d.m_installedJvms.begin();
    EXPECT_EQ(jvm.strName, "SUN17");
    EXPECT_EQ(jvm.strJREPath, kavrin_test::kJdkHome);
    EXPECT_EQ(jvm.strJDKPath, kavrin_test::kJdkHome);
    EXPECT_EQ(d.m_jvmRegistrations.size(), 1u);
    const ui::ListState list = ui::listState(::GetDlgItem(d.m_jvmListPage.m_hWnd, IDC_JVM_LIST));
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].texts[0], "SUN17");
    ui::clickButton(item(d, IDCANCEL));
  });
  // The mirror key must exist in HKEY_LOCAL_MACHINE after the dialog has closed.
  HKEY mirror = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, jvmregistry::kJavaSoftMirrorKey, 0, KEY_READ, &mirror), ERROR_SUCCESS);
  RegCloseKey(mirror);
}

TEST_F(GeneratorDlgTest, StoreSettingsWritesTheFileAndLeavesTheDialogOpen) {
  run([&](CGeneratorDlg& d) {
    // A substitution and a class added straight to the model must both appear in the written
    // settings file.
    d.m_substitutions["delete"] = "delete_";
    d.m_classSettings[CString("a.b.C")] = ClassSettings();
    ASSERT_TRUE(ui::clickButton(item(d, IDC_STORE_SETTINGS)));
    EXPECT_TRUE(::IsWindow(d.m_hWnd) && ui::windowState(d.m_hWnd).visible);
    const std::string text = kavrin_test::readFile(settingsFile());
    EXPECT_NE(text.find("<SUBSTITUTE NAME=\"delete\" TO=\"delete_\""), std::string::npos) << text;
    EXPECT_NE(text.find("<CLASS NAME=\"a.b.C\">"), std::string::npos) << text;
    ui::clickButton(item(d, IDCANCEL));
  });
}

TEST_F(GeneratorDlgTest, GenerateRunsOnTheWorkerAndFillsTheProject) {
  registerJdk(true);
  writeGlobalSettings();
  // Four classes and a last build of old.Thing and old.Face. fixtures.Gone has no bytecode, which
  // the run logs.
  writeProjectSettings({{"fixtures.Members", flags(false, false)},
                        {"fixtures.impl.Everything", flags(true, false, false, true)},
                        {"fixtures.delegate.DelegateTarget", flags(false, true)},
                        {"fixtures.Gone", flags(false, false)}},
                       "<CLASS>old.Thing</CLASS><INTERFACE>old.Face</INTERFACE>");
  // The last build's files and an old log are made read-only; the run still removes those files
  // and replaces the log, as checked below.
  for (const char* old : {"old_ThingJNIProxy.h", "old_ThingJNIProxy.cpp", "old_FaceJNIImpl.h", "KAVRIN.LOG"}) {
    kavrin_test::writeFile(projectDir + old, "old");
    chmod((projectDir + old).c_str(), 0444);
  }
  // Checked out read-only, the project file is not saved.
  chmod((projectDir + "App.dsp").c_str(), 0444);
  // Each flag starts true and is set from the controls' state when the message box shows. If the
  // box never shows, all four stay true and the check after the run fails.
  struct DuringRun {
    bool close = true, generate = true, store = true, tree = true;
  } during;
  std::vector<int> positions;
  run([&](CGeneratorDlg& d) {
    // The JVM job that ran at opening has already marked the class without bytecode.
    EXPECT_TRUE(d.m_classSettings.at(CString("fixtures.Gone")).bMissingBytecode) << "the JVM job checked it";
    EXPECT_FALSE(d.m_classSettings.at(CString("fixtures.Members")).bMissingBytecode);
    const HWND bar = item(d, IDC_PROGRESS_BAR);
    // The callback answers IDOK to the run's message box, after recording which of the four
    // controls were enabled at that moment.
    ui::onMessageBox([&, bar](const ui::MessageBoxRecord&) {
      during.close = ::IsWindowEnabled(item(d, IDCANCEL)) != FALSE;
      during.generate = ::IsWindowEnabled(item(d, IDOK)) != FALSE;
      during.store = ::IsWindowEnabled(item(d, IDC_STORE_SETTINGS)) != FALSE;
      during.tree = ::IsWindowEnabled(item(d, IDC_PAGE_TREE)) != FALSE;
      return IDOK;
    });
    // Messages are logged from the click on, so the bar's paint before the worker is served, and
    // every PBM_SETPOS the bar gets, can be checked.
    ui::startMessageLog();
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // From the click on, before the worker is served and while the last build's files are taken
    // out: the controls show that they take nothing, and the bar tells of the run, painted.
    const std::vector<ui::LoggedMessage> atClick = ui::messageLog();
    EXPECT_FALSE(enabled(d, IDOK) || enabled(d, IDC_STORE_SETTINGS) || enabled(d, IDCANCEL) ||
                 enabled(d, IDC_PAGE_TREE));
    // clickButton returns false on a disabled button, so a click at this point is not taken.
    EXPECT_FALSE(ui::clickButton(item(d, IDC_STORE_SETTINGS))) << "a click that would be dropped is refused";
    EXPECT_EQ(ui::windowState(bar).text, "Wait, generating proxies...");
    EXPECT_TRUE(std::any_of(atClick.begin(), atClick.end(),
                            [bar](const ui::LoggedMessage& m) { return m.window == bar && m.message == WM_PAINT; }));
    // The run finishes on the worker while messages are pumped; the log then holds the bar's
    // positions.
    ASSERT_TRUE(ui::pumpUntil([&d] { return !d.IsJobRunning(); }));
    ui::pumpMessages();
    ui::stopMessageLog();
    for (const ui::LoggedMessage& m : ui::messageLog()) {
      if (m.window == bar && m.message == PBM_SETPOS) positions.push_back(static_cast<int>(m.wParam));
    }
    // At rest again: the bar at 0 with no text, and all four controls enabled.
    EXPECT_EQ(d.m_progressBar.GetPos(), 0);
    EXPECT_EQ(ui::windowState(bar).text, "");
    EXPECT_TRUE(enabled(d, IDOK) && enabled(d, IDC_STORE_SETTINGS) && enabled(d, IDC_PAGE_TREE) &&
                enabled(d, IDCANCEL));
    EXPECT_EQ(d.m_currentJvm.strName, "SUN17") << "the JVM page's current JVM";
    // The new last build lists fixtures.Gone among the classes although it got no files; the
    // interface and delegator sets are kept separately.
    EXPECT_EQ(d.m_lastBuildClasses,
              (ClassNameSet{"fixtures.Gone", "fixtures.Members", "fixtures.delegate.DelegateTarget"}));
    EXPECT_EQ(d.m_lastBuildInterfaces, ClassNameSet{"fixtures.impl.Everything"});
    EXPECT_EQ(d.m_lastBuildDelegators, ClassNameSet{"fixtures.delegate.DelegateTarget"});
    ui::clickButton(item(d, IDCANCEL));
  });
  EXPECT_FALSE(during.close || during.generate || during.store || during.tree) << "all disabled during the run";
  // The bar moved through 20, 40, 60 and 80, then went back to 0 at the end.
  EXPECT_EQ(positions, (std::vector<int>{20, 40, 60, 80, 0}));
  // The project's refusal is set apart from the log's lines and says what to do.
  EXPECT_EQ(boxTexts("KAVRIN Error Message"),
            std::vector<std::string>{"There are problems in generating of JNI wrappers! See KAVRIN.LOG\nThe log " +
                                     win32::fullPathName(projectDir + "KAVRIN.LOG") +
                                     " begins:\nMISSING BYTECODE: fixtures.Gone\n\nCannot save " + projectDir +
                                     "App.dsp: it is read-only\nThe generated files were not added to the project: "
                                     "make " +
                                     projectDir + "App.dsp writable, then Generate again."});

  // The last build's files are removed even though they were read-only.
  for (const char* old : {"old_ThingJNIProxy.h", "old_ThingJNIProxy.cpp", "old_FaceJNIImpl.h"}) {
    EXPECT_FALSE(exists(old)) << old;
  }
  // Every expected generated file exists in the project folder.
  for (const char* made :
       {"fixtures_MembersJNIProxy.h", "fixtures_MembersJNIProxy.cpp", "fixtures_impl_EverythingJNIImpl.h",
        "fixtures_impl_EverythingJNIImpl.cpp", "fixtures_delegate_DelegateTargetJNIProxy.cpp",
        "fixtures_delegate_DelegateTargetJNIDelegator.h", "fixtures_delegate_DelegateTargetJNIDelegator.cpp",
        "defproxies.h", "defproxies.cpp"}) {
    EXPECT_TRUE(exists(made)) << made;
  }
  // The log holds only the missing class, with nothing for the read-only project file.
  EXPECT_EQ(kavrin_test::readFile(projectDir + "KAVRIN.LOG"), "MISSING BYTECODE: fixtures.Gone\n");

  // The class without bytecode has no files, and the project gets none of it.
  const std::string& p = projectDir;
  // The host's file list, in the order the files were added, holds no file of fixtures.Gone and
  // ends with the defproxies pair.
  EXPECT_EQ(project->files,
            (std::vector<std::string>{
                p + "fixtures_MembersJNIProxy.h", p + "fixtures_MembersJNIProxy.cpp",
                p + "fixtures_delegate_DelegateTargetJNIProxy.h", p + "fixtures_delegate_DelegateTargetJNIProxy.cpp",
                p + "fixtures_delegate_DelegateTargetJNIDelegator.h",
                p + "fixtures_delegate_DelegateTargetJNIDelegator.cpp", p + "fixtures_impl_EverythingJNIImpl.h",
                p + "fixtures_impl_EverythingJNIImpl.cpp", p + "defproxies.h", p + "defproxies.cpp"}));
  // Each configuration gets three compiler settings and exactly one linker library path.
  for (const devstudio::Configuration& c : project->configurations) {
    EXPECT_EQ(c.settingsOf("cl.exe").size(), 3u) << c.name;
    EXPECT_EQ(c.settingsOf("link.exe"), std::vector<std::string>{"/libpath:\"$(KAVRINVC6)/lib/\""}) << c.name;
  }
  // The saved settings record the new interface and delegator and no longer mention old.Thing.
  const std::string saved = kavrin_test::readFile(settingsFile());
  EXPECT_NE(saved.find("<INTERFACE>fixtures.impl.Everything</INTERFACE>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<DELEGATOR>fixtures.delegate.DelegateTarget</DELEGATOR>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("old.Thing"), std::string::npos) << saved;
}

// A class's super types are found in every module of the project: Derived alone in one jar, its
// super classes and interfaces in the fixture jar beside it, which the JVM does not list.
TEST_F(GeneratorDlgTest, SuperTypesAreFoundInTheOtherModulesOfTheProject) {
  registerJdk(true);
  // Global settings written by hand: SUN17 as the current JVM, with no extra JVMs and no added
  // paths.
  const std::string home = kavrin_test::kJdkHome;
  kavrin_test::writeFile(dir.file("install/kavringlobals.xml"), "<Project><CurrentJVM Name=\"SUN17\" JREPath=\"" +
                                                                    home + "\" JDKPath=\"" + home +
                                                                    "\"/><ExtraJVMs/><AddedPaths/></Project>");
  const std::string jar = dir.file("derived.jar");
  // The jar holds only Derived.class; its super types live only in the fixture jar, the second
  // module.
  const kavrin_test::CommandResult made = kavrin_test::runCommand(
      {kavrin_test::kJar, "cf", jar, "-C", kavrin_test::kFixtureClasses, "fixtures/Derived.class"});
  // The jar tool must have succeeded before the project settings are written.
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // A delegator for fixtures.Derived, with the new jar as its own class path and both jars as
  // modules.
  writeProjectSettings(
      {{"fixtures.Derived", flags(false, true) + " strClassPath='" + jar + "'"}}, "",
      "<MODULE TYPE='2' NAME='" + jar + "'/><MODULE TYPE='2' NAME='" + kavrin_test::kFixtureJar + "'/>");
  run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    ASSERT_TRUE(ui::pumpUntil([&d] { return !d.IsJobRunning(); }));
    ui::pumpMessages();
    ui::clickButton(item(d, IDCANCEL));
  });
  // Success means no error box, no log file, and the delegator's source written.
  EXPECT_TRUE(boxTexts("KAVRIN Error Message").empty());
  EXPECT_FALSE(exists("KAVRIN.LOG")) << kavrin_test::readFile(projectDir + "KAVRIN.LOG");
  EXPECT_TRUE(exists("fixtures_DerivedJNIDelegator.cpp"));
}

// A full disk (a read-only folder alike): nothing the run could not write joins the project, and
// one message says what happened, since no log tells of it.
TEST_F(GeneratorDlgTest, OnAFullDiskGenerateTellsOnceWhatWasNotWrittenAndAddsNoneOfIt) {
  writeGlobalSettings();
  writeProjectSettings({{"fixtures.Members", flags(false, false)}, {"fixtures.Derived", flags(false, false)}}, "");
  // The settings file is read before the run so it can be compared with its state afterwards.
  const std::string before = kavrin_test::readFile(settingsFile());
  // The failures are injected in the constructor and cleared in the destructor of a local object,
  // so they end with the test even when an assertion returns early.
  struct Disk {
    Disk() {
      // Generated files fail with ENOSPC, and so do the log, the project file and the .jniprj
      // file.
      injectGeneratedFileWriteFailure(0, ENOSPC);
      for (const char* file : {"KAVRIN.LOG", "App.dsp", "App.jniprj"}) win32::injectWriteFailure(file, ENOSPC);
    }
    ~Disk() {
      clearGeneratedFileWriteFailure();
      win32::clearWriteFailures();
    }
  } full;
  run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    ASSERT_TRUE(ui::pumpUntil([&d] { return !d.IsJobRunning(); }));
    ui::clickButton(item(d, IDCANCEL));
  });
  // Nothing joins the project, no proxy exists, and the settings file is unchanged.
  EXPECT_TRUE(project->files.empty()) << project->files.front();
  EXPECT_FALSE(exists("fixtures_MembersJNIProxy.h"));
  EXPECT_EQ(kavrin_test::readFile(settingsFile()), before);
  // All the failures are gathered into a single box.
  ASSERT_EQ(ui::messageBoxRecords().size(), 1u) << "one message, not one per failure";
  const std::vector<std::string> boxes = boxTexts("KAVRIN Error Message");
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0];
  // Each part must appear in that single text: the log that could not be written with its first
  // line, the files left out, and the two refused saves.
  for (const std::string& part :
       {"There are problems in generating of JNI wrappers! The log KAVRIN.LOG could not be written whole in the "
        "project folder " +
            projectDir + ": No space left on device. Its first line: FAILED TO WRITE:" + projectDir +
            "fixtures_DerivedJNIProxy.h",
        std::string("\n\n6 generated files were not written and are left out of the project"),
        "\n" + projectDir + "fixtures_DerivedJNIProxy.h was not written: No space left on device\n",
        "\n\nCannot save " + projectDir + "App.dsp: No space left on device\nThe generated files were not added " +
            "to the project: once " + projectDir + "App.dsp can be saved, Generate again.",
        "\nCannot save " + projectDir + "App.jniprj: No space left on device"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n--- in ---\n" << text;
  }
  // Since no log was written, the text must not refer the user to it.
  EXPECT_EQ(text.find("See KAVRIN.LOG"), std::string::npos) << text;
}

TEST_F(GeneratorDlgTest, GenerateWithoutClassesOnlyClearsTheLastBuild) {
  // A project with no classes, but with a last build that names old.Thing and with stale outputs
  // on disk.
  writeProjectSettings({}, "<CLASS>old.Thing</CLASS>");
  kavrin_test::writeFile(projectDir + "old_ThingJNIProxy.h", "old");
  kavrin_test::writeFile(projectDir + "defproxies.cpp", "old");
  run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // No worker thread was started, and the last build set is emptied at once.
    EXPECT_EQ(d.GetJobThreadHandle(), nullptr) << "no run was started";
    EXPECT_TRUE(d.m_lastBuildClasses.empty());
    ui::clickButton(item(d, IDCANCEL));
  });
  // The stale files are removed, and the project and its tool settings stay empty.
  EXPECT_FALSE(exists("old_ThingJNIProxy.h"));
  EXPECT_FALSE(exists("defproxies.cpp"));
  EXPECT_TRUE(project->files.empty());
  EXPECT_TRUE(project->configurations[0].tools.empty());
  EXPECT_EQ(kavrin_test::readFile(settingsFile()).find("old.Thing"), std::string::npos);
}

TEST_F(GeneratorDlgTest, CloseAfterGenerationWaitsForTheRunThenEndsAsByOk) {
  writeGlobalSettings();
  writeProjectSettings({{"fixtures.Members", flags(false, false)}, {"fixtures.Derived", flags(false, false)}}, "");
  const INT_PTR result = run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // Posted right after Generate, while the run is still at work; the dialog handles it once the
    // run ends.
    d.PostMessage(WM_CLOSE_AFTER_GENERATION);
  });
  // DoModal ends with IDOK, with the run over and its output written.
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(dialog->IsJobRunning());
  EXPECT_TRUE(exists("defproxies.cpp")) << "the run ended before the dialog";
  EXPECT_TRUE(boxTexts("KAVRIN Error Message").empty());
}

TEST_F(GeneratorDlgTest, ClosingTheWindowDuringARunWaitsForIt) {
  writeGlobalSettings();
  writeProjectSettings({{"fixtures.Members", flags(false, false)}, {"fixtures.Derived", flags(false, false)}}, "");
  const INT_PTR result = run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // Closing the window while the run works also waits for it, but ends with IDCANCEL.
    ui::closeWindow(d.m_hWnd);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(dialog->IsJobRunning());
  EXPECT_TRUE(exists("defproxies.cpp"));
}

TEST_F(GeneratorDlgTest, AnUnreadableProjectSettingsFileIsKeptUntilTheUserAgreesToReplaceIt) {
  // The attribute value 'maybe' makes the file unreadable, and its LAST_BUILD names old.Thing.
  const std::string broken =
      "<KAVRIN><GLOBALFILTER fields_bAll='maybe'/><LAST_BUILD><CLASS>old.Thing</CLASS></LAST_BUILD></KAVRIN>";
  kavrin_test::writeFile(settingsFile(), broken);
  kavrin_test::writeFile(projectDir + "old_ThingJNIProxy.h", "old");
  writeGlobalSettings();
  run([&](CGeneratorDlg& d) {
    // The model falls back to its defaults instead of the file's values.
    EXPECT_TRUE(d.m_globalFilter.fields_bAll) << "the defaults";
    d.m_classSettings[CString("fixtures.Members")] = ClassSettings();
    // Neither StoreSettings nor Generate writes over it while the user says no, which is also
    // the answer of a question left to its default (Enter).
    ui::answerMessageBox(IDNO);
    // With No as the answer, StoreSettings asks once and writes nothing.
    ASSERT_TRUE(ui::clickButton(item(d, IDC_STORE_SETTINGS)));
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // Both refusals leave the old output and the broken file exactly as they were.
    EXPECT_EQ(d.GetJobThreadHandle(), nullptr) << "no run was started";
    EXPECT_TRUE(exists("old_ThingJNIProxy.h"));
    EXPECT_EQ(kavrin_test::readFile(settingsFile()), broken);
    // Agreed, Generate removes the outputs the file names and replaces it.
    ui::answerMessageBox(IDYES);
    // With Yes as the answer, the second Generate starts a run, and the test waits for it to end.
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    ASSERT_TRUE(ui::pumpUntil([&d] { return !d.IsJobRunning(); }));
    ui::clickButton(item(d, IDCANCEL));
  });
  // A single error box at opening names the failing attribute and the backup copy.
  const std::vector<std::string> errors = boxTexts("KAVRIN Add-In Error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("\"fields_bAll\" of the element GLOBALFILTER"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(settingsFile() + ".bak"), std::string::npos) << errors[0];
  const std::vector<std::string> questions = boxTexts("KAVRIN Add-In");
  // Three questions: StoreSettings and the first Generate, both answered No, and the second
  // Generate, answered Yes.
  ASSERT_EQ(questions.size(), 3u) << "asked by StoreSettings and by each Generate until agreed";
  EXPECT_NE(questions[0].find("StoreSettings replaces it"), std::string::npos) << questions[0];
  EXPECT_NE(questions[2].find("Generate replaces it"), std::string::npos) << questions[2];
  EXPECT_FALSE(exists("old_ThingJNIProxy.h")) << "the last build was read from the well-formed file";
  EXPECT_TRUE(exists("fixtures_MembersJNIProxy.h"));
  EXPECT_NE(kavrin_test::readFile(settingsFile()).find("<CLASS NAME=\"fixtures.Members\">"), std::string::npos);
  // The backup holds the broken text, while the file itself was replaced.
  EXPECT_EQ(kavrin_test::readFile(settingsFile() + ".bak"), broken);

  // A second incident keeps its own copy beside the first.
  kavrin_test::writeFile(settingsFile(), "<KAVRIN>");
  // Opening over a second broken file makes a .bak.1 and keeps the first backup as it was.
  run([&](CGeneratorDlg& d) { ui::clickButton(item(d, IDCANCEL)); });
  EXPECT_EQ(kavrin_test::readFile(settingsFile() + ".bak"), broken);
  EXPECT_EQ(kavrin_test::readFile(settingsFile() + ".bak.1"), "<KAVRIN>");

  // A settings file that leads to a device (a node like /dev/null's, made here): the question says
  // where it leads, and a Yes does not make the device a file.
  const std::string device = dir.file("null");
  // Where device nodes cannot be made, the rest is skipped without a failure.
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return;  // no device nodes here
  std::filesystem::remove(settingsFile());
  // The settings file becomes a symbolic link to the device.
  ASSERT_EQ(symlink(device.c_str(), settingsFile().c_str()), 0);
  run([&](CGeneratorDlg& d) {
    // Yes is answered, so StoreSettings tries to write, and its refusal is checked below.
    ui::answerMessageBox(IDYES);
    ASSERT_TRUE(ui::clickButton(item(d, IDC_STORE_SETTINGS)));
    ui::clickButton(item(d, IDCANCEL));
  });
  const std::vector<std::string> asked = boxTexts("KAVRIN Add-In");
  // The records accumulate across this test's runs; the fourth question is the one from this run.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_NE(asked[3].find(settingsFile() + " (a link to " + device + ") could not be read"), std::string::npos)
      << asked[3];
  const std::vector<std::string> refused = boxTexts("KAVRIN Add-In Error");
  ASSERT_FALSE(refused.empty());
  EXPECT_NE(
      refused.back().find("Cannot save " + settingsFile() + ": it is a link to " + device + ", a character device"),
      std::string::npos)
      << refused.back();
  // After the Yes, the device is still a character device with the same numbers.
  struct stat st {};
  EXPECT_TRUE(stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3));
}

TEST_F(GeneratorDlgTest, ASecondGenerateWhileTheRunIsAtWorkIsRefused) {
  writeGlobalSettings();
  // fixtures.Gone makes the run log a line. The journal's AddFile count below shows whether more
  // than one run added files.
  writeProjectSettings({{"fixtures.Members", flags(false, false)}, {"fixtures.Gone", flags(false, false)}}, "");
  run([&](CGeneratorDlg& d) {
    // Before the worker is served: Generate, disabled from the click on, takes no second click,
    // and its command, sent all the same, starts no second run.
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    const HANDLE first = d.GetJobThreadHandle();
    ASSERT_NE(first, nullptr);
    // A second click on the disabled button is refused, and a WM_COMMAND sent straight to the
    // dialog starts no thread either.
    EXPECT_FALSE(ui::clickButton(item(d, IDOK)));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(item(d, IDOK)));
    EXPECT_EQ(d.GetJobThreadHandle(), first) << "no second run";
    ASSERT_TRUE(ui::pumpUntil([&d] { return !d.IsJobRunning(); }));
    ui::clickButton(item(d, IDCANCEL));
  });
  EXPECT_EQ(kavrin_test::readFile(projectDir + "KAVRIN.LOG"), "MISSING BYTECODE: fixtures.Gone\n");
  const std::vector<std::string> journal = host->journal();
  // defproxies.h was added to the project exactly once.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "AddFile " + projectDir + "defproxies.h"), 1)
      << "the files were added once";
  EXPECT_TRUE(exists("fixtures_MembersJNIProxy.cpp"));
}

TEST_F(GeneratorDlgTest, GenerateRightAfterAnotherJvmIsCheckedWaitsForTheJvmJob) {
  registerJdk(true);
  const std::string home = kavrin_test::kJdkHome;
  // Two JVMs over the same home, SUN17 as current and Mine as extra, with the fixture classes as
  // an added path.
  kavrin_test::writeFile(dir.file("install/kavringlobals.xml"),
                         "<Project><CurrentJVM Name=\"SUN17\" JREPath=\"" + home + "\" JDKPath=\"" + home +
                             "\"/><ExtraJVMs><ExtraJVM Name=\"Mine\" JREPath=\"" + home + "\" JDKPath=\"" + home +
                             "\"/></ExtraJVMs><AddedPaths><![CDATA[" + kavrin_test::kFixtureClasses +
                             "]]></AddedPaths></Project>");
  writeProjectSettings({{"fixtures.Derived", flags(false, false)}, {"fixtures.Members", flags(false, false)}}, "");
  run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickTreeItem(item(d, IDC_PAGE_TREE), treeItem(d, "Installed JVMs")));
    const HWND jvms = ::GetDlgItem(d.m_jvmListPage.m_hWnd, IDC_JVM_LIST);
    ASSERT_EQ(ui::listState(jvms).items.size(), 2u);
    // Checking row 1 makes Mine current and starts the JVM page's job; Generate is clicked while
    // that job works.
    ASSERT_TRUE(ui::setListItemChecked(jvms, 1, true));  // "Mine": the JVM job starts
    ASSERT_TRUE(d.m_jvmListPage.IsJobAtWork());
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    // Generate went on only after the JVM job had ended, and the run uses the JVM just chosen.
    EXPECT_FALSE(d.m_jvmListPage.IsJobRunning()) << "the JVM job ended before the run started";
    EXPECT_EQ(d.m_currentJvm.strName, "Mine");
    ASSERT_TRUE(ui::pumpUntil([&d] { return !d.IsJobRunning(); }));
    ui::clickButton(item(d, IDCANCEL));
  });
  EXPECT_FALSE(exists("KAVRIN.LOG")) << kavrin_test::readFile(projectDir + "KAVRIN.LOG");
  EXPECT_TRUE(exists("fixtures_DerivedJNIProxy.h"));
  EXPECT_TRUE(boxTexts("KAVRIN Error Message").empty());
}

TEST_F(GeneratorDlgTest, WithoutAProjectGenerateAndStoreSettingsSayWhy) {
  // A host with no project open.
  host = std::make_unique<devstudio::Host>(nullptr);
  run([&](CGeneratorDlg& d) {
    ASSERT_TRUE(ui::clickButton(item(d, IDOK)));
    ASSERT_TRUE(ui::clickButton(item(d, IDC_STORE_SETTINGS)));
    ui::clickButton(item(d, IDCANCEL));
  });
  const std::vector<std::string> errors = boxTexts("KAVRIN Add-In Error");
  // Generate and StoreSettings each show one error saying that no project is open.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("No project is open"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("No project is open"), std::string::npos) << errors[1];
}

// Where a control lies in a picture of its top-level window, and how much dark ink is there.
RECT placeIn(const ui::Picture& picture, HWND top, HWND control) {
  RECT t{}, c{};
  ::GetWindowRect(top, &t);
  ::GetWindowRect(control, &c);
  const int dx = picture.client.x - t.left, dy = picture.client.y - t.top;
  return RECT{c.left + dx, c.top + dy, c.right + dx, c.bottom + dy};
}
// Counts pixels whose red, green and blue sum to less than 200, skipping CLR_INVALID ones. (60,
// 60, 60) sums to 180 and counts; (70, 70, 70) sums to 210 and does not.
int inkIn(const ui::Picture& picture, const RECT& r) {
  int dark = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = picture.at(x, y);
      if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) ++dark;
    }
  }
  return dark;
}

TEST_F(GeneratorDlgTest, PagesDialogsAndTheBarAreDrawnFromTheirState) {
  registerJdk(true);
  writeGlobalSettings();
  const std::string jar = kavrin_test::kFixtureJar;
  // One module, the fixture jar, so the add-classes dialog below can choose it.
  writeProjectSettings({{"fixtures.Members", flags(false, false)}}, "", "<MODULE TYPE='2' NAME='" + jar + "'/>");
  const std::string folder = dir.file("pictures");
  mkdir(folder.c_str(), 0755);
  // From here on, every page or dialog that is shown is saved as a picture in this folder.
  ui::setSnapshotFolder(folder);
  const std::vector<std::string> titles = {"Installed JVMs",           "Java modules",         "JNI Classes",
                                           "Select Classes",           "Substitute Names",     "Class Member Filters",
                                           "Implement Native Methods", "Implement Interfaces", "Create Delegators"};
  run([&](CGeneratorDlg& d) {
    const HWND tree = item(d, IDC_PAGE_TREE);
    // For each page: the caption is drawn in the active colour, and there is dark ink in the title
    // and in the page's description, which has its own id on the filter page.
    for (const std::string& title : titles) {
      ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, title)));
      ui::pumpMessages();
      const ui::Picture shot = ui::windowPicture(d.m_hWnd);
      ASSERT_EQ(shot.width, 491 * 6 / 4 + 6);
      EXPECT_EQ(shot.at(4, 4), GetSysColor(COLOR_ACTIVECAPTION)) << "the caption bar of the active dialog";
      EXPECT_GT(inkIn(shot, placeIn(shot, d.m_hWnd, item(d, IDC_PAGE_TITLE))), 100) << title << " in the title";
      const int description = title == "Class Member Filters" ? IDC_FILTER_DESCRIPTION : IDC_DESCRIPTION;
      EXPECT_GT(inkIn(shot, placeIn(shot, d.m_hWnd, ui::findChild(d.m_pCurrentPage->m_hWnd, description))), 100)
          << "the description of " << title;
    }
    // The JVM row is checked: a check mark in its box; the delegator rows are not.
    ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, "Installed JVMs")));
    ui::pumpMessages();
    ui::Picture shot = ui::windowPicture(d.m_hWnd);
    // The JVM list's rectangle in the picture; the square measured inside it must hold at least 12
    // dark pixels.
    const RECT jvms = placeIn(shot, d.m_hWnd, ui::findChild(d.m_hWnd, IDC_JVM_LIST));
    const RECT checkedBox{jvms.left + 2 + 4, jvms.top + 2 + 20 + 4, jvms.left + 2 + 11, jvms.top + 2 + 20 + 11};
    EXPECT_GE(inkIn(shot, checkedBox), 12) << "the check mark of the current JVM";
    ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, "Create Delegators")));
    ui::pumpMessages();
    shot = ui::windowPicture(d.m_hWnd);
    // The same kind of square in the delegator list must hold no dark pixel at all.
    const RECT rows = placeIn(shot, d.m_hWnd, ui::findChild(d.m_hWnd, IDC_DELEGATOR_LIST));
    EXPECT_EQ(inkIn(shot, RECT{rows.left + 6, rows.top + 26, rows.left + 13, rows.top + 33}), 0) << "an empty box";

    // The bar at half its range: its gradient ends half way along.
    ::SendMessage(item(d, IDC_PROGRESS_BAR), PBM_SETPOS, 50, 0);
    // At position 50, the point 48% of the way along is already dark, while the point at 52% is
    // still the face colour.
    ui::pumpMessages();
    shot = ui::windowPicture(d.m_hWnd);
    const RECT bar = placeIn(shot, d.m_hWnd, item(d, IDC_PROGRESS_BAR));
    const int length = bar.right - bar.left, y = bar.top + 2;
    EXPECT_EQ(shot.at(bar.left + 1, y), GetSysColor(COLOR_BTNFACE)) << "the gradient starts at the face colour";
    EXPECT_LT(GetRValue(shot.at(bar.left + length * 48 / 100, y)), 140) << "and darkens to the shadow";
    EXPECT_EQ(shot.at(bar.left + length * 52 / 100, y), GetSysColor(COLOR_BTNFACE)) << "past the position";
    ::SendMessage(item(d, IDC_PROGRESS_BAR), PBM_SETPOS, 0, 0);

    // The JVM dialog over the page: its caption active, the generator's grey while it waits.
    ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, "Installed JVMs")));
    // Registered before the Edit click that opens the JVM dialog, because that click runs the
    // dialog's modal loop, in which the callback fires.
    ui::onModalDialog(
        [&](CDialog& jvm) {
          const ui::Picture over = ui::windowPicture(jvm.m_hWnd);
          EXPECT_EQ(over.at(4, 4), GetSysColor(COLOR_ACTIVECAPTION));
          EXPECT_GT(inkIn(over, placeIn(over, jvm.m_hWnd, ::GetDlgItem(jvm.m_hWnd, IDC_JVM_NAME))), 30) << "SUN17";
          EXPECT_NE(ui::windowPicture(d.m_hWnd).at(4, 4), GetSysColor(COLOR_ACTIVECAPTION)) << "the owner waits";
          ui::clickButton(::GetDlgItem(jvm.m_hWnd, IDCANCEL));
        },
        IDD_JVM_DIALOG);
    ASSERT_TRUE(ui::clickButton(ui::findChild(d.m_jvmListPage.m_hWnd, IDC_EDIT)));

    // Add Java Classes: the archive's classes listed with their images once it is chosen.
    ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(d, "Select Classes")));
    // Registered before the Add click on the JNI classes page. Inside the dialog, choosing the jar
    // fills the class list.
    ui::onModalDialog(
        [&](CDialog& add) {
          const HWND combo = ::GetDlgItem(add.m_hWnd, IDC_MODULE_COMBO);
          EXPECT_TRUE(ui::chooseComboItem(combo, jar));
          ui::pumpMessages();
          const HWND list = ::GetDlgItem(add.m_hWnd, IDC_CLASS_LIST);
          EXPECT_FALSE(ui::listState(list).items.empty());
          const ui::Picture added = ui::windowPicture(add.m_hWnd);
          const RECT rows = placeIn(added, add.m_hWnd, list);
          EXPECT_GT(inkIn(added, RECT{rows.left, rows.top + 22, rows.right, rows.top + 38}), 60) << "the first class";
          EXPECT_GT(inkIn(added, placeIn(added, add.m_hWnd, combo)), 60) << "the archive chosen";
          ui::clickButton(::GetDlgItem(add.m_hWnd, IDCANCEL));
        },
        IDD_ADD_CLASSES_DIALOG);
    ASSERT_TRUE(ui::clickButton(ui::findChild(d.m_jniClassesPage.m_hWnd, IDC_ADD)));
    ui::clickButton(item(d, IDCANCEL));
  });
  // A picture each time a page or a dialog was shown: the opening, the pages, the two dialogs.
  const std::vector<std::string> files = ui::snapshotFiles();
  ui::setSnapshotFolder("");
  ASSERT_GE(files.size(), titles.size() + 3);
  // File names begin with a three-digit counter, and the first is the opening dialog.
  EXPECT_EQ(files.front(), folder + "/001-kavrin-generator.png");
  EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                          [&](const std::string& f) { return f.find("-add-java-classes.png") != std::string::npos; }));
  // Bytes 1 to 3 of a PNG file read "PNG".
  EXPECT_EQ(kavrin_test::readFile(files.back()).substr(1, 3), "PNG");
}

}  // namespace
