// The MFC window classes: run-time classes, CWnd and its message maps, the wait cursor and
// message boxes. The dialogs, controls, views and strings have files of their own (Mfc*.cpp).
#include "Internal.h"

#include <algorithm>

namespace ui {
namespace detail {

// Lets code in ui::detail reach CWnd's dispatch, teardown and temporary flag through these three
// forwarders.
LRESULT WndAccess::windowProc(CWnd* w, UINT message, WPARAM wParam, LPARAM lParam) {
  return w->WindowProc(message, wParam, lParam);
}

void WndAccess::postNcDestroy(CWnd* w) { w->PostNcDestroy(); }

// A temporary CWnd never destroys its window in ~CWnd.
void WndAccess::setTemporary(CWnd* w) { w->m_bTemporary = TRUE; }

namespace {

// A null caption falls back to the app name; an empty or missing app name gives nullptr.
const char* captionOr(LPCTSTR caption) {
  if (caption != nullptr) return caption;
  const char* app = AfxGetAppName();
  return app != nullptr && *app != '\0' ? app : nullptr;
}

}  // namespace
}  // namespace detail
}  // namespace ui

using namespace ui;
using namespace ui::detail;

// --- Run-time classes ------------------------------------------------------------------------------
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

// A class registered without a creator function, such as CObject, yields nullptr.
CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The walk starts at this class, so a class counts as derived from itself. It ends at a class
  // whose base is null.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CCtrlView, CView)
IMPLEMENT_DYNAMIC(CListView, CCtrlView)
IMPLEMENT_DYNAMIC(CTreeView, CCtrlView)
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

CWaitCursor::CWaitCursor() {
  noteWaitCursor();
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

// Puts back the arrow cursor, not whatever cursor was showing before.
CWaitCursor::~CWaitCursor() { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }

// 0 and 1 are S_OK and S_FALSE: unloading is allowed only when no top-level window remains.
LONG AfxDllCanUnloadNow() { return ui::topLevelWindows().empty() ? 0 : 1; }

// --- CWnd ------------------------------------------------------------------------------------------
CWnd::CWnd() = default;

CWnd::~CWnd() {
  // Temporary wrappers and objects without a window leave everything alone.
  if (m_hWnd == nullptr || m_bTemporary) return;
  HWND hwnd = m_hWnd;
  std::shared_ptr<Window> w = findWindow(hwnd);
  // The window is destroyed only while its record still points at this object, so an unsubclassed
  // object never destroys a window it has given up.
  if (w && w->cwnd == this) ::DestroyWindow(hwnd);
  // A window already being destroyed lets go of this object.
  withWindow(hwnd, 0, [this](Window& again) -> LRESULT {
    if (again.cwnd == this) again.cwnd = nullptr;
    return 0;
  });
}

const ui::MessageMap* CCmdTarget::GetThisMessageMap() {
  // The root map has no base and no entries, so every chain walk ends here.
  static const ui::MessageMap map{nullptr, {}};
  return &map;
}

const ui::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

CWnd* CWnd::FromHandle(HWND window) {
  CWnd* result = nullptr;
  // A permanent attached object wins. Otherwise a temporary CWnd is made once and kept in the
  // window's record, so repeated calls return the same pointer, and being temporary it never
  // destroys the window.
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    if (w.cwnd != nullptr) {
      result = w.cwnd;
    } else {
      if (!w.wrapper) {
        w.wrapper = std::make_unique<CWnd>();
        WndAccess::setTemporary(w.wrapper.get());
        w.wrapper->m_hWnd = w.hwnd;
      }
      result = w.wrapper.get();
    }
    return 0;
  });
  return result;
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  CWnd* result = nullptr;
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    // Unlike FromHandle, this never makes a wrapper, so it returns nullptr unless an object is
    // attached.
    result = w.cwnd;
    return 0;
  });
  return result;
}

BOOL CWnd::SubclassWindow(HWND window) {
  bool attached = false;
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    // Fails when another object already owns the window or the window is being destroyed.
    if (w.cwnd != nullptr || w.destroying) return 0;
    w.cwnd = this;
    m_hWnd = window;
    attached = true;
    return 0;
  });
  return attached ? TRUE : FALSE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent != nullptr ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  // The link is cleared only if this object owns it, but m_hWnd is cleared in every case.
  withWindow(hwnd, 0, [this](Window& w) -> LRESULT {
    if (w.cwnd == this) w.cwnd = nullptr;
    return 0;
  });
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  // WS_CHILD is always added.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // The rect becomes x, y, width and height. The id travels in the HMENU slot, as Win32 does for
  // child windows.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  // An object that already holds a window cannot create another one.
  if (m_hWnd != nullptr) return FALSE;
  // The fields follow CREATESTRUCT's declared order, from lpCreateParams to dwExStyle, so cy comes
  // before cx and y before x.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(),   idOrMenu,   parent,    height, width, y,
                  x,     static_cast<LONG>(style), windowName, className, exStyle};
  if (!PreCreateWindow(cs)) {
    // PostNcDestroy runs as if the window had been destroyed, so a frame or view deletes itself
    // here, and the caller must not touch the object after FALSE.
    PostNcDestroy();
    return FALSE;
  }
  // On failure after WM_NCCREATE the window was destroyed, and a frame or view deleted itself:
  // nothing of this object may be touched then.
  HWND hwnd = createAttachedWindow(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                   cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.lpCreateParams, this);
  return hwnd != nullptr ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (cs.lpszClass == nullptr) cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
  return TRUE;
}

void CWnd::PostNcDestroy() {}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Any message the maps do not handle goes to the class procedure.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    // A handled WM_COMMAND always gives 0; the handler's return value is discarded.
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT notifyResult = 0;
    if (!OnNotify(wParam, lParam, &notifyResult)) return FALSE;
    *result = notifyResult;
    return TRUE;
  }
  // The maps are searched from the most derived class down to the root, and the first matching
  // entry wins, so an entry in a derived class hides one in its base.
  for (const ui::MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->base != nullptr ? map->base() : nullptr) {
    for (const ui::MessageMapEntry& entry : map->entries) {
      if (entry.kind == ui::MapEntryKind::Message && entry.message == message) {
        *result = entry.handler(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The class procedure runs on the window's record, bypassing this object's message maps.
  return withWindow(m_hWnd, 0, [&](Window& w) { return classProc(w, message, wParam, lParam); });
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // For example, wParam MAKEWPARAM(1001, BN_CLICKED) matches a Command entry with code BN_CLICKED
  // whose [idFirst, idLast] contains 1001.
  UINT id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  for (const ui::MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->base != nullptr ? map->base() : nullptr) {
    for (const ui::MessageMapEntry& entry : map->entries) {
      if (entry.kind == ui::MapEntryKind::Command && entry.code == code && id >= entry.idFirst && id <= entry.idLast) {
        entry.handler(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  // The sending control gets the first chance through its reflect entries. Only a permanent object
  // is asked, and a window notifying itself is skipped.
  CWnd* child = FromHandlePermanent(header->hwndFrom);
  if (child != nullptr && child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  UINT id = static_cast<UINT>(header->idFrom);
  for (const ui::MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->base != nullptr ? map->base() : nullptr) {
    for (const ui::MessageMapEntry& entry : map->entries) {
      if (entry.kind == ui::MapEntryKind::Notify && entry.code == header->code && id >= entry.idFirst &&
          id <= entry.idLast) {
        *result = entry.handler(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Reflect entries match on the code alone, since the child is itself the sender.
  if (message != WM_NOTIFY || lParam == 0) return FALSE;
  UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
  for (const ui::MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->base != nullptr ? map->base() : nullptr) {
    for (const ui::MessageMapEntry& entry : map->entries) {
      if (entry.kind == ui::MapEntryKind::NotifyReflect && entry.code == code) {
        *result = entry.handler(this, wParam, lParam);
        return TRUE;
      }
    }
  }
  return FALSE;
}

LRESULT CWnd::Default() {
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  // Outside dispatch there is no current message, so the result is 0. Otherwise the innermost
  // message on this thread is replayed with its original parameters.
  if (queue->current.empty()) return 0;
  CurrentMessage current = queue->current.back();
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

// These defaults replay the current message through Default, so the arguments passed to them are
// ignored.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }

int CWnd::GetWindowText(LPTSTR buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }

void CWnd::GetWindowText(CString& text) const {
  int length = GetWindowTextLength();
  // One extra char for the terminator. The buffer is then cut to the count actually copied, with a
  // negative count treated as 0.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  int copied = ::GetWindowText(m_hWnd, &buffer[0], length + 1);
  buffer.resize(static_cast<size_t>(std::max(copied, 0)));
  text = buffer;
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

CWnd* CWnd::GetDlgItem(int id) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  return item != nullptr ? FromHandle(item) : nullptr;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

CWnd* CWnd::GetParent() const {
  HWND parent = ::GetParent(m_hWnd);
  return parent != nullptr ? FromHandle(parent) : nullptr;
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }

// Takes `remove` out of the style word at `index` and puts `add` in; FALSE when that changes
// nothing. Non-zero `flags` go to SetWindowPos, so that the frame follows the new style.
static BOOL modifyStyleWord(HWND window, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongPtr(window, index));
  // For example, style WS_VISIBLE | WS_BORDER with remove WS_BORDER and add 0 gives WS_VISIBLE, so
  // the word is written back.
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongPtr(window, index, static_cast<LONG_PTR>(changed));
  // Size, position, z-order and activation stay as they are; only the caller's flags, such as
  // SWP_FRAMECHANGED, take effect.
  if (flags != 0)
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return modifyStyleWord(m_hWnd, GWL_STYLE, remove, add, flags);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter != nullptr ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }

void CWnd::ClientToScreen(LPRECT rect) const {
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  // The client origin in screen coordinates is the offset added to all four sides.
  rect->left += origin.x;
  rect->right += origin.x;
  rect->top += origin.y;
  rect->bottom += origin.y;
}

void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }

void CWnd::ScreenToClient(LPRECT rect) const {
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  // The same offset is subtracted, so this undoes ClientToScreen(LPRECT).
  rect->left -= origin.x;
  rect->right -= origin.x;
  rect->top -= origin.y;
  rect->bottom -= origin.y;
}

void CWnd::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::RedrawWindow(LPCRECT rect, CRgn* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, region != nullptr ? static_cast<HRGN>(region->m_hObject) : nullptr, flags);
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // The redraw flag travels in the low word of lParam.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), MAKELPARAM(redraw, 0));
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }

CWnd* CWnd::SetFocus() {
  HWND old = ::SetFocus(m_hWnd);
  // Returns the window that lost focus, possibly as a temporary wrapper made by FromHandle.
  return old != nullptr ? FromHandle(old) : nullptr;
}

CWnd* CWnd::GetFocus() {
  HWND focus = ::GetFocus();
  return focus != nullptr ? FromHandle(focus) : nullptr;
}

CWnd* CWnd::GetActiveWindow() {
  HWND active = ::GetActiveWindow();
  return active != nullptr ? FromHandle(active) : nullptr;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  // A null caption is replaced by the app name through captionOr.
  return showMessageBox(m_hWnd, text, captionOr(caption), type);
}
