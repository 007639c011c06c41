// The MFC control classes: thin wrappers that send the controls' messages.
#include "Internal.h"

#include <cstring>

using namespace ui;
using namespace ui::detail;

// --- Controls --------------------------------------------------------------------------------------
BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // The button's window is made through the common CWnd::Create path, and the result is whatever
  // that call returns.
  return CWnd::Create(WC_BUTTON, caption, style, rect, parent, id);
}
// The BM_GETCHECK result comes back as an int, one of the BST_ values that ButtonLook::check also
// holds.
int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
// The new check state goes in wParam; lParam stays 0.
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_EDIT, nullptr, style, rect, parent, id);
}

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_COMBOBOX, nullptr, style, rect, parent, id);
}
// The text pointer goes in lParam, and the message's result comes back as the index or error code.
int CComboBox::AddString(LPCTSTR text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
int CComboBox::GetLBText(int index, LPTSTR buffer) const {
  return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
// The length is read first so the buffer fits the text. A negative length, the error for a bad
// index, leaves `text` empty and sends no CB_GETLBTEXT. Example: a length of 5 gives a 6-byte
// buffer; the copy fills 5 bytes plus the terminator, and the resize drops the terminator.
void CComboBox::GetLBText(int index, CString& text) const {
  int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  // The buffer holds one byte more than the length, for the terminator the control writes.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  GetLBText(index, &buffer[0]);
  // The size is cut back to the reported length so the terminator does not become part of the
  // CString.
  buffer.resize(static_cast<size_t>(length));
  text = buffer;
}
int CComboBox::GetLBTextLen(int index) const {
  return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// `startAfter` goes in wParam as the index after which the search starts.
int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const {
  return static_cast<int>(
      SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}
// The new styles go in lParam with 0 in wParam as the mask.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
DWORD CListCtrl::GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
// The handle of `images` is sent, or null when `images` is null. The handle the message returns is
// wrapped by CImageList::FromHandle.
CImageList* CListCtrl::SetImageList(CImageList* images, int type) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(type),
                  reinterpret_cast<LPARAM>(images != nullptr ? images->m_hImageList : nullptr))));
}
int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(info)));
}
// The format and heading are always sent. A width or subitem of -1 means "not given": its flag
// stays out of the mask. Example: InsertColumn(0, "Name", LVCFMT_LEFT, 120, -1) sends the mask
// LVCF_FMT | LVCF_TEXT | LVCF_WIDTH with cx 120.
int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
  LVCOLUMN info{};
  info.mask = LVCF_FMT | LVCF_TEXT;
  // pszText is a non-const pointer in LVCOLUMN, so the heading is cast; the insert only reads it.
  info.pszText = const_cast<LPSTR>(heading);
  info.fmt = format;
  if (width != -1) {
    info.mask |= LVCF_WIDTH;
    info.cx = width;
  }
  if (subItem != -1) {
    info.mask |= LVCF_SUBITEM;
    info.iSubItem = subItem;
  }
  return InsertColumn(column, &info);
}
BOOL CListCtrl::DeleteColumn(int column) {
  return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
}
int CListCtrl::InsertItem(const LVITEM* item) {
  return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// Only LVIF_TEXT is in the mask, so the image, state and lParam passed as 0 are not read.
int CListCtrl::InsertItem(int item, LPCTSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0); }
// LVIF_IMAGE joins the mask so `image` is taken as well.
int CListCtrl::InsertItem(int item, LPCTSTR text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, item, text, 0, 0, image, 0);
}
// The LVITEM that the InsertItem and SetItem overloads spelled out as arguments describe.
static LVITEM listItem(UINT mask, int item, int subItem, LPCTSTR text, int image, UINT state, UINT stateMask,
                       LPARAM lParam) {
  // The struct is zero-initialised, so members not named in `mask` reach the control as 0.
  LVITEM info{};
  info.mask = mask;
  info.iItem = item;
  info.iSubItem = subItem;
  info.pszText = const_cast<LPSTR>(text);
  info.iImage = image;
  info.state = state;
  info.stateMask = stateMask;
  info.lParam = lParam;
  return info;
}
// The subitem is fixed at 0, because an insert makes a whole row, which is the item's first
// column.
int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM lParam) {
  const LVITEM info = listItem(mask, item, 0, text, image, state, stateMask, lParam);
  return InsertItem(&info);
}
BOOL CListCtrl::SetItem(const LVITEM* item) {
  return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// The same LVITEM builder is used as for InsertItem, but here the subitem can be given, so one
// column's text or image can be set.
BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask,
                        LPARAM lParam) {
  const LVITEM info = listItem(mask, item, subItem, text, image, state, stateMask, lParam);
  return SetItem(&info);
}
BOOL CListCtrl::GetItem(LVITEM* item) const {
  return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// The row goes in wParam; the LVITEM carries only the column and the new text.
BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  LVITEM info{};
  info.iSubItem = subItem;
  info.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}
// The text is read into a buffer that starts at 256 bytes and doubles until it fits. A count of
// copied characters below size - 1 shows the text was not cut off. Example: a 300-character text
// copies 255 into 256 bytes and retries; it then copies 300 into 512 and returns. A text of
// exactly 255 characters also takes a second pass.
CString CListCtrl::GetItemText(int item, int subItem) const {
  std::string buffer;
  for (size_t size = 256;; size *= 2) {
    buffer.assign(size, '\0');
    int copied = GetItemText(item, subItem, &buffer[0], static_cast<int>(size));
    if (static_cast<size_t>(copied) < size - 1) {
      buffer.resize(static_cast<size_t>(copied));
      return CString(buffer);
    }
  }
}
// `length` is the buffer size including the terminator. The row goes in wParam, and the result is
// the count the message reports as copied.
int CListCtrl::GetItemText(int item, int subItem, LPTSTR buffer, int length) const {
  LVITEM info{};
  info.iSubItem = subItem;
  info.pszText = buffer;
  info.cchTextMax = length;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}
// Only the bits in `mask` are changed, to their values in `state`; the row goes in wParam.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEM info{};
  info.state = state;
  info.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
}
// The mask goes in lParam; the state bits come back as the result.
UINT CListCtrl::GetItemState(int item, UINT mask) const {
  return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
// Only LVIF_PARAM is in the mask, so the item's text, image and state are left as they are.
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  return SetItem(item, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}
// The result of GetItem is ignored. If the item cannot be read, lParam keeps its zero start and 0
// is returned.
DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEM info{};
  info.mask = LVIF_PARAM;
  info.iItem = item;
  GetItem(&info);
  return static_cast<DWORD_PTR>(info.lParam);
}
// A check box is state image 2 when checked and 1 when clear. Example: TRUE sends
// INDEXTOSTATEIMAGEMASK(2), which is 2 << 12 = 0x2000, under the LVIS_STATEIMAGEMASK mask.
BOOL CListCtrl::SetCheck(int item, BOOL check) {
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
// The state-image index is shifted down by 12 and reduced by 1. Index 2 gives 1 (checked) and
// index 1 gives 0; a row with no state image gives -1.
BOOL CListCtrl::GetCheck(int item) const {
  return static_cast<BOOL>(GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1;
}
BOOL CListCtrl::DeleteItem(int item) {
  return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item)));
}
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
// The start row goes in wParam and the LVNI_ flags in lParam. GetFirstSelectedItemPosition passes
// -1 to search from the top.
int CListCtrl::GetNextItem(int item, int flags) const {
  return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), static_cast<LPARAM>(flags)));
}
// A POSITION holds a row index plus 1, so "none selected" (-1) becomes a null POSITION. Example: a
// first selected row of 3 gives a POSITION of 4.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int first = GetNextItem(-1, LVNI_SELECTED);
  return reinterpret_cast<POSITION>(static_cast<intptr_t>(first + 1));
}
// The row is decoded from `position`, and `position` moves on to the next selected row after it.
// Example: a POSITION of 4 returns row 3; if row 7 is the next selected it becomes 8, and if none
// is selected it becomes null.
int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  int item = static_cast<int>(reinterpret_cast<intptr_t>(position)) - 1;
  position = reinterpret_cast<POSITION>(static_cast<intptr_t>(GetNextItem(item, LVNI_SELECTED) + 1));
  return item;
}
// `start` goes in wParam as the row the search begins after, with the search criteria in lParam.
int CListCtrl::FindItem(LVFINDINFO* info, int start) const {
  return static_cast<int>(SendMessage(LVM_FINDITEM, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(info)));
}
int CListCtrl::HitTest(LVHITTESTINFO* info) const {
  return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
// The item at `point` by the control's own hit test, and (when `flags` is not null) where on it.
template <class HitTestInfo, class Control>
static auto hitTestAt(const Control& control, CPoint point, UINT* flags) {
  HitTestInfo info{};
  info.pt = point;
  auto item = control.HitTest(&info);
  // `flags` is optional; the part of the item that was hit is written only when a pointer is
  // given.
  if (flags != nullptr) *flags = info.flags;
  return item;
}
int CListCtrl::HitTest(CPoint point, UINT* flags) const { return hitTestAt<LVHITTESTINFO>(*this, point, flags); }
// The row goes in wParam and `partialOK` in lParam.
BOOL CListCtrl::EnsureVisible(int item, BOOL partialOK) {
  return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOK));
}

// A TVITEM naming `item`, for the members in `mask` to be read or set.
static TVITEM treeItem(HTREEITEM item, UINT mask) {
  // TVIF_HANDLE is always added, so the control takes hItem as the item to read or set.
  TVITEM info{};
  info.mask = TVIF_HANDLE | mask;
  info.hItem = item;
  return info;
}
BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id);
}
CImageList* CTreeCtrl::SetImageList(CImageList* images, int type) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(type),
                  reinterpret_cast<LPARAM>(images != nullptr ? images->m_hImageList : nullptr))));
}
HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT insert) {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
}
// This overload sends text only; the image, state and lParam arguments passed as 0 are not read.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}
// Both image indices are sent, one for the item's normal state and one for when it is selected.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  // Every field is copied in, but the control reads only those named in `mask`. `after` places the
  // item among the children of `parent`.
  TVINSERTSTRUCT insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  insert.item.pszText = const_cast<LPSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.state = state;
  insert.item.stateMask = stateMask;
  insert.item.lParam = lParam;
  return InsertItem(&insert);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// Deleting TVI_ROOT removes every item in the tree.
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
// The relation code goes in wParam and the item in lParam, the reverse of this method's argument
// order.
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}
// There is no start item, so null is passed with TVGN_ROOT.
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
// The selected item is the one the TVGN_CARET relation names.
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
// Only the cChildren field is asked for. Any nonzero count counts as having children, and a failed
// read leaves the zero start, which gives FALSE.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM info = treeItem(item, TVIF_CHILDREN);
  GetItem(&info);
  return info.cChildren != 0;
}
// `code` picks what the select does, as SelectItem (TVGN_CARET) and SelectSetFirstVisible
// (TVGN_FIRSTVISIBLE) show.
BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
  return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::GetItem(TVITEM* item) const {
  return static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::SetItem(TVITEM* item) {
  return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)));
}
// The text is read into a buffer that starts at 256 bytes and doubles until it fits. The length is
// found with strlen over the buffer, because TVM_GETITEM returns only success. A length below size
// - 1 shows the text was not cut off. A failed read returns an empty CString at once.
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  std::string buffer;
  for (size_t size = 256;; size *= 2) {
    buffer.assign(size, '\0');
    TVITEM info = treeItem(item, TVIF_TEXT);
    info.pszText = &buffer[0];
    info.cchTextMax = static_cast<int>(size);
    if (!GetItem(&info)) return CString();
    size_t length = std::strlen(buffer.c_str());
    if (length < size - 1) {
      buffer.resize(length);
      return CString(buffer);
    }
  }
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM info = treeItem(item, TVIF_TEXT);
  info.pszText = const_cast<LPSTR>(text);
  return SetItem(&info);
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM info = treeItem(item, TVIF_PARAM);
  GetItem(&info);
  return static_cast<DWORD_PTR>(info.lParam);
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM info = treeItem(item, TVIF_PARAM);
  info.lParam = static_cast<LPARAM>(data);
  return SetItem(&info);
}
// The result is masked again with `mask`, so no state bits outside the ones asked for are
// returned, whatever the control fills in.
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  TVITEM info = treeItem(item, TVIF_STATE);
  info.stateMask = mask;
  GetItem(&info);
  return info.state & mask;
}
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM info = treeItem(item, TVIF_STATE);
  info.state = state;
  info.stateMask = mask;
  return SetItem(&info);
}
// The decoding is the same as for the list: state image 2 gives 1 (checked), 1 gives 0, and none
// gives -1.
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  return static_cast<BOOL>(GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) - 1;
}
// TRUE sets state image 2 and FALSE sets state image 1; only the state-image bits change.
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}
HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const { return hitTestAt<TVHITTESTINFO>(*this, point, flags); }
// The TVHITTESTINFO goes in lParam. The control fills in its flags, and the item comes back as the
// result.
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(PROGRESS_CLASS, nullptr, style, rect, parent, id);
}
// Both limits are packed into one lParam as 16-bit halves. Limits that do not fit in a short need
// SetRange32.
void CProgressCtrl::SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
void CProgressCtrl::SetRange32(int lower, int upper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}
// Both limits are read from the PBRANGE the control fills in, not from the result. The zero start
// of `range` gives 0 and 0 if nothing is written.
void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range{0, 0};
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}
int CProgressCtrl::SetPos(int position) {
  return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
}
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
// PBM_DELTAPOS moves the position by `delta` from where it is.
int CProgressCtrl::OffsetPos(int delta) {
  return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta)));
}
// StepIt later advances by this step; the message's result is returned.
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TABCONTROL, nullptr, style, rect, parent, id);
}
// Only the label is set (TCIF_TEXT); the rest of the TCITEM stays zero.
int CTabCtrl::InsertItem(int item, LPCTSTR text) {
  TCITEM info{};
  info.mask = TCIF_TEXT;
  info.pszText = const_cast<LPSTR>(text);
  return InsertItem(item, &info);
}
int CTabCtrl::InsertItem(int item, TCITEM* info) {
  return static_cast<int>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(info)));
}
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
int CTabCtrl::SetCurSel(int item) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(item))); }
// `larger` picks the direction of the conversion between the tab control's window rectangle and
// its display area; `rect` is changed in place.
void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) {
  SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
}
