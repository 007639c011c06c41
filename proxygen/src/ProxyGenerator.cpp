/*
 * Loads one Java class through ClassRepository, walks its tree with a ClassInfoWalker that is
 * handed this generator, and keeps the fields, methods, constructors and natives that pass the
 * access options and the user's selection. Problems met during the walk are gathered in
 * m_walkProblems and logged only by logWalkProblems, while m_strWalkProblem alone makes a walk
 * fail. The option setters write the shared proxyOptions, which a walk reads when it starts. The
 * output pair is opened by openOutputFiles and must be finished by closeOutputFiles, which keeps
 * both files or neither.
 */
#include "ProxyGenerator.h"

#include "ClassInfoWalker.hpp"
#include "ClassRepository.h"
#include "CppNames.h"
#include "GenerationFiles.h"
#include "GenerationLog.h"
#include "JavaTypes.h"
#include "StringHelpers.h"
#include "TypeMapping.h"

#include <antlr/ANTLRException.hpp>
#include <antlr/ASTFactory.hpp>

#include <algorithm>

// Each setter stores its value in the shared proxyOptions and returns it, so a change applies to
// the next loadAndWalk of any generator.
bool setFieldsExcludeInherited(bool value) { return proxyOptions.fieldsExcludeInherited = value; }
bool setFieldsExcludeRegular(bool value) { return proxyOptions.fieldsExcludeRegular = value; }
bool setFieldsExcludePrivate(bool value) { return proxyOptions.fieldsExcludePrivate = value; }
bool setFieldsExcludeProtected(bool value) { return proxyOptions.fieldsExcludeProtected = value; }
bool setMethodsExcludeInherited(bool value) { return proxyOptions.methodsExcludeInherited = value; }
bool setMethodsExcludeRegular(bool value) { return proxyOptions.methodsExcludeRegular = value; }
bool setMethodsExcludePrivate(bool value) { return proxyOptions.methodsExcludePrivate = value; }
bool setMethodsExcludeProtected(bool value) { return proxyOptions.methodsExcludeProtected = value; }
bool setAddFieldPrefix(bool value) { return proxyOptions.addFieldPrefix = value; }
bool setAddMethodPrefix(bool value) { return proxyOptions.addMethodPrefix = value; }

namespace {

// A member whose name or descriptor holds a '$' is dropped by addField, addMethod and
// addConstructor.
bool hasDollar(const std::string& text) { return text.find('$') != std::string::npos; }

// Removes every method with the same name and parameter list (the descriptor up to and including
// its ')'), whatever its return type. Such records are neighbours in the set, which is ordered by
// name + descriptor.
void eraseSameParameters(std::set<MethodDescriptor>& set, const std::string& name, const std::string& descriptor) {
  // Example: name "get", descriptor "(I)Ljava/lang/Object;" gives "(I)", and every "get" whose
  // descriptor starts with "(I)" is erased; a descriptor without ')' is used whole.
  const std::size_t paren = descriptor.find(')');
  const std::string parameters = paren == std::string::npos ? descriptor : descriptor.substr(0, paren + 1);
  MethodDescriptor probe;
  probe.setName(name);
  probe.setSignature(parameters);
  auto it = set.lower_bound(probe);
  while (it != set.end() && it->getName() == name && it->getSignature().compare(0, parameters.size(), parameters) == 0)
    it = set.erase(it);
}

// Deleting a stream that is still open writes its file (GeneratedFile.h).
void deleteStream(GeneratedFile*& stream) {
  // Nulling the pointer lets the destructor and openOutputFiles call this again on the same member
  // without a second delete.
  delete stream;
  stream = nullptr;
}

}  // namespace

ProxyGenerator::ProxyGenerator(std::string javaClassName)
    : m_version{0, 0, 0, 0},
      m_bUseGlobalFilter(true),
      m_bClassMissing(false),
      m_bImplementNatives(false),
      m_bHasNativeMethods(false),
      m_pMemberSelection(nullptr),
      m_bIsInterface(false),
      m_javaClassName(std::move(javaClassName)),
      m_bIncomplete(false),
      m_pHeader(nullptr),
      m_pSource(nullptr) {}

ProxyGenerator::~ProxyGenerator() {
  deleteStream(m_pHeader);
  deleteStream(m_pSource);
}

// --- Loading ------------------------------------------------------------------------------------

void ProxyGenerator::takeFacts(const ClassRepository& repository, unsigned facts) {
  // The version is four entries copied as they stand.
  if (facts & kVersion) std::copy(repository.getVersion(), repository.getVersion() + 4, m_version);
  if (facts & kNameAndModule) {
    m_javaClassName = replaceChar(repository.getClassName(), '/', '.');
    m_classPath = repository.getModulePath();
  }
  // The interface flag is taken whatever facts were asked for.
  m_bIsInterface = repository.isInterface();
  if (facts & kNativeFlag) m_bHasNativeMethods = repository.hasNativeMethods();
}

antlr::RefAST ProxyGenerator::loadTree(const std::string& javaClassName, const std::string& modulePath,
                                       unsigned facts) {
  ClassRepository repository;
  antlr::RefAST tree = repository.loadClass(javaClassName, modulePath);
  // Only loadClass asks for kMissingFlag, so a later walk does not change m_bClassMissing.
  if (facts & kMissingFlag) m_bClassMissing = !tree;
  m_strLoadProblem = repository.getLoadProblem();
  // A loaded tree always brings the class version, whatever the caller asked for.
  if (tree) takeFacts(repository, facts | kVersion);
  return tree;
}

ProxyGenerator& ProxyGenerator::loadClass(std::string javaClassName, std::string modulePath) {
  loadTree(javaClassName, modulePath, kMissingFlag | kNativeFlag | kNameAndModule);
  return *this;
}

ProxyGenerator& ProxyGenerator::loadClassFile(std::string path) {
  ClassRepository repository;
  // A file that fails to load leaves every fact, the load problem and m_bClassMissing as they
  // were.
  if (repository.loadClassFile(path)) takeFacts(repository, kNativeFlag | kNameAndModule);
  return *this;
}

ProxyGenerator& ProxyGenerator::loadMembers(std::string className) {
  // An empty argument keeps the current name, and with no name at all nothing is loaded.
  if (!className.empty()) m_javaClassName = className;
  if (!m_javaClassName.empty()) loadAndWalk(true);
  return *this;
}

bool ProxyGenerator::walkClass() { return loadAndWalk(false); }

bool ProxyGenerator::loadAndWalk(bool takeNativeFlag) {
  // Both problem holders are cleared first, so the result and the log describe this walk only.
  m_strWalkProblem.clear();
  m_walkProblems.clear();
  antlr::RefAST tree = loadTree(m_javaClassName, std::string(), takeNativeFlag ? kNativeFlag : 0u);
  if (!tree) return false;

  antlr::ASTFactory factory;
  // Level 0 is the class itself; the add methods get the level of the type that declares each
  // member.
  ClassInfoWalker walker(this, 0);
  walker.setFieldsExcludeInherited(proxyOptions.fieldsExcludeInherited);
  walker.setMethodsExcludeInherited(proxyOptions.methodsExcludeInherited);
  walker.setFieldsExcludeRegular(proxyOptions.fieldsExcludeRegular);
  walker.setMethodsExcludeRegular(proxyOptions.methodsExcludeRegular);
  walker.setFieldsExcludePrivate(proxyOptions.fieldsExcludePrivate);
  walker.setMethodsExcludePrivate(proxyOptions.methodsExcludePrivate);
  walker.setFieldsExcludeProtected(proxyOptions.fieldsExcludeProtected);
  walker.setMethodsExcludeProtected(proxyOptions.methodsExcludeProtected);
  walker.setUseGlobalFilter(m_bUseGlobalFilter);
  ClassInfoWalker::initializeASTFactory(factory);
  walker.setASTFactory(&factory);
  try {
    walker.walk(tree);
  } catch (const antlr::ANTLRException&) {
    // What was collected before the error stays collected.
  }
  // The result depends only on m_strWalkProblem: a parser error or lines in m_walkProblems leave
  // the walk successful with what was collected.
  return m_strWalkProblem.empty();
}

void ProxyGenerator::superTypesTooDeep(const std::string& superType, int level) {
  // The first problem of a walk is kept and later ones are dropped.
  if (m_strWalkProblem.empty())
    m_strWalkProblem = "the super types of " + m_javaClassName + " reach deeper than " +
                       std::to_string(ClassRepository::kMaxSuperTypeDepth) + " levels (" +
                       replaceChar(superType, '/', '.') + " at level " + std::to_string(level) +
                       "): the hierarchy is not walked";
}

namespace {

void addOnce(std::vector<std::string>& lines, std::string line) {
  // A super type reached along several paths yields its line once.
  if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
}

}  // namespace

void ProxyGenerator::superTypeMissing(const std::string& superType, const std::string& problem) {
  const std::string dotted = replaceChar(superType, '/', '.');
  // A known problem adds its own line ahead of the missing-type line.
  if (!problem.empty()) addOnce(m_walkProblems, kLogCannotProcess + dotted + ": " + problem);
  addOnce(m_walkProblems, kLogMissingSuperType + dotted + " (of " + m_javaClassName + ")");
}

void ProxyGenerator::superTypeCycle(const std::string& superType) {
  addOnce(m_walkProblems, kLogSuperTypeCycle + replaceChar(superType, '/', '.') + " is its own super type (of " +
                              m_javaClassName + ")");
}

void ProxyGenerator::walkError(const std::string& typeName, const std::string& error) {
  // An empty type name stands for the class being walked.
  const std::string dotted = typeName.empty() ? m_javaClassName : replaceChar(typeName, '/', '.');
  addOnce(m_walkProblems, kLogCannotProcess + dotted + ": " + error);
}

void ProxyGenerator::logWalkProblems(const std::string& directory) {
  if (m_walkProblems.empty()) return;
  appendLogLines(directory, m_walkProblems);
  // The proxy is marked incomplete only when some problem was logged.
  m_bIncomplete = true;
}

// --- Member collection --------------------------------------------------------------------------

void ProxyGenerator::setIsInterface(bool isInterface) { m_bIsInterface = isInterface; }

ProxyGenerator& ProxyGenerator::setImplementNatives(bool implementNatives) {
  m_bImplementNatives = implementNatives;
  return *this;
}

bool ProxyGenerator::keepByAccess(uint16_t flags, int level, bool excludeRegular, bool excludePrivate,
                                  bool excludeProtected) const {
  // With the global filter off, every access that reaches a keep test is kept.
  const bool g = m_bUseGlobalFilter;
  const uint16_t access = flags & (kAccPublic | kAccPrivate | kAccProtected);
  // Public members are kept at every level and package-private ones unless excluded; at level 0
  // private and protected members follow their own options.
  if (access & kAccPublic) return true;
  if (access == 0) return !(g && excludeRegular);
  if (level <= 0) {
    if (access & kAccPrivate) return !(g && excludePrivate);
    return !(g && excludeProtected);
  }
  // At level 1 only non-private members can be kept, and from level 2 on only public and
  // package-private ones; a protected member at level 2 returns false.
  if (level == 1 && !(access & kAccPrivate)) return !(g && excludePrivate);
  return false;
}

bool ProxyGenerator::isSelectedOut(const std::string& key) const {
  // With no selection nothing is selected out; keys are name + descriptor (type for fields).
  return m_pMemberSelection && m_pMemberSelection->count(key) != 0;
}

void ProxyGenerator::addField(const FieldDescriptor& field, int16_t level) {
  if (hasDollar(field.getName()) || hasDollar(field.getType())) return;
  // The walker reports a field of a name and type after those it hides, the declaration that Java
  // resolves last: that one stands for the field, also when the filter leaves it out (the
  // private serialVersionUID of a super class hides the one further up).
  m_fields.erase(field);
  if (!keepByAccess(field.getAccessFlags(), level, proxyOptions.fieldsExcludeRegular, proxyOptions.fieldsExcludePrivate,
                    proxyOptions.fieldsExcludeProtected))
    return;
  // The key of a field is its name followed by its type descriptor, as in "countI".
  if (!isSelectedOut(field.getName() + field.getType())) m_fields.insert(field);
}

void ProxyGenerator::addMethod(const MethodDescriptor& method, int16_t level) {
  // Bridge methods are never listed.
  if (method.getAccessFlags() & kAccBridge) return;
  const std::string name = method.getName();
  const std::string descriptor = method.getSignature();
  if (hasDollar(name) || hasDollar(descriptor)) return;
  if (!keepByAccess(method.getAccessFlags(), level, proxyOptions.methodsExcludeRegular,
                    proxyOptions.methodsExcludePrivate, proxyOptions.methodsExcludeProtected))
    return;
  // Unlike a field, a method that the filter drops erases nothing; a kept one replaces every
  // earlier record with its name and parameters, whatever their return types.
  eraseSameParameters(m_methods, name, descriptor);
  if (!m_pMemberSelection || !isSelectedOut(name + descriptor)) m_methods.insert(method);
  // Natives are recorded only for the class itself, and also when the selection leaves the method
  // out.
  if (level == 0 && (method.getAccessFlags() & kAccNative)) m_nativeMethods.insert(method);
}

void ProxyGenerator::addConstructor(const MethodDescriptor& constructor, int16_t level) {
  if (hasDollar(constructor.getSignature())) return;
  // Inherited constructors are never kept.
  if (level > 0) return;
  const bool g = m_bUseGlobalFilter;
  const uint16_t access = constructor.getAccessFlags() & (kAccPublic | kAccPrivate | kAccProtected);
  bool keep = true;
  // The same choices that keepByAccess makes at level 0, with the method options.
  if (access & kAccPublic)
    keep = true;
  else if (access == 0)
    keep = !(g && proxyOptions.methodsExcludeRegular);
  else if (access & kAccPrivate)
    keep = !(g && proxyOptions.methodsExcludePrivate);
  else
    keep = !(g && proxyOptions.methodsExcludeProtected);
  if (!keep) return;
  // Erasing first makes the newer record replace an equal one, which a plain insert would leave in
  // place.
  m_constructors.erase(constructor);
  if (!isSelectedOut(constructor.getName() + constructor.getSignature())) m_constructors.insert(constructor);
}

void ProxyGenerator::addDelegatorMethod(const MethodDescriptor& method) {
  // The delegator's class forwards every such method: each needs its C++ member, also with a
  // nested class ('$') in its name or types, and each native twin its thunk, also beside one that
  // differs in its result only (the delegator's writer gives them their C++ methods).
  if (method.getAccessFlags() & kAccBridge) return;
  // Erase then insert: the latest record of an equal method replaces the earlier one.
  m_delegatedMethods.erase(method);
  m_delegatedMethods.insert(method);
}

// --- Helpers of the file writers ------------------------------------------------------------------

std::string ProxyGenerator::outputStem(const std::string& directory, const std::string& suffix) const {
  // A published generation names the files; without one the stem comes from the class name and
  // suffix.
  if (const GenerationFiles* generation = publishedGeneration())
    return directory + generation->fileStem(m_javaClassName, suffix);
  return directory + generatedFileStem(m_javaClassName) + suffix;
}

bool ProxyGenerator::openOutputFiles(const std::string& directory, const std::string& suffix) {
  // Streams left from an earlier generation are deleted before new ones are made.
  deleteStream(m_pHeader);
  deleteStream(m_pSource);
  // A C++ class needs a name: a class name that ends in a separator has none (no JVM loads such
  // a class either).
  if (m_javaClassName.empty() || m_javaClassName.back() == '.' || m_javaClassName.back() == '/') {
    // Example: "a.b." is refused here and no file is created.
    appendLogLine(directory, kLogNameRefused + m_javaClassName + ": its simple name is empty");
    return false;
  }
  const std::string stem = outputStem(directory, suffix);
  const std::string headerPath = stem + ".h";
  const std::string sourcePath = stem + ".cpp";
  m_pHeader = new GeneratedFile(headerPath, directory);
  m_pSource = new GeneratedFile(sourcePath, directory);
  // Both files must open; otherwise both failures are logged and both files are discarded before
  // the streams are deleted.
  const bool headerOpen = m_pHeader->is_open();
  const bool sourceOpen = m_pSource->is_open();
  if (headerOpen && sourceOpen) return true;
  std::vector<std::string> lines;
  if (!headerOpen) lines.push_back(kLogFailedToWrite + headerPath);
  if (!sourceOpen) lines.push_back(kLogFailedToWrite + sourcePath);
  appendLogLines(directory, lines);
  // Neither file is kept: the one that was created goes too (and is logged as not written).
  m_pHeader->discard();
  m_pSource->discard();
  deleteStream(m_pHeader);
  deleteStream(m_pSource);
  return false;
}

bool ProxyGenerator::closeOutputFiles() {
  bool written = true;
  // Both streams are first closed as a pair; then each remaining stream is closed and deleted, and
  // any failure makes the result false.
  if (m_pHeader && m_pSource) written = closeTogether(*m_pHeader, *m_pSource);
  for (GeneratedFile** stream : {&m_pHeader, &m_pSource}) {
    if (*stream && !(*stream)->close()) written = false;
    deleteStream(*stream);
  }
  return written;
}

void ProxyGenerator::makePackageParts() {
  m_packageParts.clear();
  // Example: "a.b.Bar" gives the parts {"a", "b"}; a name without a dot leaves the list empty.
  const std::size_t dot = m_javaClassName.rfind('.');
  if (dot != std::string::npos) splitString(&m_packageParts, m_javaClassName.substr(0, dot), ".");
}
