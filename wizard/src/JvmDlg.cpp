/*
 * Provides a modal dialog that edits one JVM definition: a name, a JDK home, a JRE home, and a
 * list mixing scanned JRE archives with paths the user added. SetJvm supplies the data before
 * DoModal, and OnInitDialog fills the controls from it. Choosing or typing a JDK home finds its
 * runtime with runtimeOfJdk and passes it to TakeRuntime. TakeRuntime fills the JRE field and
 * calls ScanJreLibraries, which rebuilds the list and the m_scan snapshot. Add, Edit and Remove
 * change only m_addedPaths and their rows. OnOK checks the three fields and builds m_jvm from
 * m_scan.
 */
#include "JvmDlg.h"

#include "ClassRepository.h"
#include "JavaImage.h"
#include "JavaLayout.h"
#include "PageSupport.h"
#include "UiResources.h"
#include "WizardControls.h"

#include <unistd.h>

#include <vector>

namespace {

// Size of the file dialog's name buffer, in characters, passed as nMaxFile.
constexpr DWORD kFileBufferSize = 200000;

// The filter is pairs of description and pattern separated by '|' and ended by "||", as
// CFileDialog expects.
const char kArchiveFilter[] = "Java Files(*.jar *.zip)|*.jar;*.zip|Jar Files (*.jar)|*.jar|Zip Files (*.zip)|*.zip||";

std::string windowText(const CWnd& window) {
  CString text;
  window.GetWindowText(text);
  return text.str();
}

// The shell's folder browser, starting in `start`; the folder chosen, or empty on Cancel.
std::string browseForFolder(CWnd* owner, const char* title, const std::string& start) {
  // The browser's callback starts in the process's current directory.
  if (!start.empty() && chdir(start.c_str()) != 0) {
    // A folder that does not exist: the browser starts where the process is.
  }
  // displayName receives only the chosen item's display name; the full path comes from
  // SHGetPathFromIDList below.
  char displayName[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = owner->GetSafeHwnd();
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  // BIF_RETURNONLYFSDIRS limits the choice to file-system folders, so the item can be turned into
  // a path.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE;
  info.lpfn = BrowseFolderCallback;
  LPITEMIDLIST item = SHBrowseForFolder(&info);
  if (item == nullptr) return std::string();
  char path[MAX_PATH] = {};
  BOOL ok = SHGetPathFromIDList(item, path);
  // The shell's ID list is freed after its path has been copied, whether or not the copy
  // succeeded.
  ILFree(item);
  return ok ? std::string(path) : std::string();
}

// Returns true when at least one entry matches the wildcard pattern, and closes the search handle
// before returning.
bool anyFileMatches(const std::string& pattern) {
  WIN32_FIND_DATA found;
  HANDLE find = FindFirstFile(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The runtime of a JDK home: its jre folder when it has one with libraries (before Java 9);
// the home itself when it holds a VM library and a class library (a JDK of today is its own
// runtime, and a JRE given for a JDK is one); empty when the folder holds no runtime.
std::string runtimeOfJdk(const std::string& home) {
  if (home.empty()) return std::string();
  // A match in jre/lib makes the jre subfolder the runtime, ahead of the home itself. For example,
  // a home C:/jdk8 with a jre/lib folder gives "C:/jdk8/jre".
  if (anyFileMatches(home + "/jre/lib/*")) return home + "/jre";
  // Otherwise the home must hold the runtime library file and also either a class library or
  // archives in lib.
  if (javalayout::isRegularFile(javalayout::runtimeLibraryPath(home)) &&
      (!jdkClassLibrary(home, false).empty() || !libraryArchivesOf(home + "/lib").empty()))
    return home;
  return std::string();
}

}  // namespace

// Builds the dialog's layout as an in-memory template and registers it under IDD_JVM_DIALOG. Each
// control entry gives an id, a window class, a text, a position and size, a style and an extended
// style.
void registerJvmDialogTemplate() {
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD edit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate dialog;
  dialog.cx = 322;
  dialog.cy = 222;
  dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  dialog.controls = {
      {IDC_STATIC, WC_STATIC, "Name:", 4, 8, 69, 8, WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, 0},
      {IDC_JVM_NAME, WC_EDIT, "", 79, 4, 239, 14, edit, 0},
      {IDC_STATIC, WC_STATIC, "JRE home directory:", 4, 21, 69, 8, WS_VISIBLE | SS_LEFT, 0},
      {IDC_JRE_HOME, WC_EDIT, "", 79, 19, 184, 14, edit, 0},
      {IDC_BROWSE_JRE, WC_BUTTON, "Browse...", 268, 19, 50, 14, button, 0},
      {IDC_STATIC, WC_STATIC, "JDK home directory:", 4, 37, 69, 8, WS_VISIBLE | SS_LEFT, 0},
      {IDC_JDK_HOME, WC_EDIT, "", 79, 35, 184, 14, edit, 0},
      {IDC_BROWSE_JDK, WC_BUTTON, "Browse...", 268, 36, 50, 14, button, 0},
      {IDC_STATIC, WC_STATIC, "JRE global libraries:", 4, 55, 75, 8, WS_VISIBLE | SS_LEFT, 0},
      {IDC_LIBRARY_LIST, WC_LISTVIEW, "", 4, 68, 238, 94,
       WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP |
           LVS_NOCOLUMNHEADER,
       0},
      {IDC_ADD_JARS, WC_BUTTON, "Add External JARs...", 245, 68, 73, 14, button, 0},
      {IDC_EDIT_JAR, WC_BUTTON, "Edit...", 245, 85, 73, 14, button, 0},
      {IDC_REMOVE_JAR, WC_BUTTON, "Remove", 245, 102, 73, 14, button, 0},
      {IDC_JVM_MESSAGE, WC_STATIC, "", 4, 166, 234, 15, WS_VISIBLE | SS_LEFT, 0},
      {IDOK, WC_BUTTON, "OK", 215, 204, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      {IDCANCEL, WC_BUTTON, "Cancel", 268, 204, 50, 14, button, 0},
  };
  ui::registerDialog(IDD_JVM_DIALOG, dialog);
}

BEGIN_MESSAGE_MAP(CJvmDlg, CDialog)
  ON_BN_CLICKED(IDC_ADD_JARS, OnAddExternalJars)
  ON_BN_CLICKED(IDC_EDIT_JAR, OnEditJar)
  ON_BN_CLICKED(IDC_BROWSE_JDK, OnBrowseJdk)
  ON_BN_CLICKED(IDC_BROWSE_JRE, OnBrowseJre)
  ON_BN_CLICKED(IDC_REMOVE_JAR, OnRemoveJar)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_LIBRARY_LIST, OnLibraryChanged)
  ON_EN_CHANGE(IDC_JDK_HOME, OnJdkChanged)
END_MESSAGE_MAP()

CJvmDlg::CJvmDlg(CWnd* parent) : CDialog(IDD, parent), m_currentRow(-1), m_bSettingJdk(false) { CreateImages(); }

// Called from both the constructor and OnInitDialog; once the list exists, later calls return at
// once. Each image is as wide as the strip is high, so a strip 16 pixels high gives 16x16 images.
// If the bitmap fails to load, no image list is created.
void CJvmDlg::CreateImages() {
  if (m_images.GetSafeHandle() != nullptr) return;
  // Images as wide as the strip is high.
  CBitmap strip;
  BITMAP info{};
  if (!strip.LoadBitmap(IDB_WIZARD_IMAGES) || strip.GetBitmap(&info) == 0 || info.bmHeight <= 0) return;
  m_images.Create(IDB_WIZARD_IMAGES, info.bmHeight, 1, kWizardImageMask);
}

// Must be called before DoModal, because OnInitDialog reads all three values. A null addedPaths
// gives an empty set.
void CJvmDlg::SetJvm(CString title, const std::set<std::string>* addedPaths, JvmDefinition jvm) {
  m_title = title;
  m_addedPaths = addedPaths != nullptr ? *addedPaths : std::set<std::string>();
  m_jvm = std::move(jvm);
}

// Holds the dialog's result only after OnOK has filled it; until then it holds what SetJvm gave.
JvmDefinition& CJvmDlg::GetJvm() { return m_jvm; }

std::set<std::string>& CJvmDlg::GetAddedPaths() { return m_addedPaths; }

void CJvmDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_JVM_NAME, m_editName);
  DDX_Control(dx, IDC_BROWSE_JRE, m_btnBrowseJre);
  DDX_Control(dx, IDC_BROWSE_JDK, m_btnBrowseJdk);
  DDX_Control(dx, IDC_REMOVE_JAR, m_btnRemoveJar);
  DDX_Control(dx, IDC_EDIT_JAR, m_btnEditJar);
  DDX_Control(dx, IDC_ADD_JARS, m_btnAddJars);
  DDX_Control(dx, IDC_JVM_MESSAGE, m_staticMessage);
  DDX_Control(dx, IDC_JRE_HOME, m_editJre);
  DDX_Control(dx, IDC_JDK_HOME, m_editJdk);
  DDX_Control(dx, IDC_LIBRARY_LIST, m_libraryList);
}

BOOL CJvmDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_title);
  CreateImages();
  wizardpages::InitReportList(m_libraryList, LVS_EX_FULLROWSELECT, {{"", 500}});
  m_libraryList.SetImageList(&m_images, LVSIL_SMALL);

  m_editName.SetWindowText(m_jvm.strName.c_str());
  m_editJre.SetWindowText(m_jvm.strJREPath.c_str());
  // The JDK text goes through SetJdkText, so OnJdkChanged does not react to it and overwrite the
  // JRE path just loaded.
  SetJdkText(m_jvm.strJDKPath);

  // The definition's libraries are listed first, then the added paths, each appended at the
  // bottom.
  for (const std::string& library : m_jvm.setLibraries) AppendLibraryRow(library);
  for (const std::string& path : m_addedPaths) AppendLibraryRow(path);
  SelectFirstRow();

  // With no JDK home, the JRE field and its Browse button stay disabled until a JDK is typed or
  // browsed.
  if (m_editJdk.GetWindowTextLength() == 0) {
    m_editJre.EnableWindow(FALSE);
    m_btnBrowseJre.EnableWindow(FALSE);
  }
  return TRUE;
}

void CJvmDlg::AppendLibraryRow(const std::string& path) {
  m_libraryList.InsertItem(m_libraryList.GetItemCount(), path.c_str(), kImageArchive);
}

// SetItemState sends LVN_ITEMCHANGED, so OnLibraryChanged enables Edit and Remove if row 0 is an
// added path.
void CJvmDlg::SelectFirstRow() {
  // Edit and Remove wait for a row of an added path to be selected.
  m_btnEditJar.EnableWindow(FALSE);
  m_btnRemoveJar.EnableWindow(FALSE);
  m_currentRow = -1;
  if (m_libraryList.GetItemCount() == 0) return;
  m_libraryList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  m_currentRow = 0;
}

std::string CJvmDlg::LibraryText(int row) const {
  // An out-of-range row gives an empty string. The text is cut to 999 characters.
  if (row < 0 || row >= m_libraryList.GetItemCount()) return std::string();
  char buffer[1000] = {};
  m_libraryList.GetItemText(row, 0, buffer, sizeof buffer);
  return buffer;
}

// LVFI_STRING matches whole item texts, without regard to case. The result is -1 when no row
// matches.
int CJvmDlg::FindLibraryRow(const std::string& path) const {
  LVFINDINFO find{};
  find.flags = LVFI_STRING;
  find.psz = path.c_str();
  return m_libraryList.FindItem(&find);
}

void CJvmDlg::SetJdkText(const std::string& text) {
  // SetWindowText sends EN_CHANGE before it returns, and this flag makes OnJdkChanged ignore the
  // change the code itself makes.
  m_bSettingJdk = true;
  m_editJdk.SetWindowText(text.c_str());
  m_bSettingJdk = false;
}

void CJvmDlg::TakeRuntime(const std::string& runtime) {
  m_editJre.SetWindowText(runtime.c_str());
  m_editJre.EnableWindow(TRUE);
  m_btnBrowseJre.EnableWindow(TRUE);
  // The library list is rebuilt from the new runtime, and the added paths are kept.
  ScanJreLibraries();
  // Both paths are given now: a message asking for either of them is no longer true.
  if (m_editName.GetWindowTextLength() != 0) m_staticMessage.SetWindowText("");
}

void CJvmDlg::OnBrowseJdk() {
  std::string folder = browseForFolder(this, "Select JDK Home", windowText(m_editJdk));
  if (folder.empty()) return;
  const std::string runtime = runtimeOfJdk(folder);
  // A folder with no runtime is ignored, and neither path changes.
  if (runtime.empty()) return;
  SetJdkText(folder);
  TakeRuntime(runtime);
}

void CJvmDlg::OnJdkChanged() {
  // Runs on every keystroke in the JDK field.
  if (m_bSettingJdk) return;
  // A JDK path typed in: the JRE can be given now, and the runtime in the folder is taken as
  // Browse takes it.
  const std::string jdk = windowText(m_editJdk);
  if (!jdk.empty()) {
    m_editJre.EnableWindow(TRUE);
    m_btnBrowseJre.EnableWindow(TRUE);
  }
  const std::string runtime = runtimeOfJdk(jdk);
  // A runtime equal to the current JRE text is not taken again, so further typing that still
  // resolves to the same runtime does not rebuild the list. Clearing the field leaves the JRE as
  // it is.
  if (!runtime.empty() && runtime != windowText(m_editJre)) TakeRuntime(runtime);
}

void CJvmDlg::OnBrowseJre() {
  // Unlike the JDK Browse, any folder is accepted here, with no check for a runtime.
  std::string folder = browseForFolder(this, "Select JRE Home", windowText(m_editJre));
  if (folder.empty()) return;
  m_editJre.SetWindowText(folder.c_str());
  ScanJreLibraries();
}

void CJvmDlg::ScanJreLibraries() {
  // All rows and columns are removed, then one column 500 wide is recreated.
  m_libraryList.DeleteAllItems();
  while (m_libraryList.DeleteColumn(0)) {
  }
  m_libraryList.InsertColumn(0, "", LVCFMT_LEFT, 500);

  const std::string jre = windowText(m_editJre);
  const std::string lib = jre + "/lib";
  const std::string ext = lib + "/ext";
  const std::string javaws = jre + "/javaws";
  // m_scan records the fields as they are at scan time; OnOK replaces the three text fields again,
  // so only its libraries last.
  m_scan.strName = windowText(m_editName);
  m_scan.strJREPath = jre;
  m_scan.strJDKPath = windowText(m_editJdk);
  m_scan.setLibraries.clear();
  m_scan.setAddedPaths.clear();

  // The JDK's own class library (its jmods, or the modules of its image) below the archives.
  for (const std::string& path : jdkClassLibrary(jre, true)) {
    // Every row is inserted at index 0, so a later insert lands above an earlier one. From top to
    // bottom the list ends as: added paths, javaws, ext and lib archives, then the class library.
    // Inserting A then B gives B above A.
    m_libraryList.InsertItem(0, path.c_str(), kImageArchive);
    m_scan.setLibraries.insert(path);
  }
  for (const std::string& folder : {lib, ext, javaws}) {
    for (const std::string& path : libraryArchivesOf(folder)) {
      m_libraryList.InsertItem(0, path.c_str(), kImageArchive);
      m_scan.setLibraries.insert(path);
    }
  }
  // The added paths end up above the libraries.
  for (const std::string& path : m_addedPaths) m_libraryList.InsertItem(0, path.c_str(), kImageArchive);
  // The top row is selected, which is an added path whenever there are any.
  SelectFirstRow();
}

void CJvmDlg::OnLibraryChanged(NMHDR* header, LRESULT* result) {
  const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
  *result = 0;
  // Only state changes count; changes to text or image are ignored.
  if ((change->uChanged & LVIF_STATE) == 0) return;
  if ((change->uNewState & LVIS_SELECTED) != 0) {
    // Edit and Remove are enabled by whether the row's text is one of m_addedPaths.
    m_currentRow = change->iItem;
    // A JRE library cannot be edited or removed, an added path can.
    BOOL added = m_addedPaths.count(LibraryText(change->iItem)) != 0 ? TRUE : FALSE;
    m_btnEditJar.EnableWindow(added);
    m_btnRemoveJar.EnableWindow(added);
  } else if ((change->uOldState & LVIS_SELECTED) != 0 && change->iItem == m_currentRow) {
    m_currentRow = -1;
    m_btnEditJar.EnableWindow(FALSE);
    m_btnRemoveJar.EnableWindow(FALSE);
  }
}

std::string CJvmDlg::ChooseArchive(const std::string& initialName) {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kArchiveFilter, this);
  std::vector<char> name(kFileBufferSize, '\0');
  // The buffer is pre-filled with the current name, so the dialog opens on it. The copy leaves at
  // least one terminating zero.
  initialName.copy(name.data(), std::min(initialName.size(), name.size() - 1));
  dialog.m_ofn.lpstrFile = name.data();
  dialog.m_ofn.nMaxFile = kFileBufferSize;
  // Cancel gives an empty string, and every caller treats that as "no change".
  if (dialog.DoModal() != IDOK) return std::string();
  return dialog.GetPathName().str();
}

void CJvmDlg::OnAddExternalJars() {
  std::string path = ChooseArchive(std::string());
  if (path.empty()) return;
  int listed = FindLibraryRow(path);
  // A path already in the list is only selected, so no duplicate row is added.
  if (listed != -1) {
    m_libraryList.SetItemState(listed, LVIS_SELECTED, LVIS_SELECTED);
    return;
  }
  for (int row = 0; row < m_libraryList.GetItemCount(); ++row) {
    if (LibraryText(row) == path) return;
  }
  m_addedPaths.insert(path);
  // A new path is recorded and appended at the bottom of the list.
  AppendLibraryRow(path);
}

void CJvmDlg::OnEditJar() {
  // Acts only while the current row is still selected. Edit is enabled only for added paths.
  if (m_currentRow < 0 || m_currentRow >= m_libraryList.GetItemCount() ||
      m_libraryList.GetItemState(m_currentRow, LVIS_SELECTED) == 0) {
    return;
  }
  const int row = m_currentRow;
  const std::string former = LibraryText(row);
  std::string path = ChooseArchive(former);
  if (path.empty()) return;
  int listed = FindLibraryRow(path);
  // Choosing a path that is already listed selects that row and leaves the edited row as it was.
  if (listed != -1) {
    m_libraryList.SetItemState(listed, LVIS_SELECTED, LVIS_SELECTED);
    return;
  }
  // The set and the row change together, and the row stays selected with the new text.
  m_addedPaths.erase(former);
  m_addedPaths.insert(path);
  m_libraryList.SetItem(row, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_STATE, path.c_str(), kImageArchive, LVIS_SELECTED,
                        LVIS_SELECTED, 0);
}

void CJvmDlg::OnRemoveJar() {
  if (m_currentRow < 0 || m_currentRow >= m_libraryList.GetItemCount()) return;
  const std::string path = LibraryText(m_currentRow);
  // The text is checked against m_addedPaths again, so a JRE row is never deleted here.
  if (m_addedPaths.count(path) == 0) return;  // a JRE library stays
  m_addedPaths.erase(path);
  m_libraryList.DeleteItem(m_currentRow);
  m_currentRow = -1;
  m_btnEditJar.EnableWindow(FALSE);
  m_btnRemoveJar.EnableWindow(FALSE);
  // Remove, pressed at the keys, had the focus: the list takes the keys.
  if (::GetFocus() == nullptr) m_libraryList.SetFocus();
  const int count = m_libraryList.GetItemCount();
  // The last row is then selected, and its change notice sets Edit and Remove again. For example,
  // removing row 1 of 4 leaves 3 rows, and row 2 becomes selected.
  if (count > 0) m_libraryList.SetItemState(count - 1, LVIS_SELECTED, LVIS_SELECTED);
}

// A missing entry is named in the message and its field takes the focus, so that the keys go on
// there.
void CJvmDlg::OnOK() {
  const std::string name = windowText(m_editName);
  const std::string jdk = windowText(m_editJdk);
  const std::string jre = windowText(m_editJre);
  // The fields are checked in the order name, JDK, JRE, and only the first missing one is
  // reported.
  if (name.empty()) {
    m_staticMessage.SetWindowText("Enter JVM Name: type a name for this JVM");
    m_editName.SetFocus();
    return;
  }
  if (jdk.empty()) {
    m_staticMessage.SetWindowText("Enter JDK Path: type the JDK home directory or use Browse...");
    m_editJdk.SetFocus();
    return;
  }
  if (jre.empty()) {
    // Whatever left the field disabled, it takes the path now.
    m_editJre.EnableWindow(TRUE);
    m_btnBrowseJre.EnableWindow(TRUE);
    m_staticMessage.SetWindowText("Enter JRE Path: the JDK home holds no JRE; type its path or use Browse...");
    m_editJre.SetFocus();
    return;
  }
  // m_scan supplies the libraries of the last scan, and the three fields as typed now replace its
  // snapshot, so edits made after the scan still count.
  m_jvm = m_scan;
  m_jvm.strName = name;
  m_jvm.strJREPath = jre;
  m_jvm.strJDKPath = jdk;
  CDialog::OnOK();
}
