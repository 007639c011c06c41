/*
 * Shared setup and probes for the wizard page tests. PagesTest::SetUp registers the page
 * templates, clears the generator's eight field and method exclusion switches, and points the
 * class repository at the fake JRE plus the fixture classes before it opens the dialog. host()
 * swaps a test page into the dialog's page frame in place of its own page. The free helpers read
 * list, tree and message-box state back as plain vectors, so tests can compare it with EXPECT_EQ.
 */
#include "PagesTestSupport.h"

#include "ClassRepository.h"
#include "ProxyGenerator.h"
#include "TestPaths.h"

namespace pagestest {

namespace {

void resetGenerator() {
  // Every exclusion switch is turned off so that no test inherits another test's filter settings.
  for (bool (*setter)(bool) :
       {setFieldsExcludeInherited, setFieldsExcludeRegular, setFieldsExcludePrivate, setFieldsExcludeProtected,
        setMethodsExcludeInherited, setMethodsExcludeRegular, setMethodsExcludePrivate, setMethodsExcludeProtected}) {
    setter(false);
  }
  ClassRepository::resetModules("");
}

}  // namespace

void PagesTest::SetUp() {
  WizardUiTest::SetUp();
  registerClassesPageTemplate();
  registerFilterDialogTemplate();
  registerGlobalFilterPageTemplate();
  registerLocalFilterPageTemplate();
  registerNativesPageTemplate();
  registerInterfacesPageTemplate();
  registerDelegatorsPageTemplate();
  resetGenerator();
  // The repository is reset before the fixture classes are added, so they sit on top of the fake
  // JRE only.
  ClassRepository::resetModules(kavrin_test::kFakeJre);
  ClassRepository::addModule(kavrin_test::kFixtureClasses);
  // Every template has to be registered before the dialog opens, since its pages are created from
  // them.
  ASSERT_TRUE(dialog.open());
}

void PagesTest::TearDown() {
  // The generator is reset after the base teardown as well, so no switch set by a test remains.
  WizardUiTest::TearDown();
  resetGenerator();
}

void PagesTest::host(CDialog& page, UINT templateId) {
  CWnd* frame = dialog.GetDlgItem(IDC_PAGE_FRAME);
  ASSERT_NE(frame, nullptr);
  // The page becomes a child of the frame and is sized to the frame's client area.
  ASSERT_TRUE(page.Create(templateId, frame));
  CRect area;
  frame->GetClientRect(&area);
  page.MoveWindow(&area);
  // The dialog's own page is hidden and m_pCurrentPage is pointed at the test page, so the dialog
  // treats that page as the current one.
  dialog.m_page.ShowWindow(SW_HIDE);
  page.ShowWindow(SW_SHOW);
  dialog.m_pCurrentPage = &page;
  ui::pumpMessages();
}

ClassSettings& PagesTest::addClass(const char* name, unsigned char type, bool hasNatives) {
  // operator[] creates a default entry when the name is missing; otherwise the existing entry is
  // updated in place and its other fields are kept.
  ClassSettings& settings = classes[name];
  settings.TYPE = type;
  settings.bHasNativeMethods = hasNatives;
  return settings;
}

std::vector<std::string> columnTexts(HWND list, size_t column) {
  std::vector<std::string> texts;
  for (const ui::ListItemState& item : ui::listState(list).items) {
    // A row without that column yields an empty string, so the result always has one entry per
    // row.
    texts.push_back(column < item.texts.size() ? item.texts[column] : std::string());
  }
  return texts;
}

std::vector<std::string> rowTexts(HWND list) { return columnTexts(list, 0); }

std::vector<int> rowImages(HWND list) {
  std::vector<int> images;
  for (const ui::ListItemState& item : ui::listState(list).items) images.push_back(item.image);
  return images;
}

std::vector<bool> rowChecks(HWND list) {
  std::vector<bool> checks;
  for (const ui::ListItemState& item : ui::listState(list).items) checks.push_back(item.checked);
  return checks;
}

void selectRows(HWND list, const std::vector<int>& rows) {
  for (int row : rows) {
    LVITEM item{};
    // stateMask limits the change to the selected bit; other rows and states are left unchanged.
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    ::SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
}

std::vector<std::string> messageBoxTexts(const std::string& caption) {
  std::vector<std::string> texts;
  for (const win32::JournalEntry& entry : win32::journal()) {
    // Only message boxes with exactly this caption count, in the order they were shown.
    if (entry.kind == "MessageBox" && entry.caption == caption) texts.push_back(entry.text);
  }
  return texts;
}

HWND paneWindow(const CSplitterWnd& splitter, int column) {
  CWnd* pane = splitter.GetPane(0, column);
  return pane != nullptr ? pane->m_hWnd : nullptr;
}

ui::TreeItemState treeItem(HWND tree, const std::string& text) {
  for (const ui::TreeItemState& item : ui::treeState(tree).items) {
    if (item.text == text) return item;
  }
  // When no item matches, a non-fatal failure is recorded and a default state is returned, so the
  // test goes on.
  ADD_FAILURE() << "no tree item \"" << text << "\"";
  return ui::TreeItemState{};
}

bool hasTreeItem(HWND tree, const std::string& text) {
  for (const ui::TreeItemState& item : ui::treeState(tree).items) {
    if (item.text == text) return true;
  }
  return false;
}

std::vector<std::string> childTexts(HWND tree, const std::string& text) {
  ui::TreeState state = ui::treeState(tree);
  // The parent is the first item with that text; only its direct children are collected, and the
  // result is empty when no item matches.
  HTREEITEM parent = nullptr;
  for (const ui::TreeItemState& item : state.items) {
    if (item.text == text) {
      parent = item.handle;
      break;
    }
  }
  std::vector<std::string> children;
  if (parent == nullptr) return children;
  for (const ui::TreeItemState& item : state.items) {
    if (item.parent == parent) children.push_back(item.text);
  }
  return children;
}

}  // namespace pagestest
