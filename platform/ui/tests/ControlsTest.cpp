// The common controls: their notifications, in Win32's order, for user actions and for calls.
#include "UiTestSupport.h"

using namespace uitest;

namespace {

// Dialog used by every test. Each control member is bound to its item in kHostTemplate, the
// handlers below record what the controls looked like when a notification arrived, and the veto
// flags decide what the *CHANGING handlers answer.
class Host : public CDialog {
 public:
  // Only passes the template ID; the fixture's SetUp calls Create, so the dialog runs modeless and
  // the tests drive it directly.
  Host() : CDialog(kHostTemplate) {}

  CListCtrl list;
  CTreeCtrl tree;
  CButton push, check, radioA, radioB, otherRadio;
  CEdit edit;
  CComboBox combo;
  CProgressCtrl progress;
  CTabCtrl tab;

  // What the handlers saw.
  int clickItem = -2;
  // Filled through HitTest's flags out-parameter, so it tells which part of the row was under the
  // cursor, such as LVHT_ONITEMSTATEICON for the check box or LVHT_ONITEMLABEL for the text.
  UINT clickFlags = 0;
  // Stays -2 unless a click hit a row, which keeps it apart from GetCheck's 0 (unchecked), 1
  // (checked) and -1 (row without a box, as ListInsertionAndDeletion shows).
  int checkAtClick = -2;
  // Stays null until a tree click lands on an item.
  HTREEITEM treeClickItem = nullptr;
  UINT treeClickFlags = 0;
  // Same -2 rule as checkAtClick, for tree items.
  int treeCheckAtClick = -2;
  // Read by OnListChanging; while true, every LVN_ITEMCHANGING is refused, whether it carries a
  // selection change or a check box change.
  bool vetoListChange = false;
  bool vetoTreeChange = false;
  bool vetoTab = false;
  // While true, OnListDeleteAll returns TRUE, which tells the list view to skip the per-row
  // LVN_DELETEITEM notifications after LVN_DELETEALLITEMS.
  bool suppressDeleteItems = false;

 protected:
  // DDX_Control subclasses each dialog item by its ID into the matching member, so the members
  // only work once the dialog has been created and initialised.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kList, list);
    DDX_Control(dx, kTree, tree);
    DDX_Control(dx, kPush, push);
    DDX_Control(dx, kCheck, check);
    DDX_Control(dx, kRadioA, radioA);
    DDX_Control(dx, kRadioB, radioB);
    DDX_Control(dx, kOtherRadio, otherRadio);
    DDX_Control(dx, kEdit, edit);
    DDX_Control(dx, kCombo, combo);
    DDX_Control(dx, kProgress, progress);
    DDX_Control(dx, kTab, tab);
  }

  // GetMessagePos gives the screen position of the message that caused NM_CLICK. Converting it to
  // list coordinates and hit-testing it captures the row and check state at the moment the click
  // is reported, which the tests compare with the state afterwards.
  afx_msg void OnListClick(NMHDR*, LRESULT* result) {
    CPoint point(GetMessagePos());
    list.ScreenToClient(&point);
    clickItem = list.HitTest(point, &clickFlags);
    if (clickItem >= 0) checkAtClick = list.GetCheck(clickItem);
    *result = 0;
  }
  // TRUE refuses the change, so no LVN_ITEMCHANGED follows and the item's state bits stay as they
  // were.
  afx_msg void OnListChanging(NMHDR*, LRESULT* result) { *result = vetoListChange ? TRUE : FALSE; }
  // Returning FALSE lets the list send one LVN_DELETEITEM per row after this notification; TRUE
  // suppresses them.
  afx_msg void OnListDeleteAll(NMHDR*, LRESULT* result) { *result = suppressDeleteItems ? TRUE : FALSE; }
  // Same approach as OnListClick, with TVHT_* flags and tree item handles instead of indices.
  afx_msg void OnTreeClick(NMHDR*, LRESULT* result) {
    CPoint point(GetMessagePos());
    tree.ScreenToClient(&point);
    treeClickItem = tree.HitTest(point, &treeClickFlags);
    if (treeClickItem != nullptr) treeCheckAtClick = tree.GetCheck(treeClickItem);
    *result = 0;
  }
  // TRUE from TVN_SELCHANGING keeps the old selection, so no TVN_SELCHANGED follows.
  afx_msg void OnTreeChanging(NMHDR*, LRESULT* result) { *result = vetoTreeChange ? TRUE : FALSE; }
  // TRUE from TCN_SELCHANGING keeps the current tab, so no TCN_SELCHANGE follows.
  afx_msg void OnTabChanging(NMHDR*, LRESULT* result) { *result = vetoTab ? TRUE : FALSE; }
  DECLARE_MESSAGE_MAP()
};

// Only these WM_NOTIFY codes reach handlers. Buttons, the edit and the combo box report through
// WM_COMMAND and have no entries here, yet their codes still show up in the tests' logs.
BEGIN_MESSAGE_MAP(Host, CDialog)
  ON_NOTIFY(NM_CLICK, kList, OnListClick)
  ON_NOTIFY(LVN_ITEMCHANGING, kList, OnListChanging)
  ON_NOTIFY(LVN_DELETEALLITEMS, kList, OnListDeleteAll)
  ON_NOTIFY(NM_CLICK, kTree, OnTreeClick)
  ON_NOTIFY(TVN_SELCHANGING, kTree, OnTreeChanging)
  ON_NOTIFY(TCN_SELCHANGING, kTab, OnTabChanging)
END_MESSAGE_MAP()

class ControlsTest : public UiTest {
 protected:
  // The base set-up runs first. ASSERT_TRUE stops the test if the modeless dialog cannot be
  // created, since every test needs its controls.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(host.Create(kHostTemplate));
  }

  // A check list as the wizard's pages make them.
  void fillCheckList(int rows) {
    // ORs the flags into the current extended styles instead of replacing them. With
    // LVS_EX_CHECKBOXES, state image 1 means unchecked and 2 means checked. For example, rows = 2
    // gives "row0" at index 0 and "row1" at index 1.
    host.list.SetExtendedStyle(host.list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    host.list.InsertColumn(0, "Class Name", LVCFMT_LEFT, 200);
    for (int i = 0; i < rows; ++i) host.list.InsertItem(i, ("row" + std::to_string(i)).c_str());
  }

  // Returns what was logged for the host window since the last ui::startMessageLog, so each test
  // restarts the log right before the step it checks.
  std::vector<ui::LoggedMessage> notifications() { return ui::notificationLog(host.m_hWnd); }

  // Built along with the fixture; its window exists only after SetUp.
  Host host;
};

TEST_F(ControlsTest, ClickOnListCheckBoxSelectsTheRowAndNotifiesTheClickBeforeTheBoxChanges) {
  fillCheckList(2);
  ui::startMessageLog();
  ASSERT_TRUE(ui::clickListItem(host.list, 1, ui::ListPart::StateIcon));

  // As the button goes down the row is selected; NM_CLICK; then the box turns.
  std::vector<ui::LoggedMessage> log = notifications();
  // Five codes: row 1 is selected and focused (changing, changed), then NM_CLICK, then the check
  // box flips (changing, changed).
  ASSERT_EQ(codes(host.m_hWnd),
            (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, NM_CLICK, LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  for (const ui::LoggedMessage& m : log) EXPECT_EQ(m.item, 1);
  // log[1] is the selection's LVN_ITEMCHANGED. The state image is still 1 (unchecked), because the
  // box only turns after NM_CLICK.
  EXPECT_EQ(log[1].newState & (LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK),
            LVIS_SELECTED | LVIS_FOCUSED | INDEXTOSTATEIMAGEMASK(1));
  // Entries 3 and 4 are the check toggle pair, moving the state image from 1 to 2.
  for (int i : {3, 4}) {
    EXPECT_EQ(log[i].changed, LVIF_STATE);
    EXPECT_EQ(log[i].oldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(log[i].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  }
  // The handler's hit test of the cursor position found the box, still unchecked.
  EXPECT_EQ(host.clickItem, 1);
  EXPECT_EQ(host.clickFlags, LVHT_ONITEMSTATEICON);
  // 0 here but 1 below, so the handler ran before the box turned.
  EXPECT_EQ(host.checkAtClick, 0);
  EXPECT_EQ(host.list.GetCheck(1), 1);
  EXPECT_EQ(host.list.GetCheck(0), 0);
  EXPECT_EQ(host.list.GetSelectedCount(), 1u);
  EXPECT_EQ(host.list.GetNextItem(-1, LVNI_SELECTED), 1);

  ui::startMessageLog();
  // Row 1 is already selected, so no selection pair comes first. The helper only clicks when the
  // box differs from the wanted state.
  ASSERT_TRUE(ui::setListItemChecked(host.list, 1, false));
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{NM_CLICK, LVN_ITEMCHANGING, LVN_ITEMCHANGED}))
      << "the row was selected already";
  EXPECT_EQ(host.checkAtClick, 1);
  EXPECT_EQ(host.list.GetCheck(1), 0);
  ui::startMessageLog();
  ASSERT_TRUE(ui::setListItemChecked(host.list, 1, false));  // already so: no click at all
  EXPECT_TRUE(notifications().empty());
}

TEST_F(ControlsTest, ClickOnListLabelSelectsBeforeNotifyingTheClick) {
  fillCheckList(3);
  // Selects row 0 first, so the next click has an old row to deselect and unfocus.
  ASSERT_TRUE(ui::clickListItem(host.list, 0));
  ui::startMessageLog();
  ASSERT_TRUE(ui::clickListItem(host.list, 2));

  // The new row starts to change, the old row loses its selection and then its focus, the new
  // row has changed; NM_CLICK comes last.
  std::vector<ui::LoggedMessage> log = notifications();
  std::vector<std::pair<UINT, int>> seen;
  for (const ui::LoggedMessage& m : log) seen.emplace_back(m.code, m.item);
  // Row 2's LVN_ITEMCHANGING opens the change. Row 0 then reports two separate pairs, one for
  // losing selection and one for losing focus, before row 2's LVN_ITEMCHANGED and the click.
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{{LVN_ITEMCHANGING, 2},
                                                     {LVN_ITEMCHANGING, 0},
                                                     {LVN_ITEMCHANGED, 0},
                                                     {LVN_ITEMCHANGING, 0},
                                                     {LVN_ITEMCHANGED, 0},
                                                     {LVN_ITEMCHANGED, 2},
                                                     {NM_CLICK, 2}}));
  // log[5] is row 2's LVN_ITEMCHANGED, carrying both the selected and the focused bits.
  EXPECT_EQ(log[5].newState & (LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(host.clickFlags, LVHT_ONITEMLABEL);
  EXPECT_EQ(host.list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(host.list.GetSelectedCount(), 1u);
  EXPECT_EQ(host.list.GetCheck(2), 0) << "a label click leaves the box alone";
}

TEST_F(ControlsTest, VetoedListChangeKeepsTheRow) {
  fillCheckList(1);
  host.vetoListChange = true;
  ui::startMessageLog();
  // The selection change is refused, NM_CLICK still comes, then the check change is refused too;
  // no LVN_ITEMCHANGED appears.
  ASSERT_TRUE(ui::clickListItem(host.list, 0, ui::ListPart::StateIcon));
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{LVN_ITEMCHANGING, NM_CLICK, LVN_ITEMCHANGING}));
  EXPECT_EQ(host.list.GetCheck(0), 0);
  // A call goes through LVN_ITEMCHANGING as well, so the veto also keeps this selection from
  // happening.
  host.list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(host.list.GetSelectedCount(), 0u);
}

TEST_F(ControlsTest, ListCallsNotifyOnlyRealChanges) {
  fillCheckList(2);
  ui::startMessageLog();
  // The first SetCheck changes 0 to 1 and gives a pair; the second changes nothing and gives none.
  host.list.SetCheck(0, TRUE);
  host.list.SetCheck(0, TRUE);
  host.list.SetItemText(0, 0, "row0");     // same text
  host.list.SetItemText(0, 1, "subitem");  // subitems never notify
  // Only this text change and the first SetCheck notify, so the log holds four codes, the second
  // pair marked LVIF_TEXT for item 1.
  host.list.SetItemText(1, 0, "renamed");
  std::vector<ui::LoggedMessage> log = notifications();
  ASSERT_EQ(codes(host.m_hWnd),
            (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
  EXPECT_EQ(log[1].changed, LVIF_STATE);
  EXPECT_EQ(log[3].item, 1);
  EXPECT_EQ(log[3].changed, LVIF_TEXT);
  EXPECT_EQ(std::string(host.list.GetItemText(0, 1)), "subitem");
  EXPECT_EQ(std::string(host.list.GetItemText(1, 0)), "renamed");
}

TEST_F(ControlsTest, ListInsertionAndDeletion) {
  host.list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  host.list.InsertItem(0, "plain");
  // Without LVS_EX_CHECKBOXES, GetCheck reports -1.
  EXPECT_EQ(host.list.GetCheck(0), -1) << "no check box before the style";
  ui::startMessageLog();
  // SetExtendedStyle replaces the extended style rather than adding to it.
  host.list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  EXPECT_EQ(host.list.GetCheck(0), 0) << "turning check boxes on leaves rows unchecked";
  // Asks for a checked, selected row. The selection is kept and notified before LVN_INSERTITEM,
  // while the state image asked for is dropped.
  host.list.InsertItem(LVIF_TEXT | LVIF_STATE, 1, "second", INDEXTOSTATEIMAGEMASK(2) | LVIS_SELECTED,
                       LVIS_STATEIMAGEMASK | LVIS_SELECTED, 0, 0);
  EXPECT_EQ(host.list.GetCheck(1), 0) << "a new row starts unchecked whatever it asked for";
  EXPECT_EQ(host.list.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_INSERTITEM}));

  // Three rows now: "plain", "second" and "third".
  host.list.InsertItem(2, "third");
  ui::startMessageLog();
  // One LVN_DELETEITEM for index 0. DeleteAllItems then sends LVN_DELETEALLITEMS with item -1,
  // followed by the remaining two rows from index 1 down to 0.
  host.list.DeleteItem(0);
  host.list.DeleteAllItems();
  std::vector<ui::LoggedMessage> log = notifications();
  ASSERT_EQ(codes(host.m_hWnd),
            (std::vector<UINT>{LVN_DELETEITEM, LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}));
  EXPECT_EQ(log[0].item, 0);
  EXPECT_EQ(log[1].item, -1);
  EXPECT_EQ(log[2].item, 1) << "rows go last first";
  EXPECT_EQ(log[3].item, 0);
  EXPECT_EQ(host.list.GetItemCount(), 0);

  host.list.InsertItem(0, "x");
  // With suppression on, only LVN_DELETEALLITEMS is logged.
  host.suppressDeleteItems = true;
  ui::startMessageLog();
  host.list.DeleteAllItems();
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{LVN_DELETEALLITEMS}));
}

TEST_F(ControlsTest, ListSearchSortingAndSelectionWalk) {
  // A second list, a child of the host, created with LVS_SORTASCENDING so that each row lands in
  // sorted place whatever index it is inserted at.
  HWND sorted = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SORTASCENDING, 0, 0, 200,
                               200, host.m_hWnd, reinterpret_cast<HMENU>(2000), nullptr, nullptr);
  ASSERT_NE(sorted, nullptr);
  CListCtrl list;
  // Attaches an MFC object to the new handle so the CListCtrl calls work. UnsubclassWindow at the
  // end detaches it before the local object goes away.
  ASSERT_TRUE(list.SubclassWindow(sorted));
  list.InsertColumn(0, "Class", LVCFMT_LEFT, 150);
  // Every name is inserted at 0, yet the order comes out sorted without regard to case: "A.a"
  // comes before "a.B" because "a.a" is less than "a.b".
  for (const char* name : {"java.util.Map", "a.B", "java.lang.String", "A.a"}) list.InsertItem(0, name);
  std::vector<std::string> rows;
  for (const ui::ListItemState& item : ui::listState(sorted).items) rows.push_back(item.texts[0]);
  EXPECT_EQ(rows, (std::vector<std::string>{"A.a", "a.B", "java.lang.String", "java.util.Map"}));

  LVFINDINFO find{};
  find.flags = LVFI_STRING;
  find.psz = "JAVA.LANG.STRING";
  // LVFI_STRING matches the whole text and ignores case, so the upper-case name finds index 2.
  EXPECT_EQ(list.FindItem(&find), 2);
  find.psz = "java.lang";
  // A prefix is no whole-string match, so the search gives -1.
  EXPECT_EQ(list.FindItem(&find), -1);
  // Replacing the flags with LVFI_PARTIAL turns the search into a prefix match, which finds
  // "java.lang.String".
  find.flags = LVFI_PARTIAL;
  EXPECT_EQ(list.FindItem(&find), 2);

  // The list lacks LVS_SINGLESEL, so selecting row 3 keeps row 1 selected.
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<int> selected;
  // GetNextSelectedItem returns an index and advances p, which becomes null after the last
  // selected row.
  for (POSITION p = list.GetFirstSelectedItemPosition(); p != nullptr;) selected.push_back(list.GetNextSelectedItem(p));
  EXPECT_EQ(selected, (std::vector<int>{1, 3})) << "without single selection both stay selected";
  list.UnsubclassWindow();
}

TEST_F(ControlsTest, DisabledOrHiddenControlsTakeNoInput) {
  fillCheckList(1);
  ui::startMessageLog();
  // A click on a disabled list is refused by the helper and sends nothing.
  host.list.EnableWindow(FALSE);
  EXPECT_FALSE(ui::clickListItem(host.list, 0, ui::ListPart::StateIcon));
  host.list.EnableWindow(TRUE);
  // With a single row, index 5 does not exist.
  EXPECT_FALSE(ui::clickListItem(host.list, 5)) << "no such row";
  host.ShowWindow(SW_HIDE);
  EXPECT_FALSE(ui::clickButton(host.push)) << "its dialog is hidden";
  host.ShowWindow(SW_SHOW);
  host.EnableWindow(FALSE);
  EXPECT_FALSE(ui::clickButton(host.push)) << "its dialog is disabled";
  host.EnableWindow(TRUE);
  EXPECT_TRUE(ui::clickButton(host.push));
  // The failed clicks sent nothing, so only the last BN_CLICKED is in the log.
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{BN_CLICKED})) << "only the last click reached the dialog";
  EXPECT_EQ(host.list.GetCheck(0), 0);
}

TEST_F(ControlsTest, TreeSelectionByMouseAndByCall) {
  HTREEITEM root = host.tree.InsertItem("JNI Classes");
  HTREEITEM first = host.tree.InsertItem("Select Classes", root);
  HTREEITEM second = host.tree.InsertItem("Substitute Names", root);
  host.tree.SetItemData(second, 42);

  // Selecting a hidden child by call opens its parent first.
  ui::startMessageLog();
  // The root starts collapsed, so selecting its child expands it between TVN_SELCHANGING and
  // TVN_SELCHANGED. itemOld is null because nothing was selected, and a call reports TVC_UNKNOWN.
  ASSERT_TRUE(host.tree.SelectItem(first));
  std::vector<ui::LoggedMessage> log = notifications();
  ASSERT_EQ(codes(host.m_hWnd),
            (std::vector<UINT>{TVN_SELCHANGING, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED, TVN_SELCHANGED}));
  EXPECT_EQ(log[0].itemOld, nullptr);
  EXPECT_EQ(log[0].itemNew, first);
  EXPECT_EQ(log[3].action, TVC_UNKNOWN);
  EXPECT_EQ(host.tree.GetSelectedItem(), first);

  ui::startMessageLog();
  // For the tree, NM_CLICK comes before the selection change, the reverse of the list view's
  // order.
  ASSERT_TRUE(ui::clickTreeItem(host.tree, second));
  log = notifications();
  ASSERT_EQ(codes(host.m_hWnd), (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}));
  EXPECT_EQ(host.treeClickItem, second);
  EXPECT_EQ(host.treeClickFlags, TVHT_ONITEMLABEL);
  EXPECT_EQ(log[2].itemOld, first);
  EXPECT_EQ(log[2].itemNew, second);
  EXPECT_EQ(log[2].action, TVC_BYMOUSE);
  // The item data 42 travels with the item, so it identifies the new selection.
  EXPECT_EQ(host.tree.GetItemData(host.tree.GetSelectedItem()), 42u);

  host.vetoTreeChange = true;
  ui::startMessageLog();
  ASSERT_TRUE(ui::clickTreeItem(host.tree, first));
  // The refused change stops after TVN_SELCHANGING, and the selection stays on second.
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{NM_CLICK, TVN_SELCHANGING}));
  EXPECT_EQ(host.tree.GetSelectedItem(), second);
  host.vetoTreeChange = false;

  // Reselecting the selected item says nothing.
  ui::startMessageLog();
  host.tree.SelectItem(second);
  EXPECT_TRUE(codes(host.m_hWnd).empty());
}

TEST_F(ControlsTest, TreeButtonsCollapseAndDeletionMoveTheSelection) {
  HTREEITEM root = host.tree.InsertItem("Installed JVMs");
  HTREEITEM child = host.tree.InsertItem("Java modules", root);
  HTREEITEM other = host.tree.InsertItem("JNI Classes");
  // The root was never expanded, so its child has no place on screen and the click fails.
  EXPECT_FALSE(ui::clickTreeItem(host.tree, child)) << "a child of a closed item is not on screen";
  host.tree.Expand(root, TVE_EXPAND);
  host.tree.SelectItem(child);

  ui::startMessageLog();
  // Clicking the root's button collapses it. The selected child becomes hidden, so the selection
  // moves to the root after the expand pair.
  ASSERT_TRUE(ui::clickTreeItem(host.tree, root, ui::TreePart::Button));
  std::vector<ui::LoggedMessage> log = notifications();
  ASSERT_EQ(codes(host.m_hWnd),
            (std::vector<UINT>{NM_CLICK, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED, TVN_SELCHANGING, TVN_SELCHANGED}));
  EXPECT_EQ(log[1].action, TVE_COLLAPSE);
  EXPECT_EQ(host.tree.GetSelectedItem(), root) << "collapsing hides the selection, so its parent takes it";

  // A programmatic expansion notifies only the first time; the user's always does.
  ui::startMessageLog();
  // The root was first expanded by the call at the start of this test, so this call sends nothing.
  host.tree.Expand(root, TVE_EXPAND);
  EXPECT_TRUE(codes(host.m_hWnd).empty());
  host.tree.Expand(root, TVE_COLLAPSE);
  // The user's click notifies even though the root has been expanded before.
  ASSERT_TRUE(ui::clickTreeItem(host.tree, root, ui::TreePart::Button));
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{NM_CLICK, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_FALSE(ui::clickTreeItem(host.tree, other, ui::TreePart::Button)) << "an item without children has no button";

  host.tree.SelectItem(root);
  ui::startMessageLog();
  // The root is deleted before its child, and the selection then moves to the remaining item with
  // itemOld null, because the old selection no longer exists.
  host.tree.DeleteItem(root);
  log = notifications();
  ASSERT_EQ(codes(host.m_hWnd), (std::vector<UINT>{TVN_DELETEITEM, TVN_DELETEITEM, TVN_SELCHANGING, TVN_SELCHANGED}));
  EXPECT_EQ(log[0].itemOld, root);
  EXPECT_EQ(log[1].itemOld, child);
  EXPECT_EQ(log[3].itemOld, nullptr);
  EXPECT_EQ(log[3].itemNew, other);
  EXPECT_EQ(host.tree.GetCount(), 1u);
  EXPECT_EQ(host.tree.GetRootItem(), other);
}

TEST_F(ControlsTest, TreeCheckBoxToggledAfterTheClickNotification) {
  // TVS_CHECKBOXES is added after creation; the state image list checked below holds the box
  // images.
  host.tree.ModifyStyle(0, TVS_CHECKBOXES);
  HTREEITEM root = host.tree.InsertItem("Use Global Filter");
  HTREEITEM member = host.tree.InsertItem("toString()", root);
  host.tree.Expand(root, TVE_EXPAND);
  EXPECT_EQ(host.tree.GetCheck(member), 0);
  EXPECT_NE(host.tree.SendMessage(TVM_GETIMAGELIST, TVSIL_STATE), 0) << "the check boxes' images";

  ui::startMessageLog();
  // Only NM_CLICK is logged, and the handler sees the box unchecked, so the toggle happens after
  // the notification.
  ASSERT_TRUE(ui::clickTreeItem(host.tree, member, ui::TreePart::StateIcon));
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{NM_CLICK})) << "a check box click changes no selection";
  EXPECT_EQ(host.treeClickItem, member);
  EXPECT_EQ(host.treeClickFlags, TVHT_ONITEMSTATEICON);
  EXPECT_EQ(host.treeCheckAtClick, 0);
  EXPECT_EQ(host.tree.GetCheck(member), 1);
  ASSERT_TRUE(ui::clickTreeItem(host.tree, member, ui::TreePart::StateIcon));
  EXPECT_EQ(host.treeCheckAtClick, 1);
  EXPECT_EQ(host.tree.GetCheck(member), 0);
  // Check box clicks never selected anything.
  EXPECT_EQ(host.tree.GetSelectedItem(), nullptr);
}

TEST_F(ControlsTest, ButtonsNotifyAfterTheirStateChanged) {
  ui::startMessageLog();
  ASSERT_TRUE(ui::clickButton(host.push));
  ASSERT_TRUE(ui::clickButton(host.check));
  EXPECT_EQ(host.check.GetCheck(), BST_CHECKED);
  ASSERT_TRUE(ui::clickButton(host.check));
  EXPECT_EQ(host.check.GetCheck(), BST_UNCHECKED);
  std::vector<ui::LoggedMessage> log = notifications();
  // Three BN_CLICKED: the push button, then the check box twice.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].idFrom, static_cast<UINT_PTR>(kPush));
  EXPECT_EQ(log[0].code, static_cast<UINT>(BN_CLICKED));
  EXPECT_EQ(log[1].idFrom, static_cast<UINT_PTR>(kCheck));

  // otherRadio sits in another group, so clicking radioA and radioB must leave it checked.
  host.otherRadio.SetCheck(BST_CHECKED);
  ASSERT_TRUE(ui::clickButton(host.radioA));
  ASSERT_TRUE(ui::clickButton(host.radioB));
  EXPECT_EQ(host.radioA.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(host.radioB.GetCheck(), BST_CHECKED);
  EXPECT_EQ(host.otherRadio.GetCheck(), BST_CHECKED) << "another group keeps its button";
  EXPECT_EQ(host.push.GetCheck(), BST_UNCHECKED) << "push buttons have no check state";

  host.push.EnableWindow(FALSE);
  EXPECT_FALSE(ui::clickButton(host.push));
  ui::startMessageLog();
  // A disabled button ignores even BM_CLICK, so nothing reaches the dialog.
  host.push.SendMessage(BM_CLICK);
  EXPECT_TRUE(notifications().empty());
}

TEST_F(ControlsTest, EditReportsEveryChange) {
  ui::startMessageLog();
  // Each typed character gives EN_UPDATE and then EN_CHANGE.
  ASSERT_TRUE(ui::typeText(host.edit, "ab"));
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
  CString text;
  host.edit.GetWindowText(text);
  EXPECT_EQ(std::string(text), "ab");

  ui::startMessageLog();
  ASSERT_TRUE(ui::typeText(host.edit, "xyz"));  // replaces the whole text
  host.edit.GetWindowText(text);
  EXPECT_EQ(std::string(text), "xyz");
  // Three characters times two codes gives six.
  EXPECT_EQ(codes(host.m_hWnd).size(), 6u);

  ui::startMessageLog();
  host.edit.SetWindowText("set");
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}))
      << "a single-line edit reports SetWindowText";
  ui::startMessageLog();
  // Clearing the text gives a single EN_UPDATE, EN_CHANGE pair.
  ASSERT_TRUE(ui::typeText(host.edit, ""));
  EXPECT_EQ(codes(host.m_hWnd).size(), 2u);
  EXPECT_EQ(host.edit.GetWindowTextLength(), 0);

  host.edit.ModifyStyle(0, ES_READONLY);
  // A read-only edit makes the helper fail.
  EXPECT_FALSE(ui::typeText(host.edit, "no"));
}

TEST_F(ControlsTest, ComboChoiceNotifiesInOrder) {
  // The combo box sorts without regard to case, giving b.zip, Charsets.jar, rt.jar at indices 0 to
  // 2.
  for (const char* module : {"rt.jar", "Charsets.jar", "b.zip"}) host.combo.AddString(module);
  CString text;
  host.combo.GetLBText(0, text);
  EXPECT_EQ(std::string(text), "b.zip") << "a sorted combo box sorts without case";
  // Starting at -1 searches the whole list; the match ignores case and gives index 2.
  EXPECT_EQ(host.combo.FindStringExact(-1, "RT.JAR"), 2);

  ui::startMessageLog();
  host.combo.SetCurSel(0);
  EXPECT_TRUE(codes(host.m_hWnd).empty()) << "a call selects silently";
  ASSERT_TRUE(ui::chooseComboItem(host.combo, std::string("rt.jar")));
  // Choosing by text moves the selection from 0 to 2, so CBN_SELCHANGE appears between the
  // drop-down and close-up codes.
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(host.combo.GetCurSel(), 2);
  host.combo.GetWindowText(text);
  EXPECT_EQ(std::string(text), "rt.jar");

  ui::startMessageLog();
  ASSERT_TRUE(ui::chooseComboItem(host.combo, 2));
  // Index 2 is already selected, so CBN_SELCHANGE is missing.
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}));
  // Only indices 0 to 2 exist.
  EXPECT_FALSE(ui::chooseComboItem(host.combo, 3));
  EXPECT_FALSE(ui::chooseComboItem(host.combo, std::string("missing.jar")));
  EXPECT_FALSE(ui::typeText(host.combo, "x")) << "a drop-down list has no edit";
}

TEST_F(ControlsTest, ProgressRangeAndPosition) {
  ui::ProgressState state = ui::progressState(host.progress);
  EXPECT_EQ(state.lower, 0);
  EXPECT_EQ(state.upper, 100);
  EXPECT_EQ(state.position, 0);

  // SetPos returns the previous position.
  EXPECT_EQ(host.progress.SetPos(50), 0);
  // 250 is clamped to the upper bound 100.
  EXPECT_EQ(host.progress.SetPos(250), 50) << "the previous position";
  EXPECT_EQ(host.progress.GetPos(), 100) << "positions stay within the range";
  host.progress.SetRange(10, 20);
  // Narrowing the range to 10..20 pulls the position 100 down to 20.
  EXPECT_EQ(host.progress.GetPos(), 20);
  int lower = 0, upper = 0;
  host.progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 20);
  // PBM_SETRANGE32 returns the old range packed as MAKELRESULT(10, 20); the new range becomes
  // -5..5.
  EXPECT_EQ(host.progress.SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(-5), 5), MAKELRESULT(10, 20));
  host.progress.SetPos(-10);
  // -10 is clamped to the lower bound -5.
  EXPECT_EQ(host.progress.GetPos(), -5);

  host.progress.SetRange(0, 100);
  host.progress.SetPos(95);
  host.progress.SetStep(10);
  // 95 + 10 = 105 passes the upper bound 100, and the position wraps to 105 - 100 = 5.
  host.progress.StepIt();
  EXPECT_EQ(host.progress.GetPos(), 5) << "stepping past the end starts over";
  host.progress.SendMessage(PBM_SETBARCOLOR, 0, RGB(1, 2, 3));
  // PBM_SETBKCOLOR returns the previous background colour, CLR_DEFAULT because none was set
  // before.
  EXPECT_EQ(host.progress.SendMessage(PBM_SETBKCOLOR, 0, RGB(4, 5, 6)), static_cast<LRESULT>(CLR_DEFAULT));
  state = ui::progressState(host.progress);
  EXPECT_EQ(state.barColor, RGB(1, 2, 3));
  EXPECT_EQ(state.backColor, RGB(4, 5, 6));
}

TEST_F(ControlsTest, TabSelectionCanBeRefused) {
  host.tab.InsertItem(0, "Global");
  host.tab.InsertItem(1, "Local");
  // The first tab inserted becomes the current one.
  EXPECT_EQ(host.tab.GetCurSel(), 0);
  ui::startMessageLog();
  ASSERT_TRUE(ui::clickTab(host.tab, 1));
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(host.tab.GetCurSel(), 1);
  host.vetoTab = true;
  // The vetoed click logs only TCN_SELCHANGING, and tab 1 stays current.
  ASSERT_TRUE(ui::clickTab(host.tab, 0));
  EXPECT_EQ(host.tab.GetCurSel(), 1);
  host.tab.SetCurSel(0);  // silent
  // Two codes from the first click plus one from the vetoed click; SetCurSel added none.
  EXPECT_EQ(codes(host.m_hWnd).size(), 3u);

  CRect area(0, 0, 200, 100);
  // FALSE turns the window rectangle into the smaller display area, and TRUE turns it back, so the
  // round trip restores 200 by 100 exactly.
  host.tab.AdjustRect(FALSE, &area);
  CRect back = area;
  host.tab.AdjustRect(TRUE, &back);
  EXPECT_LT(area.Height(), 100);
  EXPECT_EQ(back, CRect(0, 0, 200, 100));
}

}  // namespace
