#include "ProjectIntegration.h"

#include "CppNames.h"
#include "GenerationFiles.h"
#include "GenerationLog.h"
#include "GenerationRun.h"
#include "TypeMapping.h"
#include "Win32.h"

#include <unistd.h>

#include <set>
#include <vector>

namespace projectintegration {

const ToolSetting kToolSettings[4] = {
    {"cl.exe", "/I\"$(KAVRINVC6)/include\""},
    {"cl.exe", "/I\"$(JAVA_HOME)/include\""},
    {"cl.exe", "/I\"$(JAVA_HOME)/include/linux\""},
    {"link.exe", "/libpath:\"$(KAVRINVC6)/lib/\""},
};

namespace {

const char* const kDefProxiesHeader = "defproxies.h";
const char* const kDefProxiesSource = "defproxies.cpp";

// The names of the files of a build, as its run wrote them.
GenerationFiles filesOf(const BuildNames& build) {
  return GenerationFiles(*build.classes, *build.interfaces, *build.delegators);
}

void deleteFilesOf(const std::string& directory, const GenerationFiles& files, const ClassNameSet& names,
                   const std::string& suffix) {
  for (const std::string& name : names) {
    const std::string stem = directory + files.fileStem(name, suffix);
    deleteOutputFile(stem + ".h");
    deleteOutputFile(stem + ".cpp");
  }
}

// What files of a generation are added: those written whole, when the run has told.
struct Adding {
  FileSet& added;
  const FileSet* written;
  FileSet* notWritten;
  NotAdded* notAdded;
};

// One AddFile; a file the project refuses goes to `notAdded` with the project's reason, and the
// next file follows.
void addFile(IBuildProject* project, const std::string& path, const Adding& adding) {
  if (adding.written && adding.written->count(path) == 0) {
    if (adding.notWritten) adding.notWritten->insert(path);
    return;
  }
  try {
    com::check(project->AddFile(_bstr_t(path), vtMissing));
    adding.added.insert(path);
  } catch (const _com_error& error) {
    if (adding.notAdded) (*adding.notAdded)[path] = com::describe(error);
  }
}

// The ".h" and ".cpp" paths of every name of a set.
void appendFilesOf(std::set<std::string>& paths, const std::string& directory, const GenerationFiles& files,
                   const ClassNameSet& names, const std::string& suffix) {
  for (const std::string& name : names) {
    const std::string stem = directory + files.fileStem(name, suffix);
    paths.insert(stem + ".h");
    paths.insert(stem + ".cpp");
  }
}

// Every file a build with these names writes into the project.
std::set<std::string> outputFiles(const std::string& directory, const BuildNames& build) {
  std::set<std::string> paths;
  const GenerationFiles files = filesOf(build);
  appendFilesOf(paths, directory, files, *build.classes, proxySuffix);
  appendFilesOf(paths, directory, files, *build.interfaces, implSuffix);
  appendFilesOf(paths, directory, files, *build.delegators, delegatorSuffix);
  if (!build.classes->empty() || !build.interfaces->empty() || !build.delegators->empty()) {
    paths.insert(directory + kDefProxiesHeader);
    paths.insert(directory + kDefProxiesSource);
  }
  return paths;
}

void addFilesOf(IBuildProject* project, const std::string& directory, const GenerationFiles& files,
                const std::string& name, const std::string& suffix, const Adding& adding) {
  const std::string stem = directory + files.fileStem(name, suffix);
  addFile(project, stem + ".h", adding);
  addFile(project, stem + ".cpp", adding);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The name of a file Generate writes: a class's files or the shared files.
bool isGeneratedName(const std::string& name) {
  if (name == kDefProxiesHeader || name == kDefProxiesSource) return true;
  for (const std::string* suffix : {&proxySuffix, &implSuffix, &delegatorSuffix}) {
    for (const char* extension : {".h", ".cpp"}) {
      const std::string end = *suffix + extension;
      if (name.size() > end.size() && endsWith(name, end)) return true;
    }
  }
  return false;
}

// The form in which paths of the project are compared.
std::string normalPath(const std::string& directory, const std::string& path) {
  return win32::fullPathName(path, directory);
}

std::string folderOf(const std::string& normal) {
  const std::string::size_type slash = normal.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : normal.substr(0, slash);
}

std::string nameOf(const std::string& normal) { return normal.substr(normal.rfind('/') + 1); }

// The project's files, as the host lists them.
std::vector<std::string> projectFiles(IBuildProject* project) {
  LONG count = 0;
  com::check(project->get_FileCount(&count));
  std::vector<std::string> files;
  for (LONG index = 1; index <= count; ++index) {
    _bstr_t file;
    com::check(project->FileName(index, file.GetAddress()));
    files.push_back(file.utf8());
  }
  return files;
}

}  // namespace

std::string projectDirectory(const std::string& projectFullName) {
  const std::string::size_type slash = projectFullName.rfind('/');
  return slash == std::string::npos ? std::string() : projectFullName.substr(0, slash + 1);
}

std::string outputStem(const std::string& directory, const std::string& dottedName, const std::string& suffix) {
  return directory + generatedFileStem(dottedName) + suffix;
}

bool isGeneratedFile(const std::string& directory, const std::string& path) {
  const std::string normal = normalPath(directory, path);
  return folderOf(normal) == win32::fullPathName(directory) && isGeneratedName(nameOf(normal));
}

void deleteOutputFile(const std::string& path) {
  // Only the name goes: the file's mode is not touched (a read-only bit cleared on a hard link
  // would be cleared for the file's other names, outside the project, too). A folder, a device or
  // a FIFO of the name is no output and stays.
  if (win32::notAFile(path, false) == 0) unlink(path.c_str());
}

void deletePreviousOutputs(const std::string& directory, const BuildNames& lastBuild) {
  const GenerationFiles files = filesOf(lastBuild);
  deleteFilesOf(directory, files, *lastBuild.classes, proxySuffix);
  deleteFilesOf(directory, files, *lastBuild.interfaces, implSuffix);
  deleteFilesOf(directory, files, *lastBuild.delegators, delegatorSuffix);
  deleteOutputFile(directory + kDefProxiesHeader);
  deleteOutputFile(directory + kDefProxiesSource);
  deleteOutputFile(logFilePath(directory));
}

void addClassFiles(IBuildProject* project, const std::string& directory, const ClassSettingsMap& classes,
                   const BuildNames& build, FileSet& added, const FileSet* written, FileSet* notWritten,
                   NotAdded* notAdded) {
  const Adding adding{added, written, notWritten, notAdded};
  // The names the run gives the files.
  const GenerationFiles files = generationrun::generationFiles(classes);
  for (const auto& entry : classes) {
    const std::string& name = entry.first.str();
    const ClassSettings& settings = entry.second;
    if (settings.bIsInterfaceIml) {
      build.interfaces->insert(name);
      addFilesOf(project, directory, files, name, implSuffix, adding);
    } else {
      build.classes->insert(name);
      addFilesOf(project, directory, files, name, proxySuffix, adding);
    }
    if (settings.bIsDelegatorIml) {
      build.delegators->insert(name);
      addFilesOf(project, directory, files, name, delegatorSuffix, adding);
    }
  }
}

void addSharedFilesAndToolSettings(IBuildProject* project, const std::string& directory, FileSet& added,
                                   const FileSet* written, FileSet* notWritten, NotAdded* notAdded) {
  const Adding adding{added, written, notWritten, notAdded};
  addFile(project, directory + kDefProxiesHeader, adding);
  addFile(project, directory + kDefProxiesSource, adding);
  IConfigurationsPtr configurations;
  com::check(project->get_Configurations(&configurations));
  LONG count = 0;
  com::check(configurations->get_Count(&count));
  for (LONG index = 1; index <= count; ++index) {
    IConfigurationPtr configuration;
    com::check(configurations->Item(_variant_t(index), &configuration));
    for (const ToolSetting& setting : kToolSettings) {
      configuration->AddToolSettings(_bstr_t(setting.tool), _bstr_t(setting.setting), vtMissing);
    }
  }
}

std::string notAddedMessage(const NotAdded& notAdded) {
  if (notAdded.empty()) return std::string();
  std::string text = std::to_string(notAdded.size()) + " generated file" + (notAdded.size() == 1 ? " was" : "s were") +
                     " written but the project refused to add " + (notAdded.size() == 1 ? "it" : "them") +
                     "; Generate left out of the project:";
  for (const auto& entry : notAdded) text += "\n" + entry.first + " (" + entry.second + ")";
  return text;
}

void removeStaleFiles(IBuildProject* project, const std::string& directory, const BuildNames& lastBuild,
                      const FileSet& added) {
  std::set<std::string> stale;
  for (const std::string& path : outputFiles(directory, lastBuild)) stale.insert(normalPath(directory, path));
  // The shared files of a last build whose names were all lost are stale too, unless rewritten.
  stale.insert(normalPath(directory, directory + kDefProxiesHeader));
  stale.insert(normalPath(directory, directory + kDefProxiesSource));
  std::set<std::string> kept;
  for (const std::string& path : added) kept.insert(normalPath(directory, path));
  // The names of this project's outputs, in whatever folder.
  std::set<std::string> outputNames;
  for (const std::set<std::string>* paths : {&stale, &kept}) {
    for (const std::string& path : *paths) outputNames.insert(nameOf(path));
  }
  const std::string folder = win32::fullPathName(directory);
  const std::string inside = folder == "/" ? folder : folder + "/";
  for (const std::string& listed : projectFiles(project)) {
    const std::string path = normalPath(directory, listed);
    if (kept.count(path) != 0) continue;
    // A session that ended between deleting its last build's files and saving the project left
    // them listed, under names the last build recorded no more. A project copied from another
    // folder lists that folder's outputs: those named like this project's, and those gone.
    const bool outside = path.compare(0, inside.size(), inside) != 0;
    const bool generated = isGeneratedFile(directory, path) || (outside && isGeneratedName(nameOf(path)));
    const bool gone = generated && !win32::fileExists(path);
    const bool copied = outside && outputNames.count(nameOf(path)) != 0;
    if (stale.count(path) == 0 && !gone && !copied) continue;
    try {
      project->RemoveFile(_bstr_t(listed), vtMissing);
    } catch (const _com_error&) {
    }
  }
}

}  // namespace projectintegration
