// The check-list pages: native methods, interfaces and delegators. Each lists its classes and
// every change of a row's check box sets the class's flag to the state the box takes.
#include "DelegatorsPage.h"
#include "FilterDlg.h"
#include "InterfacesPage.h"
#include "LocalFilterPage.h"
#include "NativesPage.h"
#include "PagesTestSupport.h"
#include "WizardResources.h"

#include <X11/keysym.h>

#include <set>

using namespace pagestest;

namespace {

// Fixture of five classes for the three check-list pages. As the tests below expect, the natives
// page shows the two classes added with true, the interfaces page the two added with 1, and the
// delegators page all five, each list in the map's key order.
class CheckListPagesTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // Its delegator flag is set, so the delegators page starts with this row checked while its
    // natives row starts unchecked.
    ClassSettings& sample = addClass("wizard.MemberSample", 0, true);
    sample.bIsDelegatorIml = true;
    // The one native-methods row that starts checked.
    ClassSettings& onlyNative = addClass("wizard.OnlyNative", 0, true);
    onlyNative.bIsMethodsIml = true;
    addClass("fixtures.Overloads");
    addClass("fixtures.Named", 1);
    // The one interface row that starts checked.
    ClassSettings& sized = addClass("fixtures.Sized", 1);
    sized.bIsInterfaceIml = true;
  }
  // Hands the page the classes and shows it; its list.
  HWND open(CCheckListPage& page, UINT templateId) {
    // The page gets the fixture's own map, so the tests change flags in classes and see the page's
    // writes there.
    page.SetClassSettings(&classes);
    host(page, templateId);
    // The list's window handle is returned for the row helpers, which read the control directly.
    return page.m_listClasses.m_hWnd;
  }
  // Shows the page again, as a switch to it in the page tree does.
  static void reshow(CDialog& page) {
    // Hiding and then showing sends the show notification that makes the page refill its list from
    // the model.
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
  }
};

TEST_F(CheckListPagesTest, NativesPageListsTheClassesWithNativeMethodsAndSwitchesTheirSkeletons) {
  CNativesPage natives;
  HWND list = open(natives, IDD_NATIVES_PAGE);
  EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"wizard.MemberSample", "wizard.OnlyNative"}));
  EXPECT_EQ(rowChecks(list), (std::vector<bool>{false, true}));
  ui::ListState state = ui::listState(list);
  ASSERT_EQ(state.columns.size(), 1u);
  EXPECT_EQ(state.columns[0].text, "Class Name");
  EXPECT_EQ(state.columns[0].width, 528);
  EXPECT_TRUE(state.extendedStyle & LVS_EX_CHECKBOXES);
  EXPECT_TRUE(state.extendedStyle & LVS_EX_FULLROWSELECT);

  // A click on the text changes no box; the flag follows the box, however it changes: a click on
  // it, Space on the row with the focus, the list's own call.
  ASSERT_TRUE(ui::clickListItem(list, 0, ui::ListPart::Label));
  // A click on the label selects the row but leaves both its box and the flag as they were.
  EXPECT_FALSE(classes["wizard.MemberSample"].bIsMethodsIml);
  ASSERT_TRUE(ui::clickListItem(list, 0, ui::ListPart::StateIcon));
  EXPECT_TRUE(classes["wizard.MemberSample"].bIsMethodsIml);
  EXPECT_EQ(rowChecks(list), (std::vector<bool>{true, true}));
  ASSERT_TRUE(ui::clickListItem(list, 1, ui::ListPart::StateIcon));
  EXPECT_FALSE(classes["wizard.OnlyNative"].bIsMethodsIml);
  ASSERT_TRUE(ui::clickListItem(list, 0, ui::ListPart::Label));
  // Space toggles the box of the focused row, row 0 after the click, from checked to unchecked.
  ASSERT_TRUE(ui::pressKey(list, XK_space));
  EXPECT_FALSE(classes["wizard.MemberSample"].bIsMethodsIml);
  EXPECT_EQ(rowChecks(list), (std::vector<bool>{false, false}));
  // A programmatic SetCheck goes through the same notification, so the flag follows it; row 1 is
  // then unchecked again so it ends as it began.
  natives.m_listClasses.SetCheck(1, TRUE);
  EXPECT_TRUE(classes["wizard.OnlyNative"].bIsMethodsIml);
  natives.m_listClasses.SetCheck(1, FALSE);

  // The list follows the model each time the page is shown.
  classes["wizard.MemberSample"].bIsMethodsIml = true;
  // A class removed from the model loses its row only once the page is shown again.
  classes.erase("wizard.OnlyNative");
  reshow(natives);
  EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"wizard.MemberSample"}));
  EXPECT_EQ(rowChecks(list), (std::vector<bool>{true}));
}

TEST_F(CheckListPagesTest, SwitchingTheNativesBoxWrapsExcludedNativeMethodsAgain) {
  // Two native members and one plain member are in the class's member set; checking the box
  // removes the two native ones.
  classes["wizard.MemberSample"].members = {"nativeCall(I)V", "nativeStatic()J", "size()I"};
  CNativesPage natives;
  open(natives, IDD_NATIVES_PAGE);
  ASSERT_TRUE(ui::clickListItem(natives.m_listClasses.m_hWnd, 0, ui::ListPart::StateIcon));
  EXPECT_EQ(classes["wizard.MemberSample"].members, (std::set<std::string>{"size()I"}));
  EXPECT_TRUE(classes["wizard.MemberSample"].bIsMethodsIml);

  // One excluded native member is put back; switching the box off removes it again.
  classes["wizard.MemberSample"].members.insert("nativeCall(I)V");
  ASSERT_TRUE(ui::clickListItem(natives.m_listClasses.m_hWnd, 0, ui::ListPart::StateIcon));
  EXPECT_EQ(classes["wizard.MemberSample"].members, (std::set<std::string>{"size()I"})) << "whichever way the box goes";
  EXPECT_FALSE(classes["wizard.MemberSample"].bIsMethodsIml);

  // Showing the page ticks the boxes from the model: no switch of the user's.
  classes["wizard.MemberSample"].bIsMethodsIml = true;
  classes["wizard.MemberSample"].members.insert("nativeCall(I)V");
  reshow(natives);
  EXPECT_EQ(rowChecks(natives.m_listClasses.m_hWnd), (std::vector<bool>{true, true}));
  EXPECT_EQ(classes["wizard.MemberSample"].members, (std::set<std::string>{"nativeCall(I)V", "size()I"}));
}

TEST_F(CheckListPagesTest, InterfacesPageSwitchesImplementationsAndTheLocalFilterFollows) {
  CInterfacesPage interfaces;
  HWND list = open(interfaces, IDD_INTERFACES_PAGE);
  EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"fixtures.Named", "fixtures.Sized"}));
  EXPECT_EQ(rowChecks(list), (std::vector<bool>{false, true}));
  EXPECT_EQ(ui::listState(list).columns.at(0).text, "Interface Name");

  // Row 0, Named, is switched on and row 1, Sized, off; the label click on Sized that follows
  // changes nothing.
  ASSERT_TRUE(ui::clickListItem(list, 0, ui::ListPart::StateIcon));
  ASSERT_TRUE(ui::clickListItem(list, 1, ui::ListPart::StateIcon));
  EXPECT_TRUE(classes["fixtures.Named"].bIsInterfaceIml);
  EXPECT_FALSE(classes["fixtures.Sized"].bIsInterfaceIml);
  ASSERT_TRUE(ui::clickListItem(list, 1, ui::ListPart::Label));
  EXPECT_FALSE(classes["fixtures.Sized"].bIsInterfaceIml);

  // The implemented interface leaves the local filter's class list; the other one comes back.
  interfaces.ShowWindow(SW_HIDE);
  // The filter dialog is hosted over the same map. Tab 1 is the local filter page, and the left
  // pane of its splitter lists the classes.
  CFilterDlg filters;
  filters.SetFilterData(&filter, &classes);
  host(filters, IDD_FILTER_DIALOG);
  ASSERT_TRUE(ui::clickTab(filters.m_tab.m_hWnd, 1));
  HWND classList = paneWindow(static_cast<CLocalFilterPage*>(filters.m_tab.m_pages[1])->m_splitter, 0);
  // Named, now implemented, is absent, while Sized, switched off, is listed again.
  EXPECT_EQ(rowTexts(classList), (std::vector<std::string>{"fixtures.Overloads", "fixtures.Sized",
                                                           "wizard.MemberSample", "wizard.OnlyNative"}));
}

TEST_F(CheckListPagesTest, DelegatorsPageListsEveryClassAndSwitchesItsDelegator) {
  CDelegatorsPage delegators;
  HWND list = open(delegators, IDD_DELEGATORS_PAGE);
  EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"fixtures.Named", "fixtures.Overloads", "fixtures.Sized",
                                                      "wizard.MemberSample", "wizard.OnlyNative"}));
  EXPECT_EQ(rowChecks(list), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(ui::listState(list).columns.at(0).text, "Class/Inteface Name");

  // Row 3 is MemberSample, which starts checked, and row 0 is Named, which starts unchecked.
  ASSERT_TRUE(ui::clickListItem(list, 3, ui::ListPart::StateIcon));
  ASSERT_TRUE(ui::clickListItem(list, 0, ui::ListPart::StateIcon));
  EXPECT_FALSE(classes["wizard.MemberSample"].bIsDelegatorIml);
  EXPECT_TRUE(classes["fixtures.Named"].bIsDelegatorIml);
  EXPECT_FALSE(classes["fixtures.Named"].bIsInterfaceIml) << "only the page's own flag changes";
  // The clicks neither add nor remove a class.
  EXPECT_EQ(classes.size(), 5u);
}

TEST_F(CheckListPagesTest, WithoutClassesAllThreeListsAreEmpty) {
  classes.clear();
  CNativesPage natives;
  CInterfacesPage interfaces;
  CDelegatorsPage delegators;
  // With an empty map, all three pages are hosted at once and each list has no rows.
  for (HWND list : {open(natives, IDD_NATIVES_PAGE), open(interfaces, IDD_INTERFACES_PAGE),
                    open(delegators, IDD_DELEGATORS_PAGE)}) {
    EXPECT_TRUE(rowTexts(list).empty());
  }
}

TEST_F(CheckListPagesTest, DescriptionSpansThePageAndTheListFillsTheRest) {
  CDelegatorsPage delegators;
  open(delegators, IDD_DELEGATORS_PAGE);
  // At 400 by 300 pixels, the layout spans the description across the full width and runs the list
  // from five pixels below it down to the bottom-right corner.
  delegators.MoveWindow(0, 0, 400, 300);
  CRect description, list;
  delegators.m_staticDescription.GetWindowRect(&description);
  delegators.ScreenToClient(&description);
  delegators.m_listClasses.GetWindowRect(&list);
  delegators.ScreenToClient(&list);
  EXPECT_EQ(description.left, 0);
  EXPECT_EQ(description.right, 400);
  EXPECT_EQ(list.top, description.bottom + 5);
  EXPECT_EQ(list.left, 0);
  EXPECT_EQ(list.right, 400);
  EXPECT_EQ(list.bottom, 300);
}

}  // namespace
