// The tree view: rows of 16 pixels, 19 pixels of indent per level; in a row the expand button,
// the check box (state icon, 16 pixels), the icon (16) and the label.
#include "Internal.h"
#include "Look.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace ui {
namespace detail {

namespace {

// Implements a tree-view control. Items live in a map keyed by handle value, while the roots
// vector and each item's children vector hold sibling order. The rows on screen are the
// depth-first list of items whose ancestors are all expanded, and firstVisible names the top row,
// with null meaning the first root. treeProc serves the TVM_ messages, and the tree* entry points
// perform clicks, keys and scrolling, report the layout for painting and take snapshots. Any
// notification can run code that destroys the window or edits items, so callers check findWindow
// and look items up again afterwards.
const int kIndent = 19;

// state holds the TVIS_ flags and, in TVIS_STATEIMAGEMASK from bit 12, the state image index.
// Index 2 counts as checked, and check-box trees start items at 1.
struct TreeItem {
  HTREEITEM handle = nullptr;
  HTREEITEM parent = nullptr;  // null for items at the root
  std::vector<HTREEITEM> children;
  std::string text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  LPARAM lParam = 0;
  // A positive value makes the item count as having children, so it gets a button and can expand
  // before any are inserted.
  int childrenFlag = 0;  // cChildren given at insertion
};

// Only ownStateImages is destroyed here; image lists set by the application stay its own.
// removeBranch clears firstVisible and dropHilite when their item goes, and deleteItem clears the
// selection.
struct TreeData : ControlData {
  std::map<uintptr_t, TreeItem> items;
  std::vector<HTREEITEM> roots;
  HTREEITEM selected = nullptr;
  HTREEITEM firstVisible = nullptr;
  HTREEITEM dropHilite = nullptr;
  HIMAGELIST normalImages = nullptr;
  HIMAGELIST stateImages = nullptr;
  HIMAGELIST ownStateImages = nullptr;
  ~TreeData() override {
    if (ownStateImages != nullptr) ImageList_Destroy(ownStateImages);
  }
};

// w.data must be a TreeData, as made by makeTreeData.
TreeData& dataOf(Window& w) { return static_cast<TreeData&>(*w.data); }

bool isRootHandle(HTREEITEM h) { return h == nullptr || h == TVI_ROOT; }

TreeItem* find(TreeData& d, HTREEITEM h) {
  auto it = d.items.find(reinterpret_cast<uintptr_t>(h));
  return it == d.items.end() ? nullptr : &it->second;
}

// A null parent means the roots. Any other parent must exist in items, because the lookup is not
// checked.
std::vector<HTREEITEM>& siblingsOf(TreeData& d, HTREEITEM parent) {
  if (parent == nullptr) return d.roots;
  return find(d, parent)->children;
}

bool hasChildren(const TreeItem& item) { return !item.children.empty() || item.childrenFlag > 0; }

int depthOf(TreeData& d, const TreeItem& item) {
  int depth = 0;
  for (TreeItem* p = find(d, item.parent); p != nullptr; p = find(d, p->parent)) ++depth;
  return depth;
}

// Parent before children, descending only into expanded items. Roots A (expanded, with children A1
// and A2) and B give A, A1, A2, B.
void collectVisible(TreeData& d, const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>& out) {
  for (HTREEITEM h : level) {
    out.push_back(h);
    TreeItem* item = find(d, h);
    if (item != nullptr && (item->state & TVIS_EXPANDED)) collectVisible(d, item->children, out);
  }
}

std::vector<HTREEITEM> visibleItems(TreeData& d) {
  std::vector<HTREEITEM> out;
  collectVisible(d, d.roots, out);
  return out;
}

bool isShown(TreeData& d, const TreeItem& item) {
  for (TreeItem* p = find(d, item.parent); p != nullptr; p = find(d, p->parent)) {
    if (!(p->state & TVIS_EXPANDED)) return false;
  }
  return true;
}

// Walks up from item itself, so an item counts as its own descendant.
bool isDescendant(TreeData& d, HTREEITEM ancestor, HTREEITEM item) {
  for (TreeItem* p = find(d, item); p != nullptr; p = find(d, p->parent)) {
    if (p->handle == ancestor) return true;
  }
  return false;
}

LOGFONT fontOfWindow(const Window& w) { return windowFont(w); }

struct ItemParts {
  RECT row, button, state, icon, label;
};

// Counts the row from the scrolled top. With A, A1, A2, B and firstVisible A1, B is row 2 and A is
// row -1. Fails for items under a collapsed ancestor, and an unknown firstVisible counts as the
// first row.
bool rowIndex(TreeData& d, HTREEITEM h, int& row) {
  std::vector<HTREEITEM> visible = visibleItems(d);
  auto it = std::find(visible.begin(), visible.end(), h);
  if (it == visible.end()) return false;
  auto top = d.firstVisible != nullptr ? std::find(visible.begin(), visible.end(), d.firstVisible) : visible.begin();
  if (top == visible.end()) top = visible.begin();
  row = static_cast<int>(it - top);
  return true;
}

// x is the indent for depth, plus one more level under TVS_LINESATROOT. The button takes the
// kIndent pixels before x, and the state icon, icon and label follow. At depth 1 with
// TVS_LINESATROOT, x = 38 and the button spans 19 to 38. A missing part gets zero width at the
// current x.
ItemParts partsOf(Window& w, TreeData& d, const TreeItem& item, int row) {
  ItemParts p{};
  int top = row * kRowHeight;
  int depth = depthOf(d, item);
  int x = (depth + ((w.style & TVS_LINESATROOT) ? 1 : 0)) * kIndent;
  p.row = RECT{0, top, w.width(), top + kRowHeight};
  // Without TVS_LINESATROOT a root row has x = 0, leaving no room before it for a button.
  bool button = (w.style & TVS_HASBUTTONS) && hasChildren(item) && (depth > 0 || (w.style & TVS_LINESATROOT));
  p.button = button ? RECT{x - kIndent, top, x, top + kRowHeight} : RECT{x, top, x, top + kRowHeight};
  bool stateIcon = d.stateImages != nullptr && (item.state & TVIS_STATEIMAGEMASK) != 0;
  p.state = RECT{x, top, stateIcon ? x + kIconWidth : x, top + kRowHeight};
  x = p.state.right;
  p.icon = RECT{x, top, d.normalImages != nullptr ? x + kIconWidth : x, top + kRowHeight};
  x = p.icon.right;
  p.label = RECT{x, top, x + textExtent(fontOfWindow(w), item.text).cx + 4, top + kRowHeight};
  return p;
}

bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Checks button, state icon, icon and label in that order; points left of them are indent and
// anything else is ONITEMRIGHT. Above the rows, or below the last one, it returns null with
// TVHT_NOWHERE.
HTREEITEM hitTest(Window& w, TreeData& d, POINT p, UINT& flags) {
  flags = TVHT_NOWHERE;
  if (p.y < 0) return nullptr;
  std::vector<HTREEITEM> visible = visibleItems(d);
  auto top = d.firstVisible != nullptr ? std::find(visible.begin(), visible.end(), d.firstVisible) : visible.begin();
  if (top == visible.end()) top = visible.begin();
  int row = p.y / kRowHeight;
  if (row >= visible.end() - top) return nullptr;
  HTREEITEM h = *(top + row);
  TreeItem* item = find(d, h);
  ItemParts parts = partsOf(w, d, *item, row);
  if (inside(parts.button, p)) {
    flags = TVHT_ONITEMBUTTON;
  } else if (inside(parts.state, p)) {
    flags = TVHT_ONITEMSTATEICON;
  } else if (inside(parts.icon, p)) {
    flags = TVHT_ONITEMICON;
  } else if (inside(parts.label, p)) {
    flags = TVHT_ONITEMLABEL;
  } else if (p.x < parts.button.left || p.x < parts.state.left) {
    flags = TVHT_ONITEMINDENT;
  } else {
    flags = TVHT_ONITEMRIGHT;
  }
  return h;
}

// An unknown or null item leaves all zeros; a known one reports its whole state and its lParam.
void fillItem(TreeData& d, HTREEITEM h, TVITEM& out) {
  out = TVITEM{};
  TreeItem* item = find(d, h);
  if (item == nullptr) return;
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  out.hItem = h;
  out.state = item->state;
  out.stateMask = 0xFFFFFFFFu;
  out.lParam = item->lParam;
}

LRESULT notifyTree(Window& w, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem) {
  NMTREEVIEW nm{};
  nm.hdr.code = code;
  nm.action = action;
  TreeData& d = dataOf(w);
  fillItem(d, oldItem, nm.itemOld);
  fillItem(d, newItem, nm.itemNew);
  // The position of the message being handled, which treeClick sets to the click point.
  nm.ptDrag = w.queue->messagePos;
  return notifyParent(w, nm.hdr);
}

bool expandItem(Window& w, HTREEITEM h, UINT code, bool byUser);

// Expands from the outermost ancestor inwards. These expansions are programmatic, so each notifies
// only the first time.
void showAncestors(Window& w, HTREEITEM h) {
  std::vector<HTREEITEM> chain;
  TreeData& d = dataOf(w);
  for (TreeItem* p = find(d, h) ? find(d, find(d, h)->parent) : nullptr; p != nullptr; p = find(d, p->parent)) {
    chain.push_back(p->handle);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) expandItem(w, *it, TVE_EXPAND, false);
}

// Null clears the selection. TVN_SELCHANGING can veto, and TVN_SELCHANGED carries cause as its
// action. Reselecting the current item sends no selection notifications and only reveals its
// ancestors.
bool selectItem(Window& w, HTREEITEM h, UINT cause) {
  TreeData& d = dataOf(w);
  if (h != nullptr && find(d, h) == nullptr) return false;
  HWND hwnd = w.hwnd;
  if (h == d.selected) {
    if (h != nullptr) showAncestors(w, h);
    return true;
  }
  HTREEITEM previous = d.selected;
  if (notifyTree(w, TVN_SELCHANGING, cause, previous, h) != 0) return false;
  // The veto handler may have destroyed the window, deleted h or moved the selection, so each is
  // checked and the previous item is read again.
  if (!findWindow(hwnd)) return false;
  TreeData& again = dataOf(w);
  if (h != nullptr && find(again, h) == nullptr) return false;
  if (TreeItem* old = find(again, again.selected)) old->state &= ~TVIS_SELECTED;
  previous = again.selected;
  again.selected = h;
  if (TreeItem* item = find(again, h)) item->state |= TVIS_SELECTED;
  invalidate(w, nullptr, true);
  // Revealing ancestors can send expansion notifications, so SELCHANGED reports whatever is
  // selected afterwards.
  if (h != nullptr) showAncestors(w, h);
  if (!findWindow(hwnd)) return true;
  notifyTree(w, TVN_SELCHANGED, cause, previous, dataOf(w).selected);
  return true;
}

// A programmatic expansion notifies only the first time; the user's always does.
bool expandItem(Window& w, HTREEITEM h, UINT code, bool byUser) {
  TreeData& d = dataOf(w);
  TreeItem* item = find(d, h);
  if (item == nullptr) return false;
  bool expanded = (item->state & TVIS_EXPANDED) != 0;
  // The low two bits pick collapse, expand or toggle; toggle resolves against the current state.
  UINT action = code & 0x3u;
  if (action == TVE_TOGGLE) action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  // Expanding an item without children fails; asking for the state it already has succeeds
  // silently.
  if (action == TVE_EXPAND && !hasChildren(*item)) return false;
  if ((action == TVE_EXPAND) == expanded) return true;
  HWND hwnd = w.hwnd;
  bool notify = byUser || !(item->state & TVIS_EXPANDEDONCE);
  if (notify && notifyTree(w, TVN_ITEMEXPANDING, action, nullptr, h) != 0) return false;
  if (!findWindow(hwnd) || !(item = find(dataOf(w), h))) return false;
  if (action == TVE_EXPAND) {
    item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    item->state &= ~TVIS_EXPANDED;
  }
  invalidate(w, nullptr, true);
  if (notify) notifyTree(w, TVN_ITEMEXPANDED, action, nullptr, h);
  if (action == TVE_COLLAPSE && findWindow(hwnd)) {
    TreeData& again = dataOf(w);
    // A selected item inside the collapsed branch would be hidden, so the selection moves up to
    // the collapsed item.
    if (again.selected != nullptr && again.selected != h && isDescendant(again, h, again.selected)) {
      selectItem(w, h, TVC_UNKNOWN);
    }
  }
  return true;
}

// Sends TVN_DELETEITEM for h before its children, and erases each item after its children. It
// works from a copy because the recursion erases entries. It leaves h in its parent's list and
// does not touch the selection; deleteItem handles both.
void removeBranch(Window& w, HTREEITEM h) {
  notifyTree(w, TVN_DELETEITEM, 0, h, nullptr);
  TreeData& d = dataOf(w);
  TreeItem* item = find(d, h);
  if (item == nullptr) return;
  std::vector<HTREEITEM> children = item->children;
  for (HTREEITEM child : children) removeBranch(w, child);
  TreeData& again = dataOf(w);
  if (again.firstVisible == h) again.firstVisible = nullptr;
  if (again.dropHilite == h) again.dropHilite = nullptr;
  again.items.erase(reinterpret_cast<uintptr_t>(h));
}

// A root handle removes every item and clears the selection without notification.
bool deleteItem(Window& w, HTREEITEM h) {
  TreeData& d = dataOf(w);
  if (isRootHandle(h)) {
    std::vector<HTREEITEM> roots = d.roots;
    d.selected = nullptr;
    for (HTREEITEM root : roots) removeBranch(w, root);
    dataOf(w).roots.clear();
    dataOf(w).firstVisible = nullptr;
    invalidate(w, nullptr, true);
    return true;
  }
  TreeItem* item = find(d, h);
  if (item == nullptr) return false;
  HTREEITEM newSelection = nullptr;
  // A selection inside the branch moves to the next sibling, else the parent, else the previous
  // sibling: with roots A, B, C, deleting a selected C picks B. The selection is cleared silently
  // first, and the new one is set with notifications once the branch is gone.
  if (d.selected != nullptr && isDescendant(d, h, d.selected)) {
    std::vector<HTREEITEM>& siblings = siblingsOf(d, item->parent);
    auto self = std::find(siblings.begin(), siblings.end(), h);
    if (self + 1 != siblings.end()) {
      newSelection = *(self + 1);
    } else if (item->parent != nullptr) {
      newSelection = item->parent;
    } else if (self != siblings.begin()) {
      newSelection = *(self - 1);
    }
    d.selected = nullptr;
  }
  HTREEITEM parent = item->parent;
  HWND hwnd = w.hwnd;
  removeBranch(w, h);
  TreeData& again = dataOf(w);
  // A DELETEITEM handler may have deleted the parent too, leaving no list to remove h from.
  if (parent == nullptr || find(again, parent) != nullptr) {
    std::vector<HTREEITEM>& siblings = siblingsOf(again, parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  }
  invalidate(w, nullptr, true);
  if (newSelection != nullptr && findWindow(hwnd) && find(dataOf(w), newSelection) != nullptr) {
    selectItem(w, newSelection, TVC_UNKNOWN);
  }
  return true;
}

// Returns the new handle, or null for an unknown parent; only fields named in mask are taken.
HTREEITEM insertItem(Window& w, const TVINSERTSTRUCT& insert) {
  TreeData& d = dataOf(w);
  HTREEITEM parent = isRootHandle(insert.hParent) ? nullptr : insert.hParent;
  if (parent != nullptr && find(d, parent) == nullptr) return nullptr;
  const TVITEM& in = insert.item;
  TreeItem item;
  item.handle = makeHandle<HTREEITEM>(newHandleValue());
  item.parent = parent;
  if ((in.mask & TVIF_TEXT) && in.pszText != nullptr) item.text = in.pszText;
  if (in.mask & TVIF_IMAGE) item.image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item.selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) item.lParam = in.lParam;
  // TVIS_SELECTED is stripped so the selection changes only through selectItem.
  if (in.mask & TVIF_STATE) item.state = in.state & in.stateMask & ~TVIS_SELECTED;
  if (in.mask & TVIF_CHILDREN) item.childrenFlag = in.cChildren;
  // Under TVS_CHECKBOXES, an item without a state image starts at index 1.
  if ((w.style & TVS_CHECKBOXES) && (item.state & TVIS_STATEIMAGEMASK) == 0) item.state |= INDEXTOSTATEIMAGEMASK(1);
  std::vector<HTREEITEM>& siblings = siblingsOf(d, parent);
  auto at = siblings.end();
  if (insert.hInsertAfter == TVI_FIRST) {
    at = siblings.begin();
  } else if (insert.hInsertAfter == TVI_SORT) {
    // Goes after every sibling whose text compares less or equal, ignoring case: "b" inserted into
    // a, B, c lands between B and c.
    at = siblings.begin();
    while (at != siblings.end() && strcasecmp(find(d, *at)->text.c_str(), item.text.c_str()) <= 0) ++at;
  } else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter != nullptr) {
    // An hInsertAfter that is not a sibling appends, as TVI_LAST and null do.
    auto after = std::find(siblings.begin(), siblings.end(), insert.hInsertAfter);
    if (after != siblings.end()) at = after + 1;
  }
  HTREEITEM handle = item.handle;
  siblings.insert(at, handle);
  // Inserting into std::map keeps the siblings reference, which may point into another item's
  // children, valid.
  d.items.emplace(reinterpret_cast<uintptr_t>(handle), std::move(item));
  invalidate(w, nullptr, true);
  return handle;
}

// NEXTVISIBLE and PREVIOUSVISIBLE walk all unfolded rows, not only those scrolled into view.
// FIRSTVISIBLE falls back to the first root while nothing has been scrolled.
HTREEITEM nextItem(TreeData& d, HTREEITEM h, UINT code) {
  TreeItem* item = find(d, h);
  switch (code) {
    case TVGN_ROOT:
      return d.roots.empty() ? nullptr : d.roots.front();
    case TVGN_CARET:
      return d.selected;
    case TVGN_DROPHILITE:
      return d.dropHilite;
    case TVGN_FIRSTVISIBLE:
      return d.firstVisible != nullptr ? d.firstVisible : (d.roots.empty() ? nullptr : d.roots.front());
    case TVGN_CHILD:
      if (isRootHandle(h)) return d.roots.empty() ? nullptr : d.roots.front();
      return item != nullptr && !item->children.empty() ? item->children.front() : nullptr;
    case TVGN_PARENT:
      return item != nullptr ? item->parent : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      if (item == nullptr) return nullptr;
      std::vector<HTREEITEM>& siblings = siblingsOf(d, item->parent);
      auto self = std::find(siblings.begin(), siblings.end(), h);
      if (code == TVGN_NEXT) return self + 1 != siblings.end() ? *(self + 1) : nullptr;
      return self != siblings.begin() ? *(self - 1) : nullptr;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      std::vector<HTREEITEM> visible = visibleItems(d);
      auto self = std::find(visible.begin(), visible.end(), h);
      if (self == visible.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return self + 1 != visible.end() ? *(self + 1) : nullptr;
      return self != visible.begin() ? *(self - 1) : nullptr;
    }
    default:
      return nullptr;
  }
}

// Includes items under collapsed parents.
size_t countItems(const TreeData& d) { return d.items.size(); }

void addStates(TreeData& d, const std::vector<HTREEITEM>& level, int depth, TreeState& out) {
  for (HTREEITEM h : level) {
    TreeItem* item = find(d, h);
    if (item == nullptr) continue;
    TreeItemState s;
    s.handle = h;
    s.parent = item->parent;
    s.depth = depth;
    s.text = item->text;
    s.image = item->image;
    s.selectedImage = item->selectedImage;
    s.state = item->state;
    s.checked = ((item->state & TVIS_STATEIMAGEMASK) >> 12) == 2;
    s.expanded = (item->state & TVIS_EXPANDED) != 0;
    s.selected = d.selected == h;
    s.lParam = item->lParam;
    out.items.push_back(s);
    addStates(d, item->children, depth + 1, out);
  }
}

// Whole rows between the top and bottom edges, at least 1. A height of 100 with an edge of 2 gives
// 96 / 16 = 6 for 16-pixel rows.
int visibleRowsOf(const Window& w) {
  int edge = edgeOf(w);
  return std::max(1, (w.height() - 2 * edge) / kRowHeight);
}

// 0 when firstVisible is null or no longer unfolded.
int firstRowOf(TreeData& d, const std::vector<HTREEITEM>& visible) {
  auto top = d.firstVisible != nullptr ? std::find(visible.begin(), visible.end(), d.firstVisible) : visible.begin();
  return top == visible.end() ? 0 : static_cast<int>(top - visible.begin());
}

// Scrolls as little as needed. With 6 rows and the top at row 0, showing row 9 makes row 4 the
// top, so row 9 is the last shown.
void showRow(Window& w, TreeData& d, HTREEITEM h) {
  std::vector<HTREEITEM> visible = visibleItems(d);
  auto it = std::find(visible.begin(), visible.end(), h);
  if (it == visible.end()) return;
  int row = static_cast<int>(it - visible.begin());
  int first = firstRowOf(d, visible);
  int rows = visibleRowsOf(w);
  if (row < first) first = row;
  if (row >= first + rows) first = row - rows + 1;
  d.firstVisible = visible[static_cast<size_t>(first)];
}

// Scrolls so that `h` is the first row shown, or as near the top as the rows after it let it be:
// the tree never scrolls past its last row.
void scrollToTop(Window& w, TreeData& d, HTREEITEM h) {
  std::vector<HTREEITEM> visible = visibleItems(d);
  auto it = std::find(visible.begin(), visible.end(), h);
  if (it == visible.end()) return;
  int row = static_cast<int>(it - visible.begin());
  int last = std::max(0, static_cast<int>(visible.size()) - visibleRowsOf(w));
  d.firstVisible = visible[static_cast<size_t>(std::min(row, last))];
}

}  // namespace

std::unique_ptr<ControlData> makeTreeData() { return std::make_unique<TreeData>(); }

LRESULT treeProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeData& d = dataOf(w);
  switch (message) {
    case WM_CREATE:
    case WM_STYLECHANGED:
      // The check boxes come with a state image list of their own.
      if ((w.style & TVS_CHECKBOXES) && d.stateImages == nullptr) {
        // A list created once is reused on later style changes instead of making another.
        if (d.ownStateImages == nullptr) d.ownStateImages = createStateImageList();
        d.stateImages = d.ownStateImages;
      }
      return defaultProc(w, message, wParam, lParam);
    case TVM_INSERTITEM:
      return lParam != 0 ? reinterpret_cast<LRESULT>(insertItem(w, *reinterpret_cast<const TVINSERTSTRUCT*>(lParam)))
                         : 0;
    case TVM_DELETEITEM:
      return deleteItem(w, reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
    case TVM_EXPAND:
      return expandItem(w, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam), false) ? TRUE : FALSE;
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(countItems(d));
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(nextItem(d, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam)));
    case TVM_SELECTITEM: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      switch (static_cast<UINT>(wParam)) {
        case TVGN_CARET:
          return selectItem(w, h, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_FIRSTVISIBLE:
          if (find(d, h) == nullptr) return FALSE;
          // Opening the ancestors puts h into the visible list, which scrollToTop searches.
          showAncestors(w, h);
          // At the top, or as near it as the rows after it let the tree scroll.
          scrollToTop(w, dataOf(w), h);
          invalidate(w, nullptr, true);
          return TRUE;
        case TVGN_DROPHILITE:
          // Null just clears the highlight; this neither notifies nor repaints.
          if (h != nullptr && find(d, h) == nullptr) return FALSE;
          if (TreeItem* old = find(d, d.dropHilite)) old->state &= ~TVIS_DROPHILITED;
          d.dropHilite = h;
          if (TreeItem* item = find(d, h)) item->state |= TVIS_DROPHILITED;
          return TRUE;
        default:
          return FALSE;
      }
    }
    case TVM_ENSUREVISIBLE: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      if (find(d, h) == nullptr) return FALSE;
      showAncestors(w, h);
      showRow(w, dataOf(w), h);
      invalidate(w, nullptr, true);
      return TRUE;
    }
    case TVM_GETITEM: {
      TVITEM* out = reinterpret_cast<TVITEM*>(lParam);
      TreeItem* item = out != nullptr ? find(d, out->hItem) : nullptr;
      if (item == nullptr) return FALSE;
      if ((out->mask & TVIF_TEXT) && out->pszText != nullptr && out->cchTextMax > 0) {
        // Cut to cchTextMax - 1 characters, then terminated.
        size_t n = std::min(item->text.size(), static_cast<size_t>(out->cchTextMax) - 1);
        std::memcpy(out->pszText, item->text.data(), n);
        out->pszText[n] = '\0';
      }
      if (out->mask & TVIF_IMAGE) out->iImage = item->image;
      if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selectedImage;
      if (out->mask & TVIF_PARAM) out->lParam = item->lParam;
      // Only the bits in the caller's stateMask are returned.
      if (out->mask & TVIF_STATE) out->state = item->state & out->stateMask;
      // 1 for real children or a positive childrenFlag, otherwise 0.
      if (out->mask & TVIF_CHILDREN) out->cChildren = hasChildren(*item) ? 1 : 0;
      return TRUE;
    }
    case TVM_SETITEM: {
      const TVITEM* in = reinterpret_cast<const TVITEM*>(lParam);
      TreeItem* item = in != nullptr ? find(d, in->hItem) : nullptr;
      if (item == nullptr) return FALSE;
      if ((in->mask & TVIF_TEXT) && in->pszText != nullptr) item->text = in->pszText;
      if (in->mask & TVIF_IMAGE) item->image = in->iImage;
      if (in->mask & TVIF_SELECTEDIMAGE) item->selectedImage = in->iSelectedImage;
      if (in->mask & TVIF_PARAM) item->lParam = in->lParam;
      // Bits outside stateMask keep their values.
      if (in->mask & TVIF_STATE) item->state = (item->state & ~in->stateMask) | (in->state & in->stateMask);
      if (in->mask & TVIF_CHILDREN) item->childrenFlag = in->cChildren;
      invalidate(w, nullptr, true);
      return TRUE;
    }
    case TVM_HITTEST: {
      TVHITTESTINFO* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (info == nullptr) return 0;
      info->hItem = hitTest(w, d, info->pt, info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return FALSE;
      HTREEITEM h;
      // The handle arrives in the first bytes of the RECT itself, which is then overwritten with
      // the answer.
      std::memcpy(&h, rect, sizeof h);
      TreeItem* item = find(d, h);
      int row = 0;
      if (item == nullptr || !rowIndex(d, h, row)) return FALSE;
      ItemParts parts = partsOf(w, d, *item, row);
      *rect = wParam != 0 ? parts.label : parts.row;
      return TRUE;
    }
    case TVM_SETIMAGELIST: {
      HIMAGELIST list = reinterpret_cast<HIMAGELIST>(lParam);
      HIMAGELIST old;
      // Any type other than TVSIL_STATE replaces the normal list. The previous list is returned,
      // not destroyed.
      if (wParam == TVSIL_STATE) {
        old = d.stateImages;
        d.stateImages = list;
      } else {
        old = d.normalImages;
        d.normalImages = list;
      }
      invalidate(w, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? d.stateImages : d.normalImages);
    case WM_DESTROY:
      // Deleting every item while the window still exists gives each one its TVN_DELETEITEM.
      deleteItem(w, TVI_ROOT);
      return defaultProc(w, message, wParam, lParam);
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// Clicks the centre of one part of a shown item. Returns false when the item is hidden or the part
// has no width, as with a missing button or state icon.
bool treeClick(Window& w, HTREEITEM h, TreePart part) {
  TreeData& d = dataOf(w);
  TreeItem* item = find(d, h);
  int row = 0;
  if (item == nullptr || !isShown(d, *item) || !rowIndex(d, h, row)) return false;
  ItemParts parts = partsOf(w, d, *item, row);
  const RECT* target = nullptr;
  switch (part) {
    case TreePart::Button:
      target = &parts.button;
      break;
    case TreePart::StateIcon:
      target = &parts.state;
      break;
    case TreePart::Icon:
      target = &parts.icon;
      break;
    case TreePart::Label:
      target = &parts.label;
      break;
  }
  if (target->right <= target->left) return false;
  POINT point{(target->left + target->right) / 2, (target->top + target->bottom) / 2};
  HWND hwnd = w.hwnd;
  // notifyTree passes this point on as ptDrag.
  setMessagePos(w, point);
  SetFocus(hwnd);
  // If the window is gone after the focus change, the click ends there and still reports true.
  if (!findWindow(hwnd)) return true;
  // NM_CLICK comes first; a nonzero answer keeps the tree from acting on the click.
  NMHDR click{};
  click.code = NM_CLICK;
  if (notifyParent(w, click) != 0 || !findWindow(hwnd)) return true;
  TreeData& again = dataOf(w);
  TreeItem* clicked = find(again, h);
  if (clicked == nullptr) return true;
  switch (part) {
    case TreePart::Button:
      expandItem(w, h, TVE_TOGGLE, true);
      break;
    case TreePart::StateIcon: {
      UINT image = (clicked->state & TVIS_STATEIMAGEMASK) >> 12;
      // Flips between index 2 and 1, with any other index becoming 2; no notification is sent.
      clicked->state = (clicked->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
      invalidate(w, nullptr, true);
      break;
    }
    case TreePart::Icon:
    case TreePart::Label:
      selectItem(w, h, TVC_BYMOUSE);
      break;
  }
  return true;
}

// Gives the client area inside the edges, a scroll bar when more items are unfolded than whole
// rows fit, and the rows from the top. One row past the last whole one is included.
TreeLook treeLookOf(Window& w) {
  TreeData& d = dataOf(w);
  TreeLook look;
  look.normalImages = d.normalImages;
  look.stateImages = d.stateImages;
  look.indent = kIndent;
  look.rowHeight = kRowHeight;
  std::vector<HTREEITEM> visible = visibleItems(d);
  int first = firstRowOf(d, visible);
  int rows = visibleRowsOf(w);
  int edge = edgeOf(w);
  bool bar = static_cast<int>(visible.size()) > rows;
  look.area =
      RECT{0, 0, std::max(0, w.width() - 2 * edge - (bar ? kScrollBarSize : 0)), std::max(0, w.height() - 2 * edge)};
  if (bar) {
    look.vbar = makeScrollBar(RECT{look.area.right, 0, look.area.right + kScrollBarSize, look.area.bottom}, true, first,
                              rows, static_cast<int>(visible.size()));
  }
  for (int r = first; r < static_cast<int>(visible.size()) && r <= first + rows; ++r) {
    HTREEITEM h = visible[static_cast<size_t>(r)];
    TreeItem* item = find(d, h);
    if (item == nullptr) continue;
    TreeRow row;
    row.handle = h;
    row.text = item->text;
    row.depth = depthOf(d, *item);
    row.image = item->image;
    row.selectedImage = item->selectedImage;
    row.state = item->state;
    row.hasChildren = hasChildren(*item);
    row.expanded = (item->state & TVIS_EXPANDED) != 0;
    row.selected = d.selected == h;
    const std::vector<HTREEITEM>& siblings = siblingsOf(d, item->parent);
    row.last = !siblings.empty() && siblings.back() == h;
    // From the outermost level inwards: whether the ancestor at that level has a later sibling.
    std::vector<bool> open;
    // For an item whose parent is the last child of a root with a later sibling, open becomes
    // [true, false].
    for (TreeItem* p = find(d, item->parent); p != nullptr; p = find(d, p->parent)) {
      const std::vector<HTREEITEM>& s = siblingsOf(d, p->parent);
      open.insert(open.begin(), !s.empty() && s.back() != p->handle);
    }
    row.openLevels = open;
    ItemParts parts = partsOf(w, d, *item, r - first);
    row.row = parts.row;
    row.button = parts.button;
    row.stateIcon = parts.state;
    row.icon = parts.icon;
    row.label = parts.label;
    look.rows.push_back(row);
  }
  return look;
}

// Clamps to 0 .. count - rows: with 10 unfolded items and 6 rows, a request for 8 gives 4. With
// fewer items than rows, the top is row 0.
void treeScrollTo(Window& w, int firstRow) {
  TreeData& d = dataOf(w);
  std::vector<HTREEITEM> visible = visibleItems(d);
  if (visible.empty()) return;
  int rows = visibleRowsOf(w);
  firstRow = std::max(0, std::min(firstRow, static_cast<int>(visible.size()) - rows));
  d.firstVisible = visible[static_cast<size_t>(firstRow)];
  invalidate(w, nullptr, true);
}

HTREEITEM treeHitTest(Window& w, POINT client, UINT& flags) { return hitTest(w, dataOf(w), client, flags); }

void treeKeySelect(Window& w, HTREEITEM h) {
  HWND hwnd = w.hwnd;
  // Scrolls only if the selection went through and the window still exists.
  if (!selectItem(w, h, TVC_BYKEYBOARD) || !findWindow(hwnd)) return;
  showRow(w, dataOf(w), h);
  invalidate(w, nullptr, true);
}

// The TVN_KEYDOWN answer is ignored. The check box then flips as a state-icon click would, only
// when a state image list exists and the selected item shows a state image.
void treeKeyCheck(Window& w) {
  HWND hwnd = w.hwnd;
  NMTVKEYDOWN key{};
  key.hdr.code = TVN_KEYDOWN;
  key.wVKey = VK_SPACE;
  notifyParent(w, key.hdr);
  if (!findWindow(hwnd)) return;
  TreeData& d = dataOf(w);
  TreeItem* item = find(d, d.selected);
  if (item == nullptr || d.stateImages == nullptr) return;
  UINT image = (item->state & TVIS_STATEIMAGEMASK) >> 12;
  if (image == 0) return;
  item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
  invalidate(w, nullptr, true);
}

// A collapse can hide the top row; firstVisible is then reset to null, which scrolls to the first
// root.
bool treeToggle(Window& w, HTREEITEM h, UINT action) {
  HWND hwnd = w.hwnd;
  bool done = expandItem(w, h, action, true);
  if (findWindow(hwnd)) {
    TreeData& d = dataOf(w);
    std::vector<HTREEITEM> visible = visibleItems(d);
    if (d.firstVisible != nullptr && std::find(visible.begin(), visible.end(), d.firstVisible) == visible.end()) {
      d.firstVisible = nullptr;
    }
  }
  return done;
}

HTREEITEM treeNeighbour(Window& w, HTREEITEM h, UINT code) { return nextItem(dataOf(w), h, code); }

std::vector<HTREEITEM> treeVisibleItems(Window& w) { return visibleItems(dataOf(w)); }

// Lists every item depth-first with its depth, plus the selection, scroll position and image
// lists.
TreeState treeStateOf(Window& w) {
  TreeData& d = dataOf(w);
  TreeState state;
  addStates(d, d.roots, 0, state);
  state.selected = d.selected;
  state.firstVisible = d.firstVisible;
  state.normalImages = d.normalImages;
  state.stateImages = d.stateImages;
  return state;
}

}  // namespace detail
}  // namespace ui
