// The generator dialog on a real X server (Xvfb of the test's own, no window manager), worked by a
// person with real X input (XTest): the keys reach the pages, a ticked JVM becomes the current one,
// boxes ticked with Space are what Generate writes, the panes of the classes page can be resized,
// and several files chosen at once become modules.
#include "GeneratorTestSupport.h"
#include "VirtualDisplay.h"

#include "LivePerson.h"
#include "LiveWindowManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using kavrin_test::eventually;
using kavrin_test::Person;

class LiveWizardTest : public wizardtest::GeneratorProjectTest {
 protected:
  LiveWizardTest() : GeneratorProjectTest("live-wizard") {}
  void SetUp() override {
    GeneratorProjectTest::SetUp();
    // JDK 17 registered as its installer does; no global settings yet, so no JVM is current.
    importReg("[HKEY_CURRENT_USER\\Environment]\n");
    registerJdk(true);
  }
  void TearDown() override {
    ui::closeDisplay();
    dialog.reset();
    GeneratorProjectTest::TearDown();
  }

  // Opens the generator dialog on the display and lets `person` work it from a thread of its
  // own, once the dialog is on the screen and its JVM job is over (and `opening` has answered
  // what the opening asks); DoModal's result.
  INT_PTR run(const std::function<void(Person& p, ::Window window, CGeneratorDlg& d)>& person,
              const std::function<void(Person& p)>& opening = nullptr) {
    std::string error;
    if (!ui::openDisplay(server.name(), error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    dialog = std::make_unique<CGeneratorDlg>(nullptr);
    dialog->SetApplication(host->application());
    CGeneratorDlg& d = *dialog;
    std::atomic<bool> done{false}, finished{false};
    std::thread thread([&] {
      [&] {
        Person p(server.name());
        ASSERT_TRUE(p.ok());
        if (opening) opening(p);
        if (HasFatalFailure()) return;
        ::Window window = p.find("KAVRIN Generator");
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(p.focused(window));
        ASSERT_TRUE(eventually([&] { return ui::runningThreads() == 0 && enabled(d, IDC_PAGE_TREE); }, 60));
        person(p, window, d);
      }();
      done = true;
      kavrin_test::leaveNoDialog(done, finished, [] {
        for (HWND h : ui::topLevelWindows()) ui::closeWindow(h);
      });
    });
    const INT_PTR result = d.DoModal();
    finished = true;
    thread.join();
    return result;
  }

  static HWND item(CGeneratorDlg& d, int id) { return ::GetDlgItem(d.m_hWnd, id); }
  static bool enabled(CGeneratorDlg& d, int id) { return ui::windowState(item(d, id)).enabled; }
  static bool focused(HWND control) { return ui::windowState(control).focused; }
  static bool shown(CWnd& page) { return ui::windowState(page.m_hWnd).visible; }
  bool exists(const std::string& name) const { return win32::fileExists(projectDir + name); }

  // Where a point of a control (in its window rectangle) lies in the X window of its top-level
  // window, whose picture may have a frame around the client area.
  static POINT inWindow(Person& p, ::Window window, HWND top, HWND control, POINT local) {
    int width = 0, height = 0;
    p.size(window, width, height);
    RECT client{};
    ::GetClientRect(top, &client);
    const int border = std::max(0, static_cast<int>(width - client.right) / 2);
    POINT at = local, origin{0, 0};
    ::ClientToScreen(control, &at);
    ::ClientToScreen(top, &origin);
    return POINT{border + at.x - origin.x, static_cast<int>(height - client.bottom) - border + at.y - origin.y};
  }
  // The middle of a list row's part, `x` pixels into the row, in the list's window rectangle
  // (the list draws a 2-pixel edge inside it).
  static POINT rowPoint(HWND list, int row, int x) {
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    ::SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    return POINT{2 + bounds.left + x, 2 + (bounds.top + bounds.bottom) / 2};
  }
  static HWND topLevel(const std::string& caption) {
    for (HWND h : ui::topLevelWindows()) {
      if (ui::windowState(h).text == caption && ui::windowState(h).visible) return h;
    }
    return nullptr;
  }
  static HWND childOfClass(HWND parent, const char* className) {
    for (HWND h : ui::childWindows(parent)) {
      if (ui::windowState(h).className == className) return h;
    }
    return nullptr;
  }

  // Opens the dialog over a project settings file that cannot be read and a current JVM whose
  // JDK folder is gone while JAVA_HOME names another that exists: each box the opening raises
  // comes on top of the dialog (once that is on the screen) with the keys, and Return answers it;
  // then the dialog takes the keys.
  void answerTheBoxesOfTheOpening() {
    const std::string gone = dir.file("gone-jdk");
    kavrin_test::writeFile(dir.file("install/kavringlobals.xml"), "<Project><CurrentJVM Name=\"SUN17\" JREPath=\"" +
                                                                      gone + "\" JDKPath=\"" + gone +
                                                                      "\"/><ExtraJVMs/><AddedPaths/></Project>");
    kavrin_test::writeFile(settingsFile(), "<KAVRIN><MODULES>");
    importReg("[HKEY_CURRENT_USER\\Environment]\n\"JAVA_HOME\"=\"" + std::string(kavrin_test::kJdkHome) + "\"\n");
    int answered = 0;
    auto opening = [&](Person& p) {
      for (;;) {
        ::Window box = 0, wizard = 0;
        ASSERT_TRUE(eventually(
            [&] {
              box = p.showing("KAVRIN Add-In Error");
              if (box == 0) box = p.showing("KAVRIN Add-In");
              wizard = p.showing("KAVRIN Generator");
              return box != 0 || (wizard != 0 && ui::runningThreads() == 0);
            },
            60));
        if (box == 0) return;
        ASSERT_TRUE(p.focused(box)) << "box " << answered + 1;
        if (wizard != 0) {
          EXPECT_TRUE(eventually([&] { return p.above(box, wizard); })) << "box " << answered + 1;
        }
        p.key(XK_Return);
        ASSERT_TRUE(eventually([&] { return !p.shown(box); })) << "box " << answered + 1;
        ++answered;
      }
    };
    const INT_PTR result = run(
        [&](Person& p, ::Window, CGeneratorDlg& d) {
          HWND tree = item(d, IDC_PAGE_TREE);
          ASSERT_TRUE(eventually([&] { return focused(tree); }));
          p.key(XK_Home);
          EXPECT_TRUE(eventually([&] { return shown(d.m_jvmListPage); })) << "the keys reach the page tree";
          p.key(XK_Escape);
        },
        opening);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_GE(answered, 2) << "the project settings file's box and the JVM's";
  }

  kavrin_test::VirtualDisplay server;
};

TEST_F(LiveWizardTest, KeysReachAPageButtonAndATickedJvmBecomesCurrent) {
  if (!server.running()) GTEST_SKIP() << "no Xvfb";
  const INT_PTR result = run([&](Person& p, ::Window window, CGeneratorDlg& d) {
    // The classes page comes first: its bar between the panes follows the pointer.
    HWND splitter = ui::findChild(d.m_classesPage.m_hWnd, AFX_IDW_PANE_FIRST);
    HWND names = ui::findChild(splitter, AFX_IDW_PANE_FIRST);
    const RECT before = ui::windowState(names).rect;
    POINT bar = inWindow(p, window, d.m_hWnd, splitter, POINT{before.right + 3, (before.top + before.bottom) / 2});
    p.moveTo(window, bar.x, bar.y);
    p.button(true);
    p.moveTo(window, bar.x - 30, bar.y);
    p.moveTo(window, bar.x - 60, bar.y);
    p.button(false);
    EXPECT_TRUE(eventually([&] { return ui::windowState(names).rect.right == before.right - 60; }))
        << ui::windowState(names).rect.right << " after " << before.right;

    // The JVM job took the focus away with the controls and gives it back to the page tree with
    // them; there Home shows the first page. Tab goes on into the page, to its list and then to
    // its first button, which Space presses.
    HWND tree = item(d, IDC_PAGE_TREE);
    ASSERT_TRUE(eventually([&] { return focused(tree); }));
    p.key(XK_Home);
    ASSERT_TRUE(eventually([&] { return shown(d.m_jvmListPage); }));
    HWND jvms = ::GetDlgItem(d.m_jvmListPage.m_hWnd, IDC_JVM_LIST);
    HWND add = ::GetDlgItem(d.m_jvmListPage.m_hWnd, IDC_ADD);
    p.key(XK_Tab);
    EXPECT_TRUE(eventually([&] { return focused(jvms); }));
    p.key(XK_Tab);
    EXPECT_TRUE(eventually([&] { return focused(add); }));
    p.key(XK_space);
    ASSERT_TRUE(p.focused(p.find("Add JDK")));
    p.key(XK_Escape);
    ASSERT_TRUE(p.gone("Add JDK"));

    // Nothing is checked: a click on the row's box ticks it and makes its JVM current.
    ASSERT_EQ(ui::listState(jvms).items.size(), 1u);
    ASSERT_FALSE(ui::listState(jvms).items[0].checked);
    POINT box = inWindow(p, window, d.m_hWnd, jvms, rowPoint(jvms, 0, 8));
    p.click(window, box.x, box.y);
    EXPECT_TRUE(eventually([&] {
      const ui::ListItemState row = ui::listState(jvms).items[0];
      return row.checked && row.selected;
    }));
    EXPECT_TRUE(eventually(
        [&] {
          return ui::runningThreads() == 0 &&
                 kavrin_test::readFile(dir.file("install/kavringlobals.xml")).find("<CurrentJVM Name=\"SUN17\"") !=
                     std::string::npos;
        },
        60))
        << "the JVM job ran for it";
    p.key(XK_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog->m_jvmListPage.GetCurrentJvmName().strName, "SUN17");
  const char* home = getenv("JAVA_HOME");
  EXPECT_EQ(home != nullptr ? home : "", std::string(kavrin_test::kJdkHome));
  std::vector<INT_PTR> jvmDialogs;
  for (const ui::ModalRecord& r : ui::modalRecords()) {
    if (r.templateId == IDD_JVM_DIALOG) jvmDialogs.push_back(r.result);
  }
  EXPECT_EQ(jvmDialogs, std::vector<INT_PTR>{IDCANCEL}) << "Space opened it, Escape cancelled it";
}

TEST_F(LiveWizardTest, EachBoxOfTheOpeningIsOnTopWithTheKeys) {
  if (!server.running()) GTEST_SKIP() << "no Xvfb";
  answerTheBoxesOfTheOpening();
}

TEST_F(LiveWizardTest, EachBoxOfTheOpeningIsOnTopWithTheKeysUnderAWindowManager) {
  if (!server.running()) GTEST_SKIP() << "no Xvfb";
  kavrin_test::WindowManager manager(server.name(), 4);
  ASSERT_TRUE(manager.ok());
  answerTheBoxesOfTheOpening();
}

TEST_F(LiveWizardTest, SpaceOnTheCheckListPagesIsWhatGenerateWrites) {
  if (!server.running()) GTEST_SKIP() << "no Xvfb";
  writeGlobalSettings();
  writeProjectSettings({{"fixtures.Sized", flags(false, false, false, true)},
                        {"fixtures.delegate.DelegateTarget", flags(false, false)},
                        {"fixtures.natives.NativeMethods", flags(false, false)}},
                       "");
  const INT_PTR result = run([&](Person& p, ::Window, CGeneratorDlg& d) {
    HWND tree = item(d, IDC_PAGE_TREE);
    ASSERT_TRUE(eventually([&] { return focused(tree); }));
    // Each page: Tab into its list puts the focus on the first row; Down moves to the row wanted
    // (the list is in name order); Space ticks it; Shift+Tab goes back to the page tree, Up to
    // the page before.
    struct Tick {
      CCheckListPage& page;
      int list;
      int row;
      const char* name;
    };
    const Tick ticks[] = {{d.m_delegatorsPage, IDC_DELEGATOR_LIST, 1, "fixtures.delegate.DelegateTarget"},
                          {d.m_interfacesPage, IDC_INTERFACE_LIST, 0, "fixtures.Sized"},
                          {d.m_nativesPage, IDC_NATIVE_LIST, 1, "fixtures.natives.NativeMethods"}};
    p.key(XK_End);
    for (const Tick& t : ticks) {
      ASSERT_TRUE(eventually([&] { return shown(t.page); })) << t.name;
      HWND list = ::GetDlgItem(t.page.m_hWnd, t.list);
      p.key(XK_Tab);
      ASSERT_TRUE(eventually([&] { return focused(list); }));
      for (int i = 0; i < t.row; ++i) p.key(XK_Down);
      p.key(XK_space);
      EXPECT_TRUE(eventually([&] {
        const ui::ListState state = ui::listState(list);
        return static_cast<int>(state.items.size()) > t.row && state.items[static_cast<size_t>(t.row)].checked &&
               state.items[static_cast<size_t>(t.row)].texts.at(0) == t.name;
      })) << t.name;
      p.key(XK_Tab, true);
      ASSERT_TRUE(eventually([&] { return focused(tree); }));
      p.key(XK_Up);
    }
    // Enter presses Generate, the default button.
    p.key(XK_Return);
    EXPECT_TRUE(eventually([&] { return ui::runningThreads() == 0 && exists("defproxies.cpp"); }, 60));
    // The run gives the focus back to the page tree. Shown again, the pages tick what the model
    // holds.
    ASSERT_TRUE(eventually([&] { return focused(tree); }));
    p.key(XK_End);
    p.key(XK_Up);
    ASSERT_TRUE(eventually([&] { return shown(d.m_interfacesPage); }));
    EXPECT_TRUE(ui::listState(::GetDlgItem(d.m_interfacesPage.m_hWnd, IDC_INTERFACE_LIST)).items.at(0).checked);
    p.key(XK_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(exists("fixtures_SizedJNIImpl.h") && exists("fixtures_SizedJNIImpl.cpp")) << "an implementation";
  EXPECT_FALSE(exists("fixtures_SizedJNIProxy.h")) << "instead of a proxy";
  EXPECT_TRUE(exists("fixtures_delegate_DelegateTargetJNIDelegator.cpp"));
  EXPECT_NE(kavrin_test::readFile(projectDir + "fixtures_natives_NativeMethodsJNIProxy.cpp").find("JNIEXPORT"),
            std::string::npos)
      << "the native skeletons";
  EXPECT_EQ(kavrin_test::readFile(projectDir + "fixtures_delegate_DelegateTargetJNIProxy.cpp").find("JNIEXPORT"),
            std::string::npos)
      << "only where ticked";
  // The project file keeps each tick with its class.
  const std::string saved = kavrin_test::readFile(settingsFile());
  auto filterOf = [&](const std::string& name) {
    const size_t at = saved.find("NAME=\"" + name + "\"");
    return at == std::string::npos ? std::string() : saved.substr(at, saved.find("/>", at) - at);
  };
  EXPECT_NE(filterOf("fixtures.Sized").find("bIsInterfaceIml=\"true\""), std::string::npos) << saved;
  EXPECT_NE(filterOf("fixtures.delegate.DelegateTarget").find("bIsDelegatorIml=\"true\""), std::string::npos);
  EXPECT_NE(filterOf("fixtures.natives.NativeMethods").find("bIsMethodsIml=\"true\""), std::string::npos);
}

TEST_F(LiveWizardTest, TwoFilesPickedAtOnceBecomeTwoModules) {
  if (!server.running()) GTEST_SKIP() << "no Xvfb";
  const std::string jars = dir.file("jars");
  mkdir(jars.c_str(), 0755);
  for (const char* name : {"a.jar", "b.jar", "c.jar"}) {
    kavrin_test::writeFile(jars + "/" + name, kavrin_test::readFile(kavrin_test::kFixtureJar));
  }
  const INT_PTR result = run([&](Person& p, ::Window, CGeneratorDlg& d) {
    HWND tree = item(d, IDC_PAGE_TREE);
    ASSERT_TRUE(eventually([&] { return focused(tree); }));
    p.key(XK_Home);
    p.key(XK_Down);
    ASSERT_TRUE(eventually([&] { return shown(d.m_modulesPage); }));
    p.key(XK_Tab);
    p.key(XK_Tab);
    ASSERT_TRUE(eventually([&] { return focused(::GetDlgItem(d.m_modulesPage.m_hWnd, IDC_ADD)); }));
    p.key(XK_space);

    // The file dialog: a folder typed into the name field and Enter show the folder, and the
    // field keeps the focus.
    ::Window open = p.find("Open");
    ASSERT_TRUE(p.focused(open));
    HWND files = topLevel("Open");
    HWND name = childOfClass(files, WC_EDIT);
    HWND list = childOfClass(files, WC_LISTVIEW);
    ASSERT_TRUE(name != nullptr && list != nullptr);
    ASSERT_TRUE(eventually([&] { return focused(name); }));
    p.type(jars);
    p.key(XK_Return);
    auto rowOf = [&](const std::string& text) {
      const ui::ListState state = ui::listState(list);
      for (size_t i = 0; i < state.items.size(); ++i) {
        if (!state.items[i].texts.empty() && state.items[i].texts[0] == text) return static_cast<int>(i);
      }
      return -1;
    };
    ASSERT_TRUE(eventually([&] { return rowOf("c.jar") >= 0 && ui::windowState(name).text.empty(); }));
    EXPECT_TRUE(focused(name));

    // A click and a Control click pick two files; the name field names both; Enter opens them.
    POINT a = inWindow(p, open, files, list, rowPoint(list, rowOf("a.jar"), 10));
    POINT c = inWindow(p, open, files, list, rowPoint(list, rowOf("c.jar"), 10));
    p.click(open, a.x, a.y);
    p.click(open, c.x, c.y, XK_Control_L);
    EXPECT_TRUE(eventually([&] { return ui::windowState(name).text == "\"a.jar\" \"c.jar\""; }))
        << ui::windowState(name).text;
    p.key(XK_Return);
    ASSERT_TRUE(p.gone("Open"));
    HWND modules = ::GetDlgItem(d.m_modulesPage.m_hWnd, IDC_MODULE_LIST);
    EXPECT_TRUE(eventually([&] { return ui::runningThreads() == 0 && ui::listState(modules).items.size() == 2; }, 60));
    p.key(XK_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  std::vector<std::pair<std::string, int>> modules;
  for (const auto& m : dialog->m_modules) modules.emplace_back(m.first.str(), m.second);
  EXPECT_EQ(modules, (std::vector<std::pair<std::string, int>>{{jars + "/a.jar", kModuleArchive},
                                                               {jars + "/c.jar", kModuleArchive}}));
}

}  // namespace
