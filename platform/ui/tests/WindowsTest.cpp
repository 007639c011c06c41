// Windows and the MFC basics: creation and its failures, geometry, wrappers and subclassing,
// data exchange failures, run-time classes, strings and rectangles, control geometry.
#include "UiTestSupport.h"

#include <cstring>

using namespace uitest;

namespace {

class WindowsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Each test works on the controls of a modeless host dialog made from kHostTemplate.
    ASSERT_TRUE(host.Create(kHostTemplate));
  }
  CDialog host{kHostTemplate};
};

TEST_F(WindowsTest, CreationFailsClearly) {
  // Cleared first so the code checked next can only come from the failed creation.
  SetLastError(0);
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_CHILD, 0, 0, 10, 10, host.m_hWnd, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(CreateWindowEx(0, WC_BUTTON, "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "a child needs a parent";
  CDialog page;
  // 4711 names no registered template, so Create fails with ERROR_RESOURCE_NAME_NOT_FOUND and
  // m_hWnd stays null.
  EXPECT_FALSE(page.Create(4711, &host));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(page.m_hWnd, nullptr);

  // A dialog whose template names an unknown control class is not made at all.
  ui::DialogTemplate broken;
  broken.style = WS_POPUP;
  broken.controls = {{1, "SysNoSuchControl32", "", 0, 0, 10, 10, WS_VISIBLE, 0}};
  ui::registerDialog(4712, broken);
  // Counting top-level windows before and after shows that a template with an unknown class leaves
  // no half-made dialog behind.
  size_t before = ui::topLevelWindows().size();
  EXPECT_FALSE(page.Create(4712));
  EXPECT_EQ(ui::topLevelWindows().size(), before);
}

TEST_F(WindowsTest, GeometryFollowsDialogUnitsAndParents) {
  CRect units(4, 4, 154, 104);
  // With the host's base units x scales by 1.5 (4 to 6, 154 to 231) and y rounds down, taking 4 to
  // 6 and 104 to 169.
  host.MapDialogRect(&units);
  EXPECT_EQ(units, CRect(6, 6, 231, 169));
  // The expected bottom is 6 + 162 = 168, one short of the 169 the corner mapping above gives.
  HWND list = ::GetDlgItem(host.m_hWnd, kList);
  // Controls map their position and their size each on its own, as a template's do.
  EXPECT_EQ(CRect(ui::windowState(list).rect), CRect(6, 6, 6 + 225, 6 + 162));

  host.MoveWindow(100, 50, 600, 400);
  CRect screen;
  ::GetWindowRect(list, &screen);
  // The list's screen rectangle is its client offset plus the host's new origin: 100 + 6 = 106 and
  // 106 + 225 = 331, so the host's client area starts at its window origin.
  EXPECT_EQ(screen, CRect(106, 56, 331, 218));
  // Screen point (110, 60) is (4, 4) inside the list, whose screen corner is (106, 56);
  // ClientToScreen takes it back.
  CPoint point(110, 60);
  ::ScreenToClient(list, &point);
  EXPECT_EQ(point, CPoint(4, 4));
  ::ClientToScreen(list, &point);
  EXPECT_EQ(point, CPoint(110, 60));

  // Moves and sizes tell the window about its new size.
  ui::startMessageLog();
  ::SetWindowPos(list, nullptr, 0, 0, 80, 40, SWP_NOMOVE | SWP_NOZORDER);
  ::SetWindowPos(list, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The first call changes only the size and the second only the position, so exactly one WM_SIZE
  // reaches the list, carrying width 80 and height 40.
  int sizes = 0;
  for (const ui::LoggedMessage& m : ui::messageLog()) {
    if (m.window == list && m.message == WM_SIZE) {
      ++sizes;
      EXPECT_EQ(m.lParam, MAKELPARAM(80, 40));
    }
  }
  EXPECT_EQ(sizes, 1);
  // Both calls kept the other's effect: position (10, 10), size 80 by 40, so 10 + 80 = 90 and 10 +
  // 40 = 50.
  EXPECT_EQ(CRect(ui::windowState(list).rect), CRect(10, 10, 90, 50));
  CRect combo;
  ::GetClientRect(::GetDlgItem(host.m_hWnd, kCombo), &combo);
  EXPECT_EQ(combo.Height(), 21) << "a drop-down combo box is as high as its closed edit";
}

TEST_F(WindowsTest, WrappersAndSubclassing) {
  HWND push = ::GetDlgItem(host.m_hWnd, kPush);
  // FromHandle makes a temporary wrapper for a window no object owns and returns that same one on
  // repeated calls; FromHandlePermanent returns only an object that created or subclassed the
  // window.
  CWnd* wrapper = CWnd::FromHandle(push);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper, CWnd::FromHandle(push)) << "one wrapper per window";
  EXPECT_EQ(CWnd::FromHandlePermanent(push), nullptr);
  EXPECT_EQ(host.GetDlgItem(kPush)->GetDlgCtrlID(), static_cast<int>(kPush));
  // The host was created through its own CDialog, so its handle maps back to that object.
  EXPECT_EQ(CWnd::FromHandle(host.m_hWnd), &host);

  CButton first, second;
  ASSERT_TRUE(first.SubclassWindow(push));
  EXPECT_FALSE(second.SubclassWindow(push)) << "a window has one object";
  EXPECT_EQ(CWnd::FromHandlePermanent(push), &first);
  // UnsubclassWindow hands back the handle and detaches without destroying, so second can then
  // attach.
  EXPECT_EQ(first.UnsubclassWindow(), push);
  EXPECT_TRUE(::IsWindow(push)) << "letting go of a window does not destroy it";
  ASSERT_TRUE(second.SubclassWindow(push));
  // Destroying through the object also clears its m_hWnd.
  second.DestroyWindow();
  EXPECT_EQ(second.m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(push));

  // An object destroyed before its window takes the window with it.
  HWND edit = ::GetDlgItem(host.m_hWnd, kEdit);
  {
    CEdit scoped;
    scoped.SubclassWindow(edit);
  }
  EXPECT_FALSE(::IsWindow(edit));
  EXPECT_EQ(::GetDlgItem(host.m_hWnd, kEdit), nullptr);
}

class Exchanger : public CDialog {
 public:
  Exchanger() : CDialog(kHostTemplate) {}
  bool askForMissing = false;
  CString caption;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    // The exchanges run in order: kStatic first, then the missing control 4242 when askForMissing
    // is set.
    DDX_Text(dx, kStatic, caption);
    if (askForMissing) DDX_Text(dx, 4242, caption);
  }
};

TEST_F(WindowsTest, DataExchangeFailsOnAMissingControl) {
  Exchanger dialog;
  dialog.caption = "from the member";
  ASSERT_TRUE(dialog.Create(kHostTemplate));
  HWND caption = ::GetDlgItem(dialog.m_hWnd, kStatic);
  EXPECT_EQ(ui::windowState(caption).text, "from the member") << "OnInitDialog writes the members to the controls";
  ::SetWindowText(caption, "from the control");
  // UpdateData(TRUE) reads the controls into the members.
  EXPECT_TRUE(dialog.UpdateData(TRUE));
  EXPECT_EQ(std::string(dialog.caption), "from the control");
  dialog.askForMissing = true;
  dialog.caption = "changed";
  // The missing control makes the exchange fail, but kStatic, exchanged before it, already holds
  // the new text.
  EXPECT_FALSE(dialog.UpdateData(FALSE));
  EXPECT_EQ(ui::windowState(caption).text, "changed") << "controls before the failure were set";
  dialog.DestroyWindow();
}

TEST_F(WindowsTest, RunTimeClassesCreateAndClassify) {
  EXPECT_TRUE(RUNTIME_CLASS(CListView)->IsDerivedFrom(RUNTIME_CLASS(CView)));
  EXPECT_FALSE(RUNTIME_CLASS(CView)->IsDerivedFrom(RUNTIME_CLASS(CListView)));
  // CWnd is not declared dynamically creatable, so CreateObject returns null.
  EXPECT_EQ(RUNTIME_CLASS(CWnd)->CreateObject(), nullptr) << "CWnd has no dynamic creation";
  EXPECT_STREQ(RUNTIME_CLASS(CSplitterWnd)->m_lpszClassName, "CSplitterWnd");
  EXPECT_TRUE(host.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(host.IsKindOf(RUNTIME_CLASS(CFrameWnd)));
}

TEST_F(WindowsTest, StringsBehaveAsMfcs) {
  CString s;
  s.Format("Processed %d of %d modules", 3, 12);
  EXPECT_EQ(std::string(s), "Processed 3 of 12 modules");
  CString path("java.lang.String");
  // Replace returns how many it replaced: the two dots of "java.lang.String".
  EXPECT_EQ(path.Replace('.', '_'), 2);
  EXPECT_EQ(std::string(path), "java_lang_String");
  CString name = "a.b.C.class";
  EXPECT_EQ(std::string(name.Right(6)), ".class");
  // "a.b.C.class" has 11 characters, so Left(5) is "a.b.C"; Mid with a count past the end stops at
  // the end.
  EXPECT_EQ(std::string(name.Left(name.GetLength() - 6)), "a.b.C");
  EXPECT_EQ(std::string(name.Mid(4, 100)), "C.class");
  CString rt("rt.jar");
  // The string form counts whole matches: "jar" once.
  EXPECT_EQ(rt.Replace("jar", "zip"), 1);
  EXPECT_TRUE(rt == "rt.zip");

  ui::registerString(2, "Generates C++ Proxy Classes for JNI");
  CString resource;
  EXPECT_TRUE(resource.LoadString(2));
  EXPECT_EQ(std::string(resource), "Generates C++ Proxy Classes for JNI");
  // 3 was never registered, so LoadString fails.
  EXPECT_FALSE(resource.LoadString(3));
  char small[10];
  // The 10-byte buffer takes 9 characters plus a terminator, so the call returns 9 and copies the
  // first nine, "Generates".
  EXPECT_EQ(LoadString(AfxGetInstanceHandle(), 2, small, sizeof small), 9);
  EXPECT_STREQ(small, "Generates");

  CRect r(0, 0, 100, 50);
  // Four values move each side in by its own amount: left +2, top +3, right -4, bottom -5.
  r.DeflateRect(2, 3, 4, 5);
  EXPECT_EQ(r, CRect(2, 3, 96, 45));
  // Two values shrink both sides of each axis: x by 1, y by 2.
  r.DeflateRect(1, 2);
  EXPECT_EQ(r, CRect(3, 5, 95, 43));
}

// The rectangle of a part of a list row, or of a tree item (its text or its row), as the control
// tells it (LVM_GETITEMRECT, TVM_GETITEMRECT); an empty one when it has none.
CRect itemRect(CListCtrl& list, int item, UINT part) {
  CRect rect;
  // LVM_GETITEMRECT reads the part to measure from rect.left on input and overwrites the whole
  // rectangle on output.
  rect.left = static_cast<LONG>(part);
  return list.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)) ? rect : CRect();
}
CRect itemRect(CTreeCtrl& tree, HTREEITEM item, BOOL textOnly) {
  CRect rect;
  // TVM_GETITEMRECT expects the item handle in the rectangle's first bytes on input; wParam
  // chooses the text alone or the whole row.
  std::memcpy(static_cast<RECT*>(&rect), &item, sizeof item);
  return tree.SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(&rect)) ? rect
                                                                                                           : CRect();
}
CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST_F(WindowsTest, ListAndTreeGeometryMatchTheirHitTests) {
  CListCtrl list;
  ASSERT_TRUE(list.SubclassDlgItem(kList, &host));
  // A strip of 26 images of 16 by 16 pixels.
  std::vector<std::string> lines{"416 16 1 1", "g c #C0C0C0"};
  lines.insert(lines.end(), 16, std::string(416, 'g'));
  std::vector<const char*> xpm;
  for (const std::string& l : lines) xpm.push_back(l.c_str());
  ASSERT_TRUE(ui::registerBitmapImage(147, xpm.data(), xpm.size()));
  CImageList images;
  // Bitmap 147 is cut into 16-pixel-wide images, 416 / 16 = 26, with grey as the mask colour.
  ASSERT_TRUE(images.Create(147, 16, 1, RGB(192, 192, 192)));
  list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  list.SetImageList(&images, LVSIL_SMALL);
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 90);
  list.InsertColumn(1, "JRE Location", LVCFMT_LEFT, 80);
  list.InsertItem(0, "SUN1.4.2", 0);
  list.InsertItem(1, std::string(300, 'x').c_str(), 2);
  EXPECT_EQ(list.GetItemText(1, 0).GetLength(), 300) << "long texts come back whole";

  const CRect icon = itemRect(list, 1, LVIR_ICON);
  const CRect label = itemRect(list, 1, LVIR_LABEL);
  const CRect bounds = itemRect(list, 1, LVIR_BOUNDS);
  ASSERT_FALSE(icon.IsRectEmpty());
  ASSERT_FALSE(label.IsRectEmpty());
  // The row's bounds span both columns, 90 + 80.
  EXPECT_EQ(bounds.Width(), 170);
  UINT flags = 0;
  EXPECT_EQ(list.HitTest(centre(icon), &flags), 1);
  EXPECT_EQ(flags, LVHT_ONITEMICON);
  // Eight pixels left of the icon lies the row's check box, its state image.
  EXPECT_EQ(list.HitTest(CPoint(icon.left - 8, icon.top + 4), &flags), 1);
  EXPECT_EQ(flags, LVHT_ONITEMSTATEICON);
  EXPECT_EQ(list.HitTest(centre(label), &flags), 1);
  EXPECT_EQ(flags, LVHT_ONITEMLABEL);
  EXPECT_EQ(list.HitTest(CPoint(bounds.right - 5, bounds.top + 4), &flags), -1) << "a subitem without full-row select";
  // With full-row select the same point past the first column hits row 1.
  list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.HitTest(CPoint(bounds.right - 5, bounds.top + 4), &flags), 1);
  // Forty pixels below the last row there is no item.
  EXPECT_EQ(list.HitTest(CPoint(5, bounds.bottom + 40), &flags), -1);
  EXPECT_EQ(flags, LVHT_NOWHERE);
  list.UnsubclassWindow();

  CTreeCtrl tree;
  ASSERT_TRUE(tree.SubclassDlgItem(kTree, &host));
  HTREEITEM root = tree.InsertItem("Constants", 0, 0);
  HTREEITEM leaf = tree.InsertItem("public static final int MAX;", root);
  tree.Expand(root, TVE_EXPAND);
  const CRect text = itemRect(tree, leaf, TRUE);
  ASSERT_FALSE(text.IsRectEmpty());
  EXPECT_FALSE(itemRect(tree, leaf, FALSE).IsRectEmpty());
  // Rows are 16 pixels high here, so the leaf's text starts at 16.
  EXPECT_EQ(text.top, 16) << "the second row";
  EXPECT_GT(text.left, 19) << "indented under its parent";
  EXPECT_EQ(tree.HitTest(centre(text), &flags), leaf);
  EXPECT_EQ(flags, TVHT_ONITEMLABEL);
  // Right of the text on the same row still hits the leaf.
  EXPECT_EQ(tree.HitTest(CPoint(text.right + 10, text.top + 2), &flags), leaf);
  EXPECT_EQ(flags, TVHT_ONITEMRIGHT);
  // (2, 2) falls on the root's button and (2, 18) on the leaf's indent, left of its text.
  EXPECT_EQ(tree.HitTest(CPoint(2, 2), &flags), root);
  EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
  EXPECT_EQ(tree.HitTest(CPoint(2, 18), &flags), leaf);
  EXPECT_EQ(flags, TVHT_ONITEMINDENT);
  tree.Expand(root, TVE_COLLAPSE);
  // A collapsed parent hides the leaf, so the message fails and itemRect returns an empty
  // rectangle.
  EXPECT_TRUE(itemRect(tree, leaf, TRUE).IsRectEmpty()) << "a hidden item has no rectangle";
  tree.UnsubclassWindow();
}

TEST_F(WindowsTest, EditSelectionAndComboDeletion) {
  CEdit edit;
  ASSERT_TRUE(edit.SubclassDlgItem(kEdit, &host));
  edit.SetWindowText("C:/j2sdk1.4.2");
  // Characters 3 to 7, "j2sdk" in "C:/j2sdk1.4.2", are selected; the replacement below puts "jdk"
  // in their place.
  edit.SendMessage(EM_SETSEL, 3, 8);
  DWORD start = 0, end = 0;
  edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 8u);
  // The log starts here so codes sees only what the replacement sent the host: EN_UPDATE, then
  // EN_CHANGE.
  ui::startMessageLog();
  edit.SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("jdk"));
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(std::string(text), "C:/jdk1.4.2");
  EXPECT_EQ(codes(host.m_hWnd), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  edit.UnsubclassWindow();

  CComboBox combo;
  ASSERT_TRUE(combo.SubclassDlgItem(kCombo, &host));
  combo.AddString("b");
  int a = combo.AddString("a");
  combo.SetItemData(a, 77);
  combo.SetCurSel(1);
  // CB_DELETESTRING returns the count left; deleting entry 0, below the selection at 1, moves the
  // selection to 0.
  EXPECT_EQ(combo.SendMessage(CB_DELETESTRING, 0), 1);
  EXPECT_EQ(combo.GetCurSel(), 0) << "the selection moves with its entry";
  // Deleting the selected entry clears the selection; deleting from an empty list returns CB_ERR.
  EXPECT_EQ(combo.SendMessage(CB_DELETESTRING, 0), 0);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  EXPECT_EQ(combo.SendMessage(CB_DELETESTRING, 0), CB_ERR);
  combo.UnsubclassWindow();
}

}  // namespace
