// Kernel services of the Win32 platform, stood in for on POSIX.
//
// What the system's code calls is declared here, under the names it calls, and little besides
// (PLATFORM.md says what).
// Paths use '/', the narrow code page is UTF-8, handles are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The platform libraries are compiled with hidden visibility: what the headers under
// platform/*/include declare, between these pragmas, is what they export.
#pragma GCC visibility push(default)

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HMODULE;
typedef HMODULE HINSTANCE;
typedef void (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// File attributes
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// Error codes shared by the kernel and the registry stand-ins
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_BADDB 1009L
#define ERROR_KEY_HAS_CHILDREN 1020L
#define ERROR_DISK_FULL 112L
#define ERROR_BUSY 170L
#define ERROR_KEY_DELETED 1018L
#define ERROR_INVALID_WINDOW_HANDLE 1400L

DWORD GetLastError();
void SetLastError(DWORD code);

// --- Environment ---------------------------------------------------------------
// A null value removes the variable.
BOOL SetEnvironmentVariable(LPCSTR name, LPCSTR value);
// Expands every %NAME% of a set variable; unknown ones stay as written. Returns the
// size needed including the terminator.
DWORD ExpandEnvironmentStrings(LPCSTR source, LPSTR dest, DWORD size);

// --- Files ---------------------------------------------------------------------
struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  uint64_t nFileSize;
  char cFileName[MAX_PATH];
};
// `pattern` is a folder and a file pattern ("dir/*.jar", "dir/*", "dir/name.class").
// A "*.suffix" pattern matches the suffix without regard to case; dangling links are skipped.
// Entries come sorted by name, case ignored; "." and ".." are never reported. A name
// without '*' or '?' is looked up exactly as written.
HANDLE FindFirstFile(LPCSTR pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);

// --- Modules -------------------------------------------------------------------
// A name without '/' that is not found as given is also tried in its Linux spelling
// ("jvm.dll" and "jvm" as "libjvm.so"). Failures leave their text in win32::lastLoadError().
HMODULE LoadLibrary(LPCSTR path);
// Only modules already loaded into the process (no loading).
HMODULE GetModuleHandle(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// Full path of a loaded module (the program itself for a null module). Returns the length
// copied without the terminator; `size` when the path had to be cut (ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

// --- Synchronisation -----------------------------------------------------------
struct CRITICAL_SECTION {
  void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

// --- Thread-local slots --------------------------------------------------------
#define TLS_OUT_OF_INDEXES (static_cast<DWORD>(0xFFFFFFFFu))
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);

// --- Message boxes and broadcasts ----------------------------------------------
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<intptr_t>(0xffff)))
#define WM_SETTINGCHANGE 0x001A
#define SMTO_ABORTIFHUNG 0x0002

// Never blocks: the box is recorded in the message-box journal and answered with the
// scripted answer. Without one (win32::setMessageBoxAnswer) it takes its default button, as
// Enter would (win32::defaultMessageBoxButton), and is printed to standard error with its
// caption, its text and that answer.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           DWORD* result);

namespace win32 {

// One recorded message box or broadcast.
struct JournalEntry {
  std::string kind;     // "MessageBox" or "Broadcast"
  std::string caption;  // box caption; for a broadcast the message number in decimal
  std::string text;     // box text; for a broadcast the lParam text ("Environment")
  UINT type = 0;
};

// The journal of this process. When the environment variable KAVRIN_JOURNAL names a file,
// every entry is also appended to it as one line: kind<TAB>caption<TAB>text.
std::vector<JournalEntry> journal();
void clearJournal();
// Answer given by the next message boxes (their default button when unset; 0 unsets it).
void setMessageBoxAnswer(int answer);
// The default button of a box of `type`: its first button (IDOK, IDYES...), or its second or
// third with MB_DEFBUTTON2 or MB_DEFBUTTON3.
int defaultMessageBoxButton(UINT type);
// Records a message box that someone else answered (a script of the user interface's driver):
// the journal only, nothing printed.
void journalMessageBox(LPCSTR text, LPCSTR caption, UINT type);
// A person who answers the boxes that no set answer does (a live display): null forgets it.
using MessageBoxPresenter = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void setMessageBoxPresenter(MessageBoxPresenter presenter);

// std::string conveniences over the calls above.
bool getEnv(const std::string& name, std::string& value);
std::string expandEnvironment(const std::string& text);
bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// Whether `path` starts with a drive letter ("C:", "C:\src", "C:/src"): a full name written on
// Windows, which names no file here.
bool hasDriveLetter(const std::string& path);
// The full, normal name of `path`: a relative one taken from `folder` (the current folder when
// empty), then ".", ".." and doubled '/' resolved by the names alone (links are not followed), no
// '/' at the end but for "/" itself. Two names of one file in one folder come out the same. A
// name with a drive letter ("C:\src\a.cpp", written on Windows) is a full one: "C:/src/a.cpp".
std::string fullPathName(const std::string& path, const std::string& folder = std::string());
// Names (not paths) of the entries of `folder` whose names end with `suffix`, case ignored,
// sorted; dangling links skipped. An empty suffix lists every entry except "." and "..".
std::vector<std::string> listFolder(const std::string& folder, const std::string& suffix);
// `text` without the characters of `blanks` at either end.
std::string trim(const std::string& text, const char* blanks);
// Appends the blank-separated (space, tab) words of `text` to `words`; double quotes group
// blanks into a word and are taken off. False when a double quote is left open; the words up
// to there, the open one last, are appended all the same.
bool splitQuotedWords(const std::string& text, std::vector<std::string>& words);
// Text of the last LoadLibrary/GetProcAddress failure.
std::string lastLoadError();
// Registers a function run on each thread's exit with the slot's last non-null value
// (a thread-local slot with a destructor).
DWORD tlsAllocWithDestructor(void (*destructor)(void*));
// The Win32 error code that stands for a POSIX errno value.
DWORD errorFromErrno(int err);

// --- The lock of a shared file -----------------------------------------------------
// The exclusive lock that processes sharing a file (the registry file, the global settings) take
// from their reading of it to their save of the changed content, so that no change of another is
// lost: a lock (flock) on the lock file beside the file that `path` leads to (lockFilePath), made
// when missing and left in place, so that every name of the file (a link to it, a link to its
// folder) takes the one lock. A link in the lock file's place is not followed and nothing is
// written into the lock file. Held while the object lives or until unlock.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits while another holds the lock of `path`, then holds it: 0, or the errno value of the
  // failure (the lock file cannot be made, say; EISDIR or EINVAL when something that is no regular
  // file has its name, ELOOP for a symbolic link), in which case nothing is held.
  int lock(const std::string& path);
  // The lock file of `path`, which messages of a failed lock name: the full name of the file that
  // `path` leads to, every link followed, + ".lock" (for a name not there yet, its folder's).
  static std::string lockFilePath(const std::string& path);
  void unlock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// --- Whole-file saves and reads --------------------------------------------------
// Where the temporary file of a save goes, beside the file "dir/name": "dir/name.kavrin-save-N"
// (Beside) or "dir/.name.kavrin-save-N" (Hidden), N being the temporary's own inode number in
// lowercase hex.
enum class TempName { Beside, Hidden };
// What a save does with a symbolic link at the file's name: it saves the file the link leads to
// (Follow), or it replaces the link itself and leaves what it leads to alone (Replace).
enum class LinkRule { Follow, Replace };
// A save in two steps, for a writer that learns whether it may write a name before it has the
// content: begin() looks at the name and makes the temporary file in the same folder, commit()
// writes the content into it and renames it over the name, so that the file always holds either
// its former content or the new one. Only a regular file or a new name is written: a folder is
// refused (EISDIR), and so is anything else that is no regular file, a device, a FIFO or a socket
// (EINVAL), which is never opened; with LinkRule::Follow this holds for what a link leads to. A
// file that is read-only (no write bit in its mode: checked out read-only, say) is not replaced:
// EACCES, whoever saves, root too. The file keeps its owner, group, permissions and access ACL
// (0644 for a new one; a link replaced is a new one); a file whose owner or group the saving user
// cannot give the new one (another user's, unless root saves) is refused: EPERM. The temporaries
// that earlier saves of the same file left behind when their process was killed are removed by
// begin(): only a file under a name a save made, that is what that name says (the inode number
// it names, or empty before its renaming), and whose save holds no lock on it; a save at work in
// another process keeps its own (it holds that lock until its rename), and any other file stays.
// A save not committed removes its temporary when it ends (or is abandoned).
class FileSave {
 public:
  FileSave() = default;
  ~FileSave();
  FileSave(const FileSave&) = delete;
  FileSave& operator=(const FileSave&) = delete;
  // 0, or the errno value of the refusal or failure (nothing is then made).
  int begin(const std::string& path, TempName naming, LinkRule links);
  // 0, or the errno value of the failure, in which case the temporary is removed and the file left
  // as it was. With `flush` the content reaches the disk before the rename (fsync).
  int commit(const std::string& content, bool flush = true);
  void abandon();
  bool begun() const { return fd_ >= 0; }

 private:
  std::string path_;    // as given
  std::string target_;  // what the temporary is renamed to
  std::string temp_;
  int fd_ = -1;
};
// While an object of this class lives, the saves of its thread read each folder once for the
// temporaries that killed saves left there, not once per save: a run that saves thousands of
// files into one folder (a generation) takes time in proportion to them. Temporaries that other
// processes leave meanwhile are seen by later saves.
class SaveBatch {
 public:
  SaveBatch();
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;
  // The names in `folder` that may be temporaries, as the batch's first save there found them,
  // less those that its saves have taken since.
  std::vector<std::string>& namesIn(const std::string& folder);

 private:
  SaveBatch* previous_;
  std::map<std::string, std::vector<std::string>> folders_;
};
// A whole save of `content` at `path` (FileSave, a link followed), flushed: 0 or the errno value.
int replaceFile(const std::string& path, TempName naming, const std::string& content);
// Appends `text` to the file at `path` (made when missing) and closes it: 0, or the errno value
// of the failure. A symbolic link in its place is not written through (ELOOP), nor is anything
// that is no regular file (EISDIR, EINVAL), which is not opened either. Failures injected for
// saves of its name strike here too.
int appendToFile(const std::string& path, const std::string& text);
// What stands at `path` where only a file may: EISDIR for a folder, EINVAL for anything else that is
// no regular file (a device, a FIFO, a socket), 0 for a regular file or nothing at all. With
// `followLink` a symbolic link is judged by what it leads to, else it counts as a file (0).
int notAFile(const std::string& path, bool followLink);
// Whether `path` (a link not followed) is still a name of the file open as `fd`: what a remover
// checks, holding the file's lock, before it removes the name.
bool namesFile(const std::string& path, int fd);
// Opens for reading the regular file at `path` (a link is followed) of at most `limit` bytes: 0
// and the descriptor in `fd`, or the errno value: EISDIR for a folder, EINVAL for anything else
// that is no regular file (a FIFO, a device), which is never opened, so never waited on nor read
// without end; EFBIG for a file larger than `limit`.
int openRegularFile(const std::string& path, uint64_t limit, int& fd);
// Reads the whole of such a file into `content`: 0, or the errno value of openRegularFile, of the
// reading, EFBIG for a file that grew past `limit` while it was read, ENOMEM when it does not fit
// into memory.
int readWholeFile(const std::string& path, uint64_t limit, std::string& content);
// Where the symbolic link `path` leads (its full name; the link's text when it leads nowhere), ""
// when `path` is no link.
std::string linkTarget(const std::string& path);
// What the failure `err` of a save or read of `path` was, for a message that follows
// "Cannot save <path>: ": "it is read-only", "it is a FIFO", "it is a link to /x/d, a character
// device", "it is larger than 64 MiB" (the `limit` of the read), "it belongs to nobody:nogroup,
// which a save by alice cannot keep", ... or the system's text.
std::string fileFailureText(const std::string& path, int err, uint64_t limit = 0);
// `text` as a message quotes it: the whole when it has at most `most` bytes, else its start and
// "...".
std::string excerpt(const std::string& text, size_t most = 60);
// Tests: saves of a file whose path ends with `fileName` (and appends to it) fail with `error`
// (not 0, e.g. ENOSPC) once `afterBytes` bytes of it were written, or the process is killed
// (SIGKILL) at that point. Both stay in force until cleared.
void injectWriteFailure(const std::string& fileName, int error, size_t afterBytes = 0);
void injectKillDuringWrite(const std::string& fileName, size_t afterBytes);
void clearWriteFailures();

}  // namespace win32

#pragma GCC visibility pop
