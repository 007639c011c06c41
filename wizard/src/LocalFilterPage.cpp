/*
 * Lets the user exclude single members of a class from its proxy, using a class list in the left
 * splitter pane and a checkbox tree of that class's members in the right one. FillClassList fills
 * the left pane from the shared class settings map that SetData supplies. Selecting a class makes
 * BuildMemberTree build a tree with a global-filter root and constants, fields, constructors and
 * methods groups, listed by ProxyGenerator. The checks mirror the class's `members` set of
 * excluded keys, where an unchecked leaf is an excluded member, and SyncChecks and OnMemberClicked
 * keep the two in step. m_memberKeys maps each shown line to its key, and the combo box maps
 * member names to tree items so the user can jump to them.
 */
#include "LocalFilterPage.h"

#include "ClassList.h"
#include "MemberView.h"
#include "PageSupport.h"
#include "ProxyGenerator.h"

#include <set>

using wizardpages::ClassListPane;
using wizardpages::MemberViewPane;

// Registers the page's controls: a caption, a disabled white rectangle that only marks where the
// split frame goes, the sorted drop-down member combo and its label.
void registerLocalFilterPageTemplate() {
  wizardpages::RegisterPageTemplate(
      IDD_LOCAL_FILTER_PAGE, 263, 210,
      {
          {IDC_CAPTION, WC_STATIC, "Class members filtered:", 0, 4, 80, 8, WS_VISIBLE | SS_LEFT, 0},
          {IDC_FRAME_PLACE, WC_STATIC, "", 1, 17, 256, 165, WS_DISABLED | SS_WHITERECT, 0},
          {IDC_MEMBER_COMBO, WC_COMBOBOX, "", 77, 188, 178, 70,
           WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 0},
          {IDC_MEMBER_LABEL, WC_STATIC, "Select member name:", 0, 190, 76, 8, WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0},
      });
}

// The member view posts WM_MEMBER_CLICKED and WM_MEMBER_SELCHANGED to this page, and
// WM_REFRESH_PAGE rebuilds the class list from the settings.
BEGIN_MESSAGE_MAP(CLocalFilterPage, CSplitFramePage)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_SHOWWINDOW()
  ON_MESSAGE(WM_CLASS_LIST_CHANGED, OnClassChanged)
  ON_MESSAGE(WM_MEMBER_CLICKED, OnMemberClicked)
  ON_MESSAGE(WM_MEMBER_SELCHANGED, OnMemberSelChanged)
  ON_MESSAGE(WM_REFRESH_PAGE, FillClassList)
  ON_CBN_SELENDOK(IDC_MEMBER_COMBO, OnMemberNameChosen)
END_MESSAGE_MAP()

namespace {

// These texts are more than labels: OnMemberClicked finds the root and the groups by comparing
// item text with them, so each must stay distinct from any member line.
const char kRootText[] = "Use Global Filter";
const char kConstantsText[] = "Constants";
const char kFieldsText[] = "Fields";
const char kConstructorsText[] = "Constructors";
const char kMethodsText[] = "Methods";

// A group is shown when its listing has more than one entry or one entry with a line.
template <class Map>
bool groupShown(const Map& lines) {
  // Entries with an empty line are never put in the tree, so a listing whose only entry has an
  // empty line would give an empty group. For example, a map holding just {"" → x} is hidden,
  // while {"" → x, "int a" → y} is shown.
  return lines.size() > 1 || (lines.size() == 1 && !lines.begin()->first.empty());
}

}  // namespace

// All tree handles start null and stay null until BuildMemberTree inserts the matching items; the
// right pane is created as a CMemberView.
CLocalFilterPage::CLocalFilterPage(CWnd* parent)
    : CSplitFramePage(IDD_LOCAL_FILTER_PAGE, RUNTIME_CLASS(CMemberView), "Classes", parent),
      m_memberIndex(-1),
      m_pGlobalFilter(nullptr),
      m_hRoot(nullptr),
      m_hConstants(nullptr),
      m_hFields(nullptr),
      m_hConstructors(nullptr),
      m_hMethods(nullptr),
      m_pParent(nullptr) {}

// The pointers are not owned. The page reads and writes the class settings map in place, so
// changes are seen by the other pages sharing it.
void CLocalFilterPage::SetData(CWnd* parent, GlobalFilter* globalFilter, ClassSettingsMap* classSettings) {
  m_pParent = parent;
  m_pGlobalFilter = globalFilter;
  m_pClassSettings = classSettings;
}

void CLocalFilterPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_MEMBER_LABEL, m_staticSelect);
  DDX_Control(dx, IDC_MEMBER_COMBO, m_memberCombo);
  DDX_Control(dx, IDC_CAPTION, m_staticCaption);
  // Binds the combo selection to m_memberIndex, which is -1 when nothing is chosen;
  // OnMemberNameChosen reads it through UpdateData(TRUE).
  DDX_CBIndex(dx, IDC_MEMBER_COMBO, m_memberIndex);
}

BOOL CLocalFilterPage::OnInitDialog() {
  CSplitFramePage::OnInitDialog();
  // Check boxes are added to the right pane after it is created; every check used below depends on
  // this style.
  if (CMemberView* members = MemberViewPane(m_splitter, 1)) members->ModifyStyle(0, TVS_CHECKBOXES);
  return TRUE;
}

// The tree, the member names and the keys go together: none outlives the others.
void CLocalFilterPage::ClearMembers() {
  if (m_memberCombo.m_hWnd != nullptr) m_memberCombo.ResetContent();
  if (CMemberView* members = MemberViewPane(m_splitter, 1)) members->GetTreeCtrl().DeleteAllItems();
  m_memberKeys.clear();
  m_hRoot = m_hConstants = m_hFields = m_hConstructors = m_hMethods = nullptr;
}

// Rebuilds the left pane from the settings map, both when shown and on WM_REFRESH_PAGE. The class
// name is emptied, so the member tree stays empty until a class is selected again.
LRESULT CLocalFilterPage::FillClassList(WPARAM, LPARAM) {
  if (m_hWnd == nullptr) return 0;
  ClearMembers();
  m_className.Empty();
  CClassList* classes = ClassListPane(m_splitter, 0);
  if (m_pClassSettings == nullptr || classes == nullptr) return 0;
  classes->GetListCtrl().DeleteAllItems();
  for (const auto& entry : *m_pClassSettings) {
    // An implemented interface gets no proxy, so it has no members to filter.
    if (!entry.second.bIsInterfaceIml) classes->AddClassRow(entry.first, entry.second.TYPE != 0);
  }
  return 0;
}

void CLocalFilterPage::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) FillClassList(0, 0);
}

// Takes the first selected row as the current class and rebuilds its tree. The root is checked
// when the class uses the global filter. SyncChecks in exclude mode then unchecks each excluded
// member and checks the rest, and a group is checked only when all its members are.
LRESULT CLocalFilterPage::OnClassChanged(WPARAM, LPARAM) {
  CClassList* classes = ClassListPane(m_splitter, 0);
  if (classes == nullptr || m_pClassSettings == nullptr) return 0;
  CListCtrl& list = classes->GetListCtrl();
  POSITION position = list.GetFirstSelectedItemPosition();
  if (position == nullptr) return 0;
  int row = list.GetNextSelectedItem(position);
  m_className = list.GetItemText(row, 0);
  BuildMemberTree();
  // operator[] adds default settings for a class that has none yet.
  ClassSettings& settings = (*m_pClassSettings)[m_className];
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr || m_hRoot == nullptr) return 0;
  if (settings.bUseGlobalFilter) members->GetTreeCtrl().SetCheck(m_hRoot, TRUE);
  SyncChecks(m_hRoot, true, true);
  return 0;
}

// Adds one member line under `group`. The combo gets a name only once, so overloads share a single
// entry pointing at the first item inserted. Because the combo sorts, AddString returns the sorted
// index, and that is where the handle is stored. The key is stored by line text, which is how
// KeyOf finds it later.
void CLocalFilterPage::AddMember(HTREEITEM group, const std::string& line, const std::string& key,
                                 const CString& comboText) {
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr || group == nullptr) return;
  HTREEITEM item = members->GetTreeCtrl().InsertItem(line.c_str(), group, TVI_LAST);
  if (item == nullptr) return;
  if (m_memberCombo.m_hWnd != nullptr && m_memberCombo.FindStringExact(-1, comboText) == CB_ERR) {
    int index = m_memberCombo.AddString(comboText);
    if (index >= 0) m_memberCombo.SetItemData(index, reinterpret_cast<DWORD_PTR>(item));
  }
  m_memberKeys[line] = key;
}

// Rebuilds the whole tree for m_className in this order: root, then constants, fields,
// constructors and methods, each group appearing only when it has a shown line.
void CLocalFilterPage::BuildMemberTree() {
  ClearMembers();
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr || m_pClassSettings == nullptr) return;
  CTreeCtrl& tree = members->GetTreeCtrl();
  m_hRoot = tree.InsertItem(kRootText, TVI_ROOT, TVI_LAST);
  if (m_hRoot == nullptr) return;
  // operator[] creates default settings if the class is missing, so the reference is always valid.
  const ClassSettings& settings = (*m_pClassSettings)[m_className];

  // Every member is listed, the excluded ones too: the tree shows them unchecked.
  ProxyGenerator generator(m_className.str());
  // The listing depends on the global-filter switch, which is why a root click rebuilds the tree.
  generator.m_bUseGlobalFilter = settings.bUseGlobalFilter;
  generator.loadMembers();

  FieldLineMap constants, fields;
  generator.listConstants(constants);
  generator.listFields(fields);
  struct FieldGroup {
    const FieldLineMap& lines;
    const char* text;
    HTREEITEM* handle;
  };
  // The small struct lets one loop fill both field groups and store each group handle through its
  // pointer.
  for (const FieldGroup& group :
       {FieldGroup{constants, kConstantsText, &m_hConstants}, FieldGroup{fields, kFieldsText, &m_hFields}}) {
    if (!groupShown(group.lines)) continue;
    *group.handle = tree.InsertItem(group.text, 0, 0, m_hRoot, TVI_LAST);
    for (const auto& entry : group.lines) {
      if (!entry.first.empty()) {
        // The combo shows the bare member name, so all members with the same name share one entry.
        AddMember(*group.handle, entry.first, wizardpages::memberKey(entry.second), entry.second.getName().c_str());
      }
    }
  }

  MethodLineMap constructors;
  generator.listConstructors(constructors);
  if (groupShown(constructors)) {
    m_hConstructors = tree.InsertItem(kConstructorsText, 0, 0, m_hRoot, TVI_LAST);
    for (const auto& entry : constructors) {
      if (!entry.first.empty()) {
        // Every constructor shows in the combo as the class name plus "(...)", so they all share
        // one entry.
        AddMember(m_hConstructors, entry.first, wizardpages::memberKey(entry.second), m_className + "(...)");
      }
    }
  }

  // While the class's native methods are implemented in C++ they cannot be excluded: they are
  // not shown at all.
  MethodLineMap methods;
  generator.listMethods(methods);
  // Keys of the class's native methods, compared with each method's key to hide natives while
  // bIsMethodsIml is set.
  std::set<std::string> natives;
  for (const MethodDescriptor& method : generator.m_nativeMethods) natives.insert(wizardpages::memberKey(method));
  auto shown = [&](const MethodLineMap::value_type& entry) {
    return !entry.first.empty() && !(settings.bIsMethodsIml && natives.count(wizardpages::memberKey(entry.second)));
  };
  bool anyShown = false;
  // The group needs at least one line that passes `shown`; groupShown cannot judge this because
  // filtering changes the count. Once anyShown is true, `shown` is no longer called.
  for (const auto& entry : methods) anyShown = anyShown || shown(entry);
  if (anyShown) {
    m_hMethods = tree.InsertItem(kMethodsText, 0, 0, m_hRoot, TVI_LAST);
    for (const auto& entry : methods) {
      if (shown(entry)) {
        AddMember(m_hMethods, entry.first, wizardpages::memberKey(entry.second),
                  CString(entry.second.getName()) + "(...)");
      }
    }
  }
  // Only the root is expanded, which brings the group items into view.
  tree.Expand(m_hRoot, TVE_EXPAND);
}

// Finds a member's key from the item's text. Root, group and unknown items have no entry and get
// an empty string.
std::string CLocalFilterPage::KeyOf(HTREEITEM item) const {
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr || item == nullptr) return std::string();
  auto found = m_memberKeys.find(members->GetTreeCtrl().GetItemText(item).str());
  return found != m_memberKeys.end() ? found->second : std::string();
}

// Sets the checks of all items below `parent` recursively. In exclude mode an excluded member is
// unchecked, and any other leaf takes `check`, being added to the excluded set when left
// unchecked. Otherwise excluded members are removed from the set and checked. A non-member item is
// checked only if `check` holds and all its children are. The result is false only when a direct
// child was an excluded member. For example, with Fields holding an excluded `a` and a plain `b`,
// exclude mode with check true unchecks `a`, checks `b`, and returns false, so Fields is left
// unchecked.
bool CLocalFilterPage::SyncChecks(HTREEITEM parent, bool check, bool excludeMode) {
  bool result = check;
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr || parent == nullptr || m_pClassSettings == nullptr) return result;
  CTreeCtrl& tree = members->GetTreeCtrl();
  for (HTREEITEM item = tree.GetChildItem(parent); item != nullptr; item = tree.GetNextSiblingItem(item)) {
    bool childrenChecked = SyncChecks(item, check, excludeMode);
    std::string key = KeyOf(item);
    // The set is fetched inside the loop through operator[], which creates settings for the class
    // if they are missing.
    std::set<std::string>& excluded = (*m_pClassSettings)[m_className].members;
    if (!key.empty() && excluded.count(key) != 0) {
      if (excludeMode) {
        tree.SetCheck(item, FALSE);
        result = false;
      } else {
        excluded.erase(key);
        tree.SetCheck(item, TRUE);
      }
    } else {
      bool checked = check && childrenChecked;
      tree.SetCheck(item, checked ? TRUE : FALSE);
      if (excludeMode && !checked && !key.empty() && !tree.ItemHasChildren(item)) excluded.insert(key);
    }
  }
  return result;
}

// Depth-first search for `wanted` among the descendants of `parent`, or among all items when
// `parent` is null. It guards handles that arrive later than the tree they came from.
bool CLocalFilterPage::HasItem(HTREEITEM parent, HTREEITEM wanted) const {
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr) return false;
  CTreeCtrl& tree = members->GetTreeCtrl();
  HTREEITEM first = parent == nullptr ? tree.GetRootItem() : tree.GetChildItem(parent);
  for (HTREEITEM item = first; item != nullptr; item = tree.GetNextSiblingItem(item)) {
    if (item == wanted || HasItem(item, wanted)) return true;
  }
  return false;
}

// wParam is the toggled item and lParam its new state, as posted by the member view after the box
// has changed.
LRESULT CLocalFilterPage::OnMemberClicked(WPARAM wParam, LPARAM lParam) {
  HTREEITEM item = reinterpret_cast<HTREEITEM>(wParam);
  bool checked = lParam != 0;
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (item == nullptr || members == nullptr || members->m_hWnd == nullptr || m_pClassSettings == nullptr) return 0;
  // The message was posted: the tree may have been rebuilt since the click.
  if (!HasItem(nullptr, item)) return 0;
  CTreeCtrl& tree = members->GetTreeCtrl();
  ClassSettings& settings = (*m_pClassSettings)[m_className];

  // Root click: the switch is stored and the tree rebuilt, which frees the old handles. So `item`
  // is moved to the new root, and the branch below then clears every exclusion and checks
  // everything.
  if (item == m_hRoot) {
    settings.bUseGlobalFilter = checked;
    BuildMemberTree();  // the listing changes with the switch
    if (m_hRoot == nullptr) return 0;
    tree.SetCheck(m_hRoot, settings.bUseGlobalFilter ? TRUE : FALSE);
    item = m_hRoot;
  }

  HTREEITEM root = nullptr;
  std::set<HTREEITEM> groups;
  // Root and groups are found by text rather than through the stored handles.
  for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
    if (tree.GetItemText(top) == kRootText) root = top;
  }
  if (root == nullptr) return 0;
  for (HTREEITEM group = tree.GetChildItem(root); group != nullptr; group = tree.GetNextSiblingItem(group)) {
    CString text = tree.GetItemText(group);
    if (text == kConstantsText || text == kFieldsText || text == kConstructorsText || text == kMethodsText) {
      groups.insert(group);
    }
  }

  if (item == root) {
    // Switching the global filter starts the class afresh: nothing excluded.
    settings.members.clear();
    SyncChecks(root, true, true);
  } else if (groups.count(item) != 0) {
    // Checking a group restores all its members to included (include mode); unchecking it excludes
    // every member under it.
    SyncChecks(item, checked, !checked);
  } else {
    // Leaf click: the ancestors below the root are unchecked first. Then each sibling's key is
    // moved into or out of the excluded set to match its box, which already shows the new state.
    // If all siblings end up checked, the parent is checked again. For example, unchecking `g`
    // under Methods unchecks Methods and excludes `g`, and checking it again rechecks Methods.
    HTREEITEM parent = tree.GetParentItem(item);
    for (HTREEITEM up = parent; up != nullptr && up != root; up = tree.GetParentItem(up)) tree.SetCheck(up, FALSE);
    bool allChecked = true;
    HTREEITEM first = parent != nullptr ? tree.GetChildItem(parent) : tree.GetRootItem();
    for (HTREEITEM sibling = first; sibling != nullptr; sibling = tree.GetNextSiblingItem(sibling)) {
      std::string key = KeyOf(sibling);
      bool on = tree.GetCheck(sibling) == TRUE;
      allChecked = allChecked && on;
      if (key.empty()) continue;
      if (on) {
        settings.members.erase(key);
      } else {
        settings.members.insert(key);
      }
    }
    if (allChecked && parent != nullptr && parent != root) tree.SetCheck(parent, TRUE);
  }
  return 0;
}

// No action is taken on selection changes; the posted message is only consumed.
LRESULT CLocalFilterPage::OnMemberSelChanged(WPARAM, LPARAM) { return 0; }

// Jumps to the tree item whose handle AddMember stored with the chosen combo entry. The HasItem
// check drops handles left over from an earlier tree.
void CLocalFilterPage::OnMemberNameChosen() {
  if (!UpdateData(TRUE) || m_memberIndex < 0) return;
  CMemberView* members = MemberViewPane(m_splitter, 1);
  if (members == nullptr) return;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(m_memberCombo.GetItemData(m_memberIndex));
  if (item == nullptr || !HasItem(nullptr, item)) return;
  CTreeCtrl& tree = members->GetTreeCtrl();
  tree.EnsureVisible(item);
  tree.SelectSetFirstVisible(item);
  tree.SelectItem(item);
  tree.SetFocus();
}

// The frame fills the page from the left edge to the right one and down to six pixels above
// the combo box; the combo box (its right edge on the page's) and its label keep to the bottom.
void CLocalFilterPage::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_hWnd == nullptr || m_memberCombo.m_hWnd == nullptr || m_staticSelect.m_hWnd == nullptr) return;
  CRect combo = wizardpages::ChildRect(*this, m_memberCombo);
  CRect label = wizardpages::ChildRect(*this, m_staticSelect);
  // The combo's bottom is kept 3 pixels above the page bottom, and the label moves by the same
  // shift so it stays level with the combo. For example, with cy 400 and a combo 20 high, comboTop
  // is 377 and the frame ends at 371.
  int comboTop = cy - 3 - combo.Height();
  int shift = comboTop - combo.top;
  // The width shrinks to zero rather than going negative when the page is narrower than the
  // combo's left edge.
  m_memberCombo.MoveWindow(combo.left, comboTop, cx > combo.left ? cx - combo.left : 0, combo.Height());
  m_staticSelect.MoveWindow(label.left, label.top + shift, label.Width(), label.Height());
  if (m_pFrame != nullptr && m_pFrame->m_hWnd != nullptr) {
    CRect frame = wizardpages::ChildRect(*this, *m_pFrame);
    int bottom = comboTop - 6;
    // The frame keeps its top, and its height is clamped at zero when the combo comes up past it.
    m_pFrame->MoveWindow(0, frame.top, cx, bottom > frame.top ? bottom - frame.top : 0);
  }
}

// Painting only re-applies the caption font to the caption control; the CPaintDC validates the
// update region.
void CLocalFilterPage::OnPaint() {
  CPaintDC dc(this);
  m_captionFont.Apply(*this, {&m_staticCaption});
}
