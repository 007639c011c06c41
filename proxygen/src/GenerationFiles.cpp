/*
 * Per-generation bookkeeping of names and paths. The constructor gives every class a distinct file
 * stem within each kind of generated file and a distinct C++ qualified name, logging each
 * renaming. GeneratedFile claims paths through it and records which were written or refused. A
 * generation is published on the current thread by a PublishedGeneration, which restores the
 * previously published one when destroyed, so publications nest.
 */
#include "GenerationFiles.h"

#include "CppNames.h"
#include "GenerationLog.h"
#include "TypeMapping.h"

#include <algorithm>

namespace {
// Thread-local, so generations on different threads never see each other; null while none is
// published.
thread_local GenerationFiles* currentGeneration = nullptr;
}  // namespace

GenerationFiles::GenerationFiles(const std::set<std::string>& proxies, const std::set<std::string>& impls,
                                 const std::set<std::string>& delegators) {
  // Each kind is named on its own: the suffixes differ, so one class in several sets cannot
  // collide with itself.
  nameKind(proxies, proxySuffix);
  nameKind(impls, implSuffix);
  nameKind(delegators, delegatorSuffix);
  std::set<std::string> all = proxies;
  all.insert(impls.begin(), impls.end());
  all.insert(delegators.begin(), delegators.end());
  nameCppClasses(all);
}

void GenerationFiles::nameCppClasses(const std::set<std::string>& classes) {
  // The C++ name each class is given by its own (namespaces and class, joined with "::"), and the
  // classes that it gives, the keeper first: one without '$' in its simple name, else the first.
  auto simpleHasDollar = [](const std::string& dotted) {
    // The '$' is searched from the last '.' on, so only the simple name counts.
    return dotted.find('$', dotted.rfind('.') == std::string::npos ? 0 : dotted.rfind('.')) != std::string::npos;
  };
  std::map<std::string, std::vector<std::string>> givers;
  for (const std::string& name : classes) givers[givenCppQualifiedName(name)].push_back(name);
  std::set<std::string> taken;
  // Seeded with every given name, so a numbered name never lands on the name another class is
  // given.
  for (const auto& given : givers) taken.insert(given.first);
  for (auto& given : givers) {
    std::vector<std::string>& names = given.second;
    if (names.size() < 2) continue;
    // The stable partition keeps the set's sorted order within each group. Example: a.b$C and
    // a.b_C both give a::b_C; a.b_C keeps it and a.b$C becomes a::b_C_2, or _3 when that is taken.
    std::stable_partition(names.begin(), names.end(), [&](const std::string& n) { return !simpleHasDollar(n); });
    const std::size_t colons = given.first.rfind("::");
    const std::string scope = colons == std::string::npos ? std::string() : given.first.substr(0, colons + 2);
    const std::string simple = colons == std::string::npos ? given.first : given.first.substr(colons + 2);
    for (std::size_t i = 1; i < names.size(); ++i) {
      std::string own;
      for (unsigned number = 2; own.empty() || taken.count(scope + own) != 0; ++number)
        own = simple + "_" + std::to_string(number);
      taken.insert(scope + own);
      // Only the simple part is stored; the scope stays the one the class is given.
      m_ownCppNames[names[i]] = own;
      m_renamedLines.push_back(kLogCppNameTaken + given.first + " is " + names[0] + "'s; " + names[i] + " is " + scope +
                               own);
    }
  }
}

// nullptr means the class keeps the name it is given.
const std::string* GenerationFiles::ownCppName(const std::string& dottedName) const {
  const auto own = m_ownCppNames.find(dottedName);
  return own == m_ownCppNames.end() ? nullptr : &own->second;
}

void GenerationFiles::nameKind(const std::set<std::string>& classes, const std::string& suffix) {
  // The names the classes give by their own, and the first class of each.
  std::map<std::string, std::string> owners;
  // emplace keeps the first name, and the set is sorted, so a.b (stem a_b) owns a_bJNIProxy ahead
  // of a_b, since '.' sorts before '_'.
  for (const std::string& name : classes) owners.emplace(generatedFileStem(name) + suffix, name);
  std::set<std::string> taken;
  for (const auto& owner : owners) taken.insert(owner.first);
  for (const std::string& name : classes) {
    const std::string stem = generatedFileStem(name);
    const std::string given = stem + suffix;
    // Every class was emplaced above, so this lookup always finds an owner.
    const std::string& owner = owners[given];
    if (owner == name) continue;
    std::string own;
    for (unsigned number = 2; own.empty() || taken.count(own) != 0; ++number)
      own = stem + "_" + std::to_string(number) + suffix;
    taken.insert(own);
    m_ownNames[{suffix, name}] = own;
    m_renamedLines.push_back(kLogFileNameTaken + given + ".h/.cpp are " + owner + "'s; " + name + " is written to " +
                             own + ".h/.cpp");
  }
}

std::string GenerationFiles::fileStem(const std::string& dottedName, const std::string& suffix) const {
  const auto own = m_ownNames.find({suffix, dottedName});
  return own != m_ownNames.end() ? own->second : generatedFileStem(dottedName) + suffix;
}

// False when the path was claimed before in this generation; GeneratedFile then begins no save and
// the stream goes bad.
bool GenerationFiles::claim(const std::string& path) { return m_claimedPaths.insert(path).second; }

// A failed or discarded write erases the path, so a file removed after success no longer counts as
// written.
void GenerationFiles::recordWritten(const std::string& path, bool written) {
  if (written)
    m_writtenPaths.insert(path);
  else
    m_writtenPaths.erase(path);
}

void GenerationFiles::recordRefused(const std::string& path, const std::string& reason) {
  // A later reason replaces an earlier one for the same path.
  m_refusedPaths[path] = reason;
}

GenerationFiles* publishedGeneration() { return currentGeneration; }

// The previous pointer is restored by the destructor, so nested publications must end in reverse
// order.
PublishedGeneration::PublishedGeneration(GenerationFiles& files) : m_pPrevious(currentGeneration) {
  currentGeneration = &files;
}

PublishedGeneration::~PublishedGeneration() { currentGeneration = m_pPrevious; }
