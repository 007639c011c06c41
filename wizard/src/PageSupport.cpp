/*
 * Helpers shared by the wizard pages: tree image indices from Java access flags, the two-view
 * split frame and typed access to its panes, page template registration, child geometry, and
 * setting up, filling and laying out list controls.
 */
#include "PageSupport.h"

#include "JavaTypes.h"
#include "WizardResources.h"

#include <utility>

namespace wizardpages {

namespace {

// Tests in the order public, protected, private, falling back to package access. So a public
// static method gets kImageStaticMethod + kAccessPublic.
int accessOffset(uint16_t accessFlags) {
  if (accessFlags & kAccPublic) return kAccessPublic;
  if (accessFlags & kAccProtected) return kAccessProtected;
  if (accessFlags & kAccPrivate) return kAccessPrivate;
  return kAccessPackage;
}

bool isStatic(uint16_t accessFlags) { return (accessFlags & kAccStatic) != 0; }

}  // namespace

int fieldImage(uint16_t accessFlags) {
  return (isStatic(accessFlags) ? kImageStaticField : kImageField) + accessOffset(accessFlags);
}

int methodImage(uint16_t accessFlags) {
  return (isStatic(accessFlags) ? kImageStaticMethod : kImageMethod) + accessOffset(accessFlags);
}

int constructorImage(uint16_t accessFlags) { return kImageConstructor + accessOffset(accessFlags); }

// Builds a child frame on `page` holding a one-row, two-column static splitter, with the left
// column 250 wide. Returns null only when the frame cannot be created; if the splitter fails, the
// frame comes back without views.
CFrameWnd* CreateSplitFrame(CWnd& page, CSplitterWnd& splitter, CRuntimeClass* leftView, CRuntimeClass* rightView) {
  LPCTSTR windowClass =
      AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW, LoadCursor(nullptr, IDC_ARROW),
                          static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), LoadIcon(nullptr, IDI_APPLICATION));
  CFrameWnd* frame = new CFrameWnd;
  if (!frame->Create(windowClass, "", WS_CHILD, CRect(0, 0, 1, 1), &page)) {
    delete frame;  // no window was made, so nothing deletes it
    return nullptr;
  }
  frame->ShowWindow(SW_SHOW);
  // A placeholder size; PlaceSplitFrame later moves the frame onto the IDC_FRAME_PLACE rectangle.
  frame->MoveWindow(0, 0, 100, 100);
  if (splitter.CreateStatic(frame, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) {
    splitter.CreateView(0, 0, leftView, CSize(0, 0), nullptr);
    splitter.CreateView(0, 1, rightView, CSize(0, 0), nullptr);
    splitter.SetColumnInfo(0, 250, 0);
    // The panes are controls of the page: Tab reaches them as it does the page's others.
    for (int column = 0; column < 2; ++column) {
      if (CWnd* pane = splitter.GetPane(0, column)) pane->ModifyStyle(0, WS_TABSTOP);
    }
  }
  return frame;
}

namespace {

// Returns null when the splitter has no window or the pane is of another class, so the typed
// getters below cast only a matching pane.
CWnd* paneOf(const CSplitterWnd& splitter, int column, const CRuntimeClass* viewClass) {
  if (splitter.GetSafeHwnd() == nullptr) return nullptr;
  CWnd* pane = splitter.GetPane(0, column);
  return pane != nullptr && pane->IsKindOf(viewClass) ? pane : nullptr;
}

}  // namespace

CClassList* ClassListPane(const CSplitterWnd& splitter, int column) {
  return static_cast<CClassList*>(paneOf(splitter, column, RUNTIME_CLASS(CClassList)));
}

CMemberView* MemberViewPane(const CSplitterWnd& splitter, int column) {
  return static_cast<CMemberView*>(paneOf(splitter, column, RUNTIME_CLASS(CMemberView)));
}

// Pages are child templates with DS_CONTROL, so they sit inside the parent dialog and take part in
// its tab order.
void RegisterPageTemplate(UINT id, int cx, int cy, std::vector<ui::ControlTemplate> controls) {
  ui::DialogTemplate page;
  page.cx = cx;
  page.cy = cy;
  page.style = WS_CHILD | DS_CONTROL;
  page.controls = std::move(controls);
  ui::registerDialog(id, page);
}

// Converts a control's screen rectangle into the page's client coordinates.
CRect ChildRect(const CWnd& page, const CWnd& control) {
  CRect rect;
  control.GetWindowRect(&rect);
  page.ScreenToClient(&rect);
  return rect;
}

// Does nothing unless the frame has a window and the page has the placeholder control.
void PlaceSplitFrame(CWnd& page, CFrameWnd* frame) {
  CWnd* place = page.GetDlgItem(IDC_FRAME_PLACE);
  if (frame == nullptr || frame->GetSafeHwnd() == nullptr || place == nullptr) return;
  CRect rect = ChildRect(page, *place);
  frame->MoveWindow(&rect);
  frame->ShowWindow(SW_SHOW);
}

// Columns are added in the given order, all left-aligned, and the extended style is added to the
// existing one.
void InitReportList(CListCtrl& list, DWORD extendedStyle, std::initializer_list<ListColumn> columns) {
  list.SetExtendedStyle(list.GetExtendedStyle() | extendedStyle);
  int index = 0;
  for (const ListColumn& column : columns) list.InsertColumn(index++, column.title, LVCFMT_LEFT, column.width);
}

void InitCheckList(CListCtrl& list, LPCTSTR title, int width) {
  if (list.GetSafeHwnd() == nullptr) return;
  InitReportList(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT, {{title, width}});
}

// Rows follow the map's order. `admit` picks the classes, and the member pointer `flag` gives each
// row's check.
void FillCheckList(CListCtrl& list, const ClassSettingsMap* classes, bool (*admit)(const ClassSettings&),
                   bool ClassSettings::*flag) {
  if (list.GetSafeHwnd() == nullptr) return;
  list.DeleteAllItems();
  if (classes == nullptr) return;
  for (const auto& entry : *classes) {
    if (!admit(entry.second)) continue;
    int row = list.InsertItem(list.GetItemCount(), entry.first);
    if (row >= 0) list.SetCheck(row, entry.second.*flag ? TRUE : FALSE);
  }
}

// The description spans the full width, and the list starts 5 pixels below it and runs to the
// bottom, its height clamped at zero.
void LayoutCheckListPage(CWnd& page, CWnd& description, CWnd& list, int cx, int cy) {
  if (page.GetSafeHwnd() == nullptr || description.GetSafeHwnd() == nullptr || list.GetSafeHwnd() == nullptr) return;
  CRect text = ChildRect(page, description);
  description.MoveWindow(0, text.top, cx, text.Height());
  int top = text.bottom + 5;
  list.MoveWindow(0, top, cx, cy > top ? cy - top : 0);
}

// Each button keeps its vertical position and is moved flush with the right edge. The list stops 5
// pixels left of the first button and reaches the page bottom. For example, with a client right of
// 500 and a first button 75 wide, the button's left is 425 and the list's right is 420. Any button
// without a window stops the whole layout.
void LayoutButtonListPage(CWnd& page, std::initializer_list<CWnd*> buttons, CWnd& description, CWnd& list) {
  if (page.GetSafeHwnd() == nullptr || description.GetSafeHwnd() == nullptr || list.GetSafeHwnd() == nullptr ||
      buttons.size() == 0) {
    return;
  }
  for (CWnd* button : buttons) {
    if (button->GetSafeHwnd() == nullptr) return;
  }
  CRect client;
  page.GetClientRect(&client);
  CRect listRect = ChildRect(page, list);
  listRect.right = client.right;
  for (CWnd* button : buttons) {
    CRect rect = ChildRect(page, *button);
    rect.OffsetRect(client.right - rect.right, 0);
    if (button == *buttons.begin()) listRect.right = rect.left - 5;
    button->MoveWindow(&rect);
  }
  CRect infoRect = ChildRect(page, description);
  infoRect.right = client.right;
  listRect.bottom = client.bottom;
  description.MoveWindow(&infoRect);
  list.MoveWindow(&listRect);
}

}  // namespace wizardpages
