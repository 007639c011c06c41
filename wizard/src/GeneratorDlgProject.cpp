// The generator dialog's work on the project and the registry: the registered JVMs, the project
// settings file, the Generate command and the generation run on the worker.
#include "ClassRepository.h"
#include "GenerationRun.h"
#include "GeneratorDlg.h"
#include "JvmRegistry.h"
#include "ProjectIntegration.h"
#include "ProjectSettings.h"
#include "SettingsXml.h"

#include <sys/stat.h>

namespace {

const char* const kComErrorCaption = "KAVRIN Add-In Error";

ProjectSettingsModel settingsModel(CGeneratorDlg& dialog) {
  return ProjectSettingsModel{&dialog.m_modules,          &dialog.m_classSettings,       &dialog.m_globalFilter,
                              &dialog.m_substitutions,    &dialog.m_bFieldPrefix,        &dialog.m_bMethodPrefix,
                              &dialog.m_lastBuildClasses, &dialog.m_lastBuildInterfaces, &dialog.m_lastBuildDelegators};
}

projectintegration::BuildNames lastBuild(CGeneratorDlg& dialog) {
  return projectintegration::BuildNames{&dialog.m_lastBuildClasses, &dialog.m_lastBuildInterfaces,
                                        &dialog.m_lastBuildDelegators};
}

// The active project as a build project; null when none is open (or it is not a build project).
IBuildProjectPtr activeBuildProject(IApplication* application) {
  if (application == nullptr) return IBuildProjectPtr();
  IDispatchPtr active;
  com::check(application->get_ActiveProject(&active));
  return IBuildProjectPtr(active);
}

std::string fullNameOf(IBuildProject* project) {
  _bstr_t fullName;
  com::check(project->get_FullName(fullName.GetAddress()));
  return fullName.utf8();
}

// What a project file that could not be saved after a generation means, and what to do.
std::string notSavedAdvice(const std::string& projectFile) {
  // Read-only as a save takes it, root's too: no write bit in its mode.
  struct stat status {};
  const bool readOnly =
      stat(projectFile.c_str(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return "The generated files were not added to the project: " +
         (readOnly ? "make " + projectFile + " writable, then Generate again."
                   : "once " + projectFile + " can be saved, Generate again.");
}

}  // namespace

// --- Registered JVMs ---------------------------------------------------------------------------
void CGeneratorDlg::MirrorJdkRegistrations(LPCTSTR runtimeKey, LPCTSTR developmentKitKey, LPCTSTR mirrorKey) {
  jvmregistry::mirrorJdkRegistrations(runtimeKey, developmentKitKey, mirrorKey);
}

void CGeneratorDlg::LoadInstalledJvms() { jvmregistry::loadInstalledJvms(m_installedJvms, m_jvmRegistrations); }

// --- Project settings file ---------------------------------------------------------------------
void CGeneratorDlg::LoadProjectSettings() {
  const ProjectSettingsModel model = settingsModel(*this);
  std::string path;
  try {
    IBuildProjectPtr project = activeBuildProject(m_pApplication);
    if (!project) {
      m_modules.clear();
      m_classSettings.clear();
      m_globalFilter = GlobalFilter();
      return;
    }
    path = projectsettings::settingsPath(fullNameOf(project));
    projectsettings::load(path, model);
    // Told now, not first by Generate, which would take out the proxies of their classes.
    const std::string missing = projectsettings::missingModulesMessage(m_modules);
    if (!missing.empty()) MessageBox(missing.c_str(), "KAVRIN Add-In", MB_OK | MB_ICONWARNING);
  } catch (const _com_error& error) {
    // The wizard opens with what could be read; a copy keeps what the file held, and the file
    // itself is not saved over without asking.
    std::string text = com::describe(error);
    if (!path.empty() && win32::fileExists(path)) {
      m_unreadableSettings = path;
      m_unreadableSettingsCopy = settingsxml::keepCopy(path);
      if (!m_unreadableSettingsCopy.empty()) text += "\nIts content was copied to " + m_unreadableSettingsCopy + ".";
    }
    MessageBox(text.c_str(), kComErrorCaption, MB_OK | MB_ICONERROR);
  }
}

bool CGeneratorDlg::MayReplaceUnreadableSettings(const std::string& replacer) {
  if (m_unreadableSettings.empty()) return true;
  std::string text = "The project settings file " + settingsxml::shownPath(m_unreadableSettings) +
                     " could not be read when the wizard opened";
  text += m_unreadableSettingsCopy.empty() ? std::string(", and no copy of it could be made.")
                                           : "; its content was copied to " + m_unreadableSettingsCopy + ".";
  text += "\n" + replacer + " replaces it with the settings shown now. Replace it?";
  // Yes loses the file the user may still want to mend: No is the default answer.
  if (MessageBox(text.c_str(), "KAVRIN Add-In", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
  m_unreadableSettings.clear();
  return true;
}

void CGeneratorDlg::SaveProjectSettings() {
  if (!MayReplaceUnreadableSettings("StoreSettings")) return;
  std::string problem;
  if (!WriteProjectSettings(problem)) MessageBox(problem.c_str(), kComErrorCaption, MB_OK | MB_ICONERROR);
}

bool CGeneratorDlg::WriteProjectSettings(std::string& problem) {
  try {
    IBuildProjectPtr project = activeBuildProject(m_pApplication);
    if (!project) com::raiseError(E_FAIL, "No project is open: the project settings cannot be saved");
    projectsettings::save(projectsettings::settingsPath(fullNameOf(project)), settingsModel(*this));
  } catch (const _com_error& error) {
    problem = com::describe(error);
    return false;
  }
  return true;
}

// --- Generate ----------------------------------------------------------------------------------
void CGeneratorDlg::OnGenerate() {
  // Decided before anything is deleted: a second Generate while the run is at work is refused,
  // and another job (the JVM job rebuilding the modules) is let end first.
  if (!WaitForJobSlot()) return;
  // Generate ends by saving the settings: over an unreadable file only with the user's consent,
  // asked before anything is changed.
  if (!MayReplaceUnreadableSettings("Generate")) return;
  // From the click on, the controls show that they take nothing, and the bar tells of the run, on
  // the screen at once: taking out the files of the last build (thousands of them) may take
  // seconds before the run starts. The run gives the controls back at its end.
  DisableWizardControls();
  m_btnClose.EnableWindow(FALSE);
  if (!m_classSettings.empty()) ShowGenerationProgress(0);
  RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  try {
    m_currentJvm = m_jvmListPage.GetCurrentJvmName();
    IBuildProjectPtr project = activeBuildProject(m_pApplication);
    if (!project) com::raiseError(E_FAIL, "No project is open: there is nothing to generate into");
    const std::string directory = projectintegration::projectDirectory(fullNameOf(project));
    projectintegration::deletePreviousOutputs(directory, lastBuild(*this));
    if (!m_classSettings.empty()) {
      // The run writes the files on the worker and then puts into the project those it wrote
      // (RunGeneration); Generate does not wait for it.
      if (!CreateJobThread()) com::raiseError(E_FAIL, "The generation could not be started");
      ResumeJobThread();
      return;
    }
    const generationrun::Outcome nothing;
    ReportGeneration(nothing, FinishGeneration(project, directory, nothing));
  } catch (const _com_error& error) {
    ShowGenerationProgress(-1);
    MessageBox(com::describe(error).c_str(), kComErrorCaption, MB_OK | MB_ICONERROR);
  }
  m_btnClose.EnableWindow(TRUE);
  EnableWizardControls();
}

void CGeneratorDlg::ShowGenerationProgress(int number) {
  if (number < 0) {
    m_progressBar.SetPos(0);
    m_progressBar.SetBarText("", CPercentBar::kTextNone);
  } else {
    m_progressBar.SetBarText("Wait, generating proxies...", CPercentBar::kTextOnly);
    if (number > 0) m_progressBar.SetPos(generationrun::barPosition(number));
  }
  m_progressBar.Invalidate(TRUE);
}

std::string CGeneratorDlg::FinishGeneration(IBuildProject* project, const std::string& directory,
                                            const generationrun::Outcome& outcome) {
  std::vector<std::string> problems;
  projectintegration::FileSet notWritten;
  try {
    ClassNameSet classes, interfaces, delegators;
    const projectintegration::BuildNames build{&classes, &interfaces, &delegators};
    projectintegration::FileSet added;
    projectintegration::NotAdded notAdded;
    if (!m_classSettings.empty()) {
      // A file the run did not write would only break the project's build.
      projectintegration::addClassFiles(project, directory, m_classSettings, build, added, &outcome.written,
                                        &notWritten, &notAdded);
      projectintegration::addSharedFilesAndToolSettings(project, directory, added, &outcome.written, &notWritten,
                                                        &notAdded);
    }
    if (!notAdded.empty()) problems.push_back(projectintegration::notAddedMessage(notAdded));
    projectintegration::removeStaleFiles(project, directory, lastBuild(*this), added);
    m_lastBuildClasses.swap(classes);
    m_lastBuildInterfaces.swap(interfaces);
    m_lastBuildDelegators.swap(delegators);
    // The project is written before the settings that record the new build, not only when the
    // session ends: a session that ends early leaves a project that lists the files of the build
    // it recorded. A project that cannot be written keeps its former files, which the next
    // Generate puts right.
    std::string problem;
    const std::string projectFile = fullNameOf(project);
    try {
      com::check(project->Save());
    } catch (const _com_error& error) {
      problems.push_back(com::describe(error) + "\n" + notSavedAdvice(projectFile));
    }
    if (!WriteProjectSettings(problem)) problems.push_back(problem);
  } catch (const _com_error& error) {
    problems.push_back(com::describe(error));
  }
  return generationrun::closingMessage(directory, outcome, notWritten, problems);
}

void CGeneratorDlg::ReportGeneration(const generationrun::Outcome& outcome, const std::string& message) {
  if (message.empty()) return;
  const bool runProblems = !outcome.success || !outcome.logWritten;
  MessageBox(message.c_str(), runProblems ? "KAVRIN Error Message" : kComErrorCaption, MB_OK | MB_ICONERROR);
}

// --- Generation run (worker thread) ------------------------------------------------------------
void CGeneratorDlg::RunJob() {
  m_btnClose.EnableWindow(FALSE);
  RunGeneration();
  m_btnClose.EnableWindow(TRUE);
}

void CGeneratorDlg::RunGeneration() {
  DisableWizardControls();
  try {
    IBuildProjectPtr project = activeBuildProject(m_pApplication);
    if (project) {
      const std::string directory = projectintegration::projectDirectory(fullNameOf(project));
      // A class's super types may be in any module of the project (a library beside the one
      // that uses it), not only in the module the class comes from.
      for (const auto& module : m_modules) {
        if (module.second == kModuleArchive || module.second == kModuleOther)
          ClassRepository::addModule(module.first.str());
      }
      const generationrun::Outcome outcome = generationrun::generateClasses(
          directory, m_classSettings, &m_substitutions, [this](int number) { ShowGenerationProgress(number); },
          [this] { return m_bStop.load(); });
      // A run stopped because the dialog goes leaves the project and the settings as they were.
      if (!outcome.stopped) ReportGeneration(outcome, FinishGeneration(project, directory, outcome));
    }
  } catch (const _com_error& error) {
    MessageBox(com::describe(error).c_str(), kComErrorCaption, MB_OK | MB_ICONERROR);
  }
  ShowGenerationProgress(-1);
  EnableWizardControls();
}
