// The layering check: reads the layer table (cmake/layers.txt), then every #include of the
// tree's C++ sources, headers and grammars (quoted, or in angle brackets when it names a header of
// the tree) and every library, include folder and source that a CMakeLists.txt or a file it
// includes gives a target (CMakeTree.h), and names each one that points to a layer its own layer
// may not name. What it cannot follow (an include through a macro, an include() of a file it
// cannot find) it refuses. It also names each file or folder of the tree that a document (a .md
// file) names and the tree does not hold.
//
//   kavrin_layering_check <source folder> [--as <path in the tree> <file>]...
//
// --as reads <file> as if it were the tree's file at <path> (in its place, when there is one):
// the checker's own test gives it names that point the wrong way. Exit status: 0 when every name
// follows the table, 1 when one does not, 2 when the table or the tree cannot be read.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CMakeTree.h"
#include "TestSupport.h"

#include <fnmatch.h>

namespace fs = std::filesystem;

namespace {

using layering::CMakeTree;
using layering::folderOf;
using layering::isCppOrGrammar;
using layering::ListFile;
using layering::Reference;
using layering::Use;

const char kTable[] = "cmake/layers.txt";

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool isTestsFolder(const std::string& name) { return name == "tests" || name == "bench"; }

// Where a file or a target lies: a layer of the table, in the layer itself or in its tests (a
// tests/ or bench/ folder under the layer's folders).
struct Place {
  std::size_t layer = 0;
  bool tests = false;
};

class Table {
 public:
  // The table in the file, which messages call by its name in the tree.
  Table(const std::string& file, const std::string& path) {
    std::ifstream in(file);
    const auto lines = kavrin_test::readLines(in);
    if (lines.empty()) throw std::runtime_error("cannot read " + path);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string line = trimmed(lines[i].substr(0, lines[i].find('#')));
      if (line.empty()) continue;
      const std::string where = path + ":" + std::to_string(i + 1) + ": ";
      std::vector<std::string> fields;
      std::istringstream row(line);
      for (std::string f; std::getline(row, f, '|');) fields.push_back(trimmed(f));
      const auto head = fields.empty() ? std::vector<std::string>() : words(fields[0]);
      if (fields.size() == 3 && head.size() == 2 && head[0] == "break" && words(fields[1]).size() == 1) {
        breaks_.push_back(Break{head[1], layerNamed(where, fields[1]), where, false});
        continue;
      }
      if (fields.size() != 3 || head.size() != 1)
        throw std::runtime_error(where + "a row is: <layer> | <layers it stands on> | <folders/ and targets>");
      addRow(where, fields[0], words(fields[1]), words(fields[2]));
    }
    if (layers_.empty()) throw std::runtime_error(path + ": no layers");
  }

  const std::string& name(std::size_t layer) const { return layers_[layer].name; }
  std::string name(const Place& p) const { return name(p.layer) + (p.tests ? " tests" : ""); }

  // A library of a layer names what the layer stands on, and what that stands on; the tests of
  // a layer name anything of their layer's row and of the earlier rows, and the layer that may
  // name everything (the test helpers).
  bool mayName(const Place& from, const Place& to) const {
    const Layer& f = layers_[from.layer];
    if (f.everything) return true;
    if (from.tests) return to.layer <= from.layer || (layers_[to.layer].everything && !to.tests);
    if (to.tests) return false;
    return to.layer == from.layer || f.below.count(to.layer) > 0;
  }

  // The place of a path relative to the tree: its longest folder of the table.
  std::optional<Place> placeOfPath(const std::string& path) const {
    std::optional<Place> found;
    std::size_t best = 0;
    for (const auto& [folder, layer] : folders_) {
      if (path.compare(0, folder.size() + 1, folder + "/") == 0 && folder.size() + 1 > best) {
        best = folder.size() + 1;
        found = Place{layer, false};
      }
    }
    if (!found) return std::nullopt;
    for (std::string rest = path.substr(best); !rest.empty();) {
      const auto slash = rest.find('/');
      if (slash == std::string::npos) break;
      if (isTestsFolder(rest.substr(0, slash))) found->tests = true;
      rest = rest.substr(slash + 1);
    }
    return found;
  }

  std::optional<std::size_t> layerOfTarget(const std::string& target) const {
    const auto it = targets_.find(target);
    if (it == targets_.end()) return std::nullopt;
    return it->second;
  }

  const std::map<std::string, std::size_t>& folders() const { return folders_; }

  // A known break of the layering: a file that names a layer it may not, until it is mended.
  bool excused(const std::string& path, std::size_t layer) {
    for (auto& b : breaks_) {
      if (b.path == path && b.layer == layer) return b.used = true;
    }
    return false;
  }

  // The rows of breaks that no longer happen.
  std::vector<std::string> unusedBreaks() const {
    std::vector<std::string> rows;
    for (const auto& b : breaks_) {
      if (!b.used) rows.push_back(b.where + b.path + " names nothing of " + name(b.layer) + " now: drop the row");
    }
    return rows;
  }

 private:
  struct Layer {
    std::string name;
    bool everything = false;
    std::set<std::size_t> below;  // every layer it stands on, directly or not
  };

  struct Break {
    std::string path;
    std::size_t layer;
    std::string where;
    bool used;
  };

  std::size_t layerNamed(const std::string& where, const std::string& layer) const {
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.name == layer; });
    if (it == layers_.end()) throw std::runtime_error(where + layer + " is not the layer of an earlier row");
    return static_cast<std::size_t>(it - layers_.begin());
  }

  void addRow(const std::string& where, const std::string& layer, const std::vector<std::string>& over,
              const std::vector<std::string>& holds) {
    auto known = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.name == layer; });
    std::size_t index = static_cast<std::size_t>(known - layers_.begin());
    if (known == layers_.end()) {
      layers_.push_back(Layer{layer, false, {}});
      for (const auto& o : over) {
        if (o == "*") {
          layers_.back().everything = true;
          continue;
        }
        const std::size_t below = layerNamed(where, o);
        if (below + 1 == layers_.size()) throw std::runtime_error(where + layer + " stands on itself");
        layers_.back().below.insert(below);
        layers_.back().below.insert(layers_[below].below.begin(), layers_[below].below.end());
      }
    } else if (!over.empty()) {
      throw std::runtime_error(where + "the layers under " + layer + " are said in its first row");
    }
    for (const auto& h : holds) {
      if (h.size() > 1 && h.back() == '/') {
        if (!folders_.emplace(h.substr(0, h.size() - 1), index).second)
          throw std::runtime_error(where + h + " is in two rows");
      } else if (!targets_.emplace(h, index).second) {
        throw std::runtime_error(where + h + " is in two rows");
      }
    }
  }

  std::vector<Layer> layers_;
  std::vector<Break> breaks_;
  std::map<std::string, std::size_t> folders_;
  std::map<std::string, std::size_t> targets_;
};

// The words of a document's line that may name files: every word of a line of a code block, else
// the words of the line's code spans; without the brackets, quotes and stops around them.
std::vector<std::string> codeWords(const std::string& line, bool block) {
  std::vector<std::string> spans;
  if (block) spans.push_back(line);
  for (std::size_t tick = 0; !block && (tick = line.find('`', tick)) != std::string::npos;) {
    const auto close = line.find('`', tick + 1);
    if (close == std::string::npos) break;
    spans.push_back(line.substr(tick + 1, close - tick - 1));
    tick = close + 1;
  }
  std::vector<std::string> named;
  for (const auto& span : spans) {
    for (const auto& w : words(span)) {
      const auto first = w.find_first_not_of("([{'\"<");
      const auto last = w.find_last_not_of(")]}'\",.:;>");
      if (first != std::string::npos && last != std::string::npos && last >= first)
        named.push_back(w.substr(first, last - first + 1));
    }
  }
  return named;
}

// The targets of the links ([text](target)) of a document's line that are files: no web
// addresses, no anchors.
std::vector<std::string> linkTargets(const std::string& line) {
  std::vector<std::string> targets;
  for (std::size_t at = 0; (at = line.find("](", at)) != std::string::npos; ++at) {
    const auto close = line.find(')', at);
    if (close == std::string::npos) break;
    const std::string target = line.substr(at + 2, close - at - 2);
    const std::string file = target.substr(0, target.find('#'));
    if (!file.empty() && file.find("://") == std::string::npos && file.rfind("mailto:", 0) != 0)
      targets.push_back(file);
  }
  return targets;
}

// A file of the tree, read: its path relative to the tree and its text.
struct Source {
  std::string path;
  std::string text;
};

bool isDocument(const std::string& path) { return fs::path(path).extension() == ".md"; }

// The folders of the tree's root, without build trees (a folder with a CMakeCache.txt) and
// hidden folders.
bool isTreeFolder(const fs::path& folder) {
  return folder.filename().string().front() != '.' && !fs::exists(folder / "CMakeCache.txt");
}

class Checker {
 public:
  Checker(Table& table, const fs::path& root, std::vector<Source> files)
      : table_(table), root_(root), files_(std::move(files)) {
    std::map<std::string, std::string> cmakeFiles;
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.is_directory() && isTreeFolder(entry.path())) topFolders_.insert(entry.path().filename().string());
    }
    for (const auto& f : files_) {
      known_.insert(f.path);
      byName_[baseName(f.path)].push_back(f.path);
      if (f.path.size() > 3 && f.path.compare(f.path.size() - 3, 3, ".in") == 0)
        byName_[baseName(f.path.substr(0, f.path.size() - 3))].push_back(f.path);
      if (fs::path(f.path).extension() == ".g") addGrammarOutputs(f);
      if (baseName(f.path) == "CMakeLists.txt" || fs::path(f.path).extension() == ".cmake") cmakeFiles[f.path] = f.text;
    }
    cmake_ = std::make_unique<CMakeTree>(cmakeFiles, root_.generic_string());
  }

  // Prints every name that points the wrong way; returns how many.
  int run() {
    for (const auto& f : files_) {
      if (isCppOrGrammar(f.path)) checkIncludes(f);
      if (isDocument(f.path)) checkDocument(f);
    }
    for (const auto& refusal : cmake_->refusals()) fault(refusal.path, refusal.line, refusal.message);
    for (const auto& reference : cmake_->references()) checkReference(reference);
    for (const auto& row : table_.unusedBreaks()) {
      std::cout << row << "\n";
      ++faults_;
    }
    return faults_;
  }

  int includes() const { return includes_; }
  int includeFolders() const { return includeFolders_; }
  int sources() const { return sources_; }
  int links() const { return links_; }

 private:
  void addGrammarOutputs(const Source& f) {
    std::istringstream in(f.text);
    for (const auto& line : kavrin_test::readLines(in)) {
      // "class Name extends Parser|Lexer|TreeParser" at the start of a line
      std::istringstream words(line);
      std::string first, name, extends, kind;
      if (line.rfind("class", 0) == 0 && (words >> first >> name >> extends >> kind) && first == "class" &&
          extends == "extends" && isIdentifier(name)) {
        const auto end = kind.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
        const std::string base = kind.substr(0, end);
        if (base == "Parser" || base == "Lexer" || base == "TreeParser") {
          byName_[name + ".hpp"].push_back(f.path);
          byName_[name + "TokenTypes.hpp"].push_back(f.path);
        }
        continue;
      }
      // "exportVocab = Name" of an options block
      const auto at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line.compare(at, 11, "exportVocab") != 0) continue;
      auto rest = line.find_first_not_of(" \t", at + 11);
      if (rest == std::string::npos || line[rest] != '=') continue;
      rest = line.find_first_not_of(" \t", rest + 1);
      if (rest == std::string::npos) continue;
      std::size_t stop = rest;
      while (stop < line.size() && isIdentifierChar(line[stop])) ++stop;
      if (stop > rest) byName_[line.substr(rest, stop - rest) + "TokenTypes.hpp"].push_back(f.path);
    }
  }

  static bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
  static bool isIdentifier(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isIdentifierChar);
  }

  // The include on this line, if it is one (#include or #include_next): the name as written
  // between its quotes or angle brackets, with them, or what stands in their place (a macro).
  static std::optional<std::string> includeOf(const std::string& line) {
    auto at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos) return std::nullopt;
    std::size_t end = at;
    while (end < line.size() && isIdentifierChar(line[end])) ++end;
    const std::string directive = line.substr(at, end - at);
    if (directive != "include" && directive != "include_next") return std::nullopt;
    at = line.find_first_not_of(" \t", end);
    if (at == std::string::npos) return std::nullopt;
    if (line[at] != '"' && line[at] != '<') return trimmed(line.substr(at));
    const auto close = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (close == std::string::npos || close == at + 1) return std::nullopt;
    return line.substr(at, close - at + 1);
  }

  // The file that an include names, as the compiler finds it: beside the including file, else the
  // file of that name nearest to it in the tree (generated headers: their grammar). An include in
  // angle brackets names a file of the tree when the tree has one of its name: the include
  // folders find it before the system's.
  std::optional<std::string> resolve(const std::string& from, const std::string& name) const {
    const std::string beside = (fs::path(folderOf(from)) / name).lexically_normal().generic_string();
    if (known_.count(beside)) return beside;
    const auto it = byName_.find(baseName(name));
    if (it == byName_.end()) return std::nullopt;
    std::optional<std::string> best;
    std::size_t shared = 0;
    for (const auto& candidate : it->second) {
      const bool ends = candidate.size() > name.size() &&
                        candidate.compare(candidate.size() - name.size() - 1, name.size() + 1, "/" + name) == 0;
      if (name.find('/') != std::string::npos && !ends) continue;
      const auto mismatch = std::mismatch(from.begin(), from.end(), candidate.begin(), candidate.end());
      const auto common = static_cast<std::size_t>(mismatch.first - from.begin());
      if (!best || common > shared) {
        best = candidate;
        shared = common;
      }
    }
    return best;
  }

  void checkIncludes(const Source& f) {
    std::istringstream in(f.text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const auto written = includeOf(line);
      if (!written) continue;
      if (written->front() != '"' && written->front() != '<') {
        fault(f.path, number,
              "includes " + *written + " through a macro, which the check cannot follow: name the header");
        continue;
      }
      // Not in the tree: a system header, or one made at build time outside the tree's grammars
      // (generated proxies).
      const auto target = resolve(f.path, written->substr(1, written->size() - 2));
      if (!target) continue;
      ++includes_;
      const auto to = table_.placeOfPath(*target);
      if (!to) continue;
      judge(f.path, number, f.path, table_.placeOfPath(f.path), *to, "include", *written);
    }
  }

  // A target lies in its row of the table, else in the layer of the folder it is defined for.
  std::optional<Place> placeOfTarget(const std::string& target) const {
    if (const auto layer = table_.layerOfTarget(cmake_->aliased(target))) return Place{*layer, false};
    const ListFile* definer = cmake_->definer(target);
    return definer ? placeOfFolder(definer->scope) : std::nullopt;
  }

  std::optional<Place> placeOfFolder(const std::string& folder) const {
    return folder.empty() ? std::nullopt : table_.placeOfPath(folder + "/");
  }

  bool isTarget(const std::string& name) const {
    return table_.layerOfTarget(cmake_->aliased(name)) || cmake_->definer(name);
  }

  // A name a CMake command gives targets, judged for each of them that the tree defines (else
  // for the folder it is given in): a target it links, an include folder or a source.
  void checkReference(const Reference& r) {
    const std::string& path = r.file->path;
    std::optional<Place> to;
    std::string verb = "link";
    std::string what = r.name;
    if (r.target) {
      if (!isTarget(r.name)) return;  // a library outside the tree, a keyword, an option
      ++links_;
      to = placeOfTarget(r.name);
      if (!to) {
        const ListFile* definer = cmake_->definer(r.name);
        fault(
            path, r.line,
            r.name + " is defined in " + (definer ? definer->path : "no file") + ", which is in no layer of " + kTable);
        return;
      }
      if (r.use == Use::IncludeFolder) {
        verb = "add";
        what = "the include folders of " + r.name;
      }
    } else {
      to = table_.placeOfPath(r.name + (r.use == Use::IncludeFolder ? "/" : ""));
      if (!to) return;  // a folder of the tree in no layer: the build helpers
      if (r.use == Use::IncludeFolder) {
        ++includeFolders_;
        verb = "add";
        what = "the include folder " + r.name;
      } else {
        ++sources_;
        verb = "compile";
        what = "the source " + r.name;
      }
    }
    bool judged = false;
    for (const auto& subject : r.subjects) {
      if (!isTarget(subject)) continue;
      judge(path, r.line, subject, placeOfTarget(subject), *to, verb, what);
      judged = true;
    }
    if (!judged) judge(path, r.line, path, placeOfFolder(r.scope), *to, verb, what);
  }

  // A document names only what the tree holds: the target of each of its links, each word of its
  // code (spans and blocks) that starts with a folder of the tree's root ("reader/src/",
  // "platform/*/include"), and each document it names ("README.md"). The build trees are not the
  // tree's.
  void checkDocument(const Source& f) {
    const fs::path folder = folderOf(f.path);
    std::istringstream in(f.text);
    int number = 0;
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line.rfind("```", 0) == 0) fenced = !fenced;
      for (const auto& target : linkTargets(line))
        checkNamed(f.path, number, (folder / target).lexically_normal().generic_string());
      const bool block = fenced || line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0;
      for (const auto& name : codeWords(line, block)) {
        const auto slash = name.find('/');
        if (slash != std::string::npos && slash > 0 && topFolders_.count(name.substr(0, slash)))
          checkNamed(f.path, number, name);
        else if (slash == std::string::npos && fs::path(name).extension() == ".md" &&
                 !holds((folder / name).generic_string()))
          checkNamed(f.path, number, name);  // beside the document, else at the tree's root
      }
    }
  }

  void checkNamed(const std::string& document, int line, const std::string& name) {
    if (!holds(name)) fault(document, line, "names " + name + ", which the tree does not hold");
  }

  // Whether the tree holds the file or folder; a '*' in a name stands for any name of a folder.
  bool holds(std::string path) const {
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty() || known_.count(path)) return true;
    std::vector<fs::path> found{root_};
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
      std::vector<fs::path> next;
      for (const auto& folder : found) {
        if (part.find('*') == std::string::npos) {
          if (fs::exists(folder / part)) next.push_back(folder / part);
          continue;
        }
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
          if (fnmatch(part.c_str(), entry.path().filename().c_str(), 0) == 0) next.push_back(entry.path());
        }
      }
      found.swap(next);
    }
    return std::any_of(found.begin(), found.end(), [&](const fs::path& p) {
      const auto top = *p.lexically_relative(root_).begin();
      return topFolders_.count(top.string()) || p.parent_path() == root_;
    });
  }

  // Whether `who` (a file, or a target) at the place `from` may name what lies at `to`.
  void judge(const std::string& path, int line, const std::string& who, const std::optional<Place>& from,
             const Place& to, const std::string& verb, const std::string& what) {
    if (!from) {
      fault(path, line,
            verb + "s " + what + " of " + table_.name(to) + ", but " + who + " is in no layer of " + kTable);
    } else if (!table_.mayName(*from, to) && !table_.excused(path, to.layer)) {
      fault(path, line,
            table_.name(*from) + " " + verb + (from->tests ? " " : "s ") + what + " of " + table_.name(to) +
                ", which " + table_.name(*from) + " may not name (" + kTable + ")");
    }
  }

  void fault(const std::string& path, int line, const std::string& message) {
    std::cout << path << ":" << line << ": " << message << "\n";
    ++faults_;
  }

  Table& table_;
  fs::path root_;
  std::set<std::string> topFolders_;  // the folders of the tree's root
  std::vector<Source> files_;
  std::set<std::string> known_;
  std::map<std::string, std::vector<std::string>> byName_;
  std::unique_ptr<CMakeTree> cmake_;
  int includes_ = 0;
  int includeFolders_ = 0;
  int sources_ = 0;
  int links_ = 0;
  int faults_ = 0;
};

// The tree's C++ sources, headers, grammars, header templates, CMakeLists.txt files and documents,
// without build trees and hidden folders.
std::vector<Source> readTree(const fs::path& root, const std::map<std::string, std::string>& stand_ins) {
  std::vector<Source> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      if (!isTreeFolder(p)) it.disable_recursion_pending();
      continue;
    }
    const std::string name = p.filename().string();
    const auto extension = fs::path(name).extension();
    if (!isCppOrGrammar(name) && !isDocument(name) && name != "CMakeLists.txt" && extension != ".in" &&
        extension != ".cmake")
      continue;
    const std::string relative = p.lexically_relative(root).generic_string();
    if (stand_ins.count(relative)) continue;
    files.push_back(Source{relative, kavrin_test::readFile(p.string())});
  }
  for (const auto& [relative, file] : stand_ins) files.push_back(Source{relative, kavrin_test::readFile(file)});
  std::sort(files.begin(), files.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 3 != 0) {
    std::cerr << "usage: " << argv[0] << " <source folder> [--as <path in the tree> <file>]...\n";
    return 2;
  }
  try {
    const fs::path root = fs::absolute(argv[1]).lexically_normal();
    std::map<std::string, std::string> stand_ins;
    for (int i = 2; i + 2 < argc; i += 3) {
      if (std::string(argv[i]) != "--as") throw std::runtime_error(std::string("unknown option ") + argv[i]);
      stand_ins[argv[i + 1]] = argv[i + 2];
    }
    Table table((root / kTable).string(), kTable);
    for (const auto& [folder, layer] : table.folders()) {
      if (!fs::is_directory(root / folder))
        throw std::runtime_error(std::string(kTable) + ": " + folder + "/ (" + table.name(layer) + ") is not a folder");
    }
    Checker checker(table, root, readTree(root, stand_ins));
    const int faults = checker.run();
    if (checker.includes() == 0 || checker.links() == 0)
      throw std::runtime_error(root.string() + " has no includes or links to check: not the source tree?");
    if (faults > 0) {
      std::cout << faults << (faults == 1 ? " name points" : " names point") << " the wrong way or to nothing\n";
      return 1;
    }
    std::cout << checker.includes() << " includes, " << checker.includeFolders() << " include folders, "
              << checker.sources() << " sources and " << checker.links() << " links follow " << kTable << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "layering: " << e.what() << "\n";
    return 2;
  }
}
