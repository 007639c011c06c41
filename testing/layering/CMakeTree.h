// What the tree's CMake files name: the CMakeLists.txt files and the files they include(), read
// closely enough to tell, for every command that makes a target or changes how one is built, the
// targets it links, the include folders it adds and the sources it compiles. A variable stands
// for every value the tree gives it (set() and list() in its folder and the folders above, the
// cache, PARENT_SCOPE, foreach(), file(GLOB), a target's or a global property), a generator
// expression for every value it may take: a name is never passed over because a condition or a
// second value hides it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace layering {

// Marks in CMake text as the reading expands it: kUnknown stands for what it cannot know (a
// variable the tree gives no value, the build tree, the environment), kTree for the source tree's
// root, kTarget before the name of a target that a generator expression or a property read names.
constexpr char kUnknown = '\x01';
constexpr char kTree = '\x02';
constexpr char kTarget = '\x03';

inline std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The files the check reads as C++: sources, headers and grammars.
bool isCppOrGrammar(const std::string& path);

// One argument of a CMake command, with the line it is on.
struct Argument {
  std::string text;
  int line = 0;
};

struct Command {
  std::string name;  // in lower case, as CMake does not tell case apart in command names
  std::vector<Argument> args;
  bool inFunction = false;  // in the body of a function(), whose variables are its own
};

// The commands of a CMake file: names and arguments, without comments, quotes kept out.
std::vector<Command> cmakeCommands(const std::string& text);

// A file CMake reads while it configures the tree: a CMakeLists.txt, or a file that one includes,
// which runs in the folder of the CMakeLists.txt that includes it, its scope.
struct ListFile {
  std::string path;   // relative to the tree
  std::string scope;  // the folder whose CMakeLists.txt it runs for; "" for the tree's root
  std::vector<Command> commands;
};

enum class Use { Link, IncludeFolder, Source };

// A name that a command gives a target to link, to search for headers or to compile.
struct Reference {
  const ListFile* file = nullptr;
  int line = 0;
  std::vector<std::string> subjects;  // the targets it is given to; none: those of `scope`
  std::string scope;                  // the folder whose targets it is given to
  Use use = Use::Link;
  bool target = false;  // `name` is a target (when the tree defines one of that name)
  std::string name;     // a target, or a file or folder relative to the tree
};

// What the reading cannot follow, which the check refuses rather than passing over.
struct Refusal {
  std::string path;
  int line = 0;
  std::string message;
};

class CMakeTree {
 public:
  // files: the tree's CMakeLists.txt and .cmake files by their paths in the tree; root: the
  // tree's folder, for absolute paths into it.
  CMakeTree(const std::map<std::string, std::string>& files, const std::string& root);
  CMakeTree(const CMakeTree&) = delete;
  CMakeTree& operator=(const CMakeTree&) = delete;

  std::vector<Reference> references() const;
  const std::vector<Refusal>& refusals() const { return refusals_; }

  // The file (and so the folder) that defines the target, through its aliases; null when the
  // tree defines no target of the name.
  const ListFile* definer(const std::string& target) const;
  // The target that an alias stands for; any other name itself.
  const std::string& aliased(const std::string& name) const;

 private:
  struct Assignment {
    const ListFile* file;  // in whose folders its values are read
    std::vector<std::string> values;
  };
  using Variables = std::multimap<std::string, Assignment>;
  // The variables being replaced, each with the folder it is read in.
  using Open = std::vector<std::pair<std::string, std::string>>;
  // How refer() reads an argument: for the names it gives, or for the C++ sources among the
  // arguments of a function.
  enum class Mode { Names, Files };

  bool readIncludes(const std::map<std::string, std::string>& files, bool last);
  void indexVariables();
  void indexAssignment(const ListFile& lf, const Command& c, const Variables& global);
  void indexTargets();

  std::string expand(const ListFile& lf, const std::string& text, Open& open) const;
  std::string valueOf(const ListFile& lf, const std::string& name, bool cacheOnly, Open& open) const;
  std::vector<std::string> values(const ListFile& lf, const std::string& argument) const;
  std::vector<std::string> targetsIn(const ListFile& lf, const Argument& argument) const;
  std::string treePath(const ListFile& lf, const std::string& value) const;

  void referencesOf(const ListFile& lf, const Command& c, std::vector<Reference>& out) const;
  void referencesOfProperties(const ListFile& lf, const Command& c, std::vector<Reference>& out) const;
  void refer(const ListFile& lf, const Argument& argument, const std::vector<std::string>& subjects,
             const std::string& scope, Use use, Mode mode, std::vector<Reference>& out) const;
  void classify(const ListFile& lf, int line, const std::string& value, const std::vector<std::string>& subjects,
                const std::string& scope, Use use, Mode mode, std::vector<Reference>& out) const;
  void referOptions(const ListFile& lf, const std::vector<Argument>& arguments,
                    const std::vector<std::string>& subjects, const std::string& scope,
                    std::vector<Reference>& out) const;

  std::string root_;
  std::vector<std::unique_ptr<ListFile>> lists_;
  std::set<std::string> functions_;                  // the functions and macros the tree defines
  std::map<std::string, Variables> scoped_;          // folder -> the variables set in its scope
  Variables cache_;                                  // the cache's, seen from every folder
  std::map<std::string, const ListFile*> definers_;  // target -> the file that defines it
  std::map<std::string, std::string> aliases_;       // alias -> target
  std::vector<Refusal> refusals_;
};

}  // namespace layering
