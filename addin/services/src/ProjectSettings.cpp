/*
 * Reads and writes a project's settings as an XML document rooted at KAVRIN, kept beside the
 * project file under the name settingsPath gives. load clears the model's modules, class settings
 * and filter, fills them from the file, and passes the filter switches and the prefix flags on
 * through the set functions. save rebuilds the whole document from the model, so anything the
 * model does not hold is gone after the next save. Both directions use the same tag and attribute
 * constants and the same FilterSwitch table, which keeps reading and writing in step. A file that
 * fails partway through still has its LAST_BUILD names read before the error is raised.
 */
#include "ProjectSettings.h"

#include "GenerationRun.h"
#include "ProxyGenerator.h"
#include "SettingsXml.h"

namespace projectsettings {

namespace {

using settingsxml::appendElement;
using settingsxml::boolAttribute;
using settingsxml::elements;
using settingsxml::firstElement;
using settingsxml::setAttribute;
using settingsxml::textAttribute;

const char* const kRoot = "KAVRIN";
const char* const kGlobalFilter = "GLOBALFILTER";
const char* const kNamesSubstituted = "NAMES_SUBSTITUTED";
const char* const kSubstitute = "SUBSTITUTE";
const char* const kModules = "MODULES";
const char* const kModule = "MODULE";
const char* const kClasses = "CLASSES";
// Serves both the class entries under CLASSES and the bare names under LAST_BUILD; load reads
// class settings only below the first CLASSES element, so the two are not mixed.
const char* const kClass = "CLASS";
const char* const kFilter = "FILTER";
const char* const kMembers = "MEMBERS";
const char* const kMember = "MEMBER";
const char* const kLastBuild = "LAST_BUILD";
const char* const kInterface = "INTERFACE";
const char* const kDelegator = "DELEGATOR";

// The ten switches of GLOBALFILTER, in the file's order.
struct FilterSwitch {
  const char* name;
  bool GlobalFilter::*field;
};
// Pointers to members let readFilter and save walk one table, so a switch added here is read and
// written under the same attribute name, and save writes the attributes in this order.
const FilterSwitch kFilterSwitches[] = {
    {"fields_bAll", &GlobalFilter::fields_bAll},
    {"fields_bExcludeInherited", &GlobalFilter::fields_bExcludeInherited},
    {"fields_bExcludeRegular", &GlobalFilter::fields_bExcludeRegular},
    {"fields_bExcludeProtected", &GlobalFilter::fields_bExcludeProtected},
    {"fields_bExcludePrivate", &GlobalFilter::fields_bExcludePrivate},
    {"methods_bAll", &GlobalFilter::methods_bAll},
    {"methods_bExcludeInherited", &GlobalFilter::methods_bExcludeInherited},
    {"methods_bExcludeRegular", &GlobalFilter::methods_bExcludeRegular},
    {"methods_bExcludeProtected", &GlobalFilter::methods_bExcludeProtected},
    {"methods_bExcludePrivate", &GlobalFilter::methods_bExcludePrivate},
};

const char* const kUseGlobalFilter = "bUseGlobalFilter";
const char* const kIsInterfaceIml = "bIsInterfaceIml";
const char* const kIsDelegatorIml = "bIsDelegatorIml";
const char* const kIsMethodsIml = "bIsMethodsIml";
const char* const kClassPath = "strClassPath";
const char* const kType = "TYPE";
const char* const kName = "NAME";
const char* const kTo = "TO";
const char* const kFieldPrefix = "FLDPX";
const char* const kMethodPrefix = "MTHPX";

// Every one of the ten attributes must be present and convert to a boolean, or boolAttribute
// raises and load reports the file unreadable. After the model is filled, only the eight exclude
// switches are passed on through these setters; the two bAll values stay in the model alone.
void readFilter(IXMLDOMElement* element, GlobalFilter& filter) {
  for (const FilterSwitch& s : kFilterSwitches) filter.*s.field = boolAttribute(element, s.name);
  setFieldsExcludeInherited(filter.fields_bExcludeInherited);
  setFieldsExcludeRegular(filter.fields_bExcludeRegular);
  setFieldsExcludePrivate(filter.fields_bExcludePrivate);
  setFieldsExcludeProtected(filter.fields_bExcludeProtected);
  setMethodsExcludeInherited(filter.methods_bExcludeInherited);
  setMethodsExcludeRegular(filter.methods_bExcludeRegular);
  setMethodsExcludePrivate(filter.methods_bExcludePrivate);
  setMethodsExcludeProtected(filter.methods_bExcludeProtected);
}

// Clears the substitutions first, so no name carries over from an earlier load. Each child element
// of NAMES_SUBSTITUTED counts as an entry whatever its tag, and must carry both NAME and TO or the
// read raises.
void readSubstitutions(IXMLDOMDocument* document, const ProjectSettingsModel& model) {
  model.substitutions->clear();
  if (IXMLDOMElementPtr names = firstElement(document, kNamesSubstituted)) {
    *model.fieldPrefix = boolAttribute(names, kFieldPrefix);
    *model.methodPrefix = boolAttribute(names, kMethodPrefix);
    for (const IXMLDOMNodePtr& child : settingsxml::children(names)) {
      IXMLDOMElementPtr substitute(child);
      if (!substitute) continue;  // text between the entries
      model.substitutions->emplace(textAttribute(substitute, kName), textAttribute(substitute, kTo));
    }
  }
  // Called even when NAMES_SUBSTITUTED is absent; the flags then pass on whatever the model held
  // before load, since load does not reset them.
  setAddFieldPrefix(*model.fieldPrefix);
  setAddMethodPrefix(*model.methodPrefix);
}

// The NAME attribute must be present. A CLASS without FILTER keeps the default-constructed
// settings, and every MEMBER below the CLASS, at any depth, adds its NAME.
void readClass(IXMLDOMElement* element, ClassSettingsMap& classes) {
  const std::string name = textAttribute(element, kName);
  ClassSettings settings;
  if (IXMLDOMElementPtr filter = firstElement(element, kFilter)) {
    settings.bUseGlobalFilter = boolAttribute(filter, kUseGlobalFilter);
    settings.bIsInterfaceIml = boolAttribute(filter, kIsInterfaceIml);
    settings.bIsDelegatorIml = boolAttribute(filter, kIsDelegatorIml);
    settings.bIsMethodsIml = boolAttribute(filter, kIsMethodsIml);
    settings.strClassPath = textAttribute(filter, kClassPath);
    // Stored as 1 or 0; save writes back true for any nonzero value, so a TYPE of 2 set elsewhere
    // comes back from the file as 1.
    settings.TYPE = boolAttribute(filter, kType) ? 1 : 0;
  }
  for (const IXMLDOMElementPtr& member : elements(element, kMember)) {
    settings.members.insert(textAttribute(member, kName));
  }
  classes.emplace(CString(name), std::move(settings));
}

// Takes each element with this tag anywhere below parent and keeps its text content, the form
// appendNames writes.
void readNames(IXMLDOMElement* parent, const char* tag, ClassNameSet& names) {
  for (const IXMLDOMElementPtr& element : elements(parent, tag)) names.insert(settingsxml::text(element));
}

// Adds to the three name sets without clearing them; with no LAST_BUILD element nothing changes.
void readLastBuild(IXMLDOMDocument* document, const ProjectSettingsModel& model) {
  if (IXMLDOMElementPtr lastBuild = firstElement(document, kLastBuild)) {
    readNames(lastBuild, kClass, *model.lastBuildClasses);
    readNames(lastBuild, kInterface, *model.lastBuildInterfaces);
    readNames(lastBuild, kDelegator, *model.lastBuildDelegators);
  }
}

// Writes each name as a text node inside its own element, which readNames reads back through text.
void appendNames(IXMLDOMDocument* document, IXMLDOMElement* parent, const char* tag, const ClassNameSet& names) {
  for (const std::string& name : names) settingsxml::appendText(document, appendElement(document, parent, tag), name);
}

}  // namespace

// Cuts at the last ".dsp" and appends ".jniprj": "C:/work/App.dsp" becomes "C:/work/App.jniprj",
// while a name without ".dsp", such as "App.mak", just gets the suffix and gives "App.mak.jniprj".
std::string settingsPath(const std::string& projectFullName) {
  const std::string::size_type dsp = projectFullName.rfind(".dsp");
  return (dsp == std::string::npos ? projectFullName : projectFullName.substr(0, dsp)) + ".jniprj";
}

// Returns false only when loadFile reports the file missing; every other problem raises through
// com::raiseError with the path in the message.
bool load(const std::string& path, const ProjectSettingsModel& model) {
  // Reset before the file is looked at, so a missing file leaves no modules, no class settings and
  // a default filter; substitutions and last-build names are not reset here.
  model.modules->clear();
  model.classSettings->clear();
  *model.globalFilter = GlobalFilter();

  IXMLDOMDocumentPtr document = settingsxml::newDocument();
  const settingsxml::LoadResult loaded = settingsxml::loadFile(document, path);
  if (loaded.status == settingsxml::LoadStatus::Missing) return false;
  if (loaded.status == settingsxml::LoadStatus::Unreadable) {
    com::raiseError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA),
                    "The project settings file " + path + " cannot be read: " + loaded.problem);
  }

  try {
    // A file of another kind would be wiped by the next save, without a word.
    IXMLDOMElementPtr root;
    com::check(document->get_documentElement(&root));
    if (!root || settingsxml::nodeName(root) != kRoot) {
      com::raiseError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), std::string("its root element is not ") + kRoot);
    }
    // Without the filter (a file written by hand, say) the filter keeps its defaults and the
    // generator's switches stay as they are; the rest is read all the same, so that the next
    // save keeps it.
    if (IXMLDOMElementPtr filter = firstElement(document, kGlobalFilter)) readFilter(filter, *model.globalFilter);
    readSubstitutions(document, model);
    // getElementsByTagName searches the whole document, so a MODULE element anywhere is taken, not
    // only one under MODULES; its TYPE must fit a SHORT.
    for (const IXMLDOMElementPtr& module : elements(document, kModule)) {
      const SHORT type = settingsxml::shortAttribute(module, kType);
      model.modules->emplace(CString(textAttribute(module, kName)), type);
    }
    if (IXMLDOMElementPtr classes = firstElement(document, kClasses)) {
      for (const IXMLDOMElementPtr& element : elements(classes, kClass)) readClass(element, *model.classSettings);
    }
    readLastBuild(document, model);
  } catch (const _com_error& error) {
    // The names of the last build still tell Generate which outputs to remove.
    try {
      // The inner catch drops a second failure so that the first error is the one reported.
      readLastBuild(document, model);
    } catch (const _com_error&) {
    }
    // Keeps the first failure's HRESULT and puts its description after the path.
    com::raiseError(error.Error(), "The project settings file " + path + " cannot be read: " + com::describe(error));
  }
  return true;
}

// Checks each module name as a file path and returns an empty string when every one exists.
// Otherwise the message is worded for one or many: a single missing "a.jar" gives "This module ...
// since it was added:", the list, then advice using "it".
std::string missingModulesMessage(const ModuleMap& modules) {
  std::vector<std::string> missing;
  for (const auto& module : modules) {
    if (!win32::fileExists(module.first.str())) missing.push_back(module.first.str());
  }
  if (missing.empty()) return std::string();
  const bool one = missing.size() == 1;
  return std::string(one ? "This module of the project does not exist" : "These modules of the project do not exist") +
         " (moved or deleted since " + (one ? "it was" : "they were") + " added):\n" +
         generationrun::shownLines(missing, missing.size()) + "\nThe classes taken from " + (one ? "it" : "them") +
         " cannot be generated. Remove " + (one ? "it" : "them") +
         " on the Java modules page, or put the file back where it was.";
}

// Builds a new document from the model alone and writes it over path, in the order GLOBALFILTER,
// NAMES_SUBSTITUTED, MODULES, CLASSES, LAST_BUILD; load finds each part by its tag, not by
// position.
void save(const std::string& path, const ProjectSettingsModel& model) {
  IXMLDOMDocumentPtr document = settingsxml::newDocument();
  IXMLDOMElementPtr root;
  com::check(document->createElement(_bstr_t(kRoot), &root));
  com::check(document->putref_documentElement(root));

  IXMLDOMElementPtr filter = appendElement(document, root, kGlobalFilter);
  // Uses the same table as readFilter, so every switch is written under the name it is read by.
  for (const FilterSwitch& s : kFilterSwitches) setAttribute(filter, s.name, _variant_t(model.globalFilter->*s.field));

  IXMLDOMElementPtr names = appendElement(document, root, kNamesSubstituted);
  setAttribute(names, kFieldPrefix, _variant_t(*model.fieldPrefix));
  setAttribute(names, kMethodPrefix, _variant_t(*model.methodPrefix));
  for (const auto& substitution : *model.substitutions) {
    IXMLDOMElementPtr substitute = appendElement(document, names, kSubstitute);
    setAttribute(substitute, kName, _variant_t(substitution.first));
    setAttribute(substitute, kTo, _variant_t(substitution.second));
  }

  IXMLDOMElementPtr modules = appendElement(document, root, kModules);
  for (const auto& module : *model.modules) {
    IXMLDOMElementPtr element = appendElement(document, modules, kModule);
    // Written as a SHORT, the type shortAttribute reads back.
    setAttribute(element, kType, _variant_t(static_cast<SHORT>(module.second)));
    setAttribute(element, kName, _variant_t(module.first.str()));
  }

  IXMLDOMElementPtr classes = appendElement(document, root, kClasses);
  for (const auto& entry : *model.classSettings) {
    const ClassSettings& settings = entry.second;
    IXMLDOMElementPtr element = appendElement(document, classes, kClass);
    setAttribute(element, kName, _variant_t(entry.first.str()));
    IXMLDOMElementPtr filterElement = appendElement(document, element, kFilter);
    setAttribute(filterElement, kUseGlobalFilter, _variant_t(settings.bUseGlobalFilter));
    setAttribute(filterElement, kIsInterfaceIml, _variant_t(settings.bIsInterfaceIml));
    setAttribute(filterElement, kIsDelegatorIml, _variant_t(settings.bIsDelegatorIml));
    setAttribute(filterElement, kIsMethodsIml, _variant_t(settings.bIsMethodsIml));
    setAttribute(filterElement, kClassPath, _variant_t(settings.strClassPath));
    setAttribute(filterElement, kType, _variant_t(settings.TYPE != 0));
    // MEMBERS is written even when empty; readClass finds MEMBER elements at any depth below the
    // CLASS, so this wrapper element changes nothing on reading.
    IXMLDOMElementPtr members = appendElement(document, element, kMembers);
    for (const std::string& member : settings.members) {
      setAttribute(appendElement(document, members, kMember), kName, _variant_t(member));
    }
  }

  IXMLDOMElementPtr lastBuild = appendElement(document, root, kLastBuild);
  appendNames(document, lastBuild, kClass, *model.lastBuildClasses);
  appendNames(document, lastBuild, kInterface, *model.lastBuildInterfaces);
  appendNames(document, lastBuild, kDelegator, *model.lastBuildDelegators);

  settingsxml::save(document, path);
}

}  // namespace projectsettings
