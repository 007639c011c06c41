// The layering check: reads the layer table (cmake/layers.txt), then every #include of the
// tree's C++ sources, headers and grammars (quoted, or in angle brackets when it names a header of
// the tree), every library named in a link of a CMakeLists.txt (through generator expressions as
// well) and every include folder a CMakeLists.txt adds, and names each one that points to a layer
// its own layer may not name. It also names each file or folder of the tree that a document (a
// .md file) names and the tree does not hold.
//
//   kavrin_layering_check <source folder> [--as <path in the tree> <file>]...
//
// --as reads <file> as if it were the tree's file at <path> (in its place, when there is one):
// the checker's own test gives it names that point the wrong way. Exit status: 0 when every name
// follows the table, 1 when one does not, 2 when the table or the tree cannot be read.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

#include <fnmatch.h>

namespace fs = std::filesystem;

namespace {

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

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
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

// One argument of a CMake command, with the line it is on.
struct Argument {
  std::string text;
  int line = 0;
};

struct Command {
  std::string name;
  std::vector<Argument> args;
};

// The commands of a CMake file: names and arguments, without comments, quotes kept out.
std::vector<Command> cmakeCommands(const std::string& text) {
  std::vector<Command> commands;
  std::size_t i = 0;
  int line = 1;
  auto skipComment = [&]() {
    while (i < text.size() && text[i] != '\n') ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (c == '#') {
      skipComment();
      continue;
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
      ++i;
      continue;
    }
    Command command;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
      command.name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '(') continue;
    ++i;
    int depth = 1;
    std::string arg;
    int argLine = line;
    auto endArg = [&]() {
      if (!arg.empty()) command.args.push_back(Argument{arg, argLine});
      arg.clear();
    };
    while (i < text.size() && depth > 0) {
      const char a = text[i];
      if (a == '\n') {
        endArg();
        ++line;
        ++i;
      } else if (a == ' ' || a == '\t' || a == '\r') {
        endArg();
        ++i;
      } else if (a == '#' && arg.empty()) {
        skipComment();
      } else if (a == '"') {
        argLine = line;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\' && i + 1 < text.size()) ++i;
          if (text[i] == '\n') ++line;
          arg += text[i];
        }
        ++i;
        command.args.push_back(Argument{arg, argLine});
        arg.clear();
      } else if (a == '(' || a == ')') {
        endArg();
        depth += a == '(' ? 1 : -1;
        ++i;
      } else {
        if (arg.empty()) argLine = line;
        arg += a;
        ++i;
      }
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

// Marks in CMake text as the check expands it: kUnknown stands for what it cannot know (a
// variable it finds no value of, the build tree), kTree for the source tree's root.
const char kUnknown = '\x01';
const char kTree = '\x02';

// The parts of the text between the separators that stand outside any generator expression.
std::vector<std::string> splitOutside(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "$<") == 0) {
      ++depth;
      parts.back() += "$<";
      ++i;
      continue;
    }
    if (text[i] == '>' && depth > 0) --depth;
    if (text[i] == separator && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back() += text[i];
  }
  return parts;
}

// What the generator expression $<head:body> may stand for, each condition taken as true:
// $<condition:value>, $<BUILD_INTERFACE:value> and the like give the value, $<IF:condition,a,b>
// both a and b, $<TARGET_FILE:target> and its siblings the target, $<INSTALL_INTERFACE:...>
// nothing (it names a folder of the installed package), any other expression kUnknown.
std::vector<std::string> genexMeanings(const std::string& head, const std::string& body) {
  static const std::set<std::string> passing{
      "BUILD_INTERFACE", "BUILD_LOCAL_INTERFACE", "LINK_ONLY", "COMPILE_ONLY", "GENEX_EVAL", "0", "1"};
  static const std::set<std::string> naming{"TARGET_FILE",    "TARGET_LINKER_FILE", "TARGET_SONAME_FILE",
                                            "TARGET_OBJECTS", "TARGET_NAME",        "TARGET_NAME_IF_EXISTS",
                                            "TARGET_PROPERTY"};
  if (head == "INSTALL_INTERFACE") return {};
  if (head == "IF") {
    const auto parts = splitOutside(body, ',');
    return std::vector<std::string>(parts.begin() + 1, parts.end());
  }
  if (head.rfind("$<", 0) == 0 || passing.count(head)) return {body};
  if (naming.count(head)) return {splitOutside(body, ',').front()};
  return {std::string(1, kUnknown)};
}

// The texts a value may stand for once its generator expressions are evaluated (genexMeanings).
std::vector<std::string> genexValues(const std::string& text) {
  const auto open = text.find("$<");
  if (open == std::string::npos) return {text};
  std::size_t close = std::string::npos;
  std::size_t colon = std::string::npos;
  int depth = 0;
  for (std::size_t i = open; i < text.size() && close == std::string::npos; ++i) {
    if (text.compare(i, 2, "$<") == 0) {
      ++depth;
      ++i;
    } else if (text[i] == '>' && --depth == 0) {
      close = i;
    } else if (text[i] == ':' && depth == 1 && colon == std::string::npos) {
      colon = i;
    }
  }
  if (close == std::string::npos) return {text};  // no expression CMake would take
  const std::string head = text.substr(open + 2, (colon == std::string::npos ? close : colon) - open - 2);
  const std::string body = colon == std::string::npos ? "" : text.substr(colon + 1, close - colon - 1);
  std::vector<std::string> values;
  for (const auto& rest : genexValues(text.substr(close + 1))) {
    for (const auto& meaning : genexMeanings(head, body)) {
      for (const auto& v : genexValues(meaning)) values.push_back(text.substr(0, open) + v + rest);
    }
  }
  return values;
}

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

bool isCppOrGrammar(const std::string& path) {
  static const std::set<std::string> kinds{".cpp", ".h", ".hpp", ".g", ".def", ".inc"};
  return kinds.count(fs::path(path).extension().string()) > 0;
}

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
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.is_directory() && isTreeFolder(entry.path())) topFolders_.insert(entry.path().filename().string());
    }
    for (const auto& f : files_) {
      known_.insert(f.path);
      byName_[baseName(f.path)].push_back(f.path);
      if (f.path.size() > 3 && f.path.compare(f.path.size() - 3, 3, ".in") == 0)
        byName_[baseName(f.path.substr(0, f.path.size() - 3))].push_back(f.path);
      if (fs::path(f.path).extension() == ".g") addGrammarOutputs(f);
      if (baseName(f.path) == "CMakeLists.txt") readCMake(f);
    }
  }

  // Prints every name that points the wrong way; returns how many.
  int run() {
    for (const auto& f : files_) {
      if (isCppOrGrammar(f.path)) checkIncludes(f);
      if (isDocument(f.path)) checkDocument(f);
    }
    for (const auto& [path, commands] : cmake_) checkCMake(path, commands);
    for (const auto& row : table_.unusedBreaks()) {
      std::cout << row << "\n";
      ++faults_;
    }
    return faults_;
  }

  int includes() const { return includes_; }
  int includeFolders() const { return includeFolders_; }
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

  // The include on this line, if it is one: the name as written between its quotes or angle
  // brackets, with them.
  static std::optional<std::string> includeOf(const std::string& line) {
    auto at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
    const auto close = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (close == std::string::npos || close == at + 1) return std::nullopt;
    return line.substr(at, close - at + 1);
  }

  void readCMake(const Source& f) {
    auto commands = cmakeCommands(f.text);
    for (const auto& c : commands) {
      if ((c.name == "add_library" || c.name == "add_executable") && !c.args.empty() &&
          c.args[0].text.find('$') == std::string::npos) {
        const bool imported = std::any_of(c.args.begin(), c.args.end(),
                                          [](const Argument& a) { return a.text == "IMPORTED" || a.text == "ALIAS"; });
        if (!imported) definedIn_.emplace(c.args[0].text, f.path);
      }
    }
    cmake_.emplace(f.path, std::move(commands));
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
      // Not in the tree: a system header, or one made at build time outside the tree's grammars
      // (generated proxies).
      const auto target = resolve(f.path, written->substr(1, written->size() - 2));
      if (!target) continue;
      ++includes_;
      const auto to = table_.placeOfPath(*target);
      if (!to) continue;
      judge(f.path, number, table_.placeOfPath(f.path), *to, "include", *written);
    }
  }

  std::optional<Place> placeOfTarget(const std::string& target) const {
    if (const auto layer = table_.layerOfTarget(target)) return Place{*layer, false};
    const auto defined = definedIn_.find(target);
    if (defined == definedIn_.end()) return std::nullopt;
    return table_.placeOfPath(defined->second);
  }

  bool isTarget(const std::string& name) const { return table_.layerOfTarget(name) || definedIn_.count(name); }

  // The values of ${name} in a CMakeLists.txt: set() and list(APPEND) of the file and of the
  // folders above it, whose variables it sees; each with the CMakeLists.txt that gives it.
  std::vector<std::pair<std::string, std::string>> variable(const std::string& path, const std::string& name) const {
    std::vector<std::pair<std::string, std::string>> values;
    for (std::string folder = folderOf(path);; folder = folderOf(folder)) {
      const std::string file = folder.empty() ? "CMakeLists.txt" : folder + "/CMakeLists.txt";
      const auto it = cmake_.find(file);
      if (it != cmake_.end()) {
        for (const auto& c : it->second) {
          const bool set = c.name == "set" && !c.args.empty() && c.args[0].text == name;
          const bool append =
              c.name == "list" && c.args.size() > 1 && c.args[0].text == "APPEND" && c.args[1].text == name;
          for (std::size_t k = set ? 1 : append ? 2 : c.args.size(); k < c.args.size(); ++k) {
            if (c.args[k].text == "CACHE" || c.args[k].text == "PARENT_SCOPE") break;
            values.emplace_back(c.args[k].text, file);
          }
        }
      }
      if (folder.empty()) break;
    }
    return values;
  }

  // The text with every ${name} replaced as CMake would in the CMakeLists.txt at `path`: the
  // source folders by kTree and their path, a variable the tree sets by its values (joined by ';'),
  // the build tree and everything else by kUnknown. `open` holds the names being replaced.
  std::string expand(const std::string& path, const std::string& text, std::set<std::string>& open) const {
    std::string out;
    std::size_t i = 0;
    for (std::size_t start; (start = text.find("${", i)) != std::string::npos;) {
      int depth = 0;
      std::size_t close = start;
      for (; close < text.size(); ++close) {
        if (text.compare(close, 2, "${") == 0) ++depth;
        if (text[close] == '}' && --depth == 0) break;
      }
      if (close >= text.size()) break;
      out += text.substr(i, start - i);
      out += valueOf(path, expand(path, text.substr(start + 2, close - start - 2), open), open);
      i = close + 1;
    }
    return out + text.substr(i);
  }

  std::string valueOf(const std::string& path, const std::string& name, std::set<std::string>& open) const {
    if (name == "CMAKE_CURRENT_SOURCE_DIR" || name == "CMAKE_CURRENT_LIST_DIR") return kTree + ("/" + folderOf(path));
    if (name == "PROJECT_SOURCE_DIR" || name == "CMAKE_SOURCE_DIR" || name == "KAVRIN_SOURCE_DIR")
      return std::string(1, kTree);
    if (open.count(name)) return "";  // set(list ${list} more): the earlier values are given already
    const auto values = variable(path, name);
    if (values.empty()) return std::string(1, kUnknown);
    open.insert(name);
    std::string joined;
    for (const auto& [value, file] : values) joined += (joined.empty() ? "" : ";") + expand(file, value, open);
    open.erase(name);
    return joined;
  }

  // What an argument of a command in the CMakeLists.txt at `path` stands for: its variables
  // replaced, its generator expressions evaluated, its list split.
  std::vector<std::string> values(const std::string& path, const std::string& argument) const {
    std::set<std::string> open;
    std::vector<std::string> items;
    for (const auto& value : genexValues(expand(path, argument, open))) {
      for (auto& item : splitOutside(value, ';')) {
        if (!item.empty()) items.push_back(std::move(item));
      }
    }
    return items;
  }

  // The folder of the tree that an include folder given in the CMakeLists.txt at `path` names,
  // when it names one.
  std::optional<std::string> treeFolder(const std::string& path, const std::string& folder) const {
    if (folder.empty() || folder.front() == '/' || folder.find(kUnknown) != std::string::npos) return std::nullopt;
    std::string relative = folder.front() == kTree ? folder.substr(1) : folderOf(path) + "/" + folder;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    relative = fs::path(relative).lexically_normal().generic_string();
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0) return std::nullopt;
    return relative;
  }

  void checkCMake(const std::string& path, const std::vector<Command>& commands) {
    const auto here = table_.placeOfPath(path);
    for (const auto& c : commands) {
      std::optional<Place> from = here;
      if (!c.args.empty() && c.name != "include_directories" && isTarget(c.args[0].text))
        from = placeOfTarget(c.args[0].text);
      if (c.name == "target_include_directories" || c.name == "include_directories") {
        checkIncludeFolders(path, c, from);
      } else {
        checkLinks(path, c, from);
      }
    }
  }

  void checkIncludeFolders(const std::string& path, const Command& c, const std::optional<Place>& from) {
    static const std::set<std::string> keywords{"SYSTEM", "BEFORE", "AFTER", "PUBLIC", "PRIVATE", "INTERFACE"};
    for (std::size_t k = c.name == "include_directories" ? 0 : 1; k < c.args.size(); ++k) {
      if (keywords.count(c.args[k].text)) continue;
      for (const auto& value : values(path, c.args[k].text)) {
        const auto folder = treeFolder(path, value);
        if (!folder) continue;  // outside the tree (the JDK's headers) or in the build tree
        ++includeFolders_;
        const auto to = table_.placeOfPath(*folder + "/");
        if (to) judge(path, c.args[k].line, from, *to, "add", "the include folder " + *folder);
      }
    }
  }

  // The targets a command links: those of target_link_libraries, of the LIBS of the project's
  // helpers, and the objects of other targets ($<TARGET_OBJECTS:...>) that a target is made of.
  void checkLinks(const std::string& path, const Command& c, const std::optional<Place>& from) {
    static const std::set<std::string> linkWords{"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"};
    std::vector<Argument> named;
    if (c.name == "target_link_libraries" && !c.args.empty()) {
      named.assign(c.args.begin() + 1, c.args.end());
    } else if ((c.name == "add_library" || c.name == "add_executable" || c.name == "target_sources") &&
               !c.args.empty()) {
      std::copy_if(c.args.begin() + 1, c.args.end(), std::back_inserter(named),
                   [](const Argument& a) { return a.text.find("$<") != std::string::npos; });
    } else if (c.name.rfind("kavrin_", 0) == 0) {
      // The project's helpers that build a program: the libraries after LIBS, up to the next
      // keyword.
      auto libs = std::find_if(c.args.begin(), c.args.end(), [](const Argument& a) { return a.text == "LIBS"; });
      for (auto a = libs == c.args.end() ? libs : libs + 1; a != c.args.end(); ++a) {
        const bool keyword = std::all_of(a->text.begin(), a->text.end(), [](char ch) {
          return std::isupper(static_cast<unsigned char>(ch)) || ch == '_';
        });
        if (keyword && !isTarget(a->text)) break;
        named.push_back(*a);
      }
    }
    for (const auto& a : named) {
      for (const auto& n : values(path, a.text)) {
        if (linkWords.count(n) || !isTarget(n)) continue;
        ++links_;
        const auto to = placeOfTarget(n);
        if (!to) {
          fault(path, a.line, n + " is defined in " + definedIn_.at(n) + ", which is in no layer of " + kTable);
          continue;
        }
        judge(path, a.line, from, *to, "link", n);
      }
    }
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

  void judge(const std::string& path, int line, const std::optional<Place>& from, const Place& to,
             const std::string& verb, const std::string& what) {
    if (!from) {
      fault(path, line,
            verb + "s " + what + " of " + table_.name(to) + ", but " + path + " is in no layer of " + kTable);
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
  std::map<std::string, std::vector<Command>> cmake_;
  std::map<std::string, std::string> definedIn_;  // target -> the CMakeLists.txt that defines it
  int includes_ = 0;
  int includeFolders_ = 0;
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
    if (!isCppOrGrammar(name) && !isDocument(name) && name != "CMakeLists.txt" && fs::path(name).extension() != ".in")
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
    std::cout << checker.includes() << " includes, " << checker.includeFolders() << " include folders and "
              << checker.links() << " links follow " << kTable << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "layering: " << e.what() << "\n";
    return 2;
  }
}
