// The layering check: reads the layer table (cmake/layers.txt), then every quoted #include of the
// tree's C++ sources, headers and grammars and every library named in a link of a CMakeLists.txt,
// and names each one that points to a layer its own layer may not name.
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
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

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

// A file of the tree, read: its path relative to the tree and its text.
struct Source {
  std::string path;
  std::string text;
};

bool isCppOrGrammar(const std::string& path) {
  static const std::set<std::string> kinds{".cpp", ".h", ".hpp", ".g", ".def", ".inc"};
  return kinds.count(fs::path(path).extension().string()) > 0;
}

class Checker {
 public:
  Checker(Table& table, std::vector<Source> files) : table_(table), files_(std::move(files)) {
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
    }
    for (const auto& [path, commands] : cmake_) checkLinks(path, commands);
    for (const auto& row : table_.unusedBreaks()) {
      std::cout << row << "\n";
      ++faults_;
    }
    return faults_;
  }

  int includes() const { return includes_; }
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

  // The name of a quoted include on this line, if it is one.
  static std::optional<std::string> quotedInclude(const std::string& line) {
    auto at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return std::nullopt;
    const auto close = line.find('"', at + 1);
    if (close == std::string::npos || close == at + 1) return std::nullopt;
    return line.substr(at + 1, close - at - 1);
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

  // The file that a quoted include names, as the compiler finds it: beside the including file,
  // else the file of that name nearest to it in the tree (generated headers: their grammar).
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
      const auto name = quotedInclude(line);
      if (!name) continue;
      const auto target = resolve(f.path, *name);
      if (!target) continue;  // made at build time outside the tree's grammars (generated proxies)
      ++includes_;
      const auto to = table_.placeOfPath(*target);
      if (!to) continue;
      judge(f.path, number, table_.placeOfPath(f.path), *to, "include", "\"" + *name + "\"");
    }
  }

  std::optional<Place> placeOfTarget(const std::string& target) const {
    if (const auto layer = table_.layerOfTarget(target)) return Place{*layer, false};
    const auto defined = definedIn_.find(target);
    if (defined == definedIn_.end()) return std::nullopt;
    return table_.placeOfPath(defined->second);
  }

  bool isTarget(const std::string& name) const { return table_.layerOfTarget(name) || definedIn_.count(name); }

  // The value of ${name} in a CMakeLists.txt: set() and list(APPEND) of the file and of the
  // folders above it, whose variables it sees.
  std::vector<std::string> variable(const std::string& path, const std::string& name) const {
    std::vector<std::string> values;
    for (std::string folder = folderOf(path);; folder = folderOf(folder)) {
      const auto it = cmake_.find(folder.empty() ? "CMakeLists.txt" : folder + "/CMakeLists.txt");
      if (it != cmake_.end()) {
        for (const auto& c : it->second) {
          const bool set = c.name == "set" && !c.args.empty() && c.args[0].text == name;
          const bool append =
              c.name == "list" && c.args.size() > 1 && c.args[0].text == "APPEND" && c.args[1].text == name;
          for (std::size_t k = set ? 1 : append ? 2 : c.args.size(); k < c.args.size(); ++k) {
            if (c.args[k].text == "CACHE" || c.args[k].text == "PARENT_SCOPE") break;
            values.push_back(c.args[k].text);
          }
        }
      }
      if (folder.empty()) break;
    }
    return values;
  }

  void checkLinks(const std::string& path, const std::vector<Command>& commands) {
    static const std::set<std::string> linkWords{"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"};
    const auto here = table_.placeOfPath(path);
    for (const auto& c : commands) {
      std::vector<Argument> named;
      std::optional<Place> from = here;
      if (c.name == "target_link_libraries" && !c.args.empty()) {
        if (isTarget(c.args[0].text)) from = placeOfTarget(c.args[0].text);
        named.assign(c.args.begin() + 1, c.args.end());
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
        std::vector<std::string> names{a.text};
        if (a.text.size() > 3 && a.text.rfind("${", 0) == 0 && a.text.back() == '}')
          names = variable(path, a.text.substr(2, a.text.size() - 3));
        for (const auto& n : names) {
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
  std::vector<Source> files_;
  std::set<std::string> known_;
  std::map<std::string, std::vector<std::string>> byName_;
  std::map<std::string, std::vector<Command>> cmake_;
  std::map<std::string, std::string> definedIn_;  // target -> the CMakeLists.txt that defines it
  int includes_ = 0;
  int links_ = 0;
  int faults_ = 0;
};

// The tree's C++ sources, headers, grammars, header templates and CMakeLists.txt files, without
// build trees (a folder with a CMakeCache.txt) and hidden folders.
std::vector<Source> readTree(const fs::path& root, const std::map<std::string, std::string>& stand_ins) {
  std::vector<Source> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (it->is_directory()) {
      if (p.filename().string().front() == '.' || fs::exists(p / "CMakeCache.txt")) it.disable_recursion_pending();
      continue;
    }
    const std::string name = p.filename().string();
    if (!isCppOrGrammar(name) && name != "CMakeLists.txt" && fs::path(name).extension() != ".in") continue;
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
    Checker checker(table, readTree(root, stand_ins));
    const int faults = checker.run();
    if (checker.includes() == 0 || checker.links() == 0)
      throw std::runtime_error(root.string() + " has no includes or links to check: not the source tree?");
    if (faults > 0) {
      std::cout << faults << (faults == 1 ? " name points" : " names point") << " the wrong way\n";
      return 1;
    }
    std::cout << checker.includes() << " includes and " << checker.links() << " links follow " << kTable << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "layering: " << e.what() << "\n";
    return 2;
  }
}
