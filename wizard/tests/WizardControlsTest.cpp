// The wizard's controls as the worker threads switch them, the one published dialog, and the
// folder browser's callback.
#include "WizardResources.h"
#include "WizardTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace wizardtest;

namespace {

// Adds nothing to WizardUiTest, so each test here gets that fixture's set-up and tear-down
// unchanged.
class WizardControlsTest : public WizardUiTest {};

// The windows that got WM_ENABLE while the log ran, in order, with the state they got.
std::vector<std::pair<HWND, bool>> enableLog() {
  std::vector<std::pair<HWND, bool>> result;
  for (const ui::LoggedMessage& m : ui::messageLog()) {
    // A nonzero wParam means the window is being enabled, so each entry holds the state the window
    // was switched to.
    if (m.message == WM_ENABLE) result.emplace_back(m.window, m.wParam != 0);
  }
  return result;
}

TEST_F(WizardControlsTest, WithoutDialogNothingHappens) {
  ASSERT_EQ(theGeneratorDlg, nullptr);
  // With no dialog published, both calls have to return without touching any window.
  DisableWizardControls();
  EnableWizardControls();

  // A dialog that has no window yet changes nothing either.
  TestWizardDialog dialog;
  // Constructing a dialog publishes it at once, before it has any window.
  EXPECT_EQ(theGeneratorDlg, &dialog);
  DisableWizardControls();
  EnableWizardControls();
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST_F(WizardControlsTest, TheNewestDialogIsPublishedUntilItIsDestroyed) {
  auto first = std::make_unique<TestWizardDialog>();
  // Each construction replaces the published pointer, whichever dialog held it before.
  EXPECT_EQ(theGeneratorDlg, first.get());
  {
    TestWizardDialog second;
    EXPECT_EQ(theGeneratorDlg, &second);
    first.reset();  // not the published one: the second stays
    EXPECT_EQ(theGeneratorDlg, &second);
  }
  EXPECT_EQ(theGeneratorDlg, nullptr) << "a destroyed dialog is no longer reachable";
}

TEST_F(WizardControlsTest, SwitchesGenerateStoreSettingsTreeAndPageInOrderButNotClose) {
  TestWizardDialog dialog;
  ASSERT_TRUE(dialog.open());
  ASSERT_EQ(dialog.m_pCurrentPage, &dialog.m_page);

  // The log runs only around the one call, so the comparison below sees exactly the WM_ENABLE
  // messages of that disable, in the order the controls are switched.
  ui::startMessageLog();
  DisableWizardControls();
  ui::stopMessageLog();
  std::vector<std::pair<HWND, bool>> expected = {{dialog.control(IDOK), false},
                                                 {dialog.control(IDC_STORE_SETTINGS), false},
                                                 {dialog.control(IDC_PAGE_TREE), false},
                                                 {dialog.m_page.m_hWnd, false}};
  EXPECT_EQ(enableLog(), expected);
  // Cancel and the progress bar are not among the switched windows, so they stay enabled through
  // the job.
  EXPECT_TRUE(dialog.enabled(IDCANCEL));
  EXPECT_TRUE(dialog.enabled(IDC_PROGRESS_BAR));
  // A control of the page can no longer be used.
  EXPECT_FALSE(ui::clickButton(::GetDlgItem(dialog.m_page.m_hWnd, kTestPageButton)));

  ui::startMessageLog();
  EnableWizardControls();
  ui::stopMessageLog();
  // Enabling has to switch the same four windows in the same order, this time to enabled.
  for (auto& e : expected) e.second = true;
  EXPECT_EQ(enableLog(), expected);
  EXPECT_TRUE(ui::clickButton(::GetDlgItem(dialog.m_page.m_hWnd, kTestPageButton)));
}

// A job disables the control a person left the focus on (the page tree after Enter pressed
// Generate, Generate itself): its end gives it back, so the keys work on where they did.
TEST_F(WizardControlsTest, TheControlWithTheFocusGetsItBackWhenTheJobEnds) {
  TestWizardDialog dialog;
  ASSERT_TRUE(dialog.open());
  // Each pass puts the focus on a control that the disable switches off, then checks that the
  // enable gives the focus back to it.
  for (int id : {IDC_PAGE_TREE, IDOK}) {
    ::SetFocus(dialog.control(id));
    ASSERT_EQ(::GetFocus(), dialog.control(id));
    DisableWizardControls();
    EXPECT_NE(::GetFocus(), dialog.control(id)) << "a disabled control takes no keys";
    EnableWizardControls();
    EXPECT_EQ(::GetFocus(), dialog.control(id)) << id;
  }
  // Where the person put the focus meanwhile, it stays.
  ::SetFocus(dialog.control(IDC_PAGE_TREE));
  DisableWizardControls();
  ::SetFocus(dialog.control(IDCANCEL));
  EnableWizardControls();
  EXPECT_EQ(::GetFocus(), dialog.control(IDCANCEL));
}

TEST_F(WizardControlsTest, WithoutCurrentPageOrMissingControlsTheOthersAreSwitched) {
  // This template lacks the StoreSettings control, so the switch has to skip the missing control
  // and still reach the others.
  TestWizardDialog dialog(kTestDialogWithoutStoreTemplate);
  ASSERT_TRUE(dialog.open());
  dialog.m_page.ShowWindow(SW_HIDE);
  // With no current page, no page window is switched, which is why pageEnabled stays true below.
  dialog.m_pCurrentPage = nullptr;
  DisableWizardControls();
  EXPECT_FALSE(dialog.enabled(IDOK));
  EXPECT_FALSE(dialog.enabled(IDC_PAGE_TREE));
  EXPECT_TRUE(dialog.pageEnabled());
  EnableWizardControls();
  EXPECT_TRUE(dialog.enabled(IDOK));
  EXPECT_TRUE(dialog.enabled(IDC_PAGE_TREE));
}

// Runs `body` on a thread of its own, as the worker runs a job.
class BodyThread : public CWinThread {
  DECLARE_DYNCREATE(BodyThread)
 public:
  // DECLARE_DYNCREATE builds the thread object through its default constructor, so the job reaches
  // it through this static; only one body can be pending at a time.
  static std::function<void()> body;
  BOOL InitInstance() override {
    body();
    // Returning FALSE from InitInstance makes MFC end the thread without running a message loop.
    return FALSE;
  }
};
IMPLEMENT_DYNCREATE(BodyThread, CWinThread)
std::function<void()> BodyThread::body;

HANDLE startBody(std::function<void()> body) {
  BodyThread::body = std::move(body);
  // The thread starts suspended so its handle can be duplicated first: once it ends, MFC may
  // delete the CWinThread and close m_hThread, while the duplicate stays valid for the wait and is
  // closed by the caller.
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(BodyThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (thread == nullptr) return nullptr;
  HANDLE handle = nullptr;
  DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  thread->ResumeThread();
  return handle;
}

TEST_F(WizardControlsTest, AWorkerSwitchesThemOnTheDialogsThreadWhileTheDialogWaits) {
  TestWizardDialog dialog;
  ASSERT_TRUE(dialog.open());
  std::atomic<bool> disabledSeen{false};
  ui::startMessageLog();
  // The worker's calls are made off the dialog's thread; the log below shows where they were
  // actually handled.
  HANDLE worker = startBody([&] {
    DisableWizardControls();
    disabledSeen = !::IsWindowEnabled(::GetDlgItem(dialog.m_hWnd, IDOK)) && !::IsWindowEnabled(dialog.m_page.m_hWnd);
    EnableWizardControls();
  });
  ASSERT_NE(worker, nullptr);
  // The dialog's thread waits for the worker and meanwhile serves its calls.
  ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  ui::stopMessageLog();
  CloseHandle(worker);
  EXPECT_TRUE(disabledSeen.load()) << "the worker goes on only once the controls are disabled";
  EXPECT_TRUE(dialog.enabled(IDOK));
  EXPECT_TRUE(dialog.pageEnabled());
  int handled = 0;
  for (const ui::LoggedMessage& m : ui::messageLog()) {
    if (m.message == WM_SET_WIZARD_CONTROLS || m.message == WM_ENABLE) {
      // Every logged message has to have run on this thread, the one that owns the dialog.
      EXPECT_EQ(m.threadId, GetCurrentThreadId());
      ++handled;
    }
  }
  // Two WM_SET_WIZARD_CONTROLS messages, one for each call, plus eight WM_ENABLE messages: four
  // switched windows, once for the disable and once for the enable.
  EXPECT_EQ(handled, 2 + 8);
}

// Sets the process's current directory for the lifetime of the object and restores the saved one
// in the destructor, so it is restored even when an ASSERT leaves the test early.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) : m_saved(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

TEST_F(WizardControlsTest, FolderBrowserStartsInTheCurrentDirectoryAndShowsEachSelection) {
  // Including the process id in the name keeps test processes that run at the same time from
  // sharing the folder.
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("wizard-browse-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "jdk");
  // Canonical paths keep links and relative parts out of the strings, so they can be compared with
  // the paths the browser reports.
  std::string start = std::filesystem::canonical(root).string();
  std::string other = std::filesystem::canonical(root / "jdk").string();
  {
    CurrentDirectory cd(start);
    std::string initialSelection;
    // Registered before SHBrowseForFolder so the handler runs while the modal browser is open,
    // reading the starting selection and then moving it to the other folder.
    ui::onFolderBrowser([&](ui::FolderBrowser& browser) {
      initialSelection = browser.selection();
      EXPECT_EQ(browser.statusText(), start);
      ASSERT_TRUE(browser.select(other));
      EXPECT_EQ(browser.statusText(), other);
      browser.ok();
    });
    char name[MAX_PATH] = "";
    BROWSEINFO info{};
    info.pszDisplayName = name;
    info.lpszTitle = "Select JDK Home";
    // BIF_STATUSTEXT gives the browser the status line whose text the callback sets and the
    // handler reads.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE;
    info.lpfn = BrowseFolderCallback;
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    ASSERT_NE(chosen, nullptr);
    char path[MAX_PATH] = "";
    EXPECT_TRUE(SHGetPathFromIDList(chosen, path));
    ILFree(chosen);
    EXPECT_EQ(initialSelection, start);
    EXPECT_EQ(std::string(path), other);
  }
  std::vector<ui::FolderBrowserRecord> records = ui::folderBrowserRecords();
  ASSERT_EQ(records.size(), 1u);
  // One start callback, then two selection changes, to the starting directory and then to the
  // chosen one, each leaving its path as the status text.
  EXPECT_EQ(records[0].callbacks, (std::vector<UINT>{BFFM_INITIALIZED, BFFM_SELCHANGED, BFFM_SELCHANGED}));
  EXPECT_EQ(records[0].statusTexts, (std::vector<std::string>{start, other}));
  std::filesystem::remove_all(root);
}

}  // namespace
