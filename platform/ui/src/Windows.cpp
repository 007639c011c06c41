// Windows: the registry, creation and destruction, dispatch, geometry, focus, painting and
// dialogs made from templates.
#include "Display.h"
#include "Internal.h"
#include "Paint.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#include <unordered_map>

namespace ui {
namespace detail {

namespace {

// What a registered plain class keeps: its class style and the background colour its windows get.
// kindOf reads only the background, which defaultProc later uses to answer WM_ERASEBKGND.
struct WindowClass {
  UINT style;
  COLORREF background;
};

// Process-wide tables, never destroyed: windows and fonts may outlive static destruction.
struct Tables {
  // Guards both windows and windowOrder, which always change together. It is a plain std::mutex,
  // so nothing may call findWindow while holding it.
  std::mutex windowMutex;
  // Keyed by handleValue of the HWND. Lookups hand out shared_ptr copies, so a caller still
  // holding one keeps the Window alive after unregisterWindow drops it from here.
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<HWND> windowOrder;  // creation order, for listings
  std::mutex classMutex;
  // Guarded by classMutex. Lookups by name are exact and case-sensitive. An emplace of a name
  // already present keeps the first entry.
  std::map<std::string, WindowClass> classes;  // registered plain classes; nodes never move
};
// Built on first call, with thread-safe static initialisation, and never deleted. The mutexes and
// maps therefore stay usable while other statics are torn down.
Tables& tables() {
  static Tables* instance = new Tables;
  return *instance;
}

// Compares case-insensitively, so "button" matches WC_BUTTON.
bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Resolves a class name to a kind and a background colour. The built-in table is tried first,
// case-insensitively; after that come the registered plain classes. Returns false, leaving both
// outputs untouched, when neither knows the name; createWindow turns that into
// ERROR_CANNOT_FIND_WND_CLASS.
bool kindOf(const std::string& name, WindowKind& kind, COLORREF& background) {
  struct Builtin {
    const char* name;
    WindowKind kind;
    int color;  // system colour of the background, -1 none
  };
  // Each built-in name maps to a kind and a system colour index. GetSysColor turns the index into
  // a colour at lookup time.
  static const Builtin builtins[] = {
      {"#32770", WindowKind::Dialog, COLOR_BTNFACE},     {WC_BUTTON, WindowKind::Button, COLOR_BTNFACE},
      {WC_EDIT, WindowKind::Edit, COLOR_WINDOW},         {WC_STATIC, WindowKind::Static, COLOR_BTNFACE},
      {WC_COMBOBOX, WindowKind::ComboBox, COLOR_WINDOW}, {WC_LISTVIEW, WindowKind::ListView, COLOR_WINDOW},
      {WC_TREEVIEW, WindowKind::TreeView, COLOR_WINDOW}, {PROGRESS_CLASS, WindowKind::Progress, COLOR_BTNFACE},
      {WC_TABCONTROL, WindowKind::Tab, COLOR_BTNFACE},
  };
  for (const Builtin& b : builtins) {
    if (sameName(name, b.name)) {
      kind = b.kind;
      // A negative colour yields CLR_INVALID, for which defaultProc skips erasing the background.
      background = b.color >= 0 ? GetSysColor(b.color) : CLR_INVALID;
      return true;
    }
  }
  // Unlike the built-in names, registered names must match exactly, including case.
  std::lock_guard<std::mutex> lock(tables().classMutex);
  auto it = tables().classes.find(name);
  if (it == tables().classes.end()) return false;
  kind = WindowKind::Plain;
  background = it->second.background;
  return true;
}

// Adds the window to the map and to the end of the creation-order list under one lock, so
// allWindows never sees one without the other.
void registerWindow(const std::shared_ptr<Window>& w) {
  std::lock_guard<std::mutex> lock(tables().windowMutex);
  tables().windows[handleValue(w->hwnd)] = w;
  tables().windowOrder.push_back(w->hwnd);
}

// Removes the handle from both containers under the same lock. The erase-remove drops every
// occurrence from the order list.
void unregisterWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(tables().windowMutex);
  tables().windows.erase(handleValue(hwnd));
  tables().windowOrder.erase(std::remove(tables().windowOrder.begin(), tables().windowOrder.end(), hwnd),
                             tables().windowOrder.end());
}

// Dialog units to pixels at a fixed ratio, truncating: 100 units across give 150 pixels.
int dialogX(int du) { return du * 6 / 4; }
// Vertical ratio, truncating: 100 units down give 1300 / 8 = 162 pixels.
int dialogY(int du) { return du * 13 / 8; }

// A child's rect is relative to its parent and a top-level rect is on the screen, so the origins
// are summed up the parent chain. A child at (10,20) in a top-level window at (100,50) lands at
// (110,70). The walk stops at a parent that is no longer registered.
POINT screenOrigin(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  if (w.isChild()) {
    if (std::shared_ptr<Window> parent = findWindow(w.parent)) {
      POINT base = screenOrigin(*parent);
      p.x += base.x;
      p.y += base.y;
    }
  }
  return p;
}

// Creates the surface on first use. It is resized to the window's current size before being
// returned, so a window resized since the last paint is drawn at its new size; resize keeps the
// pixels that still fit.
std::shared_ptr<Surface> surfaceOf(Window& w) {
  if (!w.surface) w.surface = std::make_shared<Surface>();
  if (w.surface->width != w.width() || w.surface->height != w.height()) {
    w.surface->resize(w.width(), w.height());
  }
  return w.surface;
}

// Flags the whole subtree before any message goes out. A nested destroyWindow then returns FALSE,
// acceptsInput refuses these windows, and createWindow refuses them as parents while their
// handlers run.
void markDestroying(Window& w) {
  w.destroying = true;
  for (HWND child : w.children) {
    if (std::shared_ptr<Window> c = findWindow(child)) markDestroying(*c);
  }
}

// Sends WM_DESTROY top-down: the parent first, then each child. The list is copied because
// handlers may change it, and a window already gone is skipped.
void sendDestroy(HWND hwnd) {
  std::shared_ptr<Window> w = findWindow(hwnd);
  if (!w) return;
  dispatch(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children = w->children;
  for (HWND child : children) sendDestroy(child);
}

// Tears down bottom-up: children first, then this window's WM_NCDESTROY, then its bookkeeping.
// unregisterWindow comes last, so findWindow still works inside every handler along the way.
void finalDestroy(HWND hwnd) {
  std::shared_ptr<Window> w = findWindow(hwnd);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) finalDestroy(child);
  dispatch(hwnd, WM_NCDESTROY, 0, 0);
  // The CWnd link is cut before postNcDestroy, since the object may delete itself there;
  // afterwards no pointer to it remains in the Window.
  if (CWnd* attached = w->cwnd) {
    w->cwnd = nullptr;
    attached->m_hWnd = nullptr;
    WndAccess::postNcDestroy(attached);  // frames and views delete themselves here
  }
  if (std::shared_ptr<Window> parent = findWindow(w->parent)) {
    parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), hwnd), parent->children.end());
  }
  // A destroyed window must not be left in the paint queue or as its thread's focus or active
  // window.
  ThreadQueue& queue = *w->queue;
  queue.paintPending.erase(std::remove(queue.paintPending.begin(), queue.paintPending.end(), hwnd),
                           queue.paintPending.end());
  if (queue.focus == hwnd) queue.focus = nullptr;
  if (queue.active == hwnd) queue.active = nullptr;
  // Only a font the window owns is deleted; createDialog sets this for the dialog font it makes.
  // Fonts merely set through WM_SETFONT are left alone.
  if (w->ownedFont != nullptr) DeleteObject(w->ownedFont);
  if (w->wrapper) w->wrapper->m_hWnd = nullptr;
  unregisterWindow(hwnd);
}

// Order: mark the subtree, hide the window, tell the display if it is top-level, drop focus held
// inside it, send WM_DESTROY top-down, then tear down bottom-up. A second call while this one
// runs, for example from a WM_DESTROY handler, returns FALSE and does nothing.
BOOL destroyWindow(Window& w) {
  if (w.destroying) return FALSE;
  HWND hwnd = w.hwnd;
  markDestroying(w);
  // WM_SHOWWINDOW goes out while the window still carries WS_VISIBLE; the bit is cleared
  // afterwards.
  if (w.style & WS_VISIBLE) {
    dispatch(hwnd, WM_SHOWWINDOW, FALSE, 0);
    w.style &= ~WS_VISIBLE;
  }
  if (!w.isChild()) displayWindowGone(hwnd);
  ThreadQueue& queue = *w.queue;
  // Focus anywhere inside the subtree is cleared without sending WM_KILLFOCUS.
  if (queue.focus != nullptr && (queue.focus == hwnd || IsChild(hwnd, queue.focus))) queue.focus = nullptr;
  sendDestroy(hwnd);
  finalDestroy(hwnd);
  return TRUE;
}

// Marks every window in the subtree wholly invalid, with erase, so each one repaints.
void invalidateTree(Window& w) {
  invalidate(w, nullptr, true);
  for (HWND child : w.children) {
    if (std::shared_ptr<Window> c = findWindow(child)) invalidateTree(*c);
  }
}

// Paints only when something is invalid and the window and all its parents are visible. hasInvalid
// is cleared afterwards even when the handler never called BeginPaint.
void updateWindow(Window& w) {
  if (w.hasInvalid && isVisibleChain(w)) {
    dispatch(w.hwnd, WM_PAINT, 0, 0);
    w.hasInvalid = false;
  }
}

// Paints a parent before its children, so children draw over it. The list is copied because paint
// handlers may change it.
void updateTree(HWND hwnd) {
  std::shared_ptr<Window> w = findWindow(hwnd);
  if (!w) return;
  updateWindow(*w);
  std::vector<HWND> children = w->children;
  for (HWND child : children) updateTree(child);
}

// Returns the visibility before the call. Messages and state changes happen only when visibility
// actually flips. Every command other than SW_HIDE counts as a show.
BOOL showWindow(Window& w, int command) {
  bool was = (w.style & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  HWND hwnd = w.hwnd;
  if (show != was) {
    // A picture still owed shows the pages and dialogs as they were before this one changes.
    if (w.kind == WindowKind::Dialog || w.kind == WindowKind::Browser) settleSnapshot(*w.queue);
    dispatch(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The WM_SHOWWINDOW handler may destroy the window, so it is looked up again. If it is gone,
    // only the old visibility is reported.
    std::shared_ptr<Window> again = findWindow(hwnd);
    if (!again) return was ? TRUE : FALSE;
    if (show) {
      again->style |= WS_VISIBLE;
      // Newly shown contents must be drawn, so the whole subtree is invalidated with erase.
      invalidateTree(*again);
      // A child dialog, such as a page, counts only once its whole parent chain is visible.
      // Top-level dialogs and browser windows always count.
      bool page = again->isChild() && again->kind == WindowKind::Dialog && isVisibleChain(*again);
      bool dialog = !again->isChild() && (again->kind == WindowKind::Dialog || again->kind == WindowKind::Browser);
      if (page || dialog) requestSnapshot(*again->queue);
    } else {
      again->style &= ~WS_VISIBLE;
      // Hiding clears focus inside the window in the same way destroyWindow does, again without
      // WM_KILLFOCUS.
      if (!again->isChild()) displayWindowGone(hwnd);
      ThreadQueue& queue = *again->queue;
      if (queue.focus != nullptr && (queue.focus == hwnd || IsChild(hwnd, queue.focus))) queue.focus = nullptr;
    }
  }
  // Activation happens even when the window was already visible. Only SW_SHOWNA and
  // SW_SHOWNOACTIVATE leave the active window alone, and child windows never become active.
  if (show && !w.isChild() && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
    w.queue->active = hwnd;
  }
  return was ? TRUE : FALSE;
}

// Steps: resolve the class, validate the parent, build the Window hidden, register it, link it to
// its parent, attach the CWnd, send WM_NCCREATE and WM_CREATE, then WM_SIZE and WM_MOVE, and show
// it if asked. Any handler may destroy the window, so each stage re-checks that it exists and
// returns null if it is gone. forceKind replaces the kind found for the class but keeps that
// class's background.
HWND createWindow(DWORD exStyle, const char* classNameText, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, LPVOID param, CWnd* attach, WindowKind forcedKind,
                  bool forceKind) {
  std::string name = classNameText != nullptr ? classNameText : "";
  WindowKind kind = WindowKind::Plain;
  COLORREF background = CLR_INVALID;
  if (!kindOf(name, kind, background)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if (forceKind) kind = forcedKind;
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  std::shared_ptr<Window> parentWindow;
  if (parent != nullptr) {
    parentWindow = findWindow(parent);
    // The parent must exist and not be under destruction. A child additionally needs its parent on
    // the calling thread's queue.
    if (!parentWindow || ((style & WS_CHILD) && parentWindow->queue != queue) || parentWindow->destroying) {
      // A child is made by the thread that owns its parent; an owned window (a job's message
      // box over the dialog) may belong to another thread than its owner.
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // CW_USEDEFAULT becomes 0, so a window given the default size starts zero-sized.
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (width == CW_USEDEFAULT) width = 0;
  if (height == CW_USEDEFAULT) height = 0;

  auto w = std::make_shared<Window>();
  w->hwnd = makeHandle<HWND>(newHandleValue());
  w->className = name;
  w->kind = kind;
  w->queue = queue;
  // WS_VISIBLE is held back so the window becomes visible only through showWindow at the end,
  // after the creation messages have run.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->text = windowName != nullptr ? windowName : "";
  w->background = background;
  w->child = (style & WS_CHILD) != 0;
  if (style & WS_CHILD) {
    w->parent = parent;
    // Only the low 16 bits of the id are kept: 0x12345 becomes 0x2345. GetDlgItem matches ids the
    // same way.
    w->id = static_cast<int>(reinterpret_cast<intptr_t>(menuOrId) & 0xffff);
  } else if (parentWindow) {
    // The owner of a top-level window is the top-level window of the one given.
    std::shared_ptr<Window> top = parentWindow;
    // Climbs to the root of the parent chain, stopping early at a parent that is no longer
    // registered.
    while (top->isChild()) {
      std::shared_ptr<Window> up = findWindow(top->parent);
      if (!up) break;
      top = up;
    }
    w->owner = top->hwnd;
  }
  w->data = makeControlData(kind);
  // The low two style bits hold the combo box type. For any type other than CBS_SIMPLE, the
  // requested height is discarded here, before the rect is built, so WM_SIZE reports this height
  // too.
  if (kind == WindowKind::ComboBox && (style & 0x3u) != CBS_SIMPLE) {
    // The window of a drop-down combo box is its closed height; the list drops below it.
    height = 21;
  }
  w->rect = RECT{x, y, x + width, y + height};
  HWND hwnd = w->hwnd;
  // Registration and the CWnd link come before the first message, so WM_NCCREATE handlers can find
  // the window and reach the attached object.
  registerWindow(w);
  // Windows owned from another thread stay out of the owner's list, which only its thread reads.
  if (parentWindow && parentWindow->queue == queue) parentWindow->children.push_back(hwnd);
  if (attach != nullptr) {
    attach->m_hWnd = hwnd;
    w->cwnd = attach;
  }

  // Aggregate initialisation follows the struct's member order, so height comes before width and y
  // before x.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(),   menuOrId,   parent,        height, width, y,
                  x,     static_cast<LONG>(style), windowName, classNameText, exStyle};
  // A WM_NCCREATE answer of 0, or a WM_CREATE answer of -1, aborts creation. The window then runs
  // the full destroy sequence, if it still exists. defaultProc answers TRUE and 0, so windows
  // without a handler succeed.
  if (dispatch(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 ||
      dispatch(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (std::shared_ptr<Window> again = findWindow(hwnd)) destroyWindow(*again);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!findWindow(hwnd)) return nullptr;
  // The first size and position messages go out even when they are zero.
  dispatch(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  dispatch(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) {
    if (std::shared_ptr<Window> again = findWindow(hwnd)) showWindow(*again, SW_SHOW);
  }
  return findWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace

// Builds a new buffer filled with CLR_INVALID and copies the overlapping top-left block row by
// row. The source is read with the old width as its stride and the destination written with the
// new one. Going from 4×3 to 2×5 copies columns 0–1 of rows 0–2 and leaves rows 3–4 as
// CLR_INVALID. Negative sizes count as zero.
void Surface::resize(int w, int h) {
  std::vector<COLORREF> fresh(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), CLR_INVALID);
  for (int row = 0; row < std::min(h, height); ++row) {
    for (int col = 0; col < std::min(w, width); ++col) {
      fresh[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] =
          pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
    }
  }
  pixels.swap(fresh);
  width = std::max(w, 0);
  height = std::max(h, 0);
}

// A null handle returns without locking. The lock is held only for the lookup, and the returned
// copy keeps the Window alive afterwards.
std::shared_ptr<Window> findWindow(HWND window) {
  if (window == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(tables().windowMutex);
  auto it = tables().windows.find(handleValue(window));
  return it == tables().windows.end() ? nullptr : it->second;
}

// Windows come back in creation order. operator[] never inserts here because both containers are
// changed together under this lock.
std::vector<std::shared_ptr<Window>> allWindows() {
  std::lock_guard<std::mutex> lock(tables().windowMutex);
  std::vector<std::shared_ptr<Window>> result;
  for (HWND hwnd : tables().windowOrder) result.push_back(tables().windows[handleValue(hwnd)]);
  return result;
}

// Looks the window up on the calling thread, then runs fn on the thread that owns the window's
// queue. There it looks the window up again, because it may have been destroyed in between. A
// missing window yields `missing` and ERROR_INVALID_WINDOW_HANDLE. runOnThread's result is
// returned, so the lambda and its reference to `found` have finished by then.
LRESULT withWindow(HWND window, LRESULT missing, const std::function<LRESULT(Window&)>& fn) {
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return missing;
  }
  bool found = true;
  LRESULT result = runOnThread(w->queue, [&]() -> LRESULT {
    std::shared_ptr<Window> again = findWindow(window);
    if (!again) {
      found = false;
      return 0;
    }
    return fn(*again);
  });
  if (!found) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return missing;
  }
  return result;
}

// An unknown handle returns 0 without logging. Each message bumps the queue's change count and
// sits on queue.current while it is handled, giving a stack of nested messages. The Pop guard
// removes the entry on every exit, a thrown exception included.
LRESULT dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = findWindow(hwnd);
  if (!w) return 0;
  logMessage(hwnd, message, wParam, lParam);
  ThreadQueue& queue = *w->queue;
  ++queue.changes;
  // A paint that reaches the class's own handler clears this again.
  if (message == WM_PAINT) w->selfPainted = true;
  queue.current.push_back(CurrentMessage{hwnd, message, wParam, lParam});
  struct Pop {
    ThreadQueue& queue;
    ~Pop() { queue.current.pop_back(); }
  } pop{queue};
  // A window with a CWnd attached goes through the CWnd's window procedure; any other window goes
  // straight to its kind's procedure.
  if (w->cwnd != nullptr) return WndAccess::windowProc(w->cwnd, message, wParam, lParam);
  return classProc(*w, message, wParam, lParam);
}

// Picks the procedure for the window's kind. Plain windows fall through to defaultProc.
LRESULT classProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (w.kind) {
    case WindowKind::Dialog:
      return dialogProc(w, message, wParam, lParam);
    case WindowKind::Button:
      return buttonProc(w, message, wParam, lParam);
    case WindowKind::Edit:
      return editProc(w, message, wParam, lParam);
    case WindowKind::Static:
      return staticProc(w, message, wParam, lParam);
    case WindowKind::ComboBox:
      return comboProc(w, message, wParam, lParam);
    case WindowKind::ListView:
      return listProc(w, message, wParam, lParam);
    case WindowKind::TreeView:
      return treeProc(w, message, wParam, lParam);
    case WindowKind::Progress:
      return progressProc(w, message, wParam, lParam);
    case WindowKind::Tab:
      return tabProc(w, message, wParam, lParam);
    case WindowKind::Browser:
      return browserProc(w, message, wParam, lParam);
    case WindowKind::Plain:
      break;
  }
  return defaultProc(w, message, wParam, lParam);
}

// Messages not listed return 0. For WM_CREATE, that 0 counts as success in createWindow.
// WM_NCCREATE answers TRUE so creation proceeds.
LRESULT defaultProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      w.text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      // wParam is the buffer size including the terminator. With size 4 and text "Hello", "Hel" is
      // copied and 3 returned. A size or buffer of 0 copies nothing.
      if (wParam == 0 || lParam == 0) return 0;
      size_t n = std::min(static_cast<size_t>(wParam) - 1, w.text.size());
      std::memcpy(reinterpret_cast<char*>(lParam), w.text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w.text.size());
    case WM_SETFONT:
      // The handle is stored but not owned. The window is redrawn only when the low word of lParam
      // is nonzero.
      w.font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) invalidate(w, nullptr, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w.font);
    case WM_ERASEBKGND: {
      // A window with no background answers 0, which BeginPaint reports as fErase TRUE so the
      // painter knows the background was left.
      if (w.background == CLR_INVALID) return 0;
      HBRUSH brush = CreateSolidBrush(w.background);
      RECT client{0, 0, w.width(), w.height()};
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The BeginPaint and EndPaint pair validates the window and takes it off the paint queue.
      BeginPaint(w.hwnd, &ps);
      EndPaint(w.hwnd, &ps);
      w.selfPainted = false;  // the painter draws the class's look from the window's state
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(w.hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing. The close is sent through dispatch, so
      // an attached CWnd or the class procedure sees WM_CLOSE.
      if ((wParam & 0xFFF0u) == SC_CLOSE) dispatch(w.hwnd, WM_CLOSE, 0, 0);
      return 0;
    default:
      return 0;
  }
}

// Closing a dialog never destroys it here. The Cancel command is posted, so it arrives later
// through the queue. lParam carries the Cancel control's handle, or null when the dialog has none.
LRESULT dialogProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // As the dialog manager does: the close box means Cancel.
    PostMessage(w.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(w.hwnd, IDCANCEL)));
    return 0;
  }
  return defaultProc(w, message, wParam, lParam);
}

// hwndFrom and idFrom are filled in even when there is no parent, in which case 0 is returned.
// Otherwise the parent's answer is returned synchronously.
LRESULT notifyParent(Window& w, NMHDR& header) {
  header.hwndFrom = w.hwnd;
  header.idFrom = static_cast<UINT_PTR>(w.id);
  if (w.parent == nullptr || !findWindow(w.parent)) return 0;
  return dispatch(w.parent, WM_NOTIFY, static_cast<WPARAM>(w.id), reinterpret_cast<LPARAM>(&header));
}

// Packs the control id into the low word and the notification code into the high word, with the
// control's handle in lParam. Nothing is sent when the parent is gone.
void commandParent(Window& w, UINT code) {
  if (w.parent == nullptr || !findWindow(w.parent)) return;
  dispatch(w.parent, WM_COMMAND, MAKEWPARAM(w.id, code), reinterpret_cast<LPARAM>(w.hwnd));
}

// True only when the window and every parent up to its top-level window carry WS_VISIBLE. A child
// whose parent is no longer registered counts as hidden.
bool isVisibleChain(const Window& w) {
  if (!(w.style & WS_VISIBLE)) return false;
  if (!w.isChild()) return true;
  std::shared_ptr<Window> parent = findWindow(w.parent);
  return parent && isVisibleChain(*parent);
}

// Walks the same chain but also refuses windows being destroyed or disabled anywhere on it. A null
// or unknown handle gives false.
bool acceptsInput(HWND hwnd) {
  std::shared_ptr<Window> w = findWindow(hwnd);
  while (w) {
    if (w->destroying || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return false;
    if (!w->isChild()) return true;
    w = findWindow(w->parent);
  }
  return false;
}

// Clips the given rect to the client area, or takes the whole client area when none is given. It
// then grows the invalid rect to the bounding box of old and new: (0,0,10,10) plus (20,5,30,15)
// gives (0,0,30,15). Erase requests stick until BeginPaint. The window joins paintPending at most
// once.
void invalidate(Window& w, const RECT* rect, bool erase) {
  RECT area{0, 0, w.width(), w.height()};
  if (rect != nullptr) {
    area.left = std::max(area.left, rect->left);
    area.top = std::max(area.top, rect->top);
    area.right = std::min(area.right, rect->right);
    area.bottom = std::min(area.bottom, rect->bottom);
  }
  // An empty result, such as a zero-sized window or a rect wholly outside the client area, changes
  // nothing.
  if (area.right <= area.left || area.bottom <= area.top) return;
  if (w.hasInvalid) {
    w.invalid.left = std::min(w.invalid.left, area.left);
    w.invalid.top = std::min(w.invalid.top, area.top);
    w.invalid.right = std::max(w.invalid.right, area.right);
    w.invalid.bottom = std::max(w.invalid.bottom, area.bottom);
  } else {
    w.invalid = area;
    w.hasInvalid = true;
  }
  w.eraseNeeded = w.eraseNeeded || erase;
  ++w.queue->changes;
  std::vector<HWND>& pending = w.queue->paintPending;
  if (std::find(pending.begin(), pending.end(), w.hwnd) == pending.end()) pending.push_back(w.hwnd);
}

// Records a client point of w in screen coordinates, for GetMessagePos to return.
void setMessagePos(Window& w, POINT client) {
  POINT origin = screenOrigin(w);
  w.queue->messagePos = POINT{origin.x + client.x, origin.y + client.y};
}

// Both comparisons run against the old rect before it is replaced. The surface is resized before
// WM_SIZE, so a handler that draws sees the new size. WM_SIZE goes out before WM_MOVE. The window
// is looked up again before invalidating, because either handler may have destroyed it.
void setWindowSize(Window& w, const RECT& rect, bool repaint) {
  bool resized = (rect.right - rect.left) != w.width() || (rect.bottom - rect.top) != w.height();
  bool moved = rect.left != w.rect.left || rect.top != w.rect.top;
  // Any move clears placing. A dialog that positions itself in WM_INITDIALOG is therefore not
  // centred afterwards.
  if (moved) w.placing = false;
  w.rect = rect;
  HWND hwnd = w.hwnd;
  if (resized) {
    if (w.surface) w.surface->resize(w.width(), w.height());
    dispatch(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  }
  if (moved) dispatch(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (repaint && (resized || moved)) {
    if (std::shared_ptr<Window> again = findWindow(hwnd)) invalidate(*again, nullptr, true);
  }
}

// Returns the name only when it is a built-in or registered class. An unknown name or null gives
// an empty string.
std::string className(const char* name) {
  if (name == nullptr) return "";
  WindowKind kind;
  COLORREF background;
  return kindOf(name, kind, background) ? std::string(name) : std::string();
}

namespace {

// The client rectangle a top-level window takes when centred (see centreWindow).
RECT centredPlace(const Window& w) {
  // Frame metrics convert between the client rect kept in Window::rect and the outer rect that is
  // centred.
  FrameMetrics f = frameOf(w);
  SIZE screen = screenSize();
  RECT over{0, 0, screen.cx, screen.cy};
  // The owner may belong to another thread, which is asked for its place. An owner still in its
  // WM_INITDIALOG that has not placed itself is going to open centred: what it raises meanwhile
  // goes over that place, not over the template's corner.
  if (w.owner != nullptr) {
    // The owner is read on its own thread. If it has gone, the screen is used instead. An owner
    // still placing itself, and not yet shown, is taken at its own centred place, found by the
    // same recursion.
    withWindow(w.owner, 0, [&](Window& o) -> LRESULT {
      FrameMetrics of = frameOf(o);
      RECT client = o.placing && !(o.style & WS_VISIBLE) ? centredPlace(o) : o.rect;
      over = RECT{client.left - of.left, client.top - of.top, client.right + of.right, client.bottom + of.bottom};
      return 0;
    });
  }
  // Centres the outer size over the chosen area: on an 800×600 screen with no owner, an outer size
  // of 300×200 starts at (250,200).
  int outerWidth = w.width() + f.left + f.right, outerHeight = w.height() + f.top + f.bottom;
  int x = over.left + (over.right - over.left - outerWidth) / 2;
  int y = over.top + (over.bottom - over.top - outerHeight) / 2;
  // Wholly on the screen where it fits, and its caption always.
  x = std::max(0, std::min(x, screen.cx - outerWidth));
  y = std::max(0, std::min(y, screen.cy - outerHeight));
  return RECT{x + f.left, y + f.top, x + f.left + w.width(), y + f.top + w.height()};
}

}  // namespace

// Moves without a repaint request. setWindowSize still sends WM_MOVE, and also WM_SIZE if the size
// changes.
void centreWindow(Window& w) { setWindowSize(w, centredPlace(w), false); }

// Creates a dialog from a template, with the CDialog attached and the kind forced to Dialog. A
// modal dialog loses WS_CHILD and is always top-level. The dialog is built hidden, given its
// controls and font, initialised, possibly centred, and only then shown if the template asks. Any
// step may destroy it, in which case null is returned.
HWND createDialog(UINT templateId, HWND parent, CDialog* dialog, bool modal) {
  const DialogTemplate* t = findDialogTemplate(templateId);
  if (t == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  DWORD style = t->style;
  bool visible = (style & WS_VISIBLE) != 0;
  if (modal) style &= ~WS_CHILD;
  // Template coordinates are in dialog units: x 10 and cx 200 become 15 and 300 pixels.
  HWND hwnd = createWindow(t->exStyle, "#32770", t->caption.c_str(), style & ~WS_VISIBLE, dialogX(t->x), dialogY(t->y),
                           dialogX(t->cx), dialogY(t->cy), parent, nullptr, nullptr, dialog, WindowKind::Dialog, true);
  if (hwnd == nullptr) return nullptr;
  // Once stored in ownedFont, the font is freed by finalDestroy. If the dialog is already gone, it
  // is freed here instead.
  HFONT font = createDialogFont(t->fontFace, t->fontPointSize);
  if (std::shared_ptr<Window> w = findWindow(hwnd)) {
    w->templateId = templateId;
    w->ownedFont = font;
    w->modal = modal;
  } else {
    DeleteObject(font);
    return nullptr;
  }
  // FALSE asks for no redraw, since nothing is visible yet. The same font is handed to every
  // control below.
  dispatch(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HWND firstTab = nullptr;
  for (const ControlTemplate& c : t->controls) {
    // Each control is forced to WS_CHILD, its id cut to 16 bits, and its kind taken from its class
    // name.
    HWND control =
        createWindow(c.exStyle, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, dialogX(c.x), dialogY(c.y),
                     dialogX(c.cx), dialogY(c.cy), hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id & 0xffff)),
                     nullptr, nullptr, WindowKind::Plain, false);
    if (control == nullptr) {
      // Destroying the dialog also removes the controls already made and frees the font.
      DestroyWindow(hwnd);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    dispatch(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The first control in template order that is a tab stop, visible and enabled. It is passed to
    // WM_INITDIALOG.
    if (firstTab == nullptr && (c.style & WS_TABSTOP) && (c.style & WS_VISIBLE) && !(c.style & WS_DISABLED)) {
      firstTab = control;
    }
  }
  // Set only for top-level dialogs. setWindowSize clears it on any move, so afterwards it tells
  // whether initialisation moved the dialog. centredPlace also reads it for an owner that is still
  // initialising.
  if (std::shared_ptr<Window> w = findWindow(hwnd)) w->placing = !w->isChild();
  LRESULT focus = dispatch(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), 0);
  if (!findWindow(hwnd)) return nullptr;
  // As the framework does for its dialogs: one that its own initialisation neither moved nor
  // showed opens centred over its owner (or the screen), not at the template's corner.
  if (std::shared_ptr<Window> w = findWindow(hwnd)) {
    bool centre = w->placing && !(w->style & WS_VISIBLE);
    w->placing = false;
    if (centre) centreWindow(*w);
  }
  // Focus goes to the first tab stop only when WM_INITDIALOG returned nonzero and that control
  // still exists.
  if (focus != 0 && firstTab != nullptr && findWindow(firstTab)) {
    SetFocus(firstTab);
    // As the dialog manager does: an edit given the first focus has its text selected, so that
    // typing replaces it.
    std::shared_ptr<Window> first = findWindow(firstTab);
    // A range from 0 to -1 selects the whole text.
    if (first && first->kind == WindowKind::Edit) SendMessage(firstTab, EM_SETSEL, 0, -1);
  }
  if (visible) {
    if (std::shared_ptr<Window> w = findWindow(hwnd)) showWindow(*w, SW_SHOW);
  }
  return findWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace detail
}  // namespace ui

using namespace ui;
using namespace ui::detail;

// The instance argument is ignored, and the kind comes from the class name.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, HINSTANCE, LPVOID param) {
  return createWindow(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId, param, nullptr,
                      WindowKind::Plain, false);
}

namespace ui {
namespace detail {
// Creation with a CWnd attached from the start (CWnd::CreateEx), or of an internal kind.
HWND createAttachedWindow(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menuOrId, LPVOID param, CWnd* attach) {
  return createWindow(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId, param, attach,
                      WindowKind::Plain, false);
}
// A fixed 300×360 captioned popup at (0,0), owned by the top-level window of owner. It has the
// Browser kind with the background of the "#32770" class, and it starts hidden.
HWND createBrowserWindow(HWND owner, const char* title) {
  return createWindow(0, "#32770", title, WS_POPUP | WS_CAPTION, 0, 0, 300, 360, owner, nullptr, nullptr, nullptr,
                      WindowKind::Browser, true);
}
}  // namespace detail
}  // namespace ui

// Runs on the window's own thread. Returns FALSE for an unknown handle or for a window already
// being destroyed.
BOOL DestroyWindow(HWND window) {
  return static_cast<BOOL>(withWindow(window, FALSE, [](Window& w) -> LRESULT { return destroyWindow(w); }));
}

// A window counts until finalDestroy unregisters it, so it still counts while its destroy messages
// run.
BOOL IsWindow(HWND window) {
  std::shared_ptr<Window> w = findWindow(window);
  return w ? TRUE : FALSE;
}

// Follows only parent links of child windows, at any depth. An owned top-level window is never a
// child of its owner.
BOOL IsChild(HWND parent, HWND window) {
  std::shared_ptr<Window> w = findWindow(window);
  while (w && w->isChild()) {
    if (w->parent == parent) return TRUE;
    w = findWindow(w->parent);
  }
  return FALSE;
}

// Runs defaultProc on the window's own thread, bypassing any attached CWnd.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return withWindow(window, 0, [&](Window& w) { return defaultProc(w, message, wParam, lParam); });
}

BOOL SetWindowText(HWND window, LPCSTR text) {
  // A null text is sent as an empty string. Any nonzero answer counts as success.
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) != 0;
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer is emptied first, so it holds an empty string when the message copies nothing, for
  // example when the window is gone.
  buffer[0] = '\0';
  return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) { return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0)); }

// Returns whether the window was disabled before the call. WM_ENABLE goes out only on a real
// change. Disabling drops focus only when the window itself holds it, not a descendant.
BOOL EnableWindow(HWND window, BOOL enable) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    bool wasDisabled = (w.style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
      w.style &= ~WS_DISABLED;
      dispatch(w.hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
      w.style |= WS_DISABLED;
      if (w.queue->focus == w.hwnd) w.queue->focus = nullptr;
      dispatch(w.hwnd, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
  }));
}

// Looks only at the window's own flag, not at its parents'.
BOOL IsWindowEnabled(HWND window) {
  return static_cast<BOOL>(withWindow(window, FALSE, [](Window& w) -> LRESULT { return !(w.style & WS_DISABLED); }));
}

BOOL ShowWindow(HWND window, int command) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT { return showWindow(w, command); }));
}

BOOL IsWindowVisible(HWND window) {
  return static_cast<BOOL>(withWindow(window, FALSE, [](Window& w) -> LRESULT { return isVisibleChain(w); }));
}

// A child reports its parent and a top-level window reports its owner, which may be null. This
// runs on the calling thread.
HWND GetParent(HWND window) {
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w->isChild() ? w->parent : w->owner;
}

// Searches only direct children, in creation order, comparing the low 16 bits of id, and returns
// the first match or null. Windows owned from another thread are not in this list.
HWND GetDlgItem(HWND dialog, int id) {
  return reinterpret_cast<HWND>(withWindow(dialog, 0, [&](Window& w) -> LRESULT {
    for (HWND child : w.children) {
      std::shared_ptr<Window> c = findWindow(child);
      if (c && c->id == (id & 0xffff)) return reinterpret_cast<LRESULT>(child);
    }
    return 0;
  }));
}

int GetDlgCtrlID(HWND window) {
  return static_cast<int>(withWindow(window, 0, [](Window& w) -> LRESULT { return w.id; }));
}

// Only the style, the extended style and the id are supported. Any other index gives 0 and
// ERROR_INVALID_PARAMETER.
LONG_PTR GetWindowLongPtr(HWND window, int index) {
  return withWindow(window, 0, [&](Window& w) -> LRESULT {
    switch (index) {
      case GWL_STYLE:
        return static_cast<LRESULT>(w.style);
      case GWL_EXSTYLE:
        return static_cast<LRESULT>(w.exStyle);
      case GWL_ID:
        return w.id;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
  });
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
  return withWindow(window, 0, [&](Window& w) -> LRESULT {
    LONG_PTR old = 0;
    switch (index) {
      case GWL_STYLE:
      case GWL_EXSTYLE: {
        // field refers into the Window, so the value a WM_STYLECHANGING handler leaves in styleNew
        // is the one stored. No show, enable or repaint follows; only the two messages are sent.
        DWORD& field = index == GWL_STYLE ? w.style : w.exStyle;
        old = static_cast<LONG_PTR>(field);
        STYLESTRUCT change{field, static_cast<DWORD>(value)};
        HWND hwnd = w.hwnd;
        dispatch(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
        field = change.styleNew;
        dispatch(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
        return old;
      }
      case GWL_ID:
        old = w.id;
        // The new id is cut to 16 bits, and the old one is returned.
        w.id = static_cast<int>(value & 0xffff);
        return old;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
  });
}

// The LONG_PTR result is truncated to LONG.
LONG GetWindowLong(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtr(window, index)); }

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    // Width and height become a right and bottom edge. WM_SIZE and WM_MOVE go out only for what
    // actually changed.
    setWindowSize(w, RECT{x, y, x + width, y + height}, repaint != FALSE);
    return TRUE;
  }));
}

// The insert-after window and the z-order flags are ignored. A move shifts right and bottom with
// the origin, keeping the size: (10,10,110,60) moved to (50,20) becomes (50,20,150,70), and cx 30,
// cy 40 then make it (50,20,80,60). Showing uses SW_SHOWNA, so it never activates. If both show
// and hide are given, the hide applies last.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    RECT r = w.rect;
    if (!(flags & SWP_NOMOVE)) {
      r.right += x - r.left;
      r.bottom += y - r.top;
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    HWND hwnd = w.hwnd;
    setWindowSize(w, r, !(flags & SWP_NOREDRAW));
    std::shared_ptr<Window> again = findWindow(hwnd);
    if (again && (flags & SWP_SHOWWINDOW)) showWindow(*again, SW_SHOWNA);
    if (again && (flags & SWP_HIDEWINDOW)) showWindow(*again, SW_HIDE);
    return TRUE;
  }));
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    *rect = RECT{0, 0, w.width(), w.height()};
    return TRUE;
  }));
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    POINT origin = screenOrigin(w);
    *rect = RECT{origin.x, origin.y, origin.x + w.width(), origin.y + w.height()};
    return TRUE;
  }));
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (point == nullptr) return FALSE;
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    POINT origin = screenOrigin(w);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
  }));
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (point == nullptr) return FALSE;
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    POINT origin = screenOrigin(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
  }));
}

// The window is ignored. The same fixed ratios apply whatever the dialog's font.
BOOL MapDialogRect(HWND, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  rect->left = dialogX(rect->left);
  rect->right = dialogX(rect->right);
  rect->top = dialogY(rect->top);
  rect->bottom = dialogY(rect->bottom);
  return TRUE;
}

// A null window clears the calling thread's focus, sends WM_KILLFOCUS to the old holder if it
// still exists, and returns it. Otherwise the change runs on the window's thread. Focusing the
// current holder sends nothing. Focus is set before the messages, so handlers calling GetFocus see
// the new holder.
HWND SetFocus(HWND window) {
  if (window == nullptr) {
    auto queue = currentQueue();
    HWND old = queue->focus;
    queue->focus = nullptr;
    if (old != nullptr && findWindow(old)) dispatch(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  return reinterpret_cast<HWND>(withWindow(window, 0, [&](Window& w) -> LRESULT {
    ThreadQueue& queue = *w.queue;
    HWND old = queue.focus;
    if (old == window) return reinterpret_cast<LRESULT>(old);
    queue.focus = window;
    if (old != nullptr && findWindow(old)) dispatch(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (findWindow(window)) dispatch(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return reinterpret_cast<LRESULT>(old);
  }));
}

HWND GetFocus() {
  // Reads only the calling thread's queue. A handle that no longer exists gives null.
  HWND focus = currentQueue()->focus;
  return findWindow(focus) ? focus : nullptr;
}

HWND GetActiveWindow() {
  HWND active = currentQueue()->active;
  std::shared_ptr<Window> w = findWindow(active);
  // The active window is reported only while it is visible.
  return w && (w->style & WS_VISIBLE) ? active : nullptr;
}

HWND SetActiveWindow(HWND window) {
  auto queue = currentQueue();
  HWND old = queue->active;
  std::shared_ptr<Window> w = findWindow(window);
  // Only a top-level window on the caller's own thread becomes active; other handles are ignored
  // silently. The previous active window is returned if it still exists.
  if (w && w->queue == queue && !w->isChild()) queue->active = window;
  return findWindow(old) ? old : nullptr;
}

DWORD GetMessagePos() {
  POINT p = currentQueue()->messagePos;
  // Each coordinate is truncated to 16 bits, x in the low word and y in the high word.
  return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

// Records the result and hides the dialog; it does not destroy it. Windows of any kind other than
// Dialog, Browser included, give FALSE.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  return static_cast<BOOL>(withWindow(dialog, FALSE, [&](Window& w) -> LRESULT {
    if (w.kind != WindowKind::Dialog) return FALSE;
    w.dialogEnded = true;
    w.dialogResult = result;
    showWindow(w, SW_HIDE);
    return TRUE;
  }));
}

BOOL InvalidateRect(HWND window, LPCRECT rect, BOOL erase) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    invalidate(w, rect, erase != FALSE);
    return TRUE;
  }));
}

BOOL ValidateRect(HWND window, LPCRECT rect) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    // Validates only when no rect is given or the rect covers the whole invalid rect; a partial
    // rect changes nothing. The window stays in paintPending either way.
    if (rect == nullptr || (rect->left <= w.invalid.left && rect->top <= w.invalid.top &&
                            rect->right >= w.invalid.right && rect->bottom >= w.invalid.bottom)) {
      w.hasInvalid = false;
      w.eraseNeeded = false;
    }
    return TRUE;
  }));
}

// Paints this window only, not its children, when it has something invalid and is visible, then
// has the queue's picture displayed at once.
BOOL UpdateWindow(HWND window) {
  return static_cast<BOOL>(withWindow(window, FALSE, [](Window& w) -> LRESULT {
    updateWindow(w);
    displayNow(*w.queue);
    return TRUE;
  }));
}

// The region is ignored. With RDW_ALLCHILDREN, the whole subtree is invalidated with erase, and
// rect and RDW_ERASE play no part. RDW_VALIDATE clears only this window's invalid flag.
// RDW_UPDATENOW paints, then displays.
BOOL RedrawWindow(HWND window, LPCRECT rect, HRGN, UINT flags) {
  return static_cast<BOOL>(withWindow(window, FALSE, [&](Window& w) -> LRESULT {
    if (flags & RDW_INVALIDATE) {
      if (flags & RDW_ALLCHILDREN) {
        invalidateTree(w);
      } else {
        invalidate(w, rect, (flags & RDW_ERASE) != 0);
      }
    }
    if (flags & RDW_VALIDATE) w.hasInvalid = false;
    if (flags & RDW_UPDATENOW) {
      if (flags & RDW_ALLCHILDREN) {
        updateTree(w.hwnd);
      } else {
        updateWindow(w);
      }
      displayNow(*w.queue);
    }
    return TRUE;
  }));
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  // The PAINTSTRUCT is zeroed before the lookup, so it is left empty when the window is gone.
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  return reinterpret_cast<HDC>(withWindow(window, 0, [&](Window& w) -> LRESULT {
    // With nothing invalid, the paint area is the empty rect. The invalid state is taken and
    // cleared, and the window leaves the paint queue, before any drawing starts.
    RECT area = w.hasInvalid ? w.invalid : RECT{0, 0, 0, 0};
    bool erase = w.hasInvalid && w.eraseNeeded;
    w.hasInvalid = false;
    w.eraseNeeded = false;
    std::vector<HWND>& pending = w.queue->paintPending;
    pending.erase(std::remove(pending.begin(), pending.end(), w.hwnd), pending.end());
    HDC dc = createWindowDC(w.hwnd, surfaceOf(w), &area);
    paint->hdc = dc;
    paint->rcPaint = area;
    paint->fErase = FALSE;
    // WM_ERASEBKGND goes out only when an erase was pending. fErase ends up TRUE when the handler
    // answered 0, meaning the background was not erased.
    if (erase) paint->fErase = dispatch(w.hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return reinterpret_cast<LRESULT>(dc);
  }));
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  // Deletes the DC that BeginPaint created, through the same paint struct.
  DeleteDC(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND window) {
  return reinterpret_cast<HDC>(withWindow(window, 0, [](Window& w) -> LRESULT {
    // A DC over the window's surface with no paint area passed. It is released with ReleaseDC,
    // which deletes it.
    return reinterpret_cast<LRESULT>(createWindowDC(w.hwnd, surfaceOf(w), nullptr));
  }));
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

// A fixed palette. Any index not listed gives black.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_ACTIVECAPTION:
      return RGB(0, 0, 128);
    case COLOR_WINDOW:
      return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
      return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT:
      return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT:
      return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT:
      return RGB(255, 255, 255);
    case COLOR_BTNFACE:
      return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
      return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
      return RGB(128, 128, 128);
    case COLOR_BTNTEXT:
      return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
      return RGB(255, 255, 255);
    default:
      return RGB(0, 0, 0);
  }
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
  // An integer id maps to its own value, each 16 apart. Every string name maps to the value of id
  // 1.
  return reinterpret_cast<HCURSOR>(0x7f000000u + (IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 1u) * 16u);
}

HCURSOR SetCursor(HCURSOR cursor) {
  // Stored process-wide and swapped atomically; the previous cursor is returned. Nothing is drawn
  // here.
  static std::atomic<HCURSOR> current{nullptr};
  return current.exchange(cursor);
}

// Icons share LoadCursor's values, so an icon and a cursor with the same id get equal handles.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) { return reinterpret_cast<HICON>(LoadCursor(instance, name)); }

int LoadString(HINSTANCE, UINT id, LPSTR buffer, int size) {
  const std::string* text = findString(id);
  // A missing string, a null buffer or a size of 0 or less returns 0 without touching the buffer.
  if (text == nullptr || buffer == nullptr || size <= 0) return 0;
  // Truncates to size - 1 characters: with size 5, "Cancel" becomes "Canc" and 4 is returned.
  size_t n = std::min(text->size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  // Starts true, so a null brush, or one brushColor reports as null, gives CLR_INVALID, meaning no
  // background erase.
  bool isNull = true;
  COLORREF color = background != nullptr ? brushColor(background, isNull) : CLR_INVALID;
  if (isNull) color = CLR_INVALID;
  char name[96];
  // The name encodes style, cursor, colour and icon, so equal arguments produce the same name and
  // share one class entry.
  snprintf(name, sizeof name, "Afx:%x:%lx:%lx:%lx", classStyle,
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)), static_cast<unsigned long>(color),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
  std::lock_guard<std::mutex> lock(tables().classMutex);
  auto it = tables().classes.emplace(name, WindowClass{classStyle, color}).first;
  // The pointer stays valid, because map nodes never move and classes are never removed.
  return it->first.c_str();
}
