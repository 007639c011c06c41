// The MFC dialogs: CDialog, modeless and modal, data exchange (UpdateData and the DDX_
// routines) and the file dialog.
#include "Display.h"
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace ui {
namespace detail {
namespace {

// Fail throws this, and only UpdateData catches it. That turns an exchange that stops part-way
// into a FALSE result.
struct DataExchangeFailure {};

// The parent chain is followed while the window has WS_CHILD. The result is the first window
// without it, or null if the chain ends. DoModal uses this so a control is never the owner it
// disables.
HWND topLevelOf(HWND window) {
  while (window != nullptr && (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window;
}

// The modal dialogs open over each owner (boxes of several threads may be), and whether the owner
// took input before the first of them: the last one to end gives it back.
struct ModalOwners {
  // One mutex guards `owners`, because modal dialogs of several threads may open over the same
  // owner.
  std::mutex mutex;
  struct Entry {
    // This is taken from the first dialog to open only. Later dialogs find the owner already
    // disabled by it.
    bool wasEnabled = false;
    std::vector<HWND> open;
  };
  // An owner has an entry only while at least one dialog is open over it; closeOver erases the
  // entry when its list empties.
  std::map<HWND, Entry> owners;
};
ModalOwners& modalOwners() {
  static ModalOwners* owners = new ModalOwners;  // modal loops may outlive static destruction
  return *owners;
}

// A modal dialog opens over `owner`, which takes no input while one is open.
void openOver(HWND owner, HWND dialog, bool ownerEnabled) {
  ModalOwners& m = modalOwners();
  std::lock_guard<std::mutex> lock(m.mutex);
  // operator[] makes the entry on the first dialog over this owner.
  ModalOwners::Entry& entry = m.owners[owner];
  // Example: dialog A opens over an enabled owner, so wasEnabled is true and DoModal disables the
  // owner. Dialog B then opens and sees the owner disabled, but wasEnabled stays true, so the
  // owner is enabled again after both close.
  if (entry.open.empty()) entry.wasEnabled = ownerEnabled;
  entry.open.push_back(dialog);
}

// The dialog ended. False while another one is still open over `owner`; else whether the owner
// took input before the first of them, in `enable`.
bool closeOver(HWND owner, HWND dialog, bool& enable) {
  ModalOwners& m = modalOwners();
  std::lock_guard<std::mutex> lock(m.mutex);
  enable = false;
  auto it = m.owners.find(owner);
  // An owner with no entry has nothing to give back: the result is true, with `enable` false.
  if (it == m.owners.end()) return true;
  std::vector<HWND>& open = it->second.open;
  // Every entry of this dialog is removed from the owner's list.
  open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
  if (!open.empty()) return false;
  enable = it->second.wasEnabled;
  m.owners.erase(it);
  return true;
}

}  // namespace
}  // namespace detail
}  // namespace ui

using namespace ui;
using namespace ui::detail;

// --- Dialogs and data exchange --------------------------------------------------------------------
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  // DoDataExchange runs the DDX_ routines in order. A Fail in any of them stops the rest, and
  // exchanges done before it stay done.
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailure&) {
    return FALSE;
  }
  return TRUE;
}

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

// Member values are pushed into the controls before the dialog shows (the FALSE direction).
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// A failed exchange keeps the dialog open, so the user can correct the field.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// The dialog is ended through ::EndDialog on this dialog's window.
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

// This makes a modeless dialog, as the last argument to createDialog is false. The call is refused
// while a window is already attached.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd != nullptr) return FALSE;
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  return createDialog(templateId, parent != nullptr ? parent->m_hWnd : nullptr, this, false) != nullptr;
}

// The owner is the parent, else the active window, else the main window, lifted to its top-level
// window. It is disabled while the dialog runs. The loop pumps events until the dialog has
// settled. Then a script, or with no person at the display the default command, acts. An idle
// limit ends the dialog with IDABORT only when no person is at the display.
INT_PTR CDialog::DoModal() {
  // -1 is returned both for a dialog that already has a window and for one whose window could not
  // be made.
  if (m_hWnd != nullptr) return -1;
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (owner == nullptr) owner = ::GetActiveWindow();
  if (owner == nullptr) {
    CWnd* main = AfxGetMainWnd();
    owner = main != nullptr ? main->m_hWnd : nullptr;
  }
  owner = topLevelOf(owner);
  // The control with the focus gets it back when the dialog ends, as the owner is active again.
  const HWND focusBefore = ::GetFocus();
  // Only an owner that was enabled is disabled here, and only that owner is enabled again on
  // failure or through closeOver.
  bool ownerEnabled = owner != nullptr && ::IsWindowEnabled(owner);
  if (ownerEnabled) ::EnableWindow(owner, FALSE);
  HWND hwnd = createDialog(m_nIDTemplate, owner, this, true);
  if (hwnd == nullptr) {
    if (ownerEnabled) ::EnableWindow(owner, TRUE);
    return -1;
  }
  // The dialog is registered only after its window exists, so a failed create leaves no entry
  // behind.
  if (owner != nullptr) openOver(owner, hwnd, ownerEnabled);
  std::shared_ptr<Window> window = findWindow(hwnd);
  ui::ModalRecord record;
  record.templateId = m_nIDTemplate;
  record.caption = window->text;
  record.window = hwnd;
  // The dialog counts as ended once EndDialog has marked it or once its window is gone.
  auto ended = [&] { return window->dialogEnded || !findWindow(hwnd); };
  // A dialog ended during creation, for example from OnInitDialog, is never shown.
  if (!ended()) ::ShowWindow(hwnd, SW_SHOW);

  std::shared_ptr<ThreadQueue> queue = currentQueue();
  // The user acts once the dialog has settled.
  while (!ended() && pumpOne(*queue)) {
  }
  ModalScript script;
  // A script acts first; else a person at the display does, else the default command.
  if (!ended() && takeModalScript(m_nIDTemplate, script)) {
    record.scripted = true;
    script.script(*this);
  } else if (!ended() && !displayActive()) {
    int command = defaultModalCommand();
    ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, command)));
    if (!ended()) ::EndDialog(hwnd, IDCANCEL);
  }
  // Each event handled restarts the idle clock. The seen count lets waitForEvents return as soon
  // as anything new has arrived.
  auto limit = std::chrono::milliseconds(modalIdleLimit());
  auto idleSince = std::chrono::steady_clock::now();
  while (!ended()) {
    uint64_t seen = eventCount(*queue);
    if (pumpOne(*queue)) {
      idleSince = std::chrono::steady_clock::now();
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (displayActive()) {
      // Nobody times out a person who takes their time.
      waitForEvents(*queue, seen, now + std::chrono::seconds(1));
      continue;
    }
    if (now - idleSince >= limit) {
      record.idleTimeout = true;
      ::EndDialog(hwnd, IDABORT);
      break;
    }
    // The wait ends at the idle deadline or one second ahead, whichever comes first. Example: with
    // a 5000 ms limit and 2 s idle, the deadline is now + 3 s, so the wait lasts 1 s.
    waitForEvents(*queue, seen, std::min(idleSince + limit, now + std::chrono::seconds(1)));
  }
  // A dialog whose window went away without EndDialog has no result of its own and gives IDABORT.
  INT_PTR result = window->dialogEnded ? window->dialogResult : IDABORT;
  // Another dialog still open over the owner (a box of another thread) keeps it disabled.
  bool enable = false;
  // When closeOver is false, another dialog is still open over the owner. The owner then stays
  // disabled and is not activated.
  if (owner != nullptr && closeOver(owner, hwnd, enable)) {
    if (enable) ::EnableWindow(owner, TRUE);
    ::SetActiveWindow(owner);
  }
  // The window is destroyed only if it still exists; EndDialog alone does not remove it.
  if (findWindow(hwnd)) ::DestroyWindow(hwnd);
  // Focus goes back only when nothing has taken it and the earlier control still accepts input.
  if (focusBefore != nullptr && ::GetFocus() == nullptr && acceptsInput(focusBefore)) ::SetFocus(focusBefore);
  record.result = result;
  recordModal(record);
  return result;
}

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

// A missing control throws through Fail, so a caller never receives a null handle.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (control == nullptr) Fail();
  return control;
}

void CDataExchange::Fail() { throw DataExchangeFailure{}; }

// A CWnd already attached to a window is skipped, so repeated UpdateData calls do not subclass it
// twice.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd != nullptr) return;
  HWND hwnd = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(hwnd)) dx->Fail();
}

// On save, the control's text is read into `value`. On load, `value` becomes the control's text.
void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND hwnd = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    int length = GetWindowTextLength(hwnd);
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    // The buffer has room for the terminator. The copied count is clamped to 0 before the resize,
    // so a negative count leaves an empty string.
    int copied = GetWindowText(hwnd, &buffer[0], length + 1);
    buffer.resize(static_cast<size_t>(std::max(copied, 0)));
    value = buffer;
  } else {
    SetWindowText(hwnd, value);
  }
}

// Exchanges a number the control gives by `get` and takes by `set` (as its wParam).
static void exchangeNumber(CDataExchange* dx, int id, int& value, UINT get, UINT set) {
  HWND hwnd = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(SendMessage(hwnd, get));
  } else {
    SendMessage(hwnd, set, static_cast<WPARAM>(value));
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) { exchangeNumber(dx, id, value, BM_GETCHECK, BM_SETCHECK); }

// The group starts at the control with `id` and runs in child order until the next control with
// WS_GROUP; only radio buttons are kept. Save gives the index of the first checked button, or -1
// if none is. Load checks the button at `value` and clears the rest. Example: A, B and C, then D
// with WS_GROUP, form the group A, B, C; with C checked, save gives 2.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  HWND parent = GetParent(first);
  std::vector<HWND> group;
  bool started = false;
  for (HWND child : ui::childWindows(parent)) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(child, GWL_STYLE));
    if (child == first) {
      started = true;
    } else if (started && (style & WS_GROUP)) {
      break;
    }
    UINT type = style & BS_TYPEMASK;
    std::shared_ptr<Window> w = findWindow(child);
    if (started && w && w->kind == WindowKind::Button && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
      group.push_back(child);
    }
  }
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (SendMessage(group[i], BM_GETCHECK) == BST_CHECKED) {
        value = static_cast<int>(i);
        break;
      }
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) {
      SendMessage(group[i], BM_SETCHECK, static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

// The value is the combo box's current selection index, as the CB_GETCURSEL and CB_SETCURSEL
// messages exchange it.
void DDX_CBIndex(CDataExchange* dx, int id, int& value) { exchangeNumber(dx, id, value, CB_GETCURSEL, CB_SETCURSEL); }

// --- File dialog -------------------------------------------------------------------------------------
CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : m_ofn(), m_bOpenFileDialog(openFileDialog), m_szFileName(), m_szFileTitle() {
  // m_ofn points into this object's own buffers and strings, so the object must outlive the dialog
  // call.
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  // OFN_EXPLORER is always added to the caller's flags.
  m_ofn.Flags = flags | OFN_EXPLORER;
  // At most MAX_PATH - 1 bytes are copied, so the zeroed last byte of the buffer stays a
  // terminator.
  if (fileName != nullptr) std::strncpy(m_szFileName, fileName, MAX_PATH - 1);
  if (defaultExt != nullptr) {
    m_strDefExt = defaultExt;
    m_ofn.lpstrDefExt = m_strDefExt.c_str();
  }
  if (filter != nullptr) {
    m_strFilter = filter;
    // Each '|' becomes a NUL. Example: "Text|*.txt||" becomes "Text\0*.txt\0\0", and c_str adds
    // one more NUL after it.
    std::replace(m_strFilter.begin(), m_strFilter.end(), '|', '\0');
    m_ofn.lpstrFilter = m_strFilter.c_str();
  }
}

// The owner is the parent, else the active window. A false return, from a cancel or any other
// failure, gives IDCANCEL.
INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
  BOOL ok = m_bOpenFileDialog ? GetOpenFileName(&m_ofn) : GetSaveFileName(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

// The first path from the start position is returned, or an empty string when the buffer is empty.
CString CFileDialog::GetPathName() const {
  POSITION position = GetStartPosition();
  return position != nullptr ? GetNextPathName(position) : CString();
}

// A position is a pointer into lpstrFile; an empty buffer gives a null position.
POSITION CFileDialog::GetStartPosition() const {
  return m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != '\0' ? reinterpret_cast<POSITION>(m_ofn.lpstrFile)
                                                                  : nullptr;
}

// With several files, the buffer holds the folder, then each name, each ending in NUL, with an
// empty string after the last. Example: "dir\0a.txt\0b.txt\0\0" gives "dir/a.txt" with the
// position at b.txt, then "dir/b.txt" with a null position. Without OFN_ALLOWMULTISELECT, or when
// nothing follows the first string, the whole first string is the path.
CString CFileDialog::GetNextPathName(POSITION& position) const {
  const char* at = reinterpret_cast<const char*>(position);
  if (at == nullptr) return CString();
  if (at == m_ofn.lpstrFile) {
    const char* next = at + std::strlen(at) + 1;
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || *next == '\0') {
      position = nullptr;
      return CString(m_ofn.lpstrFile);
    }
    at = next;
  }
  std::string folder = m_ofn.lpstrFile;
  std::string name = at;
  const char* next = at + name.size() + 1;
  position = *next == '\0' ? nullptr : reinterpret_cast<POSITION>(const_cast<char*>(next));
  // A '/' is placed between the folder and the name unless the folder already ends with one.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return CString(folder + name);
}
