// The member filters: the tab with its two pages, the global switches and what they do to the
// member lists, and the local member tree whose check boxes keep the class's excluded members.
#include "FilterDlg.h"
#include "GlobalFilterPage.h"
#include "LocalFilterPage.h"
#include "PagesTestSupport.h"
#include "ProxyGenerator.h"
#include "WizardResources.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <strings.h>

using namespace pagestest;

namespace {

// Each member a class excludes is keyed by its name followed by its JVM descriptor, so "size()I"
// is a method taking nothing and returning int, and "countI" is a field of type int; a std::set
// keeps them sorted, so the order of clicks never matters to a comparison.
typedef std::set<std::string> Keys;

// Each test builds the model through the PagesTest helpers, calls open, and for the member tree
// also calls showLocal and chooseClass; the HWND fields below stay null until those calls have
// run.
class MemberFilterTest : public PagesTest {
 protected:
  // The page is made once the resources are registered, as the generator dialog makes it.
  void open() {
    // The page is created before its data is set and before host registers it with its dialog
    // template, so SetFilterData must come first.
    pagePtr = std::make_unique<CFilterDlg>();
    page().SetFilterData(&filter, &classes);
    host(page(), IDD_FILTER_DIALOG);
    // The first tab page is taken as the global filter page and the second as the local one; both
    // pointers belong to the tab and are valid only while pagePtr lives.
    global = static_cast<CGlobalFilterPage*>(page().m_tab.m_pages[0]);
    local = static_cast<CLocalFilterPage*>(page().m_tab.m_pages[1]);
  }
  // The local tab, clicked afresh (from the global tab when it is already shown).
  void showLocal() {
    // When the local tab is already selected, a second click on it would not change the selection,
    // so the global tab is clicked first; the click on tab 1 is then always a real switch, which
    // is what sends the local page its WM_REFRESH_PAGE.
    if (ui::tabState(page().m_tab.m_hWnd).selection == 1) {
      ASSERT_TRUE(ui::clickTab(page().m_tab.m_hWnd, 0));
    }
    ASSERT_TRUE(ui::clickTab(page().m_tab.m_hWnd, 1));
    // The panes are read only after the click, from the local page's splitter: pane 0 is the class
    // list and pane 1 the member tree.
    classList = paneWindow(local->m_splitter, 0);
    tree = paneWindow(local->m_splitter, 1);
  }
  HWND control(int id) const { return ::GetDlgItem(global->m_hWnd, id); }
  void chooseClass(const std::string& name) {
    // The row is found by its text, so callers name a class instead of an index; the list is in
    // name order, so the index shifts whenever a class is added.
    std::vector<std::string> texts = rowTexts(classList);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] == name) {
        ASSERT_TRUE(ui::clickListItem(classList, static_cast<int>(i)));
        return;
      }
    }
    // FAIL ends only this helper; the calling test carries on, and its next assertion about the
    // tree then fails.
    FAIL() << name << " is not listed";
  }
  // Expands a group, as the user does with its button.
  void expand(const std::string& group) {
    // The button toggles, so clicking it on a group that is already open would collapse the group;
    // the check makes expand safe to call twice.
    if (!treeItem(tree, group).expanded) {
      ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(tree, group).handle, ui::TreePart::Button));
    }
  }
  // A click on the item's check box; the page hears of it once the posted message runs.
  void clickBox(const std::string& text) {
    // The click lands on the state icon, the check box, rather than the label; the page learns of
    // it through a posted message, so pumpMessages must run before the model is read.
    ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(tree, text).handle, ui::TreePart::StateIcon));
    ui::pumpMessages();
  }
  bool checked(const std::string& text) { return treeItem(tree, text).checked; }
  // The items a person can scroll to, in order: those whose ancestors are all expanded.
  static std::vector<HTREEITEM> shownItems(HWND tree) {
    // The walk needs treeState to list each parent before its children. Example: with Methods
    // collapsed, Methods itself is added, but its members are skipped because Methods never enters
    // open.
    std::vector<HTREEITEM> shown;
    std::set<HTREEITEM> open;  // expanded items whose ancestors are all expanded
    for (const ui::TreeItemState& item : ui::treeState(tree).items) {
      if (item.parent != nullptr && open.count(item.parent) == 0) continue;
      shown.push_back(item.handle);
      if (item.expanded) open.insert(item.handle);
    }
    return shown;
  }
  // Only the direct children of the group are looked at. anyChecked(g, true) returning false means
  // every member of g is unchecked, and anyChecked(g, false) returning false means every member is
  // checked.
  bool anyChecked(const std::string& group, bool wanted) {
    for (const ui::TreeItemState& item : ui::treeState(tree).items) {
      if (item.parent == treeItem(tree, group).handle && item.checked == wanted) return true;
    }
    return false;
  }

  CFilterDlg& page() { return *pagePtr; }

  // The page is owned here, so the tab pages that global and local point into live exactly as long
  // as pagePtr does.
  std::unique_ptr<CFilterDlg> pagePtr;
  CGlobalFilterPage* global = nullptr;
  CLocalFilterPage* local = nullptr;
  HWND classList = nullptr;
  HWND tree = nullptr;
};

TEST_F(MemberFilterTest, TabsShowOnePageAtATimeInTheDisplayAreaAndRefreshIt) {
  // fixtures.Named is set up as an implemented interface so it can be absent from the first
  // listing and present once the flag is cleared.
  addClass("wizard.MemberSample");
  ClassSettings& implemented = addClass("fixtures.Named", 1);
  implemented.bIsInterfaceIml = true;
  addClass("fixtures.Sized", 1);
  open();

  ui::TabState tabs = ui::tabState(page().m_tab.m_hWnd);
  EXPECT_EQ(tabs.items, (std::vector<std::string>{"Global", "Local"}));
  EXPECT_EQ(tabs.selection, 0);
  EXPECT_TRUE(global->IsWindowVisible());
  EXPECT_FALSE(local->IsWindowVisible());
  EXPECT_EQ(::GetParent(global->m_hWnd), page().m_hWnd) << "the pages are children of the filter page";
  // AdjustRect with FALSE turns the tab's client rectangle into its display area; converted to
  // screen coordinates, it must equal each page's window rectangle exactly.
  CRect area;
  page().m_tab.GetClientRect(&area);
  page().m_tab.AdjustRect(FALSE, &area);
  page().m_tab.ClientToScreen(&area);
  CRect placed;
  global->GetWindowRect(&placed);
  EXPECT_EQ(placed, area);

  // Only messages sent while showLocal runs are logged, so the WM_REFRESH_PAGE found below comes
  // from the tab switch and not from open.
  ui::startMessageLog();
  showLocal();
  ui::stopMessageLog();
  EXPECT_FALSE(global->IsWindowVisible());
  EXPECT_TRUE(local->IsWindowVisible());
  local->GetWindowRect(&placed);
  EXPECT_EQ(placed, area);
  bool refreshed = false;
  for (const ui::LoggedMessage& m : ui::messageLog())
    refreshed = refreshed || (m.window == local->m_hWnd && m.message == WM_REFRESH_PAGE);
  EXPECT_TRUE(refreshed);

  // An implemented interface gets no proxy: it has no members to filter.
  EXPECT_EQ(rowTexts(classList), (std::vector<std::string>{"fixtures.Sized", "wizard.MemberSample"}));
  EXPECT_EQ(rowImages(classList), (std::vector<int>{kImageInterface, kImageClass}));
  EXPECT_EQ(ui::listState(classList).columns.at(0).text, "Classes");
  EXPECT_TRUE(ui::windowState(tree).style & TVS_CHECKBOXES);

  // Back to the global tab; then the local tab again lists the classes afresh, tree emptied.
  chooseClass("wizard.MemberSample");
  EXPECT_FALSE(ui::treeState(tree).items.empty());
  // Clearing the flag behind the page's back shows that the class list is rebuilt from the model
  // each time the local tab is shown: fixtures.Named now appears.
  implemented.bIsInterfaceIml = false;
  ASSERT_TRUE(ui::clickTab(page().m_tab.m_hWnd, 0));
  EXPECT_TRUE(global->IsWindowVisible());
  EXPECT_FALSE(local->IsWindowVisible());
  showLocal();
  EXPECT_EQ(rowTexts(classList), (std::vector<std::string>{"fixtures.Named", "fixtures.Sized", "wizard.MemberSample"}));
  EXPECT_TRUE(ui::treeState(tree).items.empty());
  EXPECT_TRUE(ui::comboState(local->m_memberCombo.m_hWnd).items.empty());
}

TEST_F(MemberFilterTest, GlobalSwitchesGoToTheModelAndTheGeneratorAtOnce) {
  filter.methods_bAll = false;
  filter.methods_bExcludeInherited = true;
  filter.fields_bExcludePrivate = true;
  open();
  EXPECT_EQ(ui::buttonCheck(control(IDC_FIELDS_ALL)), BST_CHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_METHODS_ALL)), BST_UNCHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_METHODS_EXCEPT_INHERITED)), BST_CHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_FIELDS_PRIVATE)), BST_CHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_METHODS_PRIVATE)), BST_UNCHECKED);

  ASSERT_TRUE(ui::clickButton(control(IDC_FIELDS_EXCEPT_INHERITED)));
  EXPECT_FALSE(filter.fields_bAll);
  EXPECT_TRUE(filter.fields_bExcludeInherited);
  EXPECT_TRUE(fieldsExcludeInherited);
  ASSERT_TRUE(ui::clickButton(control(IDC_METHODS_ALL)));
  EXPECT_TRUE(filter.methods_bAll);
  EXPECT_FALSE(filter.methods_bExcludeInherited);
  EXPECT_FALSE(methodsExcludeInherited);

  // Each Box pairs a check box with the member of GlobalFilter it sets and the generator's flag
  // for the same switch; the loop clicks each box twice and expects both values to flip and then
  // come back.
  struct Box {
    int id;
    bool GlobalFilter::*model;
    bool* generator;
  };
  for (const Box& box :
       {Box{IDC_FIELDS_DEFAULT, &GlobalFilter::fields_bExcludeRegular, &fieldsExcludeRegular},
        Box{IDC_FIELDS_PRIVATE, &GlobalFilter::fields_bExcludePrivate, &fieldsExcludePrivate},
        Box{IDC_FIELDS_PROTECTED, &GlobalFilter::fields_bExcludeProtected, &fieldsExcludeProtected},
        Box{IDC_METHODS_DEFAULT, &GlobalFilter::methods_bExcludeRegular, &methodsExcludeRegular},
        Box{IDC_METHODS_PRIVATE, &GlobalFilter::methods_bExcludePrivate, &methodsExcludePrivate},
        Box{IDC_METHODS_PROTECTED, &GlobalFilter::methods_bExcludeProtected, &methodsExcludeProtected}}) {
    // Recording the starting value lets the loop hold whatever default each switch has.
    bool before = filter.*box.model;
    ASSERT_TRUE(ui::clickButton(control(box.id)));
    EXPECT_EQ(filter.*box.model, !before) << box.id;
    EXPECT_EQ(*box.generator, !before) << box.id;
    ASSERT_TRUE(ui::clickButton(control(box.id)));
    EXPECT_EQ(filter.*box.model, before) << box.id;
    EXPECT_EQ(*box.generator, before) << box.id;
  }
  // The global page answers WM_REFRESH_PAGE with 0.
  EXPECT_EQ(global->SendMessage(WM_REFRESH_PAGE), 0);
}

// The keys in a group of radio buttons: Tab reaches it at its checked button, the arrows move the
// check round the group and into the model, and Tab goes on after the group.
TEST_F(MemberFilterTest, TheArrowsChooseInAGroupOfRadioButtons) {
  filter.methods_bAll = false;
  filter.methods_bExcludeInherited = true;
  open();
  ::SetFocus(control(IDC_FIELDS_PROTECTED));
  // With methods_bAll off, the methods group's checked button is the except-inherited one, so Tab
  // from the last field box lands there and not on IDC_METHODS_ALL.
  ASSERT_TRUE(ui::pressKey(control(IDC_FIELDS_PROTECTED), XK_Tab));
  EXPECT_EQ(::GetFocus(), control(IDC_METHODS_EXCEPT_INHERITED));
  // The arrow moves the focus and the check together, and the model and the generator's flag
  // follow at once, without any click.
  ASSERT_TRUE(ui::pressKey(control(IDC_METHODS_EXCEPT_INHERITED), XK_Down));
  EXPECT_EQ(::GetFocus(), control(IDC_METHODS_ALL));
  EXPECT_TRUE(filter.methods_bAll);
  EXPECT_FALSE(methodsExcludeInherited);
  ASSERT_TRUE(ui::pressKey(control(IDC_METHODS_ALL), XK_Up));
  EXPECT_EQ(ui::buttonCheck(control(IDC_METHODS_EXCEPT_INHERITED)), BST_CHECKED);
  EXPECT_TRUE(filter.methods_bExcludeInherited);
  EXPECT_TRUE(methodsExcludeInherited);
  // Tab leaves the radio group as a whole and goes to the next stop, the first methods check box.
  ASSERT_TRUE(ui::pressKey(control(IDC_METHODS_EXCEPT_INHERITED), XK_Tab));
  EXPECT_EQ(::GetFocus(), control(IDC_METHODS_DEFAULT));
}

TEST_F(MemberFilterTest, AnInconsistentFilterIsResetToTheDefaultsEverywhereWhenShown) {
  // fields_bAll and fields_bExcludeInherited are both set, a pair the radio group cannot show at
  // once; the other switches and the generator flags are set so the test can show that they are
  // reset too, not just the contradicting pair.
  filter.fields_bAll = true;
  filter.fields_bExcludeInherited = true;
  filter.methods_bExcludePrivate = true;
  filter.fields_bExcludeRegular = true;
  setMethodsExcludePrivate(true);
  setFieldsExcludeRegular(true);
  open();

  GlobalFilter defaults;
  // The bytes of the model are compared with a default-built GlobalFilter, so any switch still
  // differing from its default fails the test.
  EXPECT_EQ(std::memcmp(&filter, &defaults, sizeof filter), 0) << "every switch back to its default";
  EXPECT_FALSE(methodsExcludePrivate) << "the generator follows the model";
  EXPECT_FALSE(fieldsExcludeRegular);
  EXPECT_EQ(ui::buttonCheck(control(IDC_FIELDS_ALL)), BST_CHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_FIELDS_EXCEPT_INHERITED)), BST_UNCHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_METHODS_ALL)), BST_CHECKED);
  EXPECT_EQ(ui::buttonCheck(control(IDC_METHODS_PRIVATE)), BST_UNCHECKED) << "the controls show the model";
  EXPECT_EQ(ui::buttonCheck(control(IDC_FIELDS_DEFAULT)), BST_UNCHECKED);
}

TEST_F(MemberFilterTest, MemberTreeListsTheGroupsWithEveryMemberCheckedAndTheNamesInTheCombo) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");

  // The root item's check shows whether the class uses the global filter; it is not worked out
  // from its members' checks.
  ui::TreeItemState root = treeItem(tree, "Use Global Filter");
  EXPECT_EQ(root.depth, 0);
  EXPECT_TRUE(root.checked) << "the class uses the global filter";
  EXPECT_TRUE(root.expanded);
  EXPECT_EQ(childTexts(tree, "Use Global Filter"),
            (std::vector<std::string>{"Constants", "Fields", "Constructors", "Methods"}));
  EXPECT_EQ(childTexts(tree, "Constants"),
            (std::vector<std::string>{"private static final long SECRET;", "public static final int LIMIT;"}));
  EXPECT_EQ(
      childTexts(tree, "Constructors"),
      (std::vector<std::string>{"private wizard.MemberSample(boolean p0);", "protected wizard.MemberSample(int p0);",
                                "public wizard.MemberSample(java.lang.String p0);", "wizard.MemberSample();"}));
  EXPECT_EQ(childTexts(tree, "Fields").size(), 6u);
  EXPECT_EQ(childTexts(tree, "Methods").size(), 11u + 9u) << "java.lang.Object's public methods too";
  for (const ui::TreeItemState& item : ui::treeState(tree).items) EXPECT_TRUE(item.checked) << item.text;
  // Every member checked means nothing is excluded, so the class's key set stays empty.
  EXPECT_TRUE(classes["wizard.MemberSample"].members.empty());

  // One combo entry per name: the overloads of add share one, the constructors another.
  std::vector<std::string> names = ui::comboState(local->m_memberCombo.m_hWnd).items;
  EXPECT_EQ(std::count(names.begin(), names.end(), "add(...)"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "wizard.MemberSample(...)"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "LIMIT"), 1);
  // The combo has one entry per distinct name across all four groups, so overloads and
  // constructors collapse and the total, 26, is below the 32 member rows.
  EXPECT_EQ(names.size(), 2u + 6u + 1u + 10u + 7u);
  // strcasecmp makes the order case-insensitive, so "LIMIT" sorts among lower-case method names.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));

  // Choosing a name brings its first member to the top of the tree, selected; the member nearest
  // the end goes as far up as the tree scrolls, which is not past its last row.
  for (const char* group : {"Constants", "Fields", "Constructors", "Methods"}) expand(group);
  const std::vector<HTREEITEM> rows = shownItems(tree);
  // Rows the tree shows at once: its height minus 4 pixels of edge, divided by 16 pixels a row; a
  // tree 200 pixels high gives (200 - 4) / 16 = 12.
  const long page = (ui::windowState(tree).rect.bottom - ui::windowState(tree).rect.top - 4) / 16;
  ASSERT_GT(static_cast<long>(rows.size()), page) << "more rows than the tree shows";
  const ui::ComboState combo = ui::comboState(local->m_memberCombo.m_hWnd);
  auto rowOf = [&](LPARAM item) {
    return std::find(rows.begin(), rows.end(), reinterpret_cast<HTREEITEM>(item)) - rows.begin();
  };
  // The entry whose member sits lowest in the expanded tree is the one that cannot be scrolled to
  // the top.
  const size_t last =
      std::max_element(combo.data.begin(), combo.data.end(), [&](LPARAM a, LPARAM b) { return rowOf(a) < rowOf(b); }) -
      combo.data.begin();
  // LIMIT, near the top, checks the plain case, where the selected row becomes the first visible
  // one; the lowest entry checks the clamped case.
  for (const std::string& chosen : {std::string("LIMIT"), combo.items[last]}) {
    ASSERT_TRUE(ui::chooseComboItem(local->m_memberCombo.m_hWnd, chosen));
    ui::pumpMessages();
    const ui::TreeState state = ui::treeState(tree);
    const long at = rowOf(reinterpret_cast<LPARAM>(state.selected));
    const long top = rowOf(reinterpret_cast<LPARAM>(state.firstVisible));
    // The expected item is the item data stored with the chosen combo entry, looked up by that
    // entry's index.
    EXPECT_EQ(state.selected, reinterpret_cast<HTREEITEM>(combo.data[static_cast<size_t>(
                                  std::find(combo.items.begin(), combo.items.end(), chosen) - combo.items.begin())]))
        << chosen;
    // The top row is capped at rows minus page: with 40 rows, a page of 12 and the chosen member
    // at row 35, top is min(35, 28) = 28, so the last row sits at the bottom and no blank space
    // shows below it.
    EXPECT_EQ(top, std::min(at, static_cast<long>(rows.size()) - page)) << chosen;
    EXPECT_LE(top, at) << chosen << " is shown";
    // m_memberIndex must follow the combo's own selection after each choice.
    EXPECT_EQ(local->m_memberIndex, ui::comboState(local->m_memberCombo.m_hWnd).selection);
  }
}

// A name typed into the open list of member names is the one Enter chooses.
TEST_F(MemberFilterTest, ANameTypedInTheListOfMemberNamesIsChosen) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");
  HWND combo = local->m_memberCombo.m_hWnd;
  ::SetFocus(combo);
  // Alt+Down opens the drop-down list, so the letters typed next search its entries.
  ASSERT_TRUE(ui::pressKey(combo, XK_Down, ui::kKeyAlt));
  // The letters are typed in lower case; the match against "LIMIT" is case-insensitive.
  for (char c : std::string("limit")) ASSERT_TRUE(ui::pressKey(combo, static_cast<unsigned long>(c)));
  ASSERT_TRUE(ui::pressKey(combo, XK_Return));
  ui::pumpMessages();
  const ui::ComboState state = ui::comboState(combo);
  ASSERT_GE(state.selection, 0);
  EXPECT_EQ(state.items[static_cast<size_t>(state.selection)], "LIMIT");
  EXPECT_EQ(ui::treeState(tree).selected,
            reinterpret_cast<HTREEITEM>(state.data[static_cast<size_t>(state.selection)]));
}

TEST_F(MemberFilterTest, UncheckingAMemberExcludesItsKeyAndCheckingItIncludesItAgain) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");
  expand("Methods");

  // Unchecking a member adds its key to the class's exclusions, and its group loses its check.
  clickBox("public int size();");
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"size()I"}));
  EXPECT_FALSE(checked("public int size();"));
  EXPECT_FALSE(checked("Methods")) << "a group with an excluded member is unchecked";
  clickBox("public void add(java.lang.String p0);");
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"size()I", "add(Ljava/lang/String;)V"}));

  // A second click on the same member checks it again and removes only its key; the other
  // exclusion stays, so the group stays unchecked.
  clickBox("public int size();");
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"add(Ljava/lang/String;)V"}));
  EXPECT_FALSE(checked("Methods"));
  // Space on the selected member switches its box as a click does.
  ASSERT_TRUE(ui::clickTreeItem(tree, treeItem(tree, "public void add(java.lang.String p0);").handle));
  ASSERT_TRUE(ui::pressKey(tree, XK_space));
  ui::pumpMessages();
  EXPECT_TRUE(checked("public void add(java.lang.String p0);"));
  EXPECT_TRUE(classes["wizard.MemberSample"].members.empty());
  EXPECT_TRUE(checked("Methods")) << "all members checked: the group is checked again";
  // Space on the same selected item excludes the member again, so Space toggles just as the box
  // does.
  ASSERT_TRUE(ui::pressKey(tree, XK_space));
  ui::pumpMessages();
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"add(Ljava/lang/String;)V"}));
  clickBox("public void add(java.lang.String p0);");
  EXPECT_TRUE(classes["wizard.MemberSample"].members.empty());

  // The exclusions stay with the class: choosing it again shows them unchecked.
  expand("Constructors");
  // The constructor exclusion is made before switching classes to show that it outlives the tree.
  clickBox("wizard.MemberSample();");
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"<init>()V"}));
  // The new class appears only after showLocal lists the classes again.
  addClass("wizard.OnlyNative");
  showLocal();
  chooseClass("wizard.OnlyNative");
  // Choosing another class and then this one rebuilds the tree from the stored keys: only the
  // constructor and its group come back unchecked, while Methods, with nothing excluded, is
  // checked.
  chooseClass("wizard.MemberSample");
  EXPECT_FALSE(checked("wizard.MemberSample();"));
  EXPECT_FALSE(checked("Constructors"));
  EXPECT_TRUE(checked("Methods"));
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"<init>()V"}));
}

// The panes are reached with the keys as the page's other controls are: Tab goes from the class
// list to the member tree, where Space switches the box of the item the keys chose.
TEST_F(MemberFilterTest, TabGoesFromTheClassesToTheMemberTreeWhereSpaceSwitchesABox) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");
  // Choosing a class with a click leaves the focus on the class list, which is where the Tab
  // starts.
  ASSERT_TRUE(ui::windowState(classList).focused);
  ASSERT_TRUE(ui::pressKey(classList, XK_Tab));
  ui::pumpMessages();
  ASSERT_TRUE(ui::windowState(tree).focused) << "the member tree is one of the page's Tab stops";
  EXPECT_EQ(ui::treeState(tree).selected, treeItem(tree, "Use Global Filter").handle)
      << "the focus shows on the first row, where Space acts at once";
  // With only the root expanded, the last visible row is the Methods group, so End selects it and
  // Space unchecks the whole group, excluding every method.
  ASSERT_TRUE(ui::pressKey(tree, XK_End));
  ASSERT_TRUE(ui::pressKey(tree, XK_space));
  ui::pumpMessages();
  EXPECT_FALSE(checked("Methods"));
  EXPECT_FALSE(classes["wizard.MemberSample"].members.empty()) << "the methods are excluded";
  // Shift+Tab arrives as XK_ISO_Left_Tab with the Shift modifier and takes the focus back to the
  // class list.
  ASSERT_TRUE(ui::pressKey(tree, XK_ISO_Left_Tab, ui::kKeyShift));
  ui::pumpMessages();
  EXPECT_TRUE(ui::windowState(classList).focused);
}

TEST_F(MemberFilterTest, UncheckingAGroupExcludesEveryMemberShownAndCheckingItIncludesThem) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");

  // Unchecking a group excludes each member it shows, here all six fields, yet the root stays
  // checked because its check belongs to the global filter.
  clickBox("Fields");
  Keys fields{"hiddenZ", "countI", "baseProtectedLjava/lang/String;", "baseFieldI", "nameLjava/lang/String;", "ratioD"};
  EXPECT_EQ(classes["wizard.MemberSample"].members, fields);
  EXPECT_FALSE(anyChecked("Fields", true));
  EXPECT_TRUE(checked("Use Global Filter"));

  // Exclusions from two groups add up in the same key set.
  clickBox("Constants");
  Keys all = fields;
  all.insert({"SECRETJ", "LIMITI"});
  EXPECT_EQ(classes["wizard.MemberSample"].members, all);

  // Checking Fields again removes only the field keys; the constants stay excluded.
  clickBox("Fields");
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"SECRETJ", "LIMITI"}));
  EXPECT_FALSE(anyChecked("Fields", false));
  EXPECT_TRUE(checked("Fields"));
}

TEST_F(MemberFilterTest, TogglingUseGlobalFilterClearsTheExclusionsAndRelistsTheMembers) {
  addClass("wizard.MemberSample");
  open();
  // The global private-methods switch is set before the tree is built, so private methods are left
  // out of it.
  ASSERT_TRUE(ui::clickButton(control(IDC_METHODS_PRIVATE)));
  showLocal();
  chooseClass("wizard.MemberSample");
  EXPECT_FALSE(hasTreeItem(tree, "private static long helper();")) << "the global switch applies to the class";
  expand("Methods");
  clickBox("public int size();");
  ASSERT_FALSE(classes["wizard.MemberSample"].members.empty());

  // Turning the global filter off for the class clears all its exclusions and relists the members
  // without the global switches, so the private method appears and every member is checked.
  clickBox("Use Global Filter");
  EXPECT_FALSE(classes["wizard.MemberSample"].bUseGlobalFilter);
  EXPECT_TRUE(classes["wizard.MemberSample"].members.empty());
  EXPECT_TRUE(hasTreeItem(tree, "private static long helper();"));
  EXPECT_FALSE(checked("Use Global Filter"));
  EXPECT_TRUE(checked("public int size();"));
  EXPECT_TRUE(checked("Methods"));

  // Turning it back on applies the global switches again, so the private method disappears.
  clickBox("Use Global Filter");
  EXPECT_TRUE(classes["wizard.MemberSample"].bUseGlobalFilter);
  EXPECT_TRUE(checked("Use Global Filter"));
  EXPECT_FALSE(hasTreeItem(tree, "private static long helper();"));
}

TEST_F(MemberFilterTest, AnExclusionHiddenByTheGlobalSwitchesStaysWhenSiblingsChange) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");
  expand("Methods");
  // The private method is excluded while it is still shown, before the global switch hides it.
  clickBox("private static long helper();");
  ASSERT_EQ(classes["wizard.MemberSample"].members, (Keys{"helper()J"}));

  ASSERT_TRUE(ui::clickTab(page().m_tab.m_hWnd, 0));
  ASSERT_TRUE(ui::clickButton(control(IDC_METHODS_PRIVATE)));
  showLocal();
  chooseClass("wizard.MemberSample");
  EXPECT_FALSE(hasTreeItem(tree, "private static long helper();"));
  // Methods is checked because every member it shows is included; the hidden exclusion does not
  // count against it.
  EXPECT_TRUE(checked("Methods")) << "every member shown is included";
  expand("Methods");
  // Switching a visible sibling off and on again must leave the hidden member's key in place, so
  // the set ends as it began.
  clickBox("public int size();");
  clickBox("public int size();");
  EXPECT_EQ(classes["wizard.MemberSample"].members, (Keys{"helper()J"}));
}

TEST_F(MemberFilterTest, ImplementedNativesAreNotShownAndUnloadableClassesShowOnlyTheRoot) {
  ClassSettings& sample = addClass("wizard.MemberSample", 0, true);
  // With the class's natives implemented, its native methods leave the tree and the combo.
  sample.bIsMethodsIml = true;
  ClassSettings& onlyNative = addClass("wizard.OnlyNative", 0, true);
  onlyNative.bIsMethodsIml = true;
  addClass("wizard.NoSuchClass");
  open();
  showLocal();

  chooseClass("wizard.MemberSample");
  std::vector<std::string> methods = childTexts(tree, "Methods");
  // The class's 11 methods minus its 2 implemented natives leave 9, plus the 9 inherited public
  // methods.
  EXPECT_EQ(methods.size(), 9u + 9u);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "public native void nativeCall(int p0);"), 0);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "private native static long nativeStatic();"), 0);
  std::vector<std::string> names = ui::comboState(local->m_memberCombo.m_hWnd).items;
  EXPECT_EQ(std::count(names.begin(), names.end(), "nativeCall(...)"), 0);

  // A class whose only method is an implemented native has no "Methods" group at all.
  setMethodsExcludeInherited(true);
  // With inherited methods excluded and the only native hidden, no method is left, so no Methods
  // group is made and the root holds just Constructors.
  chooseClass("wizard.OnlyNative");
  EXPECT_EQ(childTexts(tree, "Use Global Filter"), (std::vector<std::string>{"Constructors"}));
  // The flag is read when the tree is built, so the test moves to another class and back before
  // checking that the native now shows.
  onlyNative.bIsMethodsIml = false;
  chooseClass("wizard.MemberSample");
  chooseClass("wizard.OnlyNative");
  EXPECT_EQ(childTexts(tree, "Methods"), (std::vector<std::string>{"public native int compute(int p0);"}));

  // A class that cannot be loaded gets just the root item and raises no message box.
  chooseClass("wizard.NoSuchClass");
  EXPECT_EQ(ui::treeState(tree).items.size(), 1u);
  EXPECT_TRUE(ui::messageBoxRecords().empty());
}

TEST_F(MemberFilterTest, AClickPostedForATreeSinceRebuiltIsDropped) {
  addClass("wizard.MemberSample");
  open();
  showLocal();
  chooseClass("wizard.MemberSample");
  HTREEITEM old = treeItem(tree, "Fields").handle;
  // Filling the class list afresh empties the tree, so the handle kept in old no longer belongs to
  // any item.
  local->FillClassList(0, 0);
  EXPECT_TRUE(ui::treeState(tree).items.empty());
  // The posted click names the stale item; the page must drop it, and the model stays without
  // exclusions.
  local->PostMessage(WM_MEMBER_CLICKED, reinterpret_cast<WPARAM>(old), 0);
  ui::pumpMessages();
  EXPECT_TRUE(classes["wizard.MemberSample"].members.empty());
}

}  // namespace

namespace {

// Turns a child's screen rectangle into its parent's client coordinates, the frame the layout
// rules are written in.
CRect rectIn(const CWnd& parent, const CWnd& child) {
  CRect rect;
  child.GetWindowRect(&rect);
  parent.ScreenToClient(&rect);
  return rect;
}

TEST_F(MemberFilterTest, LayoutKeepsTheTabUnderTheDescriptionAndTheMemberNamesAtTheBottom) {
  open();
  showLocal();
  // A fixed 520 by 440 size gives the layout checks exact edges to compare against.
  page().MoveWindow(0, 0, 520, 440);
  CRect description = rectIn(page(), page().m_staticDescription);
  CRect tab = rectIn(page(), page().m_tab);
  EXPECT_EQ(description.right, 520);
  // The tab sits 5 pixels below the description and runs to the page's right and bottom edges.
  EXPECT_EQ(tab.top, description.bottom + 5);
  EXPECT_EQ(tab.right, 520);
  EXPECT_EQ(tab.bottom, 440);

  // The local page fills the tab's display area; its combo box keeps to the bottom right, its
  // label beside it, and the panes fill the rest down to six pixels above the combo box.
  CRect client;
  local->GetClientRect(&client);
  CRect combo = rectIn(*local, local->m_memberCombo);
  CRect label = rectIn(*local, local->m_staticSelect);
  CRect frame = rectIn(*local, *local->m_pFrame);
  // The combo box keeps 3 pixels above the local page's bottom; the splitter frame spans the full
  // width and stops 6 pixels above the combo.
  EXPECT_EQ(combo.bottom, client.bottom - 3);
  EXPECT_EQ(combo.right, client.right);
  EXPECT_LT(label.right, combo.left);
  // The label's bottom lies below the combo's top, so the two overlap vertically and the label
  // sits beside the combo, not above it.
  EXPECT_GT(label.bottom, combo.top);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.right, client.right);
  EXPECT_EQ(frame.bottom, combo.top - 6);

  // Painting and pumping first lets the pages apply their fonts before these are read.
  page().UpdateWindow();
  local->UpdateWindow();
  ui::pumpMessages();
  for (HWND text : {page().m_staticDescription.m_hWnd, local->m_staticCaption.m_hWnd}) {
    // alive checks that the font handle is still valid; a negative lfHeight of -12 asks for a
    // character height of 12 logical units.
    ui::FontState font = ui::fontState(ui::windowState(text).font);
    EXPECT_TRUE(font.alive);
    EXPECT_STREQ(font.logFont.lfFaceName, "Times New Roman");
    EXPECT_EQ(font.logFont.lfHeight, -12);
  }
}

}  // namespace
