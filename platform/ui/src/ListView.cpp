// The list view in report layout: rows of a header of 20 pixels and rows of 16; in the first
// column the check box (state icon, 16 pixels), the small icon (16) and the label.
#include "Internal.h"
#include "Look.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace ui {
namespace detail {

namespace {

// Height of the column header band. rowTop, layoutOf and hitTest all leave it out above the rows
// unless LVS_NOCOLUMNHEADER is set.
const int kHeaderHeight = 20;

// One row. texts is indexed by subitem, with 0 as the label, and entries past the end read as
// empty. image is the small-icon index, and lParam is the caller's value. state holds the LVIS_*
// bits, with the state image index kept in bits 12 to 15 (the LVIS_STATEIMAGEMASK field).
struct ListItem {
  std::vector<std::string> texts;
  int image = 0;
  UINT state = 0;
  LPARAM lParam = 0;
};

// subItem names which entry of ListItem::texts the column shows. LVM_INSERTCOLUMN without
// LVCF_SUBITEM sets it to the column's position.
struct ListColumn {
  std::string text;
  int width = 0;
  int format = LVCFMT_LEFT;
  int subItem = 0;
};

// The list's whole state, held in Window::data and reached through dataOf. images is indexed by
// LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE, which is why the messages check the index against
// LVSIL_STATE.
struct ListData : ControlData {
  std::vector<ListItem> items;
  std::vector<ListColumn> columns;
  DWORD exStyle = 0;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  // The state image list made when check boxes are turned on with no state list set. The
  // destructor destroys only this one, never a list the program handed in.
  HIMAGELIST ownStateImages = nullptr;
  int topIndex = 0;  // first row shown
  int scrollX = 0;   // pixels of the columns scrolled out on the left
  int mark = -1;     // where a range chosen with Shift starts: the row last clicked or moved to
  ~ListData() override {
    if (ownStateImages != nullptr) ImageList_Destroy(ownStateImages);
  }
};

// Precondition: w.data holds a ListData, as makeListData makes.
ListData& dataOf(Window& w) { return static_cast<ListData&>(*w.data); }

bool hasHeader(const Window& w) { return (w.style & LVS_NOCOLUMNHEADER) == 0; }

// The state column is reserved whenever check boxes are on or a state list is set, even for rows
// without a state image, so labels stay aligned.
bool hasStateIcon(const ListData& d) {
  return (d.exStyle & LVS_EX_CHECKBOXES) != 0 || d.images[LVSIL_STATE] != nullptr;
}

// Rows above topIndex get tops above the header or negative. Example: with the header, topIndex 2
// and item 5, the top is 20 + 3 * kRowHeight, which is 68 with rows of 16.
int rowTop(const Window& w, const ListData& d, int item) {
  return (hasHeader(w) ? kHeaderHeight : 0) + (item - d.topIndex) * kRowHeight;
}

// Without columns, the first column spans the whole window, so the label reaches the right edge.
int firstColumnWidth(const Window& w, const ListData& d) { return d.columns.empty() ? w.width() : d.columns[0].width; }

// A list without columns counts as exactly as wide as the window. layoutOf also never gives such a
// list a horizontal bar.
int totalWidth(const Window& w, const ListData& d) {
  if (d.columns.empty()) return w.width();
  int total = 0;
  for (const ListColumn& c : d.columns) total += c.width;
  return total;
}

// The rows that fit in the client area, the scroll bars it needs and what they leave.
struct ListLayout {
  int visibleRows = 0;
  RECT area{};
  bool vbar = false, hbar = false;
};

// The sizes come from the window minus its edge on both sides. area is that inner box minus the
// bars. Rows count only below the header.
ListLayout layoutOf(const Window& w, const ListData& d) {
  ListLayout l;
  int edge = edgeOf(w);
  int width = std::max(0, w.width() - 2 * edge);
  int height = std::max(0, w.height() - 2 * edge);
  int header = hasHeader(w) ? kHeaderHeight : 0;
  int rows = static_cast<int>(d.items.size());
  int total = totalWidth(w, d);
  // Each bar narrows the room of the other.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass sees no bars. The second pass repeats the tests with the bars the first pass
    // found. Example: width 200, columns totalling 195 and too many rows: pass one sets only vbar;
    // pass two narrows innerWidth to 200 - kScrollBarSize, and if kScrollBarSize is more than 5,
    // hbar follows.
    int innerWidth = width - (l.vbar ? kScrollBarSize : 0);
    int innerHeight = height - header - (l.hbar ? kScrollBarSize : 0);
    l.hbar = !d.columns.empty() && total > innerWidth;
    l.vbar = rows * kRowHeight > innerHeight;
  }
  l.area = RECT{0, 0, width - (l.vbar ? kScrollBarSize : 0), height - (l.hbar ? kScrollBarSize : 0)};
  // A partly shown last row is not counted. The floor of 1 keeps the scroll limits and the paging
  // in listMoveTo sane even when the area is shorter than one row.
  l.visibleRows = std::max(1, (static_cast<int>(l.area.bottom) - header) / kRowHeight);
  return l;
}

// Keeps topIndex in 0..rows-visibleRows and scrollX in 0..totalWidth-area width. When everything
// fits, the outer max turns the negative limit into 0. Example: 10 rows with 4 visible and
// topIndex 8 gives 6.
void clampScroll(const Window& w, ListData& d) {
  ListLayout l = layoutOf(w, d);
  int rows = static_cast<int>(d.items.size());
  d.topIndex = std::max(0, std::min(d.topIndex, rows - l.visibleRows));
  d.scrollX = std::max(0, std::min(d.scrollX, totalWidth(w, d) - static_cast<int>(l.area.right)));
}

struct RowParts {
  RECT bounds, state, icon, label;
};

// All rectangles are client coordinates shifted left by scrollX. The state and icon parts collapse
// to zero width when absent. The label ends at the first column's right edge but never before its
// own left. bounds covers every column.
RowParts rowParts(const Window& w, const ListData& d, int item) {
  int top = rowTop(w, d, item);
  int x = -d.scrollX;
  RowParts p{};
  p.bounds = RECT{x, top, x + totalWidth(w, d), top + kRowHeight};
  p.state = RECT{x, top, hasStateIcon(d) ? x + kIconWidth : x, top + kRowHeight};
  x = p.state.right;
  p.icon = RECT{x, top, d.images[LVSIL_SMALL] != nullptr ? x + kIconWidth : x, top + kRowHeight};
  x = p.icon.right;
  p.label = RECT{x, top, std::max(x, firstColumnWidth(w, d) - d.scrollX), top + kRowHeight};
  return p;
}

// Half-open test: the right and bottom edges count as outside.
bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Returns the row index or -1, with flags set to the part hit. Points in the header or below the
// last row miss. The state part counts only when the row has a state image. Past the label, a
// point hits only with LVS_EX_FULLROWSELECT, which then reports it as the label.
int hitTest(const Window& w, const ListData& d, POINT p, UINT& flags) {
  flags = LVHT_NOWHERE;
  int top = hasHeader(w) ? kHeaderHeight : 0;
  if (p.y < top) return -1;
  int item = (p.y - top) / kRowHeight + d.topIndex;
  if (item >= static_cast<int>(d.items.size())) return -1;
  RowParts parts = rowParts(w, d, item);
  if (inside(parts.state, p) && hasStateIcon(d) &&
      (d.items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) != 0) {
    flags = LVHT_ONITEMSTATEICON;
  } else if (inside(parts.icon, p)) {
    flags = LVHT_ONITEMICON;
  } else if (inside(parts.label, p) || (inside(parts.bounds, p) && (d.exStyle & LVS_EX_FULLROWSELECT))) {
    flags = LVHT_ONITEMLABEL;
  } else {
    return -1;
  }
  return item;
}

// Negative or out-of-range subitems read as one shared empty string, so callers may ask for any
// column without growing the row.
const std::string& textOf(const ListItem& item, int subItem) {
  static const std::string empty;
  return subItem >= 0 && static_cast<size_t>(subItem) < item.texts.size() ? item.texts[static_cast<size_t>(subItem)]
                                                                          : empty;
}

// Grows texts so a later subitem can be set before the earlier ones exist. A null text stores as
// empty, and a negative subitem is ignored.
void setText(ListItem& item, int subItem, const char* text) {
  if (subItem < 0) return;
  if (item.texts.size() <= static_cast<size_t>(subItem)) item.texts.resize(static_cast<size_t>(subItem) + 1);
  item.texts[static_cast<size_t>(subItem)] = text != nullptr ? text : "";
}

// Copies at most size-1 characters and always terminates. Returns the count copied, or 0 without a
// buffer. Example: "Hello" into a buffer of 4 gives "Hel" and 3.
int copyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The parent's answer is returned because LVN_ITEMCHANGING uses a nonzero reply as a veto and
// LVN_DELETEALLITEMS as a request to skip the per-row notifications.
LRESULT notifyItem(Window& w, UINT code, int item, UINT newState, UINT oldState, UINT changed, POINT action,
                   LPARAM lParam) {
  NMLISTVIEW nm{};
  nm.hdr.code = code;
  nm.iItem = item;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.ptAction = action;
  nm.lParam = lParam;
  return notifyParent(w, nm.hdr);
}

// Used for NM_CLICK and NM_DBLCLK. lParam is filled only when item names an existing row, so -1
// sends 0.
LRESULT notifyActivate(Window& w, UINT code, int item, POINT action) {
  NMITEMACTIVATE nm{};
  nm.hdr.code = code;
  nm.iItem = item;
  nm.ptAction = action;
  ListData& d = dataOf(w);
  if (item >= 0 && item < static_cast<int>(d.items.size())) nm.lParam = d.items[static_cast<size_t>(item)].lParam;
  return notifyParent(w, nm.hdr);
}

// clearOthers and changeItem call each other: clearing a row is itself a change with its own
// notifications.
void changeState(Window& w, int item, UINT state, UINT mask, bool exclusive, POINT action);

// Takes `bit` from every row but `keep`, each with its own pair of notifications.
void clearOthers(Window& w, int keep, UINT bit, POINT action) {
  // Each step rechecks the handle and re-reads dataOf(w) and the row count. The notifications sent
  // by changeState may destroy the window or add and remove rows.
  HWND hwnd = w.hwnd;
  for (size_t j = 0; j < dataOf(w).items.size(); ++j) {
    if (!findWindow(hwnd)) return;
    if (static_cast<int>(j) == keep || !(dataOf(w).items[j].state & bit)) continue;
    changeState(w, static_cast<int>(j), 0, bit, false, action);
  }
}

// One change of a row: LVN_ITEMCHANGING (a nonzero result keeps the row as it is), the change,
// the rows that lose the selection (single selection or a click) or the focus, LVN_ITEMCHANGED.
bool changeItem(Window& w, int item, const LVITEM& request, bool exclusive, POINT action) {
  ListData& d = dataOf(w);
  if (item < 0 || item >= static_cast<int>(d.items.size())) return false;
  HWND hwnd = w.hwnd;
  // Copies of the row, not references: handlers run during the notifications can reallocate items.
  // before also supplies the old state and lParam for both notifications.
  ListItem before = d.items[static_cast<size_t>(item)];
  ListItem after = before;
  UINT changed = 0;
  // Only the label (subitem 0) is compared, and a null pszText counts as the empty string, so
  // setting the same text sends nothing.
  if ((request.mask & LVIF_TEXT) && textOf(before, 0) != (request.pszText != nullptr ? request.pszText : "")) {
    setText(after, 0, request.pszText);
    changed |= LVIF_TEXT;
  }
  if ((request.mask & LVIF_IMAGE) && before.image != request.iImage) {
    after.image = request.iImage;
    changed |= LVIF_IMAGE;
  }
  if ((request.mask & LVIF_PARAM) && before.lParam != request.lParam) {
    after.lParam = request.lParam;
    changed |= LVIF_PARAM;
  }
  if (request.mask & LVIF_STATE) {
    // Only bits in stateMask change. Example: a focused row with state LVIS_SELECTED and mask
    // LVIS_SELECTED ends selected and focused.
    after.state = (before.state & ~request.stateMask) | (request.state & request.stateMask);
    if (after.state != before.state) changed |= LVIF_STATE;
  }
  // Nothing differs, so no notifications are sent. An exclusive request still clears the other
  // rows' selection, so clicking a row that is already selected drops the rest.
  if (changed == 0) {
    if (exclusive && (after.state & LVIS_SELECTED)) clearOthers(w, item, LVIS_SELECTED, action);
    return true;
  }
  // A nonzero reply from the parent vetoes the change and leaves the row untouched.
  if (notifyItem(w, LVN_ITEMCHANGING, item, after.state, before.state, changed, action, before.lParam) != 0)
    return false;
  // The parent may have destroyed the window or shortened the list while answering.
  if (!findWindow(hwnd) || item >= static_cast<int>(dataOf(w).items.size())) return false;
  // The row is stored before the other rows are cleared. The order seen by the parent is
  // therefore: this row's CHANGING, the pairs for the other rows, then this row's CHANGED.
  dataOf(w).items[static_cast<size_t>(item)] = after;
  invalidate(w, nullptr, true);
  bool single = (w.style & LVS_SINGLESEL) != 0;
  // Other rows lose the selection when this row newly becomes selected in a single-selection list,
  // or whenever the request is exclusive.
  if ((after.state & LVIS_SELECTED) && ((!(before.state & LVIS_SELECTED) && single) || exclusive)) {
    clearOthers(w, item, LVIS_SELECTED, action);
  }
  // Newly taking the focus removes it from every other row, so at most one row reports
  // LVIS_FOCUSED after this path.
  if ((after.state & LVIS_FOCUSED) && !(before.state & LVIS_FOCUSED)) clearOthers(w, item, LVIS_FOCUSED, action);
  // If the window died while others were cleared, the change stands and true is returned without
  // LVN_ITEMCHANGED.
  if (!findWindow(hwnd)) return true;
  notifyItem(w, LVN_ITEMCHANGED, item, after.state, before.state, changed, action, after.lParam);
  return true;
}

// Wraps a state-only LVITEM. The result of changeItem is dropped, so a vetoed change passes
// unnoticed by callers.
void changeState(Window& w, int item, UINT state, UINT mask, bool exclusive, POINT action) {
  LVITEM request{};
  request.mask = LVIF_STATE;
  request.state = state;
  request.stateMask = mask;
  changeItem(w, item, request, exclusive, action);
}

// Only iSubItem 0 is accepted; anything else gives -1. Selected and focused bits are not stored
// directly. They are applied after insertion through changeState, so the parent hears them and the
// other rows lose them. LVN_INSERTITEM follows.
int insertItem(Window& w, const LVITEM& request) {
  ListData& d = dataOf(w);
  if (request.iSubItem != 0) return -1;
  int count = static_cast<int>(d.items.size());
  ListItem item;
  setText(item, 0, (request.mask & LVIF_TEXT) ? request.pszText : "");
  if (request.mask & LVIF_IMAGE) item.image = request.iImage;
  if (request.mask & LVIF_PARAM) item.lParam = request.lParam;
  UINT wanted = (request.mask & LVIF_STATE) ? (request.state & request.stateMask) : 0;
  // A list with check boxes starts every row unchecked, whatever state image was asked for.
  if (d.exStyle & LVS_EX_CHECKBOXES) wanted = (wanted & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(1);
  item.state = wanted & ~(LVIS_SELECTED | LVIS_FOCUSED);
  // Out-of-range positions are clamped: a negative iItem inserts first, and one past the end
  // appends.
  int at = std::min(std::max(request.iItem, 0), count);
  // Sorted lists ignore iItem. The row goes before the first label that compares greater,
  // case-insensitively (less, when descending), so it lands after equal labels. Example: "apple",
  // "Cherry" plus "banana" gives position 1.
  if (w.style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    bool descending = (w.style & LVS_SORTDESCENDING) != 0;
    at = 0;
    while (at < count) {
      int cmp = strcasecmp(textOf(d.items[static_cast<size_t>(at)], 0).c_str(), textOf(item, 0).c_str());
      if (descending ? cmp < 0 : cmp > 0) break;
      ++at;
    }
  }
  d.items.insert(d.items.begin() + at, item);
  invalidate(w, nullptr, true);
  HWND hwnd = w.hwnd;
  if (wanted & (LVIS_SELECTED | LVIS_FOCUSED)) {
    changeState(w, at, wanted, LVIS_SELECTED | LVIS_FOCUSED, false, POINT{0, 0});
    // A window destroyed by that change gets no LVN_INSERTITEM. The position is still returned.
    if (!findWindow(hwnd)) return at;
  }
  notifyItem(w, LVN_INSERTITEM, at, 0, 0, 0, POINT{0, 0}, item.lParam);
  return at;
}

// LVN_DELETEITEM comes before removal so the parent can still read the row's lParam. If the window
// vanished during it, the row is kept unless the window is being destroyed. The index is rechecked
// against the data read again afterwards.
bool deleteItem(Window& w, int item) {
  ListData& d = dataOf(w);
  if (item < 0 || item >= static_cast<int>(d.items.size())) return false;
  HWND hwnd = w.hwnd;
  notifyItem(w, LVN_DELETEITEM, item, 0, 0, 0, POINT{0, 0}, d.items[static_cast<size_t>(item)].lParam);
  if (!findWindow(hwnd) && !w.destroying) return true;
  ListData& again = dataOf(w);
  if (item < static_cast<int>(again.items.size())) again.items.erase(again.items.begin() + item);
  invalidate(w, nullptr, true);
  return true;
}

void deleteAll(Window& w) {
  // LVN_DELETEALLITEMS; unless the parent answers nonzero, LVN_DELETEITEM for every row, last first.
  bool suppress = notifyItem(w, LVN_DELETEALLITEMS, -1, 0, 0, 0, POINT{0, 0}, 0) != 0;
  ListData& d = dataOf(w);
  // Rows go last first. Indexes that a handler has already removed are skipped. The mark is reset
  // because no row remains.
  if (!suppress) {
    for (int i = static_cast<int>(d.items.size()) - 1; i >= 0; --i) {
      if (i >= static_cast<int>(dataOf(w).items.size())) continue;
      notifyItem(w, LVN_DELETEITEM, i, 0, 0, 0, POINT{0, 0}, dataOf(w).items[static_cast<size_t>(i)].lParam);
    }
  }
  dataOf(w).items.clear();
  dataOf(w).mark = -1;
  invalidate(w, nullptr, true);
}

// LVFI_PARAM wins over text. Otherwise a case-insensitive match of the whole label, or of a prefix
// with LVFI_PARTIAL; an empty prefix matches every row. A null psz never matches.
bool matches(const ListItem& item, const LVFINDINFO& info) {
  if (info.flags & LVFI_PARAM) return item.lParam == info.lParam;
  if (info.psz == nullptr) return false;
  const std::string& text = textOf(item, 0);
  if (info.flags & LVFI_PARTIAL) return strncasecmp(text.c_str(), info.psz, std::strlen(info.psz)) == 0;
  return strcasecmp(text.c_str(), info.psz) == 0;
}

// The width that shows a column's texts whole (and with `useHeader` its title too; the last
// column then also fills the rest of the list).
int fittingWidth(const Window& w, const ListData& d, int column, int how) {
  // Measured with the control's own font, so the width matches what is drawn.
  LOGFONT font = windowFont(w);
  int subItem = d.columns[static_cast<size_t>(column)].subItem;
  int width = 0;
  for (const ListItem& item : d.items) width = std::max(width, textExtent(font, textOf(item, subItem)).cx);
  // The first column holds the check box and the icon, and pads its label less.
  if (column == 0) {
    // Example: check boxes, small icons and a widest text of 50 give 50 + 4 + 16 + 16 = 86, and 87
    // is returned.
    width += 4 + (hasStateIcon(d) ? kIconWidth : 0) + (d.images[LVSIL_SMALL] != nullptr ? kIconWidth : 0);
  } else {
    width += 12;
  }
  // The column title needs the same 12 pixels of padding as the other columns' texts.
  if (how == LVSCW_AUTOSIZE_USEHEADER) {
    width = std::max(width, textExtent(font, d.columns[static_cast<size_t>(column)].text).cx + 12);
    // The last column widens to the area left after the columns before it.
    if (column + 1 == static_cast<int>(d.columns.size())) {
      int others = 0;
      for (int i = 0; i < column; ++i) others += d.columns[static_cast<size_t>(i)].width;
      width = std::max(width, static_cast<int>(layoutOf(w, d).area.right) - others);
    }
  }
  // One extra pixel is always added, whichever case applied.
  return width + 1;
}

}  // namespace

// Yields the state listProc expects: no rows, no columns, no scrolling and no mark.
std::unique_ptr<ControlData> makeListData() { return std::make_unique<ListData>(); }

LRESULT listProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  ListData& d = dataOf(w);
  int count = static_cast<int>(d.items.size());
  // wParam read as a signed int, so -1 arrives as -1 for LVM_GETNEXTITEM, LVM_FINDITEM and
  // LVM_SETITEMSTATE.
  int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_INSERTITEM:
      // A null LVITEM gives -1, as a refused insertion does.
      return lParam != 0 ? insertItem(w, *reinterpret_cast<const LVITEM*>(lParam)) : -1;
    case LVM_DELETEITEM:
      return deleteItem(w, index) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS:
      deleteAll(w);
      return TRUE;
    case LVM_SETITEM: {
      const LVITEM* item = reinterpret_cast<const LVITEM*>(lParam);
      if (item == nullptr || item->iItem < 0 || item->iItem >= count) return FALSE;
      // Subitems past 0 only change text, with no notifications. Their other mask bits are
      // ignored.
      if (item->iSubItem > 0) {
        if (item->mask & LVIF_TEXT) setText(d.items[static_cast<size_t>(item->iItem)], item->iSubItem, item->pszText);
        invalidate(w, nullptr, true);
        return TRUE;
      }
      return changeItem(w, item->iItem, *item, false, POINT{0, 0}) ? TRUE : FALSE;
    }
    // The row comes from wParam; item->iItem is not read.
    case LVM_SETITEMTEXT: {
      const LVITEM* item = reinterpret_cast<const LVITEM*>(lParam);
      if (item == nullptr || index < 0 || index >= count) return FALSE;
      if (item->iSubItem > 0) {
        setText(d.items[static_cast<size_t>(index)], item->iSubItem, item->pszText);
        invalidate(w, nullptr, true);
        return TRUE;
      }
      LVITEM request{};
      request.mask = LVIF_TEXT;
      request.pszText = item->pszText;
      return changeItem(w, index, request, false, POINT{0, 0}) ? TRUE : FALSE;
    }
    case LVM_GETITEM: {
      LVITEM* item = reinterpret_cast<LVITEM*>(lParam);
      if (item == nullptr || item->iItem < 0 || item->iItem >= count) return FALSE;
      const ListItem& row = d.items[static_cast<size_t>(item->iItem)];
      if (item->mask & LVIF_TEXT) copyText(textOf(row, item->iSubItem), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_IMAGE) item->iImage = row.image;
      if (item->mask & LVIF_PARAM) item->lParam = row.lParam;
      // Only the bits in the caller's stateMask are returned.
      if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXT: {
      LVITEM* item = reinterpret_cast<LVITEM*>(lParam);
      if (item == nullptr || index < 0 || index >= count) return 0;
      return copyText(textOf(d.items[static_cast<size_t>(index)], item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      const LVITEM* item = reinterpret_cast<const LVITEM*>(lParam);
      if (item == nullptr) return FALSE;
      // wParam -1 applies the state to every row, each with its own notifications. The size is
      // re-read each pass because handlers may change the rows.
      if (index == -1) {
        for (int i = 0; i < static_cast<int>(dataOf(w).items.size()); ++i) {
          changeState(w, i, item->state, item->stateMask, false, POINT{0, 0});
        }
        return TRUE;
      }
      if (index < 0 || index >= count) return FALSE;
      changeState(w, index, item->state, item->stateMask, false, POINT{0, 0});
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      // lParam is the mask of bits wanted. A bad index gives 0.
      return index >= 0 && index < count
                 ? static_cast<LRESULT>(d.items[static_cast<size_t>(index)].state & static_cast<UINT>(lParam))
                 : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(d.items.begin(), d.items.end(),
                           [](const ListItem& i) { return (i.state & LVIS_SELECTED) != 0; });
    case LVM_GETNEXTITEM: {
      UINT flags = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
      // The search starts after index, so -1 starts at row 0. Only the selected and focused flags
      // are honoured. With neither, every row matches, so the next row is returned.
      for (int i = std::max(index + 1, 0); i < count; ++i) {
        if ((d.items[static_cast<size_t>(i)].state & flags) == flags) return i;
      }
      return -1;
    }
    case LVM_FINDITEM: {
      const LVFINDINFO* info = reinterpret_cast<const LVFINDINFO*>(lParam);
      if (info == nullptr) return -1;
      // Same start rule as LVM_GETNEXTITEM: -1 searches from the first row.
      for (int i = std::max(index + 1, 0); i < count; ++i) {
        if (matches(d.items[static_cast<size_t>(i)], *info)) return i;
      }
      return -1;
    }
    case LVM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || index < 0 || index >= count) return FALSE;
      RowParts parts = rowParts(w, d, index);
      // rect->left carries the LVIR_ code in and is overwritten by the answer. Unknown codes give
      // the whole row.
      switch (rect->left) {
        case LVIR_ICON:
          *rect = parts.icon;
          break;
        case LVIR_LABEL:
          *rect = parts.label;
          break;
        case LVIR_SELECTBOUNDS:
          *rect = RECT{parts.icon.left, parts.bounds.top, parts.label.right, parts.bounds.bottom};
          break;
        default:
          *rect = parts.bounds;
          break;
      }
      return TRUE;
    }
    case LVM_HITTEST: {
      LVHITTESTINFO* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      info->iItem = hitTest(w, d, info->pt, info->flags);
      return info->iItem;
    }
    // Scrolls vertically only. A window of zero height keeps topIndex, and clampScroll then
    // settles it.
    case LVM_ENSUREVISIBLE: {
      if (index < 0 || index >= count) return FALSE;
      ListLayout l = layoutOf(w, d);
      if (w.height() > 0 && index < d.topIndex) d.topIndex = index;
      if (w.height() > 0 && index >= d.topIndex + l.visibleRows) d.topIndex = index - l.visibleRows + 1;
      clampScroll(w, d);
      invalidate(w, nullptr, true);
      return TRUE;
    }
    case LVM_INSERTCOLUMN: {
      const LVCOLUMN* info = reinterpret_cast<const LVCOLUMN*>(lParam);
      if (info == nullptr || index < 0) return -1;
      // A column index past the end appends, and the position used is returned.
      int at = std::min(index, static_cast<int>(d.columns.size()));
      ListColumn column;
      if ((info->mask & LVCF_TEXT) && info->pszText != nullptr) column.text = info->pszText;
      if (info->mask & LVCF_WIDTH) column.width = info->cx;
      if (info->mask & LVCF_FMT) column.format = info->fmt;
      column.subItem = (info->mask & LVCF_SUBITEM) ? info->iSubItem : at;
      d.columns.insert(d.columns.begin() + at, column);
      invalidate(w, nullptr, true);
      return at;
    }
    case LVM_DELETECOLUMN:
      if (index < 0 || index >= static_cast<int>(d.columns.size())) return FALSE;
      d.columns.erase(d.columns.begin() + index);
      invalidate(w, nullptr, true);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && index < static_cast<int>(d.columns.size()) ? d.columns[static_cast<size_t>(index)].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (index < 0 || index >= static_cast<int>(d.columns.size())) return FALSE;
      // LOWORD is read as a signed short so LVSCW_AUTOSIZE (-1) and LVSCW_AUTOSIZE_USEHEADER (-2)
      // survive. Narrowing columns may leave scrollX beyond the new width, hence the clamp.
      int width = static_cast<int>(static_cast<short>(LOWORD(lParam)));
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) width = fittingWidth(w, d, index, width);
      d.columns[static_cast<size_t>(index)].width = width;
      clampScroll(w, d);
      invalidate(w, nullptr, true);
      return TRUE;
    }
    case LVM_GETCOLUMN:
    case LVM_SETCOLUMN: {
      LVCOLUMN* info = reinterpret_cast<LVCOLUMN*>(lParam);
      if (info == nullptr || index < 0 || index >= static_cast<int>(d.columns.size())) return FALSE;
      ListColumn& column = d.columns[static_cast<size_t>(index)];
      if (message == LVM_GETCOLUMN) {
        if (info->mask & LVCF_TEXT) copyText(column.text, info->pszText, info->cchTextMax);
        if (info->mask & LVCF_WIDTH) info->cx = column.width;
        if (info->mask & LVCF_FMT) info->fmt = column.format;
        if (info->mask & LVCF_SUBITEM) info->iSubItem = column.subItem;
      } else {
        if ((info->mask & LVCF_TEXT) && info->pszText != nullptr) column.text = info->pszText;
        if (info->mask & LVCF_WIDTH) column.width = info->cx;
        if (info->mask & LVCF_FMT) column.format = info->fmt;
        invalidate(w, nullptr, true);
      }
      return TRUE;
    }
    case LVM_SETIMAGELIST: {
      if (index < 0 || index > LVSIL_STATE) return 0;
      // Returns the previous list. Replacing the state list does not destroy the old one;
      // ownStateImages stays owned until the data dies.
      HIMAGELIST old = d.images[index];
      d.images[index] = reinterpret_cast<HIMAGELIST>(lParam);
      invalidate(w, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return index >= 0 && index <= LVSIL_STATE ? reinterpret_cast<LRESULT>(d.images[index]) : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = d.exStyle;
      // A zero mask in wParam means every bit is set from lParam.
      DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      d.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Only the off-to-on transition resets rows. Turning check boxes off leaves the state images
      // in place.
      if (!(old & LVS_EX_CHECKBOXES) && (d.exStyle & LVS_EX_CHECKBOXES)) {
        // Turning the check boxes on leaves every row unchecked.
        if (d.images[LVSIL_STATE] == nullptr) {
          // The own list is made once and reused if the boxes are turned on again.
          if (d.ownStateImages == nullptr) d.ownStateImages = createStateImageList();
          d.images[LVSIL_STATE] = d.ownStateImages;
        }
        for (ListItem& item : d.items) item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(1);
      }
      invalidate(w, nullptr, true);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return static_cast<LRESULT>(d.exStyle);
    case WM_DESTROY:
      // The rows are deleted with their notifications before default processing, while the parent
      // can still receive them.
      deleteAll(w);
      return defaultProc(w, message, wParam, lParam);
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// Returns false when the part is absent or the row is out of range. Once the click starts it
// returns true even if the window is destroyed midway. The steps: message position, focus,
// exclusive selection and focus, mark, NM_CLICK, box toggle, NM_DBLCLK.
bool listClick(Window& w, int item, ListPart part, bool doubleClick) {
  ListData& d = dataOf(w);
  if (item < 0 || item >= static_cast<int>(d.items.size())) return false;
  RowParts parts = rowParts(w, d, item);
  POINT point{0, parts.bounds.top + kRowHeight / 2};
  switch (part) {
    case ListPart::StateIcon:
      if (!hasStateIcon(d) || (d.items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) == 0) return false;
      point.x = parts.state.left + kIconWidth / 2;
      break;
    case ListPart::Icon:
      if (d.images[LVSIL_SMALL] == nullptr) return false;
      point.x = parts.icon.left + kIconWidth / 2;
      break;
    case ListPart::Label:
      if (parts.label.right <= parts.label.left) return false;
      // x lands 4 pixels into the label, or on its last pixel when narrower. Example: a label 3
      // pixels wide gives left + 2.
      point.x = parts.label.left + std::min(4, static_cast<int>(parts.label.right - parts.label.left) - 1);
      break;
  }
  HWND hwnd = w.hwnd;
  setMessagePos(w, point);
  SetFocus(hwnd);
  if (!findWindow(hwnd)) return true;
  // The row is selected as the button goes down, wherever it was pressed.
  changeState(w, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, true, point);
  if (!findWindow(hwnd)) return true;
  dataOf(w).mark = item;
  notifyActivate(w, NM_CLICK, item, point);
  if (part == ListPart::StateIcon) {
    // The parent hears of the click first; the box changes afterwards.
    if (!findWindow(hwnd) || item >= static_cast<int>(dataOf(w).items.size())) return true;
    // State image 2 becomes 1, and any other index becomes 2, so an unchecked box turns checked.
    UINT image = (dataOf(w).items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) >> 12;
    changeState(w, item, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK, false, point);
  }
  if (doubleClick && findWindow(hwnd)) notifyActivate(w, NM_DBLCLK, item, point);
  return true;
}

// Shift uses the mark as the anchor, else the first focused row. Without Shift or without an
// anchor, the row's selection is toggled.
void listClickExtended(Window& w, int item, bool shift, bool control) {
  ListData& d = dataOf(w);
  int count = static_cast<int>(d.items.size());
  if (item < 0 || item >= count) return;
  int anchor = d.mark >= 0 && d.mark < count ? d.mark : -1;
  for (int i = 0; i < count && anchor < 0; ++i) {
    if (d.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) anchor = i;
  }
  RowParts parts = rowParts(w, d, item);
  POINT point{parts.label.left + 2, parts.bounds.top + kRowHeight / 2};
  HWND hwnd = w.hwnd;
  setMessagePos(w, point);
  SetFocus(hwnd);
  if (!findWindow(hwnd)) return;
  if (shift && anchor >= 0) {
    // Shift: the rows from the mark to this one; with Control, added to the others.
    int low = std::min(anchor, item), high = std::max(anchor, item);
    // Control keeps rows already selected outside the range; without Control they are unselected.
    for (int i = 0; i < static_cast<int>(dataOf(w).items.size()) && findWindow(hwnd); ++i) {
      bool selected = (dataOf(w).items[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
      bool wanted = (i >= low && i <= high) || (control && selected);
      if (selected != wanted) changeState(w, i, wanted ? LVIS_SELECTED : 0, LVIS_SELECTED, false, point);
    }
    if (findWindow(hwnd)) changeState(w, item, LVIS_FOCUSED, LVIS_FOCUSED, false, point);
  } else {
    // Control: this row's selection turns over; the others keep theirs.
    d.mark = item;
    // The focus moves here too, which clears it from the row that had it.
    bool selected = (d.items[static_cast<size_t>(item)].state & LVIS_SELECTED) != 0;
    changeState(w, item, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, false, point);
  }
  // NM_CLICK comes after the selection changes, as in listClick.
  if (findWindow(hwnd)) notifyActivate(w, NM_CLICK, item, point);
}

// Only state image 2 counts as checked; 1, 0 and others do not.
bool listChecked(Window& w, int item) {
  ListData& d = dataOf(w);
  if (item < 0 || item >= static_cast<int>(d.items.size())) return false;
  return ((d.items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

ListLook listLookOf(Window& w) {
  ListData& d = dataOf(w);
  // Clamped first because the window size or the row count may have changed since the last scroll.
  clampScroll(w, d);
  ListLook look;
  look.state = listStateOf(w);
  look.header = hasHeader(w);
  look.headerHeight = look.header ? kHeaderHeight : 0;
  look.rowHeight = kRowHeight;
  look.scrollX = d.scrollX;
  look.topIndex = d.topIndex;
  look.stateIcons = hasStateIcon(d);
  ListLayout l = layoutOf(w, d);
  look.area = l.area;
  int rows = static_cast<int>(d.items.size());
  // One row beyond visibleRows is included so a partly shown bottom row is drawn.
  for (int i = d.topIndex; i < rows && i <= d.topIndex + l.visibleRows; ++i) {
    RowParts p = rowParts(w, d, i);
    look.rows.push_back(ListRow{i, p.bounds, p.state, p.icon, p.label});
  }
  if (l.vbar) {
    // The vertical bar counts rows; the horizontal bar below counts pixels of the column width.
    look.vbar = makeScrollBar(RECT{l.area.right, 0, l.area.right + kScrollBarSize, l.area.bottom}, true, d.topIndex,
                              l.visibleRows, rows);
  }
  if (l.hbar) {
    look.hbar = makeScrollBar(RECT{0, l.area.bottom, l.area.right, l.area.bottom + kScrollBarSize}, false, d.scrollX,
                              l.area.right, totalWidth(w, d));
  }
  return look;
}

// Any requested position is accepted, then clamped into range.
void listScrollTo(Window& w, int topIndex, int scrollX) {
  ListData& d = dataOf(w);
  d.topIndex = topIndex;
  d.scrollX = scrollX;
  clampScroll(w, d);
  invalidate(w, nullptr, true);
}

// Scrolls the row into view first. A selection extended with Shift keeps the mark. focusOnly moves
// only the focus in multi-selection lists. Otherwise the row becomes the only selected one and the
// new mark.
void listMoveTo(Window& w, int item, bool extend, bool focusOnly) {
  ListData& d = dataOf(w);
  int count = static_cast<int>(d.items.size());
  if (item < 0 || item >= count) return;
  ListLayout l = layoutOf(w, d);
  if (item < d.topIndex) d.topIndex = item;
  if (item >= d.topIndex + l.visibleRows) d.topIndex = item - l.visibleRows + 1;
  clampScroll(w, d);
  invalidate(w, nullptr, true);
  HWND hwnd = w.hwnd;
  bool several = (w.style & LVS_SINGLESEL) == 0;
  if (several && extend) {
    // The rows from the mark to this one are selected, the others not; the mark stays.
    int anchor = d.mark >= 0 && d.mark < count ? d.mark : item;
    int low = std::min(anchor, item), high = std::max(anchor, item);
    for (int i = 0; i < static_cast<int>(dataOf(w).items.size()) && findWindow(hwnd); ++i) {
      bool selected = (dataOf(w).items[static_cast<size_t>(i)].state & LVIS_SELECTED) != 0;
      bool wanted = i >= low && i <= high;
      if (selected != wanted) changeState(w, i, wanted ? LVIS_SELECTED : 0, LVIS_SELECTED, false, POINT{0, 0});
    }
    if (findWindow(hwnd)) changeState(w, item, LVIS_FOCUSED, LVIS_FOCUSED, false, POINT{0, 0});
  } else if (several && focusOnly) {
    changeState(w, item, LVIS_FOCUSED, LVIS_FOCUSED, false, POINT{0, 0});
  } else {
    changeState(w, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, true, POINT{0, 0});
    if (findWindow(hwnd)) dataOf(w).mark = item;
  }
}

// Nothing changes when a row is focused or the list is empty. Otherwise the first selected row
// gets the focus, or row 0 when none is selected.
void listFocusRow(Window& w) {
  ListData& d = dataOf(w);
  int row = -1;
  for (size_t i = 0; i < d.items.size(); ++i) {
    if (d.items[i].state & LVIS_FOCUSED) return;
    if (row < 0 && (d.items[i].state & LVIS_SELECTED)) row = static_cast<int>(i);
  }
  if (d.items.empty()) return;
  changeState(w, std::max(row, 0), LVIS_FOCUSED, LVIS_FOCUSED, false, POINT{0, 0});
}

// Moves the mark but not the focus. The toggle is not exclusive, so other rows keep their
// selection.
void listToggleSelected(Window& w, int item) {
  ListData& d = dataOf(w);
  if (item < 0 || item >= static_cast<int>(d.items.size())) return;
  d.mark = item;
  bool selected = (d.items[static_cast<size_t>(item)].state & LVIS_SELECTED) != 0;
  changeState(w, item, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED, false, POINT{0, 0});
}

// Rows without a state image are left alone. Index 2 becomes 1, and any other nonzero index
// becomes 2.
void listToggleCheck(Window& w, int item) {
  ListData& d = dataOf(w);
  if (item < 0 || item >= static_cast<int>(d.items.size()) || !hasStateIcon(d)) return;
  UINT image = (d.items[static_cast<size_t>(item)].state & LVIS_STATEIMAGEMASK) >> 12;
  if (image == 0) return;
  changeState(w, item, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK, false, POINT{0, 0});
}

int listHitTest(Window& w, POINT client, UINT& flags) {
  // Clamped first so that scroll offsets left stale by a resize do not shift the hit rows.
  clampScroll(w, dataOf(w));
  return hitTest(w, dataOf(w), client, flags);
}

// A copy for the driver. Changing it does not change the list. checked uses the same rule as
// listChecked.
ListState listStateOf(Window& w) {
  ListData& d = dataOf(w);
  ListState state;
  state.extendedStyle = d.exStyle;
  for (const ListColumn& c : d.columns) state.columns.push_back(ListColumnState{c.text, c.width, c.format});
  for (const ListItem& i : d.items) {
    ListItemState item;
    item.texts = i.texts;
    item.image = i.image;
    item.state = i.state;
    item.checked = ((i.state & LVIS_STATEIMAGEMASK) >> 12) == 2;
    item.selected = (i.state & LVIS_SELECTED) != 0;
    item.focused = (i.state & LVIS_FOCUSED) != 0;
    item.lParam = i.lParam;
    state.items.push_back(item);
  }
  state.normalImages = d.images[LVSIL_NORMAL];
  state.smallImages = d.images[LVSIL_SMALL];
  state.stateImages = d.images[LVSIL_STATE];
  return state;
}

}  // namespace detail
}  // namespace ui
