/*
 * Keeps the list of Java modules (.jar, .zip and .class files) in the shared module map and class
 * settings map that SetModel supplies. Add and Remove only wait for a job slot and call StartJob,
 * true for adding and false for removing. RunAddJob and RunRemoveJob do the work and return false
 * once m_bStop is set. Adding a .class file parses it and records the class's path, type and
 * native flag. Removing drops the class settings of the class file, or of every class whose path
 * is the removed module. OnShowWindow rebuilds the list from the module map each time the page
 * appears.
 */
#include "ModulesPage.h"

#include "ClassRepository.h"
#include "PageSupport.h"
#include "PercentBar.h"
#include "ProxyGenerator.h"

#include <strings.h>

#include <cstring>
#include <exception>
#include <vector>

namespace {

// Size of the file dialog's name buffer: room for many files chosen at once.
constexpr DWORD kFileBufferSize = 200000;

// File dialog filter in MFC form: description and pattern pairs joined by '|', ending with "||".
const char kModuleFilter[] =
    "Java Files(*.jar *.zip *.class)|*.jar;*.zip;*.class|Jar Files (*.jar)|*.jar|"
    "Zip Files (*.zip)|*.zip|Class Files (*.class)|*.class||";

// Case-insensitive suffix test; text shorter than the suffix never matches.
bool endsWithNoCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool isClassFile(const std::string& path) { return endsWithNoCase(path, ".class"); }

// Reads a single .class file into `generator`; false when it cannot be read or parsed.
bool loadClassFile(ProxyGenerator& generator, const std::string& path) {
  // The generator keeps its state when a file cannot be used: start from an empty name so
  // that a failure is not taken for the class loaded before.
  generator.m_javaClassName.clear();
  // Any exception from parsing counts as failure, so a broken file never ends the job.
  try {
    generator.loadClassFile(path);
  } catch (const std::exception&) {
    return false;
  } catch (...) {
    return false;
  }
  // The name was cleared before the call, so an empty name means this file gave no class.
  return !generator.getClassName().empty();
}

// The modal box holds the job until the user dismisses it.
void reportParseProblem(const std::string& path) {
  std::string text = "There are problems in parsing Class: " + path;
  ::MessageBox(::GetActiveWindow(), text.c_str(), "KAVRIN Error", MB_OK | MB_ICONERROR);
}

}  // namespace

// Registers the page's controls: the report-style module list, Add and Remove buttons to its
// right, and the description above it.
void registerModulesPageTemplate() {
  const DWORD list =
      WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOLABELWRAP | LVS_NOSORTHEADER;
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  wizardpages::RegisterPageTemplate(
      IDD_MODULES_PAGE, 335, 257,
      {
          {IDC_MODULE_LIST, WC_LISTVIEW, "", 1, 36, 265, 187, list, 0},
          {IDC_ADD, WC_BUTTON, "Add...", 273, 36, 50, 14, button, 0},
          {IDC_REMOVE, WC_BUTTON, "Remove", 273, 53, 50, 14, button, 0},
          {IDC_DESCRIPTION, WC_STATIC,
           "Java modules like JARs, ZIPs and classes can be added to the list. They will be used in generation "
           "C++ JNI wrappers.",
           0, 0, 279, 19, WS_VISIBLE | SS_LEFT, 0},
      });
}

BEGIN_MESSAGE_MAP(CModulesPage, CJobListPage)
  ON_WM_PAINT()
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_WM_SHOWWINDOW()
  ON_BN_CLICKED(IDC_REMOVE, OnRemove)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_MODULE_LIST, OnItemChanged)
END_MESSAGE_MAP()

CModulesPage::CModulesPage(CWnd* parent) : CJobListPage(IDD, m_listModules, parent) {}

// The pointers are not owned. Both jobs do nothing when the module map or the settings map is
// missing.
void CModulesPage::SetModel(CPercentBar* progressBar, ModuleMap* modules, ClassSettingsMap* classSettings) {
  m_pProgressBar = progressBar;
  m_pModules = modules;
  m_pClassSettings = classSettings;
}

void CModulesPage::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_ADD, m_btnAdd);
  DDX_Control(dx, IDC_MODULE_LIST, m_listModules);
  DDX_Control(dx, IDC_REMOVE, m_btnRemove);
  DDX_Control(dx, IDC_DESCRIPTION, m_staticInfo);
}

BOOL CModulesPage::OnInitDialog() {
  CDialog::OnInitDialog();
  InitList({{"Java modules", 400}});
  m_btnRemove.EnableWindow(FALSE);
  return TRUE;
}

// The default name buffer of the file dialog is too small for many files picked at once. The
// vector must outlive DoModal, because the dialog writes the names into it.
void CModulesPage::OnAdd() {
  if (!WaitForJobSlot()) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, kModuleFilter, this);
  std::vector<char> names(kFileBufferSize, '\0');
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = kFileBufferSize;
  if (dialog.DoModal() != IDOK) return;

  // Cleared so that files from an earlier Add are not processed again.
  m_pendingFiles.clear();
  for (POSITION position = dialog.GetStartPosition(); position != nullptr;) {
    CString path = dialog.GetNextPathName(position);
    if (!path.IsEmpty()) m_pendingFiles.insert(path.str());
  }
  StartJob(true, {&m_btnAdd, &m_btnRemove});
}

void CModulesPage::OnRemove() {
  if (!WaitForJobSlot()) return;
  StartJob(false, {&m_btnAdd, &m_btnRemove});
}

// The module type is used both as the row's image index and as the map value.
void CModulesPage::AppendRow(const std::string& path, int type) {
  m_listModules.InsertItem(m_listModules.GetItemCount(), path.c_str(), type);
  (*m_pModules)[CString(path)] = type;
}

// Progress counts every path, the skipped ones too. For example, 3 of 8 gives 3 * 100 / 8 = 37
// percent. total is at least one whenever the loop body runs.
bool CModulesPage::RunAddJob() {
  if (m_pModules == nullptr || m_pClassSettings == nullptr) return !m_bStop;
  if (m_pProgressBar != nullptr) m_pProgressBar->SetRange(0, 100);
  ProxyGenerator generator;
  const int total = static_cast<int>(m_pendingFiles.size());
  int done = 0;
  for (const std::string& path : m_pendingFiles) {
    if (m_bStop) return false;
    ++done;
    ShowProgress("Processed %d of %d modules", done, total, done * 100 / total);
    // A path already in the map is neither parsed nor listed twice.
    if (m_pModules->count(CString(path)) != 0) continue;  // listed already

    if (isClassFile(path)) {
      if (!loadClassFile(generator, path)) {
        reportParseProblem(path);
        continue;
      }
      int type = generator.isInterface() ? kModuleInterface : kModuleClass;
      // Settings are keyed by the parsed class name and created if missing, so adding the same
      // class from a second file updates one entry.
      ClassSettings& settings = (*m_pClassSettings)[CString(generator.getClassName())];
      settings.strClassPath = generator.m_classPath;
      settings.TYPE = static_cast<unsigned char>(type);
      settings.bHasNativeMethods = generator.m_bHasNativeMethods;
      // Stop is checked again just before the row and map entry are added.
      if (m_bStop) return false;
      AppendRow(path, type);
    } else {
      if (m_bStop) return false;
      AppendRow(path, isArchiveModule(path) ? kModuleArchive : kModuleOther);
    }
  }
  return true;
}

// RemoveSelectedRows calls the lambda once for each selected row and reports progress with the
// given format.
bool CModulesPage::RunRemoveJob() {
  if (m_pModules == nullptr || m_pClassSettings == nullptr) return !m_bStop;
  ProxyGenerator generator;
  return RemoveSelectedRows("Removed %d of %d modules", [&](int row) {
    CString text = m_listModules.GetItemText(row, 0);
    const std::string path = text.str();
    // A class file is parsed again to learn its class name, since the module map keeps only the
    // path.
    if (isClassFile(path)) {
      if (loadClassFile(generator, path)) {
        const std::string name = generator.getClassName();
        ClassRepository::removeFromCache(name);
        m_pClassSettings->erase(CString(name));
      } else {
        // The class cannot be told any more (the file is gone or broken): say so, but let the
        // module go as asked; its class, if still selected, stays for the user to remove.
        reportParseProblem(path);
      }
    } else {
      // The names are gathered first and erased afterwards, because erasing from the map while the
      // range-for walks it would break the iteration.
      std::vector<CString> taken;
      for (const auto& entry : *m_pClassSettings) {
        if (entry.second.strClassPath == path) taken.push_back(entry.first);
      }
      for (const CString& name : taken) {
        m_pClassSettings->erase(name);
        ClassRepository::removeFromCache(name.str());
      }
    }
    // The module leaves the map whether or not its classes could be found.
    m_pModules->erase(text);
  });
}

// The list is rebuilt from the map each time the page is shown, so changes made elsewhere appear.
void CModulesPage::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show || m_pModules == nullptr || m_listModules.GetSafeHwnd() == nullptr) return;
  m_listModules.DeleteAllItems();
  for (const auto& module : *m_pModules) {
    m_listModules.InsertItem(m_listModules.GetItemCount(), module.first, module.second);
  }
  m_btnRemove.EnableWindow(FALSE);  // the rows are new: none is selected
}

// Painting re-applies the caption font to the description text.
void CModulesPage::OnPaint() {
  CPaintDC dc(this);
  m_captionFont.Apply(*this, {&m_staticInfo});
}
