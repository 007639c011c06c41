/*
 * Implements the page that edits the name substitutions for the generated C++ code and the two
 * prefix switches. The page keeps no copy of the model: SetModel hands it the substitution map and
 * two flags. Each handler reads the controls with UpdateData(TRUE), changes the map, updates the
 * list to match and writes the controls back with UpdateData(FALSE). m_nSelected tracks the
 * selected row and is -1 when there is none; OnItemChanged and SelectRow keep it, and Update and
 * Delete do nothing without it. Each showing rebuilds the list from the map, and OnSize spreads
 * the edit row over the width.
 */
#include "SubstituteNamesPage.h"

#include "PageSupport.h"
#include "ProxyGenerator.h"

#include <algorithm>

// Sizes and places are in dialog units of the 350 by 251 template: the description on top, the
// list below it, the edit row at 207 to 221, and the buttons and prefix boxes at 229. OnSize later
// widens the description, the list and the edit row in pixels.
void registerSubstituteNamesPageTemplate() {
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD edit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_VCENTER;
  wizardpages::RegisterPageTemplate(
      IDD_SUBSTITUTE_NAMES_PAGE, 350, 251,
      {
          {IDC_DESCRIPTION, WC_STATIC, "Substitute the names which are ambiguous in C++ Code.", 0, 0, 350, 16,
           WS_VISIBLE | SS_LEFT, 0},
          {IDC_SUBSTITUTE_LIST, WC_LISTVIEW, "", 1, 21, 343, 183,
           WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP |
               LVS_NOSORTHEADER,
           0},
          {IDC_OLD_NAME, WC_EDIT, "", 43, 207, 40, 14, edit, 0},
          {IDC_SUBSTITUTE_LABEL, WC_STATIC, "Subsitute:", 6, 210, 32, 8, WS_VISIBLE | SS_LEFT, 0},
          {IDC_WITH_LABEL, WC_STATIC, "with:", 97, 210, 16, 8, WS_VISIBLE | SS_LEFT, 0},
          {IDC_NEW_NAME, WC_EDIT, "", 181, 207, 64, 14, edit, 0},
          {IDC_ADD, WC_BUTTON, "Add", 9, 229, 50, 14, button, 0},
          {IDC_UPDATE, WC_BUTTON, "Update", 64, 229, 50, 14, button, 0},
          {IDC_DELETE, WC_BUTTON, "Delete", 119, 229, 50, 14, button, 0},
          {IDC_FIELD_PREFIX, WC_BUTTON, "Add Field Prefix", 195, 231, 65, 10, check, 0},
          {IDC_METHOD_PREFIX, WC_BUTTON, "Add Method Prefix", 267, 231, 74, 10, check, 0},
      });
}

// Besides the buttons, the map routes list selection changes to OnItemChanged, each showing of the
// page to OnShowWindow (which reloads the model) and resizing to OnSize.
BEGIN_MESSAGE_MAP(CSubstituteNamesPage, CDialog)
  ON_WM_PAINT()
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_BN_CLICKED(IDC_DELETE, OnDelete)
  ON_BN_CLICKED(IDC_UPDATE, OnUpdate)
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_SUBSTITUTE_LIST, OnItemChanged)
  ON_BN_CLICKED(IDC_FIELD_PREFIX, OnFieldPrefix)
  ON_BN_CLICKED(IDC_METHOD_PREFIX, OnMethodPrefix)
END_MESSAGE_MAP()

CSubstituteNamesPage::CSubstituteNamesPage(CWnd* parent)
    : CDialog(IDD, parent),
      m_nFieldPrefixCheck(0),
      m_nMethodPrefixCheck(0),
      m_nSelected(-1),
      m_pSubstitutions(nullptr),
      m_pFieldPrefix(nullptr),
      m_pMethodPrefix(nullptr) {}

// The pointers are stored as given, and the page reads and writes the model through them. Until
// this is called they are null, and every handler that needs them returns at once. Calling it
// before the page is shown lets OnShowWindow fill the list.
void CSubstituteNamesPage::SetModel(NameSubstitutionMap* substitutions, bool* fieldPrefix, bool* methodPrefix) {
  m_pSubstitutions = substitutions;
  m_pFieldPrefix = fieldPrefix;
  m_pMethodPrefix = methodPrefix;
}

// The DDX_Control calls attach the members to the template's controls on the first exchange, which
// CDialog::OnInitDialog makes. The text and check exchanges then copy, in the direction UpdateData
// is given, between the edits and boxes and m_strOldName, m_strNewName and the two check ints (0
// or 1).
void CSubstituteNamesPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_METHOD_PREFIX, m_chkMethodPrefix);
  DDX_Control(dx, IDC_FIELD_PREFIX, m_chkFieldPrefix);
  DDX_Control(dx, IDC_SUBSTITUTE_LIST, m_listNames);
  DDX_Control(dx, IDC_UPDATE, m_btnUpdate);
  DDX_Control(dx, IDC_WITH_LABEL, m_staticWith);
  DDX_Control(dx, IDC_SUBSTITUTE_LABEL, m_staticSubstitute);
  DDX_Control(dx, IDC_OLD_NAME, m_editOldName);
  DDX_Control(dx, IDC_NEW_NAME, m_editNewName);
  DDX_Control(dx, IDC_DELETE, m_btnDelete);
  DDX_Control(dx, IDC_ADD, m_btnAdd);
  DDX_Control(dx, IDC_DESCRIPTION, m_staticInfo);
  DDX_Text(dx, IDC_OLD_NAME, m_strOldName);
  DDX_Text(dx, IDC_NEW_NAME, m_strNewName);
  DDX_Check(dx, IDC_FIELD_PREFIX, m_nFieldPrefixCheck);
  DDX_Check(dx, IDC_METHOD_PREFIX, m_nMethodPrefixCheck);
}

BOOL CSubstituteNamesPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // Two columns of 264 pixels, old name then new name. Column 0 is the text that FindRow and the
  // handlers compare.
  wizardpages::InitReportList(m_listNames, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                              {{"Old name", 264}, {"New name", 264}});
  return TRUE;
}

// Searches column 0 row by row for an exact match and returns the first row found, or -1. Old
// names are unique in the list, because Add refuses a name already in the map and Update rebuilds
// the list from the map.
int CSubstituteNamesPage::FindRow(const CString& oldName) const {
  for (int row = 0; row < m_listNames.GetItemCount(); ++row) {
    if (m_listNames.GetItemText(row, 0) == oldName) return row;
  }
  return -1;
}

void CSubstituteNamesPage::OnAdd() {
  // Both edits are read first. A missing model, an empty field or an old name already in the map
  // leaves everything as it was, the fields included.
  UpdateData(TRUE);
  if (m_pSubstitutions == nullptr || m_strOldName.IsEmpty() || m_strNewName.IsEmpty() ||
      m_pSubstitutions->count(m_strOldName.str()) != 0) {
    return;
  }
  // The new row is appended at the end, whereas ListSubstitutions lays rows out in the map's
  // iteration order, so the order can change the next time the page is shown.
  int row = m_listNames.InsertItem(m_listNames.GetItemCount(), m_strOldName);
  m_listNames.SetItemText(row, 1, m_strNewName);
  (*m_pSubstitutions)[m_strOldName.str()] = m_strNewName.str();
  // The cleared fields, written back by UpdateData(FALSE), are ready for the next pair; the
  // selection is left as it was.
  m_strOldName.Empty();
  m_strNewName.Empty();
  UpdateData(FALSE);
}

// Replaces every row with the map's pairs and forgets the selection; the edit fields keep their
// text.
void CSubstituteNamesPage::ListSubstitutions() {
  m_listNames.DeleteAllItems();
  m_nSelected = -1;
  if (m_pSubstitutions == nullptr) return;
  for (const auto& substitution : *m_pSubstitutions) {
    int row = m_listNames.InsertItem(m_listNames.GetItemCount(), substitution.first.c_str());
    m_listNames.SetItemText(row, 1, substitution.second.c_str());
  }
}

void CSubstituteNamesPage::SelectRow(int row) {
  m_listNames.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // A row that was selected already sends no notification: its names are shown here too.
  UpdateData(TRUE);
  // m_nSelected is set here as well, so Update and Delete see the row even when no notification
  // arrived.
  m_nSelected = row;
  m_strOldName = m_listNames.GetItemText(row, 0);
  m_strNewName = m_listNames.GetItemText(row, 1);
  UpdateData(FALSE);
}

void CSubstituteNamesPage::OnUpdate() {
  UpdateData(TRUE);
  // An empty name would give an empty identifier in the generated code: refused, as by Add.
  if (m_pSubstitutions == nullptr || m_nSelected < 0 || m_nSelected >= m_listNames.GetItemCount() ||
      m_strOldName.IsEmpty() || m_strNewName.IsEmpty()) {
    UpdateData(FALSE);
    return;
  }
  // The old name in the field takes the new name in the field. When the field names another
  // old name than the selected row, the row's own substitution stays: the list, rebuilt,
  // shows both.
  m_pSubstitutions->erase(m_strOldName.str());
  (*m_pSubstitutions)[m_strOldName.str()] = m_strNewName.str();
  // Rebuilding from the map, rather than editing one row, keeps list and map in step when the
  // field named another row or a name not yet listed.
  ListSubstitutions();
  // The pair just written is in the map, so FindRow finds its row, and SelectRow selects it and
  // reloads the fields from it. Example: with rows a to b and c to d and row a selected, typing c
  // and x makes the map hold c to x; the list is rebuilt and c's row is selected.
  SelectRow(FindRow(m_strOldName));
  UpdateData(FALSE);
}

void CSubstituteNamesPage::OnDelete() {
  UpdateData(TRUE);
  // A selection is required, yet the row removed is the one whose old name is in the field; the
  // two differ when the field was edited after the row was selected.
  if (m_pSubstitutions == nullptr || m_nSelected < 0 || m_nSelected >= m_listNames.GetItemCount()) {
    UpdateData(FALSE);
    return;
  }
  // The substitution named in the old-name field goes, with the row that shows it.
  const CString removedOldName = m_strOldName;
  const auto removed = m_pSubstitutions->find(removedOldName.str());
  const int row = FindRow(removedOldName);
  // A name in the field that is not in both the map and the list removes nothing.
  if (removed == m_pSubstitutions->end() || row == -1) {
    UpdateData(FALSE);
    return;
  }
  m_pSubstitutions->erase(removed);
  m_listNames.DeleteItem(row);
  // Example: of three rows, removing row 0 selects the row that moved up to 0; removing row 2
  // leaves a count of 2 and selects min(2, 1) = 1, the new last row.
  const int count = m_listNames.GetItemCount();
  // With the last row gone, the selection and both fields are cleared instead of a neighbour being
  // selected.
  if (count == 0) {
    m_nSelected = -1;
    m_pSubstitutions->clear();
    m_strOldName.Empty();
    m_strNewName.Empty();
    UpdateData(FALSE);
    return;
  }
  // The row that took its place is selected and shows its names.
  SelectRow(std::min(row, count - 1));
}

void CSubstituteNamesPage::OnItemChanged(NMHDR* header, LRESULT* result) {
  const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
  *result = 0;
  // Only state changes matter here; other item changes, such as text, leave the selection alone.
  if ((change->uChanged & LVIF_STATE) == 0) return;
  // A row that gains the selection becomes m_nSelected and fills the fields. A row that loses it
  // clears m_nSelected only when it is the tracked row, so a deselection of an untracked row
  // changes nothing.
  if ((change->uNewState & LVIS_SELECTED) != 0) {
    UpdateData(TRUE);  // keep the check boxes' members as they are on the page
    m_nSelected = change->iItem;
    m_strOldName = m_listNames.GetItemText(change->iItem, 0);
    m_strNewName = m_listNames.GetItemText(change->iItem, 1);
    UpdateData(FALSE);
  } else if ((change->uOldState & LVIS_SELECTED) != 0 && change->iItem == m_nSelected) {
    m_nSelected = -1;  // no row is selected any more
  }
}

// Writes the box's state to the model flag when a flag was given, and always passes it to
// setAddFieldPrefix from ProxyGenerator.h.
void CSubstituteNamesPage::OnFieldPrefix() {
  UpdateData(TRUE);
  bool on = m_nFieldPrefixCheck != 0;
  if (m_pFieldPrefix != nullptr) *m_pFieldPrefix = on;
  setAddFieldPrefix(on);
}

// The same for the method prefix, through its own flag and setAddMethodPrefix.
void CSubstituteNamesPage::OnMethodPrefix() {
  UpdateData(TRUE);
  bool on = m_nMethodPrefixCheck != 0;
  if (m_pMethodPrefix != nullptr) *m_pMethodPrefix = on;
  setAddMethodPrefix(on);
}

void CSubstituteNamesPage::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // Only a showing with a model and created controls reloads. Hiding, or a show before the
  // controls exist, leaves everything as it is.
  if (!show || m_pSubstitutions == nullptr || m_staticInfo.GetSafeHwnd() == nullptr) return;
  ListSubstitutions();
  // The boxes follow the model flags, and are off when a flag pointer is null.
  m_nFieldPrefixCheck = m_pFieldPrefix != nullptr && *m_pFieldPrefix ? 1 : 0;
  m_nMethodPrefixCheck = m_pMethodPrefix != nullptr && *m_pMethodPrefix ? 1 : 0;
  UpdateData(FALSE);
}

void CSubstituteNamesPage::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Every control that is moved must already exist, since a dialog receives WM_SIZE during
  // creation, before DoDataExchange has attached them.
  if (m_staticInfo.GetSafeHwnd() == nullptr || m_listNames.GetSafeHwnd() == nullptr ||
      m_staticSubstitute.GetSafeHwnd() == nullptr || m_staticWith.GetSafeHwnd() == nullptr ||
      m_editOldName.GetSafeHwnd() == nullptr || m_editNewName.GetSafeHwnd() == nullptr) {
    return;
  }
  CRect client;
  GetClientRect(&client);
  // Gives each control's current window rectangle in this page's client coordinates, so tops and
  // heights are kept and only left and right edges change below.
  auto placeOf = [this](CWnd& control) {
    CRect rect;
    control.GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect;
  };
  CRect info = placeOf(m_staticInfo);
  CRect list = placeOf(m_listNames);
  CRect label = placeOf(m_staticSubstitute);
  CRect with = placeOf(m_staticWith);
  CRect oldName = placeOf(m_editOldName);
  CRect newName = placeOf(m_editNewName);

  info.left = 0;
  info.right = client.right;
  list.left = 0;
  list.right = client.right;
  label.left = 0;  // its right edge stays
  // half is one half of the width left after the label and the "with" label. The old-name edit
  // starts at the label's right edge and the new-name edit ends at the client's right edge.
  // Example: a client 500 wide, a label right edge of 60 and a "with" label 24 wide give half (500
  // - 24 - 60) / 2 = 208 and edits 203 wide: old name 60 to 263, "with" 268 to 292, new name 297
  // to 500.
  const int half = (client.Width() - with.Width() - label.right) / 2;
  // Clamped at 0, so a very narrow page gives empty edits rather than negative widths.
  const int editWidth = std::max(half - 5, 0);
  oldName.left = label.right;
  oldName.right = oldName.left + editWidth;
  const int withWidth = with.Width();
  with.left = label.right + half;
  with.right = with.left + withWidth;
  newName.left = client.right - half + 5;
  newName.right = newName.left + editWidth;

  m_staticInfo.MoveWindow(&info);
  m_listNames.MoveWindow(&list);
  m_staticSubstitute.MoveWindow(&label);
  m_editOldName.MoveWindow(&oldName);
  m_staticWith.MoveWindow(&with);
  m_editNewName.MoveWindow(&newName);
}

void CSubstituteNamesPage::OnPaint() {
  CPaintDC dc(this);
  // Applied on every paint to the description and the two labels, inside the CPaintDC that
  // validates the page.
  m_captionFont.Apply(*this, {&m_staticInfo, &m_staticSubstitute, &m_staticWith});
}
