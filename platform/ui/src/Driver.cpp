// The driver: scripts and records, the message log, user actions and inspection.
#include "Display.h"
#include "Internal.h"

#include <chrono>
#include <deque>

namespace ui {
namespace detail {

namespace {

// Every field is shared by all threads and is read or written only under mutex. Scripts wait in
// first-in-first-out deques, records are appended, and resetDriver puts back the defaults written
// here.
struct DriverState {
  std::mutex mutex;
  std::deque<ModalScript> modals;
  // Command given to modal dialogs that no script takes, read through defaultModalCommand;
  // resetDriver restores IDCANCEL.
  int defaultCommand = IDCANCEL;
  // In milliseconds, read through modalIdleLimit; resetDriver restores 60000.
  DWORD idleLimit = 60000;
  std::deque<std::function<int(const MessageBoxRecord&)>> boxes;
  std::deque<std::function<FileDialogAnswer(const FileDialogRecord&)>> files;
  std::deque<std::function<void(FolderBrowser&)>> folders;

  std::vector<ModalRecord> modalRecords;
  std::vector<MessageBoxRecord> boxRecords;
  std::vector<FileDialogRecord> fileRecords;
  std::vector<FolderBrowserRecord> folderRecords;

  // Checked by logMessage once before it builds an entry and again before it appends it, so an
  // entry built while stopMessageLog runs is dropped.
  bool logging = false;
  std::vector<LoggedMessage> log;
  int waitCursorShows = 0;
};

DriverState& driver() {
  static DriverState* state = new DriverState;  // outlives every window and thread
  return *state;
}

// Pops the oldest script, so scripts answer in the order they were queued; returns false and
// leaves out untouched when none wait. It takes the driver lock itself, so a caller must not hold
// that non-recursive mutex.
template <class T>
bool takeFirst(std::deque<T>& queue, T& out) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  if (queue.empty()) return false;
  out = std::move(queue.front());
  queue.pop_front();
  return true;
}

// Codes whose lParam logMessage reads as an NMLISTVIEW, whichever control sent them.
bool isListCode(UINT code) {
  return code == LVN_ITEMCHANGING || code == LVN_ITEMCHANGED || code == LVN_INSERTITEM || code == LVN_DELETEITEM ||
         code == LVN_DELETEALLITEMS;
}

// Codes whose lParam logMessage reads as an NMTREEVIEW.
bool isTreeCode(UINT code) {
  return code == TVN_SELCHANGING || code == TVN_SELCHANGED || code == TVN_ITEMEXPANDING || code == TVN_ITEMEXPANDED ||
         code == TVN_DELETEITEM;
}

// Runs a user action on the window's thread, when the window takes input.
bool act(HWND window, WindowKind kind, const std::function<bool(Window&)>& action) {
  // This first lookup only finds the thread to run on. The task looks the window up again there,
  // so a window that is gone by then, has another kind, or takes no input gives false, just as a
  // false from the action does.
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) return false;
  return runOnThread(w->queue, [&]() -> LRESULT {
           std::shared_ptr<Window> again = findWindow(window);
           if (!again || again->kind != kind || !acceptsInput(window)) return FALSE;
           return action(*again) ? TRUE : FALSE;
         }) != 0;
}

// The result stays value-initialized (0, false or empty) when withWindow does not run the reader
// or the window is of another kind, so callers cannot tell a missing window from an empty one.
template <class T>
T inspect(HWND window, WindowKind kind, const std::function<T(Window&)>& read) {
  T result{};
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    if (w.kind == kind) result = read(w);
    return 0;
  });
  return result;
}

}  // namespace

// Takes the first queued script whose templateId is 0 (any dialog) or equals this one; scripts for
// other templates keep their places. With a queue of [101, 0], dialog 102 takes the second and
// leaves 101 queued.
bool takeModalScript(UINT templateId, ModalScript& out) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  std::deque<ModalScript>& modals = driver().modals;
  for (auto it = modals.begin(); it != modals.end(); ++it) {
    if (it->templateId == 0 || it->templateId == templateId) {
      out = std::move(*it);
      modals.erase(it);
      return true;
    }
  }
  return false;
}

int defaultModalCommand() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  return driver().defaultCommand;
}

DWORD modalIdleLimit() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  return driver().idleLimit;
}

void recordModal(const ModalRecord& record) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().modalRecords.push_back(record);
}

bool takeMessageBoxScript(std::function<int(const MessageBoxRecord&)>& out) { return takeFirst(driver().boxes, out); }

void recordMessageBox(const MessageBoxRecord& record) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().boxRecords.push_back(record);
}

bool takeFileDialogScript(std::function<FileDialogAnswer(const FileDialogRecord&)>& out) {
  return takeFirst(driver().files, out);
}

void recordFileDialog(const FileDialogRecord& record) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().fileRecords.push_back(record);
}

bool takeFolderBrowserScript(std::function<void(FolderBrowser&)>& out) { return takeFirst(driver().folders, out); }

void recordFolderBrowser(const FolderBrowserRecord& record) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().folderRecords.push_back(record);
}

void noteWaitCursor() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  ++driver().waitCursorShows;
}

// The flag is read first so nothing is decoded while logging is off; the entry itself is built
// without the driver lock held.
void logMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(driver().mutex);
    if (!driver().logging) return;
  }
  LoggedMessage entry;
  entry.window = window;
  entry.message = message;
  entry.wParam = wParam;
  entry.lParam = lParam;
  entry.threadId = GetCurrentThreadId();
  // WM_COMMAND packs the notification code in the high word, the control id in the low word and
  // the sending control in lParam.
  if (message == WM_COMMAND) {
    entry.code = HIWORD(wParam);
    entry.idFrom = LOWORD(wParam);
    entry.from = reinterpret_cast<HWND>(lParam);
  } else if (message == WM_NOTIFY && lParam != 0) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    entry.code = header->code;
    entry.idFrom = header->idFrom;
    entry.from = header->hwndFrom;
    std::shared_ptr<Window> from = findWindow(header->hwndFrom);
    bool fromList = from && from->kind == WindowKind::ListView;
    if (isListCode(header->code)) {
      const NMLISTVIEW* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
      entry.item = nm->iItem;
      entry.oldState = nm->uOldState;
      entry.newState = nm->uNewState;
      entry.changed = nm->uChanged;
    } else if (fromList && (header->code == NM_CLICK || header->code == NM_DBLCLK)) {
      entry.item = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
    } else if (isTreeCode(header->code)) {
      const NMTREEVIEW* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
      entry.action = nm->action;
      entry.itemOld = nm->itemOld.hItem;
      entry.itemNew = nm->itemNew.hItem;
    }
  }
  std::lock_guard<std::mutex> lock(driver().mutex);
  if (driver().logging) driver().log.push_back(entry);
}

}  // namespace detail

using namespace detail;

// --- User actions ----------------------------------------------------------------------------
bool clickButton(HWND button) {
  // Each action below runs through act: false when the window is missing, of another kind or not
  // taking input, otherwise the control's own result.
  return act(button, WindowKind::Button, [](Window& w) { return buttonClick(w); });
}

bool clickListItem(HWND list, int item, ListPart part) {
  return act(list, WindowKind::ListView, [&](Window& w) { return listClick(w, item, part, false); });
}

bool doubleClickListItem(HWND list, int item) {
  return act(list, WindowKind::ListView, [&](Window& w) { return listClick(w, item, ListPart::Label, true); });
}

// A box already in the wanted state returns true with no click and so sends no notifications;
// otherwise a click on the state icon does it, as a person would.
bool setListItemChecked(HWND list, int item, bool checked) {
  return act(list, WindowKind::ListView, [&](Window& w) {
    return listChecked(w, item) == checked || listClick(w, item, ListPart::StateIcon, false);
  });
}

bool clickTreeItem(HWND tree, HTREEITEM item, TreePart part) {
  return act(tree, WindowKind::TreeView, [&](Window& w) { return treeClick(w, item, part); });
}

// A combo box takes typing as well. Any other window is checked as an Edit, so typing into a
// button fails, and so does a missing window, because act's lookup fails.
bool typeText(HWND edit, const std::string& text) {
  std::shared_ptr<Window> w = findWindow(edit);
  WindowKind kind = w && w->kind == WindowKind::ComboBox ? WindowKind::ComboBox : WindowKind::Edit;
  return act(edit, kind, [&](Window& target) { return editType(target, text); });
}

bool chooseComboItem(HWND combo, int index) {
  return act(combo, WindowKind::ComboBox, [&](Window& w) { return comboChoose(w, index); });
}

// comboFind gives a negative index when no item matches, and then nothing is chosen.
bool chooseComboItem(HWND combo, const std::string& text) {
  return act(combo, WindowKind::ComboBox, [&](Window& w) {
    int index = comboFind(w, text);
    return index >= 0 && comboChoose(w, index);
  });
}

bool clickTab(HWND tab, int index) {
  return act(tab, WindowKind::Tab, [&](Window& w) { return tabClick(w, index); });
}

// Only top-level windows can be closed. It sends WM_SYSCOMMAND SC_CLOSE, as the close box does,
// rather than destroying the window, so the window's own handling decides.
bool closeWindow(HWND window) {
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) return false;
  return runOnThread(w->queue, [&]() -> LRESULT {
           std::shared_ptr<Window> again = findWindow(window);
           if (!again || again->isChild() || !acceptsInput(window)) return FALSE;
           dispatch(window, WM_SYSCOMMAND, SC_CLOSE, 0);
           return TRUE;
         }) != 0;
}

// pressKey passes its modifier bits straight into the display's InputEvent, so both sets of flags
// must have equal values.
static_assert(kKeyShift == kShift && kKeyControl == kControl && kKeyAlt == kAlt, "the display's modifiers");

// The key goes to the window's top-level ancestor, found by climbing parents, and is handled
// directly on that thread rather than posted. Keysyms 0x20 to 0x7E equal their ASCII characters,
// so they also carry text; the time is steady-clock milliseconds cut to unsigned long.
bool pressKey(HWND window, unsigned long keysym, unsigned modifiers) {
  std::shared_ptr<Window> w = findWindow(window);
  if (!w) return false;
  return runOnThread(w->queue, [&]() -> LRESULT {
           std::shared_ptr<Window> top = findWindow(window);
           while (top && top->isChild()) top = findWindow(top->parent);
           if (!top || !acceptsInput(top->hwnd)) return FALSE;
           InputEvent key;
           key.kind = InputEvent::Key;
           key.window = top->hwnd;
           key.keysym = keysym;
           key.modifiers = modifiers;
           if (keysym >= 0x20 && keysym < 0x7F) key.text = std::string(1, static_cast<char>(keysym));
           key.time = static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count());
           handleInput(key);
           return TRUE;
         }) != 0;
}

// --- Scripts and records -----------------------------------------------------------------------
void onModalDialog(std::function<void(CDialog& dialog)> script, UINT templateId) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().modals.push_back(ModalScript{templateId, std::move(script)});
}

void setDefaultModalCommand(int commandId) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().defaultCommand = commandId;
}

void setModalIdleLimit(DWORD milliseconds) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().idleLimit = milliseconds;
}

void onMessageBox(std::function<int(const MessageBoxRecord& box)> answer) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().boxes.push_back(std::move(answer));
}

// Queues one fixed answer, used by the next message box only.
void answerMessageBox(int answer) {
  onMessageBox([answer](const MessageBoxRecord&) { return answer; });
}

void onFileDialog(std::function<FileDialogAnswer(const FileDialogRecord& dialog)> answer) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().files.push_back(std::move(answer));
}

void answerFileDialog(std::vector<std::string> paths) {
  onFileDialog([paths](const FileDialogRecord&) {
    FileDialogAnswer answer;
    answer.ok = true;
    answer.paths = paths;
    return answer;
  });
}

// A default-constructed answer, unlike answerFileDialog, which sets ok and the paths.
void cancelFileDialog() {
  onFileDialog([](const FileDialogRecord&) { return FileDialogAnswer{}; });
}

void onFolderBrowser(std::function<void(FolderBrowser& browser)> script) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().folders.push_back(std::move(script));
}

// When select fails, neither ok nor cancel is called on the browser.
void answerFolderBrowser(const std::string& folder) {
  onFolderBrowser([folder](FolderBrowser& browser) {
    if (browser.select(folder)) browser.ok();
  });
}

void cancelFolderBrowser() {
  onFolderBrowser([](FolderBrowser& browser) { browser.cancel(); });
}

// A copy of one of the driver's record lists, taken under its lock: dialogs on other threads
// keep adding to them.
template <class Record>
static std::vector<Record> copyOf(std::vector<Record> DriverState::*records) {
  std::lock_guard<std::mutex> lock(driver().mutex);
  return driver().*records;
}

std::vector<ModalRecord> modalRecords() { return copyOf(&DriverState::modalRecords); }
std::vector<MessageBoxRecord> messageBoxRecords() { return copyOf(&DriverState::boxRecords); }
std::vector<FileDialogRecord> fileDialogRecords() { return copyOf(&DriverState::fileRecords); }
std::vector<FolderBrowserRecord> folderBrowserRecords() { return copyOf(&DriverState::folderRecords); }

// Counts queued scripts that no dialog has taken yet; after one answerMessageBox and one
// onModalDialog with nothing shown, it is 2.
size_t pendingScripts() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  DriverState& d = driver();
  return d.modals.size() + d.boxes.size() + d.files.size() + d.folders.size();
}

// The defaults here must match DriverState's initializers (IDCANCEL, 60000), since a fresh driver
// and a reset one should behave alike.
void resetDriver() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  DriverState& d = driver();
  d.modals.clear();
  d.boxes.clear();
  d.files.clear();
  d.folders.clear();
  d.defaultCommand = IDCANCEL;
  d.idleLimit = 60000;
  d.modalRecords.clear();
  d.boxRecords.clear();
  d.fileRecords.clear();
  d.folderRecords.clear();
  d.logging = false;
  d.log.clear();
  d.waitCursorShows = 0;
}

// --- Message log -------------------------------------------------------------------------------
void startMessageLog() {
  // Each start clears the earlier log; stopMessageLog keeps the log readable until the next start
  // or reset.
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().log.clear();
  driver().logging = true;
}

void stopMessageLog() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  driver().logging = false;
}

std::vector<LoggedMessage> messageLog() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  return driver().log;
}

std::vector<LoggedMessage> notificationLog(HWND to) {
  // Filters a copy taken under the lock; a null to keeps WM_COMMAND and WM_NOTIFY entries for
  // every window.
  std::vector<LoggedMessage> result;
  for (const LoggedMessage& m : messageLog()) {
    if ((m.message == WM_COMMAND || m.message == WM_NOTIFY) && (to == nullptr || m.window == to)) result.push_back(m);
  }
  return result;
}

// --- Inspection ----------------------------------------------------------------------------------
WindowState windowState(HWND window) {
  WindowState state;
  // Fields are filled only when withWindow runs the callback; enabled is derived from WS_DISABLED,
  // and focused compares with the focus recorded on the window's thread queue.
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    state.exists = true;
    state.className = w.className;
    state.text = w.text;
    state.id = w.id;
    state.style = w.style;
    state.exStyle = w.exStyle;
    state.enabled = !(w.style & WS_DISABLED);
    state.visible = isVisibleChain(w);
    state.focused = w.queue->focus == w.hwnd;
    state.rect = w.rect;
    state.parent = w.parent;
    state.owner = w.owner;
    state.font = w.font;
    state.threadId = w.queue->threadId;
    return 0;
  });
  return state;
}

std::vector<HWND> childWindows(HWND parent) {
  std::vector<HWND> children;
  withWindow(parent, 0, [&](Window& w) -> LRESULT {
    children = w.children;
    return 0;
  });
  return children;
}

// Depth-first: each child is checked before its own descendants, so a match deep under an earlier
// child wins over a later direct child. The id is cut to its low 16 bits, the width WM_COMMAND
// gives control ids.
HWND findChild(HWND root, int id) {
  for (HWND child : childWindows(root)) {
    if (windowState(child).id == (id & 0xffff)) return child;
    if (HWND deeper = findChild(child, id)) return deeper;
  }
  return nullptr;
}

// Includes hidden windows and those of every thread, unlike the set Display shows.
std::vector<HWND> topLevelWindows() {
  std::vector<HWND> result;
  for (const std::shared_ptr<Window>& w : allWindows()) {
    if (w && !w->isChild() && !w->destroying) result.push_back(w->hwnd);
  }
  return result;
}

ListState listState(HWND list) { return inspect<ListState>(list, WindowKind::ListView, listStateOf); }
TreeState treeState(HWND tree) { return inspect<TreeState>(tree, WindowKind::TreeView, treeStateOf); }
ComboState comboState(HWND combo) { return inspect<ComboState>(combo, WindowKind::ComboBox, comboStateOf); }
ProgressState progressState(HWND progress) {
  return inspect<ProgressState>(progress, WindowKind::Progress, progressStateOf);
}
TabState tabState(HWND tab) { return inspect<TabState>(tab, WindowKind::Tab, tabStateOf); }
int buttonCheck(HWND button) { return inspect<int>(button, WindowKind::Button, buttonCheckOf); }

// Reads the window's last painted surface, row by row: width 100 and (3, 2) read pixel 203.
// CLR_INVALID means there is no surface or the point lies outside it.
COLORREF pixelAt(HWND window, int x, int y) {
  COLORREF color = CLR_INVALID;
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    if (w.surface && x >= 0 && y >= 0 && x < w.surface->width && y < w.surface->height) {
      color =
          w.surface->pixels[static_cast<size_t>(y) * static_cast<size_t>(w.surface->width) + static_cast<size_t>(x)];
    }
    return 0;
  });
  return color;
}

std::vector<TextRun> textRuns(HWND window) {
  std::vector<TextRun> runs;
  withWindow(window, 0, [&](Window& w) -> LRESULT {
    if (w.surface) runs = w.surface->texts;
    return 0;
  });
  return runs;
}

int waitCursorShows() {
  std::lock_guard<std::mutex> lock(driver().mutex);
  return driver().waitCursorShows;
}

}  // namespace ui
