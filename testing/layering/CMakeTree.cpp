#include "CMakeTree.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace layering {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// How many '=' an opening bracket "[==[" at `at` has, or -1 when there is none there.
int bracketLevel(const std::string& text, std::size_t at) {
  if (at >= text.size() || text[at] != '[') return -1;
  std::size_t i = at + 1;
  while (i < text.size() && text[i] == '=') ++i;
  return i < text.size() && text[i] == '[' ? static_cast<int>(i - at - 1) : -1;
}

// A word of capitals and underscores, as CMake's keywords are.
bool isKeyword(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return std::isupper(static_cast<unsigned char>(c)) || c == '_'; });
}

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
// both a and b, $<LINK_LIBRARY:feature,libraries> the libraries, $<TARGET_FILE:target>,
// $<TARGET_PROPERTY:target,property> and their siblings the target (marked kTarget),
// $<INSTALL_INTERFACE:...> nothing (it names a folder of the installed package), any other
// expression kUnknown.
std::vector<std::string> genexMeanings(const std::string& head, const std::string& body) {
  static const std::set<std::string> passing{
      "BUILD_INTERFACE", "BUILD_LOCAL_INTERFACE", "LINK_ONLY", "COMPILE_ONLY", "GENEX_EVAL", "0", "1"};
  if (head == "INSTALL_INTERFACE") return {};
  if (head.rfind("$<", 0) == 0 || passing.count(head)) return {body};
  const auto parts = splitOutside(body, ',');
  if (head == "IF" || head == "LINK_LIBRARY" || head == "LINK_GROUP" || head == "TARGET_GENEX_EVAL") {
    std::vector<std::string> meanings(parts.begin() + 1, parts.end());
    if (head == "TARGET_GENEX_EVAL") meanings.push_back(kTarget + parts.front());
    return meanings;
  }
  // $<TARGET_PROPERTY:property> reads the target being built, which names no other.
  if (head.rfind("TARGET_", 0) == 0 && head != "TARGET_POLICY" && (head != "TARGET_PROPERTY" || parts.size() > 1))
    return {kTarget + parts.front()};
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

// The targets marked in an expanded value (kTarget, then the name).
std::vector<std::string> markedTargets(const std::string& value) {
  static const std::string ends = std::string("/;, \"'$<>=") + kUnknown + kTree + kTarget;
  std::vector<std::string> targets;
  for (auto at = value.find(kTarget); at != std::string::npos; at = value.find(kTarget, at + 1)) {
    const auto end = value.find_first_of(ends, at + 1);
    const std::string name = value.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (!name.empty()) targets.push_back(name);
  }
  return targets;
}

// What a property of a target or a folder holds, for the properties that link, add include
// folders, compile sources or pass options to the compiler or the linker.
enum class Holds { Nothing, Links, IncludeFolders, Sources, Options };

// The options of the compiler that add an include folder, joined to it or before it.
const char* const kIncludeFlags[] = {"-isystem", "-iquote", "-idirafter", "-I"};

Holds heldBy(const std::string& property) {
  if (property.find("LINK_LIBRARIES") != std::string::npos ||
      property.find("LINK_INTERFACE_LIBRARIES") != std::string::npos)
    return Holds::Links;
  if (endsWith(property, "INCLUDE_DIRECTORIES")) return Holds::IncludeFolders;
  if (property == "SOURCES" || property == "INTERFACE_SOURCES" || endsWith(property, "PRECOMPILE_HEADERS"))
    return Holds::Sources;
  if (property.find("COMPILE_OPTIONS") != std::string::npos || property.find("LINK_OPTIONS") != std::string::npos ||
      property == "STATIC_LIBRARY_OPTIONS")
    return Holds::Options;
  return Holds::Nothing;
}

}  // namespace

bool isCppOrGrammar(const std::string& path) {
  static const std::set<std::string> kinds{".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".hxx", ".g", ".def", ".inc"};
  return kinds.count(fs::path(path).extension().string()) > 0;
}

std::vector<Command> cmakeCommands(const std::string& text) {
  std::vector<Command> commands;
  std::size_t i = 0;
  int line = 1;
  int functions = 0;  // the function() bodies the text is in
  // A comment: to the end of the line, or a bracket comment "#[[ ... ]]" over any lines.
  auto skipComment = [&]() {
    const int level = bracketLevel(text, i + 1);
    if (level < 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      return;
    }
    const std::string close = "]" + std::string(static_cast<std::size_t>(level), '=') + "]";
    const auto end = text.find(close, i);
    const std::size_t stop = end == std::string::npos ? text.size() : end + close.size();
    line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                        text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
    i = stop;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      skipComment();
      continue;
    }
    if (c == '\n') ++line;
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) {
      ++i;
      continue;
    }
    Command command;
    command.inFunction = functions > 0;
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
      const int level = arg.empty() ? bracketLevel(text, i) : -1;
      if (a == '\n') {
        endArg();
        ++line;
        ++i;
      } else if (a == ' ' || a == '\t' || a == '\r') {
        endArg();
        ++i;
      } else if (a == '#' && arg.empty()) {
        skipComment();
      } else if (level >= 0) {
        // A bracket argument "[[ ... ]]": its text as written, over any lines.
        const std::string close = "]" + std::string(static_cast<std::size_t>(level), '=') + "]";
        const std::size_t start = i + static_cast<std::size_t>(level) + 2;
        const auto end = text.find(close, start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        command.args.push_back(Argument{text.substr(start, stop - start), line});
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(start),
                                            text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
        i = std::min(text.size(), stop + close.size());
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
    if (command.name == "function") ++functions;
    if (command.name == "endfunction" && functions > 0) --functions;
    commands.push_back(std::move(command));
  }
  return commands;
}

CMakeTree::CMakeTree(const std::map<std::string, std::string>& files, const std::string& root) : root_(root) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
  for (const auto& [path, text] : files) {
    if (path == "CMakeLists.txt" || endsWith(path, "/CMakeLists.txt"))
      lists_.push_back(std::make_unique<ListFile>(ListFile{path, folderOf(path), cmakeCommands(text)}));
  }
  // The files that the CMakeLists.txt files include, and those that they include: the name of one
  // may need a variable of a file that only the round before found.
  do {
    indexVariables();
  } while (readIncludes(files, false));
  readIncludes(files, true);
  for (const auto& lf : lists_) {
    for (const auto& c : lf->commands) {
      if ((c.name == "function" || c.name == "macro") && !c.args.empty()) {
        std::string name = c.args[0].text;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); });
        functions_.insert(name);
      }
    }
  }
  indexTargets();
}

// Reads each file an include() names that is not read yet; with `last`, refuses each include it
// cannot follow to a file. Returns whether it read one.
bool CMakeTree::readIncludes(const std::map<std::string, std::string>& files, bool last) {
  bool read = false;
  for (std::size_t n = 0; n < lists_.size(); ++n) {
    const ListFile& lf = *lists_[n];
    for (const auto& c : lf.commands) {
      if (c.name != "include" || c.args.empty()) continue;
      for (const auto& v : values(lf, c.args[0].text)) {
        if (v.find(kUnknown) != std::string::npos || v.find(kTarget) != std::string::npos) {
          if (last)
            refusals_.push_back(
                Refusal{lf.path, c.args[0].line,
                        "includes " + c.args[0].text + ", which the check cannot follow to a file: name the file"});
          continue;
        }
        std::vector<std::string> candidates;
        if (v.find('/') == std::string::npos && !endsWith(v, ".cmake")) {
          // A module: <name>.cmake in a folder of CMAKE_MODULE_PATH, else one of CMake's own.
          for (const auto& folder : values(lf, "${CMAKE_MODULE_PATH}"))
            candidates.push_back(treePath(lf, folder + "/" + v + ".cmake"));
        } else {
          candidates.push_back(treePath(lf, v));
        }
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const std::string& p) { return !p.empty() && files.count(p); });
        if (found == candidates.end()) continue;
        const bool known = std::any_of(lists_.begin(), lists_.end(), [&](const std::unique_ptr<ListFile>& l) {
          return l->path == *found && l->scope == lf.scope;
        });
        if (known) continue;
        lists_.push_back(std::make_unique<ListFile>(ListFile{*found, lf.scope, cmakeCommands(files.at(*found))}));
        read = true;
      }
    }
  }
  return read;
}

void CMakeTree::indexVariables() {
  scoped_.clear();
  cache_.clear();
  Variables global;  // set_property(GLOBAL ... PROPERTY <name> <values>...) by the property's name
  for (const auto& lf : lists_) {
    for (const auto& c : lf->commands) {
      const auto& a = c.args;
      if (c.name != "set_property" || a.size() < 3 || a[0].text != "GLOBAL") continue;
      const auto property = std::find_if(a.begin(), a.end(), [](const Argument& x) { return x.text == "PROPERTY"; });
      if (property == a.end() || property + 1 == a.end()) continue;
      Assignment values{lf.get(), {}};
      for (auto v = property + 2; v != a.end(); ++v) values.values.push_back(v->text);
      global.emplace((property + 1)->text, std::move(values));
    }
  }
  for (const auto& lf : lists_) {
    for (const auto& c : lf->commands) indexAssignment(*lf, c, global);
  }
}

// The variable that the command sets, if it sets one, with the values it may be given.
void CMakeTree::indexAssignment(const ListFile& lf, const Command& c, const Variables& global) {
  const auto& a = c.args;
  if (c.inFunction || a.empty()) return;
  std::string name;
  std::vector<std::string> given;
  Variables* into = &scoped_[lf.scope];
  auto from = [&](std::size_t k, const std::set<std::string>& stops = {}) {
    for (; k < a.size() && !stops.count(a[k].text); ++k) given.push_back(a[k].text);
  };
  if (c.name == "set") {
    name = a[0].text;
    from(1, {"CACHE", "PARENT_SCOPE"});
    const bool cache = std::any_of(a.begin(), a.end(), [](const Argument& x) { return x.text == "CACHE"; });
    const bool parent = a.back().text == "PARENT_SCOPE";
    if (cache) into = &cache_;
    if (parent && !cache) into = lf.scope.empty() ? nullptr : &scoped_[folderOf(lf.scope)];
  } else if (c.name == "list" && a.size() > 2 && (a[0].text == "APPEND" || a[0].text == "PREPEND")) {
    name = a[1].text;
    from(2);
  } else if (c.name == "list" && a.size() > 3 && a[0].text == "INSERT") {
    name = a[1].text;
    from(3);
  } else if (c.name == "foreach" && a.size() > 1 && a[1].text != "RANGE") {
    name = a[0].text;
    if (a[1].text != "IN") {
      from(1);
    } else {
      std::string mode;
      for (std::size_t k = 2; k < a.size(); ++k) {
        if (isKeyword(a[k].text)) {
          mode = a[k].text;
        } else if (mode == "LISTS") {
          given.push_back("${" + a[k].text + "}");
        } else if (mode == "ITEMS") {
          given.push_back(a[k].text);
        }
      }
    }
  } else if (c.name == "get_target_property" && a.size() > 2) {
    name = a[0].text;
    given.push_back(kTarget + a[1].text);
  } else if (c.name == "get_property" && a.size() > 4 && a[1].text == "TARGET") {
    name = a[0].text;
    given.push_back(kTarget + a[2].text);
  } else if (c.name == "get_property" && a.size() > 3 && a[1].text == "GLOBAL" && a[2].text == "PROPERTY") {
    const auto range = global.equal_range(a[3].text);
    for (auto it = range.first; it != range.second; ++it) into->emplace(a[0].text, it->second);
    return;
  } else if (c.name == "file" && a.size() > 1 && (a[0].text == "GLOB" || a[0].text == "GLOB_RECURSE")) {
    name = a[1].text;
    for (std::size_t k = 2; k < a.size(); ++k) {
      if (a[k].text == "LIST_DIRECTORIES" || a[k].text == "RELATIVE") {
        ++k;
      } else if (a[k].text != "CONFIGURE_DEPENDS" && a[k].text != "FOLLOW_SYMLINKS") {
        given.push_back(a[k].text);
      }
    }
  } else if (c.name == "get_filename_component" && a.size() > 2 &&
             (a[2].text == "ABSOLUTE" || a[2].text == "REALPATH")) {
    name = a[0].text;
    given.push_back(a[1].text);
  }
  if (name.empty() || name.find('$') != std::string::npos || !into) return;
  into->emplace(name, Assignment{&lf, std::move(given)});
}

void CMakeTree::indexTargets() {
  for (const auto& lf : lists_) {
    for (const auto& c : lf->commands) {
      if ((c.name != "add_library" && c.name != "add_executable") || c.args.empty() || c.inFunction) continue;
      const bool alias = c.args.size() > 2 && c.args[1].text == "ALIAS";
      const bool imported =
          std::any_of(c.args.begin(), c.args.end(), [](const Argument& a) { return a.text == "IMPORTED"; });
      for (const auto& name : targetsIn(*lf, c.args[0])) {
        if (alias) {
          for (const auto& target : targetsIn(*lf, c.args[2])) aliases_.emplace(name, target);
        } else if (!imported) {
          definers_.emplace(name, lf.get());
        }
      }
    }
  }
}

const std::string& CMakeTree::aliased(const std::string& name) const {
  const auto it = aliases_.find(name);
  return it == aliases_.end() ? name : it->second;
}

const ListFile* CMakeTree::definer(const std::string& target) const {
  const auto it = definers_.find(aliased(target));
  return it == definers_.end() ? nullptr : it->second;
}

// The text with every ${name}, $CACHE{name} and $ENV{name} replaced as CMake would in the file:
// the source folders by kTree and their path, a variable the tree sets by its values (joined by
// ';'), the environment, the build tree and everything else by kUnknown. `open` holds the names
// being replaced.
std::string CMakeTree::expand(const ListFile& lf, const std::string& text, Open& open) const {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::string kind;
    std::size_t brace = std::string::npos;
    for (const std::string k : {"", "ENV", "CACHE"}) {
      if (text[i] == '$' && text.compare(i + 1, k.size() + 1, k + "{") == 0) {
        kind = k;
        brace = i + 1 + k.size();
        break;
      }
    }
    if (brace == std::string::npos) {
      out += text[i++];
      continue;
    }
    int depth = 0;
    std::size_t close = brace;
    for (; close < text.size(); ++close) {
      if (text[close] == '{') ++depth;
      if (text[close] == '}' && --depth == 0) break;
    }
    if (close >= text.size()) return out + text.substr(i);
    const std::string name = expand(lf, text.substr(brace + 1, close - brace - 1), open);
    out += kind == "ENV" ? std::string(1, kUnknown) : valueOf(lf, name, kind == "CACHE", open);
    i = close + 1;
  }
  return out;
}

std::string CMakeTree::valueOf(const ListFile& lf, const std::string& name, bool cacheOnly, Open& open) const {
  if (!cacheOnly) {
    if (name == "CMAKE_CURRENT_SOURCE_DIR") return kTree + ("/" + lf.scope);
    if (name == "CMAKE_CURRENT_LIST_DIR") return kTree + ("/" + folderOf(lf.path));
    if (name == "CMAKE_CURRENT_LIST_FILE") return kTree + ("/" + lf.path);
    if (name == "PROJECT_SOURCE_DIR" || name == "CMAKE_SOURCE_DIR" || name == "KAVRIN_SOURCE_DIR")
      return std::string(1, kTree);
  }
  // set(x ${x} more): the earlier values are given already.
  if (std::find(open.begin(), open.end(), std::make_pair(name, lf.scope)) != open.end()) return "";
  std::vector<const Assignment*> found;
  auto collect = [&](const Variables& variables) {
    const auto range = variables.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) found.push_back(&it->second);
  };
  for (std::string folder = lf.scope; !cacheOnly; folder = folderOf(folder)) {
    const auto it = scoped_.find(folder);
    if (it != scoped_.end()) collect(it->second);
    if (folder.empty()) break;
  }
  collect(cache_);
  if (found.empty()) return std::string(1, kUnknown);
  open.emplace_back(name, lf.scope);
  std::string joined;
  for (const auto* assignment : found) {
    for (const auto& value : assignment->values)
      joined += (joined.empty() ? "" : ";") + expand(*assignment->file, value, open);
  }
  open.pop_back();
  return joined;
}

// What an argument of a command in the file stands for: its variables replaced, its generator
// expressions evaluated, its list split.
std::vector<std::string> CMakeTree::values(const ListFile& lf, const std::string& argument) const {
  Open open;
  std::vector<std::string> items;
  for (const auto& value : genexValues(expand(lf, argument, open))) {
    for (auto& item : splitOutside(value, ';')) {
      if (!item.empty()) items.push_back(std::move(item));
    }
  }
  return items;
}

// The names of targets an argument may stand for: its values that are names.
std::vector<std::string> CMakeTree::targetsIn(const ListFile& lf, const Argument& argument) const {
  std::vector<std::string> names;
  for (const auto& v : values(lf, argument.text)) {
    if (v.find_first_of(std::string("/") + kUnknown + kTree + kTarget) == std::string::npos) names.push_back(v);
  }
  return names;
}

// The file or folder of the tree that a path given in the file names, relative to the tree;
// "" for one outside the tree or one the check cannot know.
std::string CMakeTree::treePath(const ListFile& lf, const std::string& value) const {
  if (value.empty() || value.find(kUnknown) != std::string::npos || value.find(kTarget) != std::string::npos) return "";
  std::string relative;
  if (value.front() == kTree) {
    relative = value.substr(1);
  } else if (value.front() == '/') {
    if (value.compare(0, root_.size() + 1, root_ + "/") != 0) return "";
    relative = value.substr(root_.size());
  } else {
    relative = lf.scope + "/" + value;
  }
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  relative = fs::path(relative).lexically_normal().generic_string();
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0) return "";
  return relative;
}

std::vector<Reference> CMakeTree::references() const {
  std::vector<Reference> out;
  for (const auto& lf : lists_) {
    for (const auto& c : lf->commands) referencesOf(*lf, c, out);
  }
  return out;
}

// The names a command gives targets: target_link_libraries, link_libraries, the include folders
// (target_include_directories, include_directories, target_sources' BASE_DIRS), the sources
// (add_library, add_executable, target_sources, target_precompile_headers), the options (-I and
// the targets that generator expressions name), the same through set_property and
// set_target_properties, and the libraries and C++ sources given to a function the tree defines.
void CMakeTree::referencesOf(const ListFile& lf, const Command& c, std::vector<Reference>& out) const {
  const auto& a = c.args;
  if (a.empty()) return;
  const std::string& n = c.name;
  auto subjects = [&](std::size_t end) {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < end && k < a.size(); ++k) {
      const auto more = targetsIn(lf, a[k]);
      names.insert(names.end(), more.begin(), more.end());
    }
    return names;
  };
  auto each = [&](std::size_t from, const std::set<std::string>& skip, const std::vector<std::string>& to, Use use,
                  Mode mode) {
    for (std::size_t k = from; k < a.size(); ++k) {
      if (!skip.count(a[k].text)) refer(lf, a[k], to, lf.scope, use, mode, out);
    }
  };
  const std::set<std::string> scopes{"PUBLIC", "PRIVATE", "INTERFACE", "BEFORE", "AFTER", "SYSTEM"};
  if (n == "target_link_libraries" || n == "link_libraries") {
    const std::size_t first = n == "link_libraries" ? 0 : 1;
    each(first, {}, subjects(first), Use::Link, Mode::Names);
  } else if (n == "target_include_directories" || n == "include_directories") {
    const std::size_t first = n == "include_directories" ? 0 : 1;
    each(first, scopes, subjects(first), Use::IncludeFolder, Mode::Names);
  } else if (n == "target_compile_options" || n == "target_link_options") {
    std::vector<Argument> options;
    std::copy_if(a.begin() + 1, a.end(), std::back_inserter(options),
                 [&](const Argument& x) { return !scopes.count(x.text); });
    referOptions(lf, options, subjects(1), lf.scope, out);
  } else if (n == "add_compile_options" || n == "add_link_options") {
    referOptions(lf, a, {}, lf.scope, out);
  } else if (n == "target_precompile_headers") {
    each(1, scopes, subjects(1), Use::Source, Mode::Names);
  } else if (n == "add_library" || n == "add_executable") {
    const bool made =
        std::none_of(a.begin(), a.end(), [](const Argument& x) { return x.text == "IMPORTED" || x.text == "ALIAS"; });
    if (made)
      each(1,
           {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "UNKNOWN", "EXCLUDE_FROM_ALL", "WIN32",
            "MACOSX_BUNDLE"},
           subjects(1), Use::Source, Mode::Names);
  } else if (n == "target_sources") {
    Use use = Use::Source;
    for (std::size_t k = 1; k < a.size(); ++k) {
      const std::string& t = a[k].text;
      if (t == "FILE_SET" || t == "TYPE") {
        ++k;
      } else if (t == "BASE_DIRS" || t == "FILES" || scopes.count(t)) {
        use = t == "BASE_DIRS" ? Use::IncludeFolder : Use::Source;
      } else {
        refer(lf, a[k], subjects(1), lf.scope, use, Mode::Names, out);
      }
    }
  } else if (n == "set_property" || n == "set_target_properties" || n == "set_directory_properties") {
    referencesOfProperties(lf, c, out);
  } else if (functions_.count(n)) {
    // A function of the tree: the libraries after LIBS (or PUBLIC, PRIVATE, INTERFACE) up to the
    // next keyword, and every C++ source among its arguments.
    bool libraries = false;
    for (const auto& arg : a) {
      if (arg.text == "LIBS" || arg.text == "PUBLIC" || arg.text == "PRIVATE" || arg.text == "INTERFACE") {
        libraries = true;
        continue;
      }
      if (isKeyword(arg.text) && !definer(arg.text)) libraries = false;
      if (libraries) refer(lf, arg, subjects(1), lf.scope, Use::Link, Mode::Names, out);
      refer(lf, arg, subjects(1), lf.scope, Use::Source, Mode::Files, out);
    }
  }
}

// set_property(TARGET|DIRECTORY ... PROPERTY <name> <values>...), set_target_properties(<targets>
// PROPERTIES <name> <value>...) and set_directory_properties(PROPERTIES <name> <value>...).
void CMakeTree::referencesOfProperties(const ListFile& lf, const Command& c, std::vector<Reference>& out) const {
  const auto& a = c.args;
  std::vector<std::string> subjects;
  std::string scope = lf.scope;
  auto refer = [&](std::vector<Argument> given, Holds holds) {
    if (holds == Holds::Options) referOptions(lf, given, subjects, scope, out);
    const Use use = holds == Holds::Links            ? Use::Link
                    : holds == Holds::IncludeFolders ? Use::IncludeFolder
                                                     : Use::Source;
    for (const auto& value : given) {
      if (holds != Holds::Nothing && holds != Holds::Options)
        this->refer(lf, value, subjects, scope, use, Mode::Names, out);
    }
  };
  if (c.name == "set_property") {
    if (a.empty() || (a[0].text != "TARGET" && a[0].text != "DIRECTORY")) return;
    std::size_t k = 1;
    for (; k < a.size() && a[k].text != "PROPERTY" && a[k].text != "APPEND" && a[k].text != "APPEND_STRING"; ++k) {
      if (a[0].text == "TARGET") {
        const auto more = targetsIn(lf, a[k]);
        subjects.insert(subjects.end(), more.begin(), more.end());
      } else {
        const auto folders = values(lf, a[k].text);
        scope = folders.empty() ? "" : treePath(lf, folders.front());
      }
    }
    while (k < a.size() && a[k].text != "PROPERTY") ++k;
    if (k + 1 >= a.size()) return;
    refer(std::vector<Argument>(a.begin() + static_cast<std::ptrdiff_t>(k) + 2, a.end()), heldBy(a[k + 1].text));
    return;
  }
  const auto properties = std::find_if(a.begin(), a.end(), [](const Argument& x) { return x.text == "PROPERTIES"; });
  if (c.name == "set_target_properties") {
    for (auto t = a.begin(); t != properties; ++t) {
      const auto more = targetsIn(lf, *t);
      subjects.insert(subjects.end(), more.begin(), more.end());
    }
  }
  for (auto p = properties == a.end() ? a.end() : properties + 1; p != a.end() && p + 1 != a.end(); p += 2)
    refer({*(p + 1)}, heldBy(p->text));
}

// The names one argument gives: the targets that generator expressions and property reads in it
// name (but among a function's arguments, which may name programs to run), and by `use` the
// libraries it names, or the include folders or sources of the tree; among a function's arguments
// only C++ sources count.
void CMakeTree::refer(const ListFile& lf, const Argument& argument, const std::vector<std::string>& subjects,
                      const std::string& scope, Use use, Mode mode, std::vector<Reference>& out) const {
  for (const auto& v : values(lf, argument.text)) classify(lf, argument.line, v, subjects, scope, use, mode, out);
}

void CMakeTree::classify(const ListFile& lf, int line, const std::string& value,
                         const std::vector<std::string>& subjects, const std::string& scope, Use use, Mode mode,
                         std::vector<Reference>& out) const {
  auto add = [&](Use u, bool target, const std::string& name) {
    out.push_back(Reference{&lf, line, subjects, scope, u, target, name});
  };
  if (value.find(kTarget) != std::string::npos) {
    if (mode != Mode::Files) {
      for (const auto& t : markedTargets(value)) add(use == Use::Source ? Use::Link : use, true, t);
    }
    return;
  }
  if (value.find(kUnknown) != std::string::npos) return;
  if (use == Use::Link) {
    if (value.find_first_of(std::string("/") + kTree) == std::string::npos) add(use, true, value);
    return;
  }
  const std::string path = treePath(lf, value);
  if (path.empty()) return;
  if (use == Use::IncludeFolder || isCppOrGrammar(path) || (mode != Mode::Files && path.find('*') != std::string::npos))
    add(use, false, path);
}

// The names that options of the compiler or the linker give: the include folders of -I<folder>
// (also -isystem, -iquote and -idirafter, joined to the folder or before it, and in "SHELL:"
// lists), and the targets that generator expressions in them name.
void CMakeTree::referOptions(const ListFile& lf, const std::vector<Argument>& arguments,
                             const std::vector<std::string>& subjects, const std::string& scope,
                             std::vector<Reference>& out) const {
  bool folderNext = false;
  for (const auto& argument : arguments) {
    for (const auto& item : values(lf, argument.text)) {
      std::vector<std::string> words{item};
      if (item.rfind("SHELL:", 0) == 0) {
        words.clear();
        std::istringstream shell(item.substr(6));
        for (std::string w; shell >> w;) words.push_back(w);
      }
      for (const auto& w : words) {
        const auto flag = std::find_if(std::begin(kIncludeFlags), std::end(kIncludeFlags),
                                       [&](const char* f) { return w.rfind(f, 0) == 0; });
        const std::size_t length = flag == std::end(kIncludeFlags) ? 0 : std::string(*flag).size();
        if (folderNext || (length > 0 && w.size() > length)) {
          classify(lf, argument.line, w.substr(folderNext ? 0 : length), subjects, scope, Use::IncludeFolder,
                   Mode::Names, out);
          folderNext = false;
        } else if (length > 0) {
          folderNext = true;
        } else {
          classify(lf, argument.line, w, subjects, scope, Use::Link, Mode::Names, out);
        }
      }
    }
  }
}

}  // namespace layering
