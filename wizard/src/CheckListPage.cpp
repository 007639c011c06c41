/*
 * Shows a page that lists classes with check boxes, each box mirroring one bool flag of the
 * class's ClassSettings. The Kind given to the constructor names the list control, its column
 * title, which classes are admitted and the flag, as a member pointer. Each time the page is
 * shown, the list is refilled from the model. A box that the user switches is written back into
 * the map, after the OnFlagSwitching hook has seen the class.
 */
#include "CheckListPage.h"

#include "PageSupport.h"

BEGIN_MESSAGE_MAP(CCheckListPage, CDialog)
  ON_WM_PAINT()
  ON_WM_SHOWWINDOW()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CCheckListPage::CCheckListPage(UINT templateId, const Kind& kind, CWnd* parent)
    : CDialog(templateId, parent), m_pClassSettings(nullptr), m_kind(kind), m_bFilling(false) {}

void CCheckListPage::SetClassSettings(ClassSettingsMap* classSettings) { m_pClassSettings = classSettings; }

void CCheckListPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, m_kind.listId, m_listClasses);
  DDX_Control(dx, IDC_DESCRIPTION, m_staticDescription);
}

BOOL CCheckListPage::OnInitDialog() {
  CDialog::OnInitDialog();
  wizardpages::InitCheckList(m_listClasses, m_kind.columnTitle, 528);
  return TRUE;
}

// Hiding the page changes nothing; only showing it refills the boxes.
void CCheckListPage::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  // The boxes set from the model are no change of the user's.
  m_bFilling = true;
  wizardpages::FillCheckList(m_listClasses, m_pClassSettings, m_kind.admit, m_kind.flag);
  m_bFilling = false;
}

// The list's id comes from m_kind at run time and cannot appear in the static message map, so its
// LVN_ITEMCHANGED is caught here; every other notification goes on to CDialog.
BOOL CCheckListPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header == nullptr || header->idFrom != m_kind.listId || header->code != LVN_ITEMCHANGED) {
    return CDialog::OnNotify(wParam, lParam, result);
  }
  *result = 0;
  OnItemChanged(*reinterpret_cast<const NMLISTVIEW*>(header));
  return TRUE;
}

void CCheckListPage::OnItemChanged(const NMLISTVIEW& change) {
  if (m_bFilling || m_pClassSettings == nullptr || (change.uChanged & LVIF_STATE) == 0) return;
  // The state image index is held in bits 12 to 15 of the item state: 0 means no box, 1 unchecked,
  // 2 checked.
  const UINT before = (change.uOldState & LVIS_STATEIMAGEMASK) >> 12;
  const UINT after = (change.uNewState & LVIS_STATEIMAGEMASK) >> 12;
  // Only a box that changed between unchecked (1) and checked (2); a row getting its box first
  // is no switch.
  if (before == after || before == 0 || after == 0) return;
  if (change.iItem < 0 || change.iItem >= m_listClasses.GetItemCount()) return;
  CString name = m_listClasses.GetItemText(change.iItem, 0);
  // operator[] adds an entry with default settings for a listed name that the map does not hold
  // yet.
  ClassSettings& settings = (*m_pClassSettings)[name];
  // The hook runs before the flag is written, so it still sees the former value.
  OnFlagSwitching(name, settings);
  settings.*m_kind.flag = after == 2;
}

void CCheckListPage::OnFlagSwitching(const CString&, ClassSettings&) {}

void CCheckListPage::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  wizardpages::LayoutCheckListPage(*this, m_staticDescription, m_listClasses, cx, cy);
}

void CCheckListPage::OnPaint() {
  CPaintDC dc(this);
  m_captionFont.Apply(*this, {&m_staticDescription});
}
