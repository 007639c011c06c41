// Shared by the tests of the wizard's pages: a page shown alone in the test generator dialog
// (PageHost, over a progress bar that keeps what the jobs report; or the PagesTest fixture, with
// the fixture classes as the only module and the generator's global switches off), and small
// readers of the driver's state.
#pragma once

#include "PercentBar.h"
#include "ProjectModel.h"
#include "UiDriver.h"
#include "Win32.h"
#include "WizardResources.h"
#include "WizardTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace pagestest {

// The dialog's progress bar, keeping every text and position the jobs gave it (it records on
// the dialog's thread, where the jobs' calls arrive).
class RecordingBar : public CPercentBar {
 public:
  std::vector<std::string> texts;  // every window text set, in order ("" when cleared)
  std::vector<int> positions;      // every position set, in order

  // The texts set that were not empty.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> shown;
    for (const std::string& text : texts) {
      if (!text.empty()) shown.push_back(text);
    }
    return shown;
  }
  void forget() {
    texts.clear();
    positions.clear();
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SETTEXT) texts.emplace_back(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
    if (message == PBM_SETPOS) positions.push_back(static_cast<int>(wParam));
    return CPercentBar::WindowProc(message, wParam, lParam);
  }
};

// The test generator dialog with `Page` as its one shown and current page, and the dialog's
// progress bar bound to a RecordingBar.
template <class Page>
class PageHost {
 public:
  PageHost() : dialog(std::make_unique<wizardtest::TestWizardDialog>()) {}
  ~PageHost() { close(); }

  // Opens the dialog and creates the page in its frame; false when either fails.
  bool open() {
    if (!dialog->open()) return false;
    if (!bar.SubclassDlgItem(IDC_PROGRESS_BAR, dialog.get())) return false;
    CWnd* frame = CWnd::FromHandle(dialog->control(IDC_PAGE_FRAME));
    if (!page.Create(Page::IDD, frame)) return false;
    CRect area;
    frame->GetClientRect(&area);
    page.MoveWindow(&area);
    dialog->m_page.ShowWindow(SW_HIDE);
    dialog->m_pCurrentPage = &page;
    page.ShowWindow(SW_SHOW);
    ui::pumpMessages();
    return true;
  }
  // Destroys the page (stopping its job) and the dialog.
  void close() {
    if (page.GetSafeHwnd() != nullptr) page.DestroyWindow();
    if (bar.GetSafeHwnd() != nullptr) bar.UnsubclassWindow();
    if (dialog != nullptr && dialog->GetSafeHwnd() != nullptr) dialog->DestroyWindow();
    ui::pumpMessages();
  }

  HWND control(int id) const { return ::GetDlgItem(page.m_hWnd, id); }
  bool enabled(int id) const { return ::IsWindowEnabled(control(id)) != FALSE; }
  bool click(int id) { return ui::clickButton(control(id)); }
  // Whether the worker's switch left Generate, StoreSettings, the tree and the page enabled.
  bool wizardEnabled() const {
    return dialog->enabled(IDOK) && dialog->enabled(IDC_STORE_SETTINGS) && dialog->enabled(IDC_PAGE_TREE) &&
           ::IsWindowEnabled(page.m_hWnd) != FALSE;
  }
  // Pumps until the page's job has ended; false when it did not in time.
  bool waitForJob() {
    bool ended = ui::pumpUntil([this] { return !page.IsJobRunning(); });
    ui::pumpMessages();
    return ended;
  }
  // Hides and shows the page again, as a switch to another page and back does.
  void showAgain() {
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    ui::pumpMessages();
  }

  std::unique_ptr<wizardtest::TestWizardDialog> dialog;
  RecordingBar bar;
  Page page;
};

// The fixture of the tests of the classes page, the member filters and the check-list pages:
// the fixture classes as the only module, the generator's global switches off, and the test
// wizard dialog open.
class PagesTest : public wizardtest::WizardUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the page from its template in the dialog's page frame, places it over the frame,
  // hides the dialog's own page and shows this one.
  void host(CDialog& page, UINT templateId);

  // Adds a class to the model.
  ClassSettings& addClass(const char* name, unsigned char type = 0, bool hasNatives = false);

  wizardtest::TestWizardDialog dialog;
  ClassSettingsMap classes;
  GlobalFilter filter;
};

// Rows of a list control: the texts of column `column` ("" for a row without it), the texts of
// column 0, the images, the check boxes.
std::vector<std::string> columnTexts(HWND list, size_t column = 0);
std::vector<std::string> rowTexts(HWND list);
std::vector<int> rowImages(HWND list);
std::vector<bool> rowChecks(HWND list);

// Selects the given rows at once (several rows cannot be clicked together).
void selectRows(HWND list, const std::vector<int>& rows);

// The texts of the message boxes of the win32 journal with that caption, in order.
std::vector<std::string> messageBoxTexts(const std::string& caption);

// The window of a splitter's pane in row 0.
HWND paneWindow(const CSplitterWnd& splitter, int column);

// The first tree item with the text (depth first); fails the test when there is none.
ui::TreeItemState treeItem(HWND tree, const std::string& text);
bool hasTreeItem(HWND tree, const std::string& text);
// The texts of the children of the item with the text, in order.
std::vector<std::string> childTexts(HWND tree, const std::string& text);

}  // namespace pagestest
