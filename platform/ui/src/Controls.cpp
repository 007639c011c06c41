// Buttons, edits, statics, combo boxes, progress bars and tab controls.
#include "Internal.h"
#include "Look.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace ui {
namespace detail {

// These are declared here so that makeControlData can build list-view and tree-view data the same
// way as the controls below.
std::unique_ptr<ControlData> makeListData();
std::unique_ptr<ControlData> makeTreeData();

namespace {

// check holds a BST_ value and matters only for the types isCheckType accepts. pushed is the
// highlight set by BM_SETSTATE and is reported as BST_PUSHED.
struct ButtonData : ControlData {
  int check = BST_UNCHECKED;
  bool pushed = false;
};

// selStart is the anchor and selEnd the caret. They may stand in either order, because
// editSetCaret can move selEnd alone, so readers take their min and max.
struct EditData : ControlData {
  int selStart = 0;
  int selEnd = 0;
};

// The handle is kept as STM_SETICON passed it; this code never deletes it.
struct StaticData : ControlData {
  HICON icon = nullptr;  // SS_ICON
};

// An entry of a combo box or a tab control: its text and the value the program keeps with it.
struct TextItem {
  std::string text;
  LPARAM data = 0;
};

// The entries of a combo box or a tab control, and the current one (-1 for none).
struct TextItemsData : ControlData {
  std::vector<TextItem> items;
  int current = -1;
};

// hot and top exist only for drawing the dropped list. comboSetHot keeps hot within the
// kComboListRows rows that start at top.
struct ComboData : TextItemsData {
  bool dropped = false;
  int hot = -1;  // row highlighted in the dropped list
  int top = 0;   // first row shown in the dropped list
};

// A progress bar's data is all the state it shows.
struct ProgressData : ControlData, ProgressState {};

struct TabData : TextItemsData {};

// Every tab header has the same fixed width, whatever its text. tabRect(i) starts at x = 2 + 60·i,
// so tab 2 spans x 122 to 182 and y 2 to 22.
const int kTabHeader = 22;
const int kTabWidth = 60;

RECT tabRect(int index) { return RECT{2 + index * kTabWidth, 2, 2 + (index + 1) * kTabWidth, kTabHeader}; }

// A change only the picture shows.
void touched(Window& w) { ++w.queue->changes; }

template <class T>
T& dataOf(Window& w) {
  // The cast is not checked. The caller must know that w.kind matches the data type
  // makeControlData built for the window.
  return static_cast<T&>(*w.data);
}

// Only these button types keep a check state. Push buttons and group boxes answer BST_UNCHECKED to
// BM_GETCHECK and ignore BM_SETCHECK.
bool isCheckType(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// A combo box keeps no selection, so its text is appended at the end. An edit's selection is
// ordered and clamped to the text. For example, "abcdef" with selStart 5 and selEnd 2, replaced by
// "X", becomes "abXf" with the caret at 3.
void replaceSelection(Window& w, const std::string& text, UINT updateCode, UINT changeCode) {
  EditData* edit = w.kind == WindowKind::Edit ? &dataOf<EditData>(w) : nullptr;
  int length = static_cast<int>(w.text.size());
  int start = edit ? std::min(std::max(std::min(edit->selStart, edit->selEnd), 0), length) : length;
  int end = edit ? std::min(std::max(std::max(edit->selStart, edit->selEnd), 0), length) : length;
  w.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  if (edit) edit->selStart = edit->selEnd = start + static_cast<int>(text.size());
  invalidate(w, nullptr, true);
  // The handle is saved because the handler of the update notification may destroy the window and
  // leave w dangling. The change notification goes out only if the window still exists.
  HWND hwnd = w.hwnd;
  commandParent(w, updateCode);
  if (findWindow(hwnd)) commandParent(w, changeCode);
}

// The range may be given with lower above upper, so the bounds are ordered first. For example, the
// range (100, 0) clamps 150 to 100.
int progressClamp(const ProgressData& p, int value) {
  int low = std::min(p.lower, p.upper), high = std::max(p.lower, p.upper);
  return std::min(std::max(value, low), high);
}

}  // namespace

// Collects the automatic radio buttons of w's group. It walks back through the parent's children
// to the nearest sibling with WS_GROUP, or to the first child, then forward until the next
// WS_GROUP sibling. Buttons of other types inside the group are skipped. The result is empty when
// the parent is gone or does not list w.
std::vector<HWND> radioGroup(Window& w) {
  std::vector<HWND> group;
  std::shared_ptr<Window> parent = findWindow(w.parent);
  if (!parent) return group;
  const std::vector<HWND>& siblings = parent->children;
  auto self = std::find(siblings.begin(), siblings.end(), w.hwnd);
  if (self == siblings.end()) return group;
  auto first = self;
  // The current position is tested before stepping back, so w itself starts the group when it has
  // WS_GROUP.
  while (first != siblings.begin()) {
    std::shared_ptr<Window> s = findWindow(*first);
    if (s && (s->style & WS_GROUP)) break;
    --first;
  }
  for (auto it = first; it != siblings.end(); ++it) {
    std::shared_ptr<Window> s = findWindow(*it);
    if (!s) continue;
    // The group's first member carries WS_GROUP itself, so only a later WS_GROUP sibling ends the
    // group.
    if (it != first && (s->style & WS_GROUP)) break;
    if (s->kind == WindowKind::Button && (s->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) group.push_back(*it);
  }
  return group;
}

// Kinds that keep no data, such as dialogs and plain windows, get null, and dataOf must never be
// used on them.
std::unique_ptr<ControlData> makeControlData(WindowKind kind) {
  switch (kind) {
    case WindowKind::Button:
      return std::make_unique<ButtonData>();
    case WindowKind::Static:
      return std::make_unique<StaticData>();
    case WindowKind::Edit:
      return std::make_unique<EditData>();
    case WindowKind::ComboBox:
      return std::make_unique<ComboData>();
    case WindowKind::Progress:
      return std::make_unique<ProgressData>();
    case WindowKind::Tab:
      return std::make_unique<TabData>();
    case WindowKind::ListView:
      return makeListData();
    case WindowKind::TreeView:
      return makeTreeData();
    default:
      return nullptr;
  }
}

// --- Buttons -----------------------------------------------------------------------------------
LRESULT buttonProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  ButtonData& b = dataOf<ButtonData>(w);
  UINT type = w.style & BS_TYPEMASK;
  switch (message) {
    case BM_GETCHECK:
      return isCheckType(type) ? b.check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (isCheckType(type)) {
        // The value is stored as passed, so BST_INDETERMINATE is kept even on a two-state box.
        b.check = static_cast<int>(wParam);
        invalidate(w, nullptr, true);
      }
      return 0;
    case BM_GETSTATE:
      return (isCheckType(type) ? b.check : 0) | (b.pushed ? BST_PUSHED : 0);
    case BM_SETSTATE:
      b.pushed = wParam != 0;
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits, which hold the button type and its BS_ flags, are replaced; the WS_
      // bits stay. A nonzero low word of lParam asks for a redraw.
      w.style = (w.style & 0xFFFF0000u) | LOWORD(wParam);
      if (LOWORD(lParam) != 0) invalidate(w, nullptr, true);
      return 0;
    case BM_CLICK:
      // A disabled button ignores BM_CLICK. An enabled one takes the same path as a user's click.
      if (!(w.style & WS_DISABLED)) buttonClick(w);
      return 0;
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// Focus is set first because the focus handlers may destroy the button, so the window is looked up
// again by handle. The function returns true even when the button is gone. An auto 3-state box
// cycles 0→1→2→0. The manual types BS_CHECKBOX and BS_RADIOBUTTON keep their state and leave the
// change to the parent's BN_CLICKED handler.
bool buttonClick(Window& w) {
  HWND hwnd = w.hwnd;
  SetFocus(hwnd);
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return true;
  ButtonData& b = dataOf<ButtonData>(*self);
  switch (self->style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
      b.check = b.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      b.check = (b.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      // Only automatic radio buttons of the group are cleared, because radioGroup collects no
      // other type.
      for (HWND other : radioGroup(*self)) {
        if (other == hwnd) continue;
        if (std::shared_ptr<Window> o = findWindow(other)) dataOf<ButtonData>(*o).check = BST_UNCHECKED;
      }
      b.check = BST_CHECKED;
      break;
    default:
      break;
  }
  invalidate(*self, nullptr, true);
  commandParent(*self, BN_CLICKED);
  return true;
}

ButtonLook buttonLookOf(Window& w) {
  const ButtonData& b = dataOf<ButtonData>(w);
  return ButtonLook{b.check, b.pushed};
}

// Any window can be asked; a window that is not a button reads as unchecked.
int buttonCheckOf(Window& w) {
  if (w.kind != WindowKind::Button) return BST_UNCHECKED;
  return dataOf<ButtonData>(w).check;
}

// --- Edits --------------------------------------------------------------------------------------
LRESULT editProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  EditData& e = dataOf<EditData>(w);
  int length = static_cast<int>(w.text.size());
  switch (message) {
    case WM_SETTEXT:
      // New text puts the caret at the start with nothing selected.
      w.text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      e.selStart = e.selEnd = 0;
      invalidate(w, nullptr, true);
      // A single-line edit reports programmatic changes as well.
      if (!(w.style & ES_MULTILINE)) {
        HWND hwnd = w.hwnd;
        commandParent(w, EN_UPDATE);
        if (findWindow(hwnd)) commandParent(w, EN_CHANGE);
      }
      return TRUE;
    case EM_SETSEL: {
      // A negative start drops the selection and leaves the caret at selEnd, clamped. A negative
      // end means the end of the text, so (2, -1) on "hello" selects offsets 2 to 5.
      int start = static_cast<int>(static_cast<intptr_t>(wParam));
      int end = static_cast<int>(lParam);
      if (start < 0) {
        e.selStart = e.selEnd = std::min(std::max(e.selEnd, 0), length);
      } else {
        e.selStart = std::min(start, length);
        e.selEnd = end < 0 ? length : std::min(end, length);
      }
      return 0;
    }
    case EM_GETSEL: {
      // The return value packs both offsets into 16-bit words. The out pointers get the full
      // values.
      int start = std::min(e.selStart, e.selEnd), end = std::max(e.selStart, e.selEnd);
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELRESULT(start, end);
    }
    case EM_REPLACESEL:
      replaceSelection(w, lParam != 0 ? reinterpret_cast<const char*>(lParam) : "", EN_UPDATE, EN_CHANGE);
      return 0;
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// Types as a user would. A drop-down-list combo box or a read-only edit refuses, returning false.
// Everything is selected first, so the first character replaces the contents. Then each UTF-8
// character is inserted on its own, so the parent gets an update and a change notification per
// character: "é1" makes two replacements, the 2-byte "é" and then "1".
bool editType(Window& w, const std::string& text) {
  bool combo = w.kind == WindowKind::ComboBox;
  // The low two bits of a combo box's style hold its kind, and CBS_DROPDOWNLIST is 3.
  if (combo && (w.style & 0x3u) == CBS_DROPDOWNLIST) return false;
  if (!combo && (w.style & ES_READONLY)) return false;
  HWND hwnd = w.hwnd;
  SetFocus(hwnd);
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return true;
  UINT update = combo ? CBN_EDITUPDATE : EN_UPDATE;
  UINT change = combo ? CBN_EDITCHANGE : EN_CHANGE;
  if (combo) {
    // The edit part of a combo box: everything is selected, so the first character (or an
    // empty text) replaces it; later characters are appended.
    bool hadText = !self->text.empty();
    self->text.clear();
    if (text.empty()) {
      if (hadText) replaceSelection(*self, "", update, change);
      return true;
    }
  } else {
    EditData& e = dataOf<EditData>(*self);
    e.selStart = 0;
    e.selEnd = static_cast<int>(self->text.size());
    // Typing empty text clears the edit. It notifies the parent only when there was text to
    // remove.
    if (text.empty()) {
      if (!self->text.empty()) replaceSelection(*self, "", update, change);
      return true;
    }
  }
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0u) == 0x80u) ++n;
    // The window is looked up again for each character, since the handler of the previous change
    // may have destroyed it.
    std::shared_ptr<Window> again = findWindow(hwnd);
    if (!again) return true;
    replaceSelection(*again, text.substr(i, n), update, change);
    i += n;
  }
  return true;
}

// A combo box's edit part has no stored selection, so it shows the caret at the end, where
// replaceSelection appends.
EditLook editLookOf(Window& w) {
  if (w.kind != WindowKind::Edit) {
    int end = static_cast<int>(w.text.size());
    return EditLook{end, end};
  }
  const EditData& e = dataOf<EditData>(w);
  return EditLook{e.selStart, e.selEnd};
}

// The offset is clamped to the text, so -3 becomes 0. With extend the anchor stays, which makes a
// selection. Only the picture changes, so the parent is not notified.
void editSetCaret(Window& w, int offset, bool extend) {
  if (w.kind != WindowKind::Edit) return;
  EditData& e = dataOf<EditData>(w);
  offset = std::min(std::max(offset, 0), static_cast<int>(w.text.size()));
  if (!extend) e.selStart = offset;
  e.selEnd = offset;
  touched(w);
}

// Inserts at the current selection, without the select-all that editType does first.
void editInsert(Window& w, const std::string& text) {
  bool combo = w.kind == WindowKind::ComboBox;
  replaceSelection(w, text, combo ? CBN_EDITUPDATE : EN_UPDATE, combo ? CBN_EDITCHANGE : EN_CHANGE);
}

// --- Statics ------------------------------------------------------------------------------------
LRESULT staticProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  // The static is invalidated and the message still goes on to defaultProc.
  if (message == WM_SETTEXT) invalidate(w, nullptr, true);
  if (message == STM_SETICON) {
    StaticData& d = dataOf<StaticData>(w);
    HICON old = d.icon;
    // The previous handle is returned to the caller.
    d.icon = reinterpret_cast<HICON>(wParam);
    invalidate(w, nullptr, true);
    return reinterpret_cast<LRESULT>(old);
  }
  if (message == STM_GETICON) return reinterpret_cast<LRESULT>(dataOf<StaticData>(w).icon);
  return defaultProc(w, message, wParam, lParam);
}

HICON staticIconOf(Window& w) { return w.kind == WindowKind::Static ? dataOf<StaticData>(w).icon : nullptr; }

// --- Combo boxes --------------------------------------------------------------------------------
LRESULT comboProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  ComboData& c = dataOf<ComboData>(w);
  int count = static_cast<int>(c.items.size());
  // A null lParam counts as empty text.
  auto text = [&]() { return lParam != 0 ? std::string(reinterpret_cast<const char*>(lParam)) : std::string(); };
  // wParam is read as signed, so (WPARAM)-1 counts as invalid rather than as a huge index.
  auto valid = [&](WPARAM index) { return static_cast<intptr_t>(index) >= 0 && static_cast<intptr_t>(index) < count; };
  switch (message) {
    case CB_ADDSTRING: {
      std::string item = text();
      int at = count;
      // With CBS_SORT the new entry goes after every entry that compares case-insensitively at or
      // below it, so equal entries keep their order. Adding "b" to ["A", "B", "c"] puts it at
      // index 2.
      if (w.style & CBS_SORT) {
        at = 0;
        while (at < count && strcasecmp(c.items[static_cast<size_t>(at)].text.c_str(), item.c_str()) <= 0) ++at;
      }
      c.items.insert(c.items.begin() + at, TextItem{item, 0});
      // The selection follows its entry when an insertion lands at or before it.
      if (c.current >= at) ++c.current;
      return at;
    }
    case CB_INSERTSTRING: {
      int at = static_cast<int>(static_cast<intptr_t>(wParam));
      // -1 appends. CB_INSERTSTRING never sorts, even with CBS_SORT.
      if (at < 0) at = count;
      if (at > count) return CB_ERR;
      c.items.insert(c.items.begin() + at, TextItem{text(), 0});
      if (c.current >= at) ++c.current;
      return at;
    }
    case CB_DELETESTRING: {
      if (!valid(wParam)) return CB_ERR;
      int at = static_cast<int>(wParam);
      c.items.erase(c.items.begin() + at);
      // A drop-down list can show only an entry, so deleting the selected one clears its text.
      // Editable combo boxes keep their typed text.
      if (c.current == at) {
        c.current = -1;
        if ((w.style & 0x3u) == CBS_DROPDOWNLIST) w.text.clear();
      } else if (c.current > at) {
        --c.current;
      }
      return static_cast<LRESULT>(c.items.size());
    }
    case CB_RESETCONTENT:
      c.items.clear();
      c.current = -1;
      w.text.clear();
      return CB_OKAY;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return c.current;
    case CB_SETCURSEL:
      // An invalid index, -1 included, clears both selection and text and still returns CB_ERR.
      if (!valid(wParam)) {
        c.current = -1;
        w.text.clear();
        return CB_ERR;
      }
      c.current = static_cast<int>(wParam);
      w.text = c.items[wParam].text;
      invalidate(w, nullptr, true);
      return c.current;
    case CB_GETLBTEXT:
      if (!valid(wParam) || lParam == 0) return CB_ERR;
      // No size is passed, so the caller's buffer must hold CB_GETLBTEXTLEN + 1 bytes.
      std::strcpy(reinterpret_cast<char*>(lParam), c.items[wParam].text.c_str());
      return static_cast<LRESULT>(c.items[wParam].text.size());
    case CB_GETLBTEXTLEN:
      return valid(wParam) ? static_cast<LRESULT>(c.items[wParam].text.size()) : CB_ERR;
    case CB_GETITEMDATA:
      return valid(wParam) ? c.items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid(wParam)) return CB_ERR;
      c.items[wParam].data = lParam;
      return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      std::string wanted = text();
      int start = static_cast<int>(static_cast<intptr_t>(wParam));
      // The search starts after start and wraps, so each entry is visited once. With 4 entries and
      // start 2 it visits 3, 0, 1, 2, and start -1 begins at 0. With no entries the loop never
      // runs, so the modulo never divides by 0.
      for (int k = 1; k <= count; ++k) {
        int i = ((start < 0 ? -1 : start) + k) % count;
        const std::string& item = c.items[static_cast<size_t>(i)].text;
        // CB_FINDSTRING and CB_SELECTSTRING match a case-insensitive prefix, so empty text matches
        // the first entry visited.
        bool match = message == CB_FINDSTRINGEXACT ? strcasecmp(item.c_str(), wanted.c_str()) == 0
                                                   : strncasecmp(item.c_str(), wanted.c_str(), wanted.size()) == 0;
        if (!match) continue;
        // CB_SELECTSTRING sets the selection and text without notifying the parent.
        if (message == CB_SELECTSTRING) {
          c.current = i;
          w.text = item;
        }
        return i;
      }
      return CB_ERR;
    }
    case CB_SHOWDROPDOWN: {
      HWND hwnd = w.hwnd;
      // CBN_DROPDOWN goes out before the flag is set, and its handler may destroy the box, so the
      // window is looked up again. On closing, the flag is cleared before CBN_CLOSEUP, so that
      // handler sees the list closed.
      if (wParam != 0 && !c.dropped) {
        commandParent(w, CBN_DROPDOWN);
        if (std::shared_ptr<Window> again = findWindow(hwnd)) dataOf<ComboData>(*again).dropped = true;
      } else if (wParam == 0 && c.dropped) {
        c.dropped = false;
        commandParent(w, CBN_CLOSEUP);
      }
      return TRUE;
    }
    case CB_GETDROPPEDSTATE:
      return c.dropped ? TRUE : FALSE;
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// Opens the list the way a user does. The highlight starts on the current entry, and top is
// scrolled to show it. Top stops at count − kComboListRows, so no empty rows follow, and it is 0
// when nothing is selected.
void comboDrop(Window& w) {
  HWND hwnd = w.hwnd;
  commandParent(w, CBN_DROPDOWN);
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return;
  ComboData& c = dataOf<ComboData>(*self);
  c.dropped = true;
  c.hot = c.current;
  c.top = std::max(0, std::min(c.current, static_cast<int>(c.items.size()) - kComboListRows));
  touched(*self);
}

// An out-of-range row is ignored. Otherwise the list scrolls only as far as needed to keep the row
// in view.
void comboSetHot(Window& w, int index) {
  ComboData& c = dataOf<ComboData>(w);
  if (index < 0 || index >= static_cast<int>(c.items.size())) return;
  c.hot = index;
  if (index < c.top) c.top = index;
  if (index >= c.top + kComboListRows) c.top = index - kComboListRows + 1;
  touched(w);
}

// top is clamped to 0 through count − kComboListRows, and it is 0 when fewer entries than rows
// exist.
void comboScroll(Window& w, int top) {
  ComboData& c = dataOf<ComboData>(w);
  c.top = std::max(0, std::min(top, static_cast<int>(c.items.size()) - kComboListRows));
  touched(w);
}

// A user's choice from the open list. CBN_SELCHANGE is sent only when the selection really
// changes, then CBN_SELENDOK, then the list closes with CBN_CLOSEUP. Any handler may destroy the
// box, so the window is looked up again after each notification. An out-of-range index still
// closes the list as OK.
void comboPick(Window& w, int index) {
  HWND hwnd = w.hwnd;
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return;
  ComboData& c = dataOf<ComboData>(*self);
  if (index >= 0 && index < static_cast<int>(c.items.size()) && c.current != index) {
    c.current = index;
    self->text = c.items[static_cast<size_t>(index)].text;
    invalidate(*self, nullptr, true);
    commandParent(*self, CBN_SELCHANGE);
    if (!(self = findWindow(hwnd))) return;
  }
  commandParent(*self, CBN_SELENDOK);
  if (!(self = findWindow(hwnd))) return;
  dataOf<ComboData>(*self).dropped = false;
  touched(*self);
  commandParent(*self, CBN_CLOSEUP);
}

// Closes the list without a choice: CBN_SELENDCANCEL, then CBN_CLOSEUP.
void comboCancel(Window& w) {
  HWND hwnd = w.hwnd;
  commandParent(w, CBN_SELENDCANCEL);
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return;
  dataOf<ComboData>(*self).dropped = false;
  touched(*self);
  commandParent(*self, CBN_CLOSEUP);
}

// Nothing happens, and nothing is sent, for an out-of-range index or the entry already selected.
void comboSelect(Window& w, int index) {
  ComboData& c = dataOf<ComboData>(w);
  if (index < 0 || index >= static_cast<int>(c.items.size()) || index == c.current) return;
  c.current = index;
  w.text = c.items[static_cast<size_t>(index)].text;
  invalidate(w, nullptr, true);
  // As a choice from the list that closes it at once: the choice is taken, then told as a change.
  HWND hwnd = w.hwnd;
  commandParent(w, CBN_SELENDOK);
  if (std::shared_ptr<Window> self = findWindow(hwnd)) commandParent(*self, CBN_SELCHANGE);
}

// The whole user sequence: focus, open, pick. It returns false only for an index out of range at
// the start, and true afterwards even if the box vanished along the way.
bool comboChoose(Window& w, int index) {
  if (index < 0 || index >= static_cast<int>(dataOf<ComboData>(w).items.size())) return false;
  HWND hwnd = w.hwnd;
  SetFocus(hwnd);
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return true;
  comboDrop(*self);
  if (!(self = findWindow(hwnd))) return true;
  if (index >= static_cast<int>(dataOf<ComboData>(*self).items.size())) return true;  // the handler changed the list
  comboPick(*self, index);
  return true;
}

ComboLook comboLookOf(Window& w) {
  ComboLook look;
  look.state = comboStateOf(w);
  const ComboData& c = dataOf<ComboData>(w);
  look.hot = c.hot;
  look.top = c.top;
  return look;
}

int comboItemHeight(const Window& w) { return fontMetrics(windowFont(w)).tmHeight + 2; }

// The list has at least 1 row, even with no entries, and at most kComboListRows, in coordinates of
// the box's client area. On a 768-pixel screen, a box at y 700 and 20 pixels high has 48 below and
// 700 above, so a 100-pixel list goes at -100.
RECT comboListRect(Window& w) {
  const ComboData& c = dataOf<ComboData>(w);
  int rows = std::max(1, std::min(static_cast<int>(c.items.size()), kComboListRows));
  int height = rows * comboItemHeight(w) + 2;
  // Below the box where the screen has room for it, else above it where that has room, else on
  // the side with more room; in every case as much of it on the screen as the screen holds.
  SIZE screen = screenSize();
  POINT at{0, 0};
  ::ClientToScreen(w.hwnd, &at);
  int below = screen.cy - (at.y + w.height()), above = at.y;
  int top = height <= below || (height > above && below >= above) ? w.height() : -height;
  top = std::max(-at.y, std::min(top, screen.cy - at.y - height));
  // The list keeps the box's left edge unless it would pass the screen's right side. On a
  // 1024-pixel screen, a 100-pixel box at x 1000 moves the list to -76.
  int left = std::max(-at.x, std::min(0, screen.cx - at.x - w.width()));
  return RECT{left, top, left + w.width(), top + height};
}

// Matches the whole text, case-insensitively, and gives the first match, or -1 when none matches.
int comboFind(Window& w, const std::string& text) {
  const ComboData& c = dataOf<ComboData>(w);
  for (size_t i = 0; i < c.items.size(); ++i) {
    if (strcasecmp(c.items[i].text.c_str(), text.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

ComboState comboStateOf(Window& w) {
  ComboState state;
  const ComboData& c = dataOf<ComboData>(w);
  for (const TextItem& item : c.items) {
    state.items.push_back(item.text);
    state.data.push_back(item.data);
  }
  state.selection = c.current;
  state.text = w.text;
  state.dropped = c.dropped;
  return state;
}

// --- Progress bars --------------------------------------------------------------------------------
LRESULT progressProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressData& p = dataOf<ProgressData>(w);
  auto setPosition = [&](int value) -> LRESULT {
    int old = p.position;
    p.position = progressClamp(p, value);
    if (p.position != old) invalidate(w, nullptr, true);
    return old;
  };
  // The old range comes back in the 16-bit form whichever message set the new one.
  auto setRange = [&](int lower, int upper) -> LRESULT {
    LRESULT old = MAKELRESULT(p.lower, p.upper);
    p.lower = lower;
    p.upper = upper;
    // The position is clamped into the new range, so 80 becomes 50 under 0..50.
    p.position = progressClamp(p, p.position);
    invalidate(w, nullptr, true);
    return old;
  };
  auto setColor = [&](COLORREF& color) -> LRESULT {
    COLORREF old = color;
    color = static_cast<COLORREF>(lParam);
    invalidate(w, nullptr, true);
    return old;
  };
  switch (message) {
    case PBM_SETRANGE:
      // PBM_SETRANGE takes unsigned 16-bit bounds, so only PBM_SETRANGE32 can set negative ones.
      return setRange(LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32:
      return setRange(static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
    case PBM_GETRANGE:
      if (lParam != 0) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{p.lower, p.upper};
      // A nonzero wParam asks for the lower bound, otherwise the upper. Both bounds are also
      // written to a PBRANGE when one is given.
      return wParam != 0 ? p.lower : p.upper;
    case PBM_SETPOS:
      return setPosition(static_cast<int>(static_cast<intptr_t>(wParam)));
    case PBM_DELTAPOS:
      return setPosition(p.position + static_cast<int>(static_cast<intptr_t>(wParam)));
    case PBM_SETSTEP: {
      int old = p.step;
      p.step = static_cast<int>(static_cast<intptr_t>(wParam));
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts over from the beginning.
      int next = p.position + p.step;
      // Wrapping happens only when upper is above lower. With range 0..100 and step 10, position
      // 95 goes to 105 and then to 105 % 100 = 5. With step -10, position 5 gives -5, which %
      // keeps negative, and setPosition clamps it to 0.
      if ((next > p.upper || next < p.lower) && p.upper > p.lower)
        next = (next - p.lower) % (p.upper - p.lower) + p.lower;
      return setPosition(next);
    }
    case PBM_GETPOS:
      return p.position;
    case PBM_SETBARCOLOR:
      return setColor(p.barColor);
    case PBM_SETBKCOLOR:
      return setColor(p.backColor);
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// Only the ProgressState part of the data is returned.
ProgressState progressStateOf(Window& w) { return dataOf<ProgressData>(w); }

// --- Tab controls -----------------------------------------------------------------------------------
LRESULT tabProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  TabData& t = dataOf<TabData>(w);
  int count = static_cast<int>(t.items.size());
  int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case TCM_INSERTITEM: {
      const TCITEM* info = reinterpret_cast<const TCITEM*>(lParam);
      // A negative index fails, and an index past the end appends.
      if (info == nullptr || index < 0) return -1;
      int at = std::min(index, count);
      TextItem item;
      if ((info->mask & TCIF_TEXT) && info->pszText != nullptr) item.text = info->pszText;
      if (info->mask & TCIF_PARAM) item.data = info->lParam;
      t.items.insert(t.items.begin() + at, item);
      // The first tab inserted into an empty control becomes selected. A later insertion at or
      // before the selection shifts the selection with its tab.
      if (t.current < 0) {
        t.current = 0;
      } else if (t.current >= at) {
        ++t.current;
      }
      invalidate(w, nullptr, true);
      return at;
    }
    case TCM_DELETEALLITEMS:
      t.items.clear();
      t.current = -1;
      return TRUE;
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETCURSEL:
      return t.current;
    case TCM_SETCURSEL: {
      // The previous selection is returned. An out-of-range index returns -1 and leaves the
      // selection as it was. No notification is sent, unlike tabClick.
      if (index < 0 || index >= count) return -1;
      int old = t.current;
      t.current = index;
      invalidate(w, nullptr, true);
      return old;
    }
    case TCM_GETITEM: {
      TCITEM* info = reinterpret_cast<TCITEM*>(lParam);
      if (info == nullptr || index < 0 || index >= count) return FALSE;
      const TextItem& item = t.items[static_cast<size_t>(index)];
      if ((info->mask & TCIF_TEXT) && info->pszText != nullptr && info->cchTextMax > 0) {
        // At most cchTextMax − 1 bytes are copied and the text is always terminated, so "Options"
        // with cchTextMax 4 gives "Opt".
        size_t n = std::min(item.text.size(), static_cast<size_t>(info->cchTextMax) - 1);
        std::memcpy(info->pszText, item.text.data(), n);
        info->pszText[n] = '\0';
      }
      if (info->mask & TCIF_PARAM) info->lParam = item.data;
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || index < 0 || index >= count) return FALSE;
      *rect = tabRect(index);
      return TRUE;
    }
    // With wParam 0 the window rectangle shrinks to the display area, so {0, 0, 300, 200} becomes
    // {2, 24, 298, 198}. A nonzero wParam does the reverse.
    case TCM_ADJUSTRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return 0;
      int sign = wParam != 0 ? -1 : 1;
      rect->left += sign * 2;
      rect->top += sign * (kTabHeader + 2);
      rect->right -= sign * 2;
      rect->bottom -= sign * 2;
      return 0;
    }
    default:
      return defaultProc(w, message, wParam, lParam);
  }
}

// The message position becomes the centre of the tab's header, so GetMessagePos in the handlers
// reports the click point. Clicking the selected tab sends nothing. A nonzero answer to
// TCN_SELCHANGING stops the change. Afterwards the window and the index are checked again, because
// the handler may have destroyed the control or removed tabs.
bool tabClick(Window& w, int index) {
  TabData& t = dataOf<TabData>(w);
  if (index < 0 || index >= static_cast<int>(t.items.size())) return false;
  HWND hwnd = w.hwnd;
  // For index 1 this is (2 + 60 + 30, 11) = (92, 11).
  setMessagePos(w, POINT{2 + index * kTabWidth + kTabWidth / 2, kTabHeader / 2});
  if (t.current == index) return true;
  NMHDR changing{};
  changing.code = TCN_SELCHANGING;
  if (notifyParent(w, changing) != 0) return true;
  std::shared_ptr<Window> self = findWindow(hwnd);
  if (!self) return true;
  TabData& again = dataOf<TabData>(*self);
  if (index >= static_cast<int>(again.items.size())) return true;
  again.current = index;
  invalidate(*self, nullptr, true);
  NMHDR change{};
  change.code = TCN_SELCHANGE;
  notifyParent(*self, change);
  return true;
}

// There is one rectangle per tab, the same one TCM_GETITEMRECT gives.
TabLook tabLookOf(Window& w) {
  TabLook look;
  look.state = tabStateOf(w);
  for (size_t i = 0; i < look.state.items.size(); ++i) look.items.push_back(tabRect(static_cast<int>(i)));
  return look;
}

TabState tabStateOf(Window& w) {
  TabState state;
  const TabData& t = dataOf<TabData>(w);
  for (const TextItem& item : t.items) state.items.push_back(item.text);
  state.selection = t.current;
  return state;
}

}  // namespace detail
}  // namespace ui
