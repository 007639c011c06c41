// Dialogs: modal loops run by scripts, data exchange, default answers, pages with frames,
// splitters and views, message maps and reflection, destruction order and fonts.
#include "UiTestSupport.h"

#include <X11/keysym.h>

#include <atomic>

using namespace uitest;

namespace {

// Template ids (100–102) name the layouts that registerDialogs stores and that the dialogs pass to
// CDialog; the 11xx ids name controls inside those templates, and the tests find them with
// GetDlgItem.
enum : UINT {
  kNameTemplate = 100,
  kInnerTemplate = 101,
  kPageTemplate = 102,
  kName = 1101,
  kFlag = 1102,
  kFirstChoice = 1103,
  kSecondChoice = 1104,
  kModules = 1105,
  kNested = 1106,
  kFramePlace = 1113,
};

// Runs in every SetUp. In the name template the edit is the only WS_TABSTOP control, so it takes
// the first focus. WS_GROUP on the First radio starts a group and WS_GROUP on the combo ends it,
// so DDX_Radio counts just two buttons (First = 0, Second = 1).
void registerDialogs() {
  registerTemplate(kNameTemplate, "Edit Name", 200, 120, kModalDialog,
                   {
                       {kName, WC_EDIT, "", 4, 4, 100, 14, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0},
                       {kFlag, WC_BUTTON, "Flag", 4, 20, 60, 10, WS_VISIBLE | BS_AUTOCHECKBOX, 0},
                       {kFirstChoice, WC_BUTTON, "First", 4, 32, 60, 10, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 0},
                       {kSecondChoice, WC_BUTTON, "Second", 4, 44, 60, 10, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
                       {kModules, WC_COMBOBOX, "", 4, 56, 100, 60, WS_VISIBLE | WS_GROUP | CBS_DROPDOWNLIST, 0},
                       {kNested, WC_BUTTON, "Nested", 110, 4, 50, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
                       {IDOK, WC_BUTTON, "OK", 110, 20, 50, 14, WS_VISIBLE | BS_DEFPUSHBUTTON, 0},
                       {IDCANCEL, WC_BUTTON, "Cancel", 110, 36, 50, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
                   });
  registerTemplate(kInnerTemplate, "Inner", 100, 50, kModalDialog,
                   {{IDOK, WC_BUTTON, "OK", 4, 4, 50, 14, WS_VISIBLE, 0}});
  // WS_CHILD without WS_VISIBLE, so a page made from this template starts hidden. The disabled
  // white rectangle kFramePlace draws nothing useful; it only marks where OnInitDialog puts the
  // frame.
  registerTemplate(kPageTemplate, "", 300, 200, WS_CHILD,
                   {{kFramePlace, WC_STATIC, "", 0, 10, 200, 150, WS_DISABLED | SS_WHITERECT, 0},
                    {kStatic, WC_STATIC, "Classes selected:", 0, 0, 100, 8, WS_VISIBLE, 0}});
}

// Holds only an OK button; NameDialog::OnNested runs it as a modal inside the name dialog.
class InnerDialog : public CDialog {
 public:
  explicit InnerDialog(CWnd* parent) : CDialog(kInnerTemplate, parent) {}
};

class NameDialog : public CDialog {
 public:
  explicit NameDialog(CWnd* parent) : CDialog(kNameTemplate, parent) {}
  // Pushed into the edit when the dialog opens, so a script sees "initial" before it types
  // anything.
  CString m_name = "initial";
  int m_flag = 0;
  // Index within the radio group: 0 for First, 1 for Second.
  int m_choice = 0;
  // -1 means no combo entry is selected; DDX_CBIndex stores the index of the chosen string, e.g. 1
  // for "tools.jar".
  int m_module = -1;
  // Count every call to OnOK and OnCancel, including ones that do not end the dialog, so tests can
  // tell which path the modal loop took.
  int oks = 0, cancels = 0;
  INT_PTR innerResult = 0;
  bool innerWhileOpening = false;  // the inner dialog runs from OnInitDialog
  // When set, OnOK is counted but the dialog stays open; the modal loop then ends with IDCANCEL.
  bool refuseOk = false;
  // A duplicated thread handle; OnCloseAfterJob waits on it before accepting. The test that
  // duplicates it also closes it.
  HANDLE job = nullptr;

 protected:
  // The base call runs first. The combo strings are added afterwards, so the -1 index pushed by
  // DDX selects nothing.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CComboBox combo;
    // The CComboBox wrapper is attached only long enough to add strings and is detached before the
    // local object goes out of scope, so the HWND is not left bound to a destroyed wrapper.
    combo.SubclassDlgItem(kModules, this);
    combo.AddString("rt.jar");
    combo.AddString("tools.jar");
    combo.UnsubclassWindow();
    // Runs the inner modal while this dialog is still being initialised, before it is shown.
    if (innerWhileOpening) OnNested();
    return TRUE;
  }
  // Runs in both directions: it fills the controls when the dialog opens, and CDialog::OnOK reads
  // them back into the members. The members change only on OK, never on Cancel.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, m_name);
    DDX_Check(dx, kFlag, m_flag);
    DDX_Radio(dx, kFirstChoice, m_choice);
    DDX_CBIndex(dx, kModules, m_module);
  }
  void OnOK() override {
    ++oks;
    if (!refuseOk) CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancels;
    CDialog::OnCancel();
  }
  // The inner dialog has this dialog as its parent. DoModal blocks here, inside the click handler,
  // until the inner dialog closes.
  afx_msg void OnNested() {
    InnerDialog inner(this);
    innerResult = inner.DoModal();
  }
  // Closes after the job, as the generator dialog's close-after-job message does.
  afx_msg LRESULT OnCloseAfterJob(WPARAM, LPARAM) {
    // Blocks the dialog's thread until the job thread exits. By then the job has already written
    // the edit text that the OnOK below reads back into m_name.
    if (job != nullptr) WaitForSingleObject(job, INFINITE);
    OnOK();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// kNested clicks go to OnNested; WM_USER + 5 is the message JobThread posts to end the dialog.
BEGIN_MESSAGE_MAP(NameDialog, CDialog)
  ON_BN_CLICKED(kNested, OnNested)
  ON_MESSAGE(WM_USER + 5, OnCloseAfterJob)
END_MESSAGE_MAP()

class DialogsTest : public UiTest {
 protected:
  // The templates must be registered before any dialog is built from them. The host is created
  // modeless and acts as the owner for every dialog in these tests.
  void SetUp() override {
    UiTest::SetUp();
    registerDialogs();
    ASSERT_TRUE(host.Create(kHostTemplate));
  }
  CDialog host{kHostTemplate};
};

// The script runs once the dialog for kNameTemplate is up. Its checks are taken before any input,
// so shownName shows what DDX pushed in.
TEST_F(DialogsTest, ScriptedModalDialogExchangesItsData) {
  NameDialog dialog(&host);
  bool ownerDisabled = false;
  std::string shownName;
  ui::onModalDialog(
      [&](CDialog& d) {
        ownerDisabled = !host.IsWindowEnabled();
        shownName = ui::windowState(::GetDlgItem(d.m_hWnd, kName)).text;
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(d.m_hWnd, kName)) << "the first tab stop has the focus";
        ASSERT_TRUE(ui::typeText(::GetDlgItem(d.m_hWnd, kName), "renamed"));
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, kFlag)));
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, kSecondChoice)));
        ASSERT_TRUE(ui::chooseComboItem(::GetDlgItem(d.m_hWnd, kModules), std::string("tools.jar")));
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, IDOK)));
      },
      kNameTemplate);

  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(host.IsWindowEnabled()) << "the owner is enabled again";
  EXPECT_EQ(shownName, "initial");
  EXPECT_EQ(std::string(dialog.m_name), "renamed");
  EXPECT_EQ(dialog.m_flag, 1);
  // The second radio is checked, so the group index is 1.
  EXPECT_EQ(dialog.m_choice, 1);
  EXPECT_EQ(dialog.m_module, 1);
  EXPECT_EQ(dialog.m_hWnd, nullptr) << "the window is gone after DoModal";

  std::vector<ui::ModalRecord> records = ui::modalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].templateId, static_cast<UINT>(kNameTemplate));
  EXPECT_EQ(records[0].caption, "Edit Name");
  EXPECT_TRUE(records[0].scripted);
  EXPECT_EQ(records[0].result, IDOK);
}

// With no script, the modal loop sends the default command, which is Cancel until
// setDefaultModalCommand changes it.
TEST_F(DialogsTest, UnscriptedDialogsGetTheDefaultCommand) {
  NameDialog dialog(&host);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.cancels, 1) << "the default goes through OnCancel, as a click on Cancel would";
  EXPECT_FALSE(ui::modalRecords().front().scripted);

  // With OK as the default, OnOK's DDX reads the untouched edit, so m_name keeps "kept".
  ui::setDefaultModalCommand(IDOK);
  NameDialog accepting(&host);
  accepting.m_name = "kept";
  EXPECT_EQ(accepting.DoModal(), IDOK);
  EXPECT_EQ(accepting.oks, 1);
  EXPECT_EQ(std::string(accepting.m_name), "kept");

  // OnOK runs once and refuses to close; the loop then ends the dialog as cancelled.
  NameDialog refusing(&host);
  refusing.refuseOk = true;
  EXPECT_EQ(refusing.DoModal(), IDCANCEL) << "a dialog that stays open is cancelled";
  EXPECT_EQ(refusing.oks, 1);
}

// Alt+F4 closes a dialog as its close box does, also from a combo box, whose list F4 opens.
TEST_F(DialogsTest, AltF4ClosesTheDialogAlsoFromAComboBox) {
  ui::setModalIdleLimit(2000);
  NameDialog dialog(&host);
  bool dropped = true;
  ui::onModalDialog(
      [&](CDialog& d) {
        HWND combo = ::GetDlgItem(d.m_hWnd, kModules);
        ::SetFocus(combo);
        ASSERT_TRUE(ui::pressKey(combo, XK_F4, ui::kKeyAlt));
        // Read right after Alt+F4. F4 alone would have dropped the list, so false shows the Alt
        // combination went to closing the dialog instead.
        dropped = ui::comboState(combo).dropped;
      },
      kNameTemplate);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.cancels, 1);
  EXPECT_FALSE(dropped);
}

// The edit that gets the first focus of a dialog has its text selected: typing replaces it.
TEST_F(DialogsTest, TypingIntoTheFirstEditReplacesItsText) {
  NameDialog dialog(&host);
  ui::onModalDialog(
      [&](CDialog& d) {
        // One key replaces the whole "initial" text, leaving m_name "x".
        ASSERT_TRUE(ui::pressKey(::GetDlgItem(d.m_hWnd, kName), XK_x));
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, IDOK)));
      },
      kNameTemplate);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::string(dialog.m_name), "x");
}

// Scripts are chosen by template id. The outer script's click on Nested runs the inner DoModal,
// and with it the inner script, before the outer script goes on to Cancel.
TEST_F(DialogsTest, NestedModalDialogsTakeTheirOwnScripts) {
  NameDialog outer(&host);
  bool outerDisabledDuringInner = false;
  ui::onModalDialog(
      [](CDialog& d) {
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, kNested)));
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, IDCANCEL)));
      },
      kNameTemplate);
  ui::onModalDialog(
      [&](CDialog& d) {
        outerDisabledDuringInner = !::IsWindowEnabled(outer.m_hWnd);
        EXPECT_EQ(::GetParent(d.m_hWnd), outer.m_hWnd);
        ASSERT_TRUE(ui::clickButton(::GetDlgItem(d.m_hWnd, IDOK)));
      },
      kInnerTemplate);
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_EQ(outer.innerResult, IDOK);
  EXPECT_TRUE(outerDisabledDuringInner);
  // Records are kept in the order the dialogs end, so the inner dialog, which ends first, comes
  // first.
  std::vector<ui::ModalRecord> records = ui::modalRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].templateId, static_cast<UINT>(kInnerTemplate));
  EXPECT_EQ(records[1].templateId, static_cast<UINT>(kNameTemplate));
}

TEST_F(DialogsTest, ADialogRaisedWhileItsOwnerOpensIsCentredWhereTheOwnerOpens) {
  // The host's horizontal middle is 200 + 600 / 2 = 500, so a dialog centred over it has left +
  // right close to 2 * 500.
  host.MoveWindow(200, 150, 600, 450);
  NameDialog outer(&host);
  outer.innerWhileOpening = true;
  RECT inner{}, opened{};
  ui::onModalDialog(
      [&](CDialog& d) {
        ::GetWindowRect(d.m_hWnd, &inner);
        ui::clickButton(::GetDlgItem(d.m_hWnd, IDOK));
      },
      kInnerTemplate);
  ui::onModalDialog(
      [&](CDialog& d) {
        ::GetWindowRect(d.m_hWnd, &opened);
        ui::clickButton(::GetDlgItem(d.m_hWnd, IDCANCEL));
      },
      kNameTemplate);
  outer.DoModal();
  ASSERT_EQ(outer.innerResult, IDOK) << "the inner dialog ran";
  // Both have the same frame: their client areas share their middle.
  EXPECT_LE(std::abs((inner.left + inner.right) - (opened.left + opened.right)), 1);
  EXPECT_LE(std::abs((inner.top + inner.bottom) - (opened.top + opened.bottom)), 1);
  EXPECT_LE(std::abs((opened.left + opened.right) - 2 * 500), 1) << "and the outer one is centred over the host";
}

// AfxBeginThread builds this object from its runtime class, so the target window is passed through
// a static field rather than a constructor.
class JobThread : public CWinThread {
  DECLARE_DYNCREATE(JobThread)
 public:
  static HWND target;
  // Runs on the new thread: it writes the edit directly, posts the close message, and returns
  // FALSE so the thread exits without a message loop of its own.
  BOOL InitInstance() override {
    Sleep(20);
    ::SetWindowText(::GetDlgItem(target, kName), "from the job");
    ::PostMessage(target, WM_USER + 5, 0, 0);
    return FALSE;
  }
};
IMPLEMENT_DYNCREATE(JobThread, CWinThread)
HWND JobThread::target = nullptr;

TEST_F(DialogsTest, ModalLoopRunsUntilAJobEndsTheDialog) {
  NameDialog dialog(&host);
  ui::onModalDialog([&](CDialog& d) {
    JobThread::target = d.m_hWnd;
    // Created suspended so its handle can be duplicated before the thread can run and exit; MFC's
    // auto-deleting thread object closes its own handle when the thread ends.
    CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(JobThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &dialog.job, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    thread->ResumeThread();
    // The script returns at once; the loop keeps pumping for the job's calls and message.
  });
  // OnCloseAfterJob waits for the thread and then accepts, so DDX reads the text the job wrote.
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::string(dialog.m_name), "from the job");
  CloseHandle(dialog.job);
}

TEST_F(DialogsTest, IdleModalLoopGivesUpAndMissingTemplatesFail) {
  // An empty script leaves nothing to close the dialog, so the loop gives up on idleness, returns
  // IDABORT and marks the record idleTimeout.
  ui::setModalIdleLimit(50);
  NameDialog dialog(&host);
  ui::onModalDialog([](CDialog&) {});
  EXPECT_EQ(dialog.DoModal(), IDABORT);
  EXPECT_TRUE(ui::modalRecords().back().idleTimeout);

  // Template 4242 is never registered; DoModal fails with -1 and must still leave the owner
  // enabled.
  CDialog missing(4242, &host);
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_TRUE(host.IsWindowEnabled());

  NameDialog closed(&host);
  ui::onModalDialog([](CDialog& d) { ASSERT_TRUE(ui::closeWindow(d.m_hWnd)); });
  EXPECT_EQ(closed.DoModal(), IDCANCEL);
  EXPECT_EQ(closed.cancels, 1) << "the close box means Cancel";
}

// --- A page with a frame, a splitter and two list views, as the classes page has them. --------
int gViewsDeleted = 0;
// Reset at the start of the page test and raised by the destructors, so it counts objects that
// deleted themselves.
int gFramesDeleted = 0;

// DECLARE_DYNCREATE is needed because the splitter builds each view from RUNTIME_CLASS. Each item
// change is reflected back to the view itself.
class ClassList : public CListView {
  DECLARE_DYNCREATE(ClassList)
 public:
  ~ClassList() override { ++gViewsDeleted; }

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    cs.style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    return CListView::PreCreateWindow(cs);
  }
  afx_msg void OnItemChanged(NMHDR* header, LRESULT* result) {
    const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Walks up view → splitter → frame → page and sends WM_USER + 1 with the changed row and this
    // view's HWND. Every change is sent, selection or focus alike.
    GetParent()->GetParent()->GetParent()->SendMessage(WM_USER + 1, static_cast<WPARAM>(change->iItem),
                                                       reinterpret_cast<LPARAM>(m_hWnd));
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(ClassList, CListView)
BEGIN_MESSAGE_MAP(ClassList, CListView)
  ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, OnItemChanged)
END_MESSAGE_MAP()

class Frame : public CFrameWnd {
 public:
  // CFrameWnd deletes itself after its last message, so this counter rises without any delete in
  // the page.
  ~Frame() override { ++gFramesDeleted; }
};

class ClassesPage : public CDialog {
 public:
  ClassesPage() : CDialog(kPageTemplate) {}
  // Allocated with new in OnCreate and never deleted by the page; the frame deletes itself.
  Frame* frame = nullptr;
  CSplitterWnd splitter;
  // Starts true, so the false the test expects can only come from OnCreate actually running.
  bool controlsAtCreate = true;
  bool controlsAtInit = false;
  std::vector<std::pair<int, HWND>> changes;
  int shows = 0;

 protected:
  // WM_CREATE comes before the template's controls exist, so the frame and splitter are built here
  // but can only be placed in OnInitDialog.
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    controlsAtCreate = ::GetDlgItem(m_hWnd, kFramePlace) != nullptr;
    LPCTSTR cls = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW, LoadCursor(nullptr, IDC_ARROW),
                                      static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    frame = new Frame;
    // Created 1×1 and then sized to 100×100 so the splitter is made inside a non-empty frame;
    // OnInitDialog moves it onto the marker.
    frame->Create(cls, "", WS_CHILD, CRect(0, 0, 1, 1), this);
    frame->ShowWindow(SW_SHOW);
    frame->MoveWindow(0, 0, 100, 100);
    splitter.CreateStatic(frame, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST);
    splitter.CreateView(0, 0, RUNTIME_CLASS(ClassList), CSize(0, 0), nullptr);
    splitter.CreateView(0, 1, RUNTIME_CLASS(ClassList), CSize(0, 0), nullptr);
    // Column 0 gets an ideal width of 250 and a minimum of 0; the second pane takes what remains
    // after the splitter gap.
    splitter.SetColumnInfo(0, 250, 0);
    return 0;
  }
  // The controls exist by now. The marker's screen rectangle is turned into page client
  // coordinates and the frame is moved onto it.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    controlsAtInit = ::GetDlgItem(m_hWnd, kFramePlace) != nullptr;
    CRect place;
    GetDlgItem(kFramePlace)->GetWindowRect(&place);
    ScreenToClient(&place);
    frame->MoveWindow(&place);
    static_cast<CListView*>(splitter.GetPane(0, 0))->GetListCtrl().InsertColumn(0, "Names", LVCFMT_LEFT, 240);
    return TRUE;
  }
  afx_msg LRESULT OnClassChanged(WPARAM row, LPARAM view) {
    changes.emplace_back(static_cast<int>(row), reinterpret_cast<HWND>(view));
    return 0;
  }
  // Counts only showings, so one SW_SHOW gives exactly 1.
  afx_msg void OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show) ++shows;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ClassesPage, CDialog)
  ON_WM_CREATE()
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(WM_USER + 1, OnClassChanged)
END_MESSAGE_MAP()

TEST_F(DialogsTest, PageWithSplitterViewsReflectsListChangesToThePage) {
  gViewsDeleted = gFramesDeleted = 0;
  ClassesPage page;
  ASSERT_TRUE(page.Create(kPageTemplate, &host));
  EXPECT_FALSE(page.controlsAtCreate) << "WM_CREATE comes before the controls";
  EXPECT_TRUE(page.controlsAtInit);
  EXPECT_FALSE(page.IsWindowVisible()) << "a page without WS_VISIBLE starts hidden";
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(page.shows, 1);

  // The frame sits on its marker; the splitter fills it; the first column is 250 wide.
  CRect frameRect, markerRect;
  page.frame->GetWindowRect(&frameRect);
  page.GetDlgItem(kFramePlace)->GetWindowRect(&markerRect);
  EXPECT_EQ(frameRect, markerRect);
  CWnd* left = page.splitter.GetPane(0, 0);
  CWnd* right = page.splitter.GetPane(0, 1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(left->IsKindOf(RUNTIME_CLASS(CListView)));
  CRect leftRect, rightRect;
  left->GetWindowRect(&leftRect);
  right->GetWindowRect(&rightRect);
  EXPECT_EQ(leftRect.Width(), 250);
  // The right pane starts after the 250-wide left pane plus the splitter's gap.
  EXPECT_EQ(rightRect.left - frameRect.left, 250 + CSplitterWnd::kSplitterGap);
  EXPECT_EQ(rightRect.right, frameRect.right);
  EXPECT_EQ(leftRect.Height(), frameRect.Height());

  CListCtrl& list = static_cast<CListView*>(left)->GetListCtrl();
  list.InsertItem(0, "java.lang.String");
  list.InsertItem(1, "java.util.Map");
  ASSERT_TRUE(ui::clickListItem(left->m_hWnd, 1));
  ASSERT_TRUE(ui::clickListItem(left->m_hWnd, 0));
  // Row 1 selected; then row 0 selected, which first takes row 1's selection and focus.
  std::vector<std::pair<int, HWND>> expected{
      {1, left->m_hWnd}, {1, left->m_hWnd}, {1, left->m_hWnd}, {0, left->m_hWnd}};
  EXPECT_EQ(page.changes, expected);

  // Destruction: WM_DESTROY from the page down, WM_NCDESTROY from the leaves up; the frame
  // and the views delete themselves.
  HWND pageWindow = page.m_hWnd, frameWindow = page.frame->m_hWnd, splitterWindow = page.splitter.m_hWnd;
  ui::startMessageLog();
  page.DestroyWindow();
  std::vector<HWND> destroyed, finished;
  for (const ui::LoggedMessage& m : ui::messageLog()) {
    if (m.message == WM_DESTROY) destroyed.push_back(m.window);
    if (m.message == WM_NCDESTROY) finished.push_back(m.window);
  }
  // Returns the window's index in the log, or the vector's size if the window never appears, which
  // makes a missing window count as last.
  auto at = [](const std::vector<HWND>& v, HWND w) { return std::find(v.begin(), v.end(), w) - v.begin(); };
  EXPECT_LT(at(destroyed, pageWindow), at(destroyed, frameWindow));
  EXPECT_LT(at(destroyed, frameWindow), at(destroyed, splitterWindow));
  EXPECT_GT(at(finished, pageWindow), at(finished, frameWindow));
  EXPECT_GT(at(finished, frameWindow), at(finished, splitterWindow));
  EXPECT_EQ(gFramesDeleted, 1);
  EXPECT_EQ(gViewsDeleted, 2);
  // The splitter is a member, not heap-allocated, so it is not deleted; only its window handle is
  // cleared.
  EXPECT_EQ(page.splitter.m_hWnd, nullptr);
}

TEST_F(DialogsTest, FontsAreRecordedAndTheirLifetimeChecked) {
  LOGFONT dialogFont{};
  ASSERT_NE(host.GetFont(), nullptr);
  host.GetFont()->GetLogFont(&dialogFont);
  EXPECT_EQ(dialogFont.lfHeight, -11);
  EXPECT_STREQ(dialogFont.lfFaceName, "MS Sans Serif");

  CWnd* caption = host.GetDlgItem(kStatic);
  CFont title;
  // Height -25, weight 400, output precision 3, clip precision 2, quality 2, pitch and family 20;
  // the recorded LOGFONT is checked field by field against these.
  ASSERT_TRUE(title.CreateFont(-25, 0, 0, 0, 400, 0, 0, 0, 0, 3, 2, 2, 20, "Times New Roman"));
  caption->SetFont(&title);
  ui::WindowState state = ui::windowState(caption->m_hWnd);
  EXPECT_EQ(state.font, static_cast<HFONT>(title));
  ui::FontState font = ui::fontState(state.font);
  ASSERT_TRUE(font.alive);
  EXPECT_EQ(font.logFont.lfHeight, -25);
  EXPECT_EQ(font.logFont.lfWeight, 400);
  EXPECT_EQ(font.logFont.lfOutPrecision, 3);
  EXPECT_EQ(font.logFont.lfClipPrecision, 2);
  EXPECT_EQ(font.logFont.lfQuality, 2);
  EXPECT_EQ(font.logFont.lfPitchAndFamily, 20);
  EXPECT_STREQ(font.logFont.lfFaceName, "Times New Roman");
  EXPECT_EQ(caption->GetFont(), &title) << "the control reports the program's own object";

  {
    LOGFONT shortLived = font.logFont;
    shortLived.lfHeight = -12;
    // The CFont destructor deletes the GDI font at the closing brace, while the control keeps the
    // handle.
    CFont temporary;
    temporary.CreateFontIndirect(&shortLived);
    caption->SetFont(&temporary);
  }
  // The control still holds the handle of a font object that no longer exists.
  EXPECT_FALSE(ui::fontState(ui::windowState(caption->m_hWnd).font).alive);
}

TEST_F(DialogsTest, WindowsKeepTheModuleLoaded) {
  // Returns 1 while the host window exists and 0 once it is destroyed.
  EXPECT_EQ(AfxDllCanUnloadNow(), 1) << "the host dialog is still open";
  host.DestroyWindow();
  EXPECT_EQ(AfxDllCanUnloadNow(), 0);
}

}  // namespace
