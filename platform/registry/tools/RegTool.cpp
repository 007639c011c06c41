// reg: reads and edits the registry file from the command line, as reg.exe does.
//
//   reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]
//   reg query KEY [/v NAME | /ve] [/s]
//   reg delete KEY [/v NAME | /ve | /va] [/f]
//   reg import FILE
//   reg export KEY FILE [/y]
//
// KEY starts with a root: HKLM, HKCU, HKCR or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
// HKEY_CLASSES_ROOT. Options may also be written with '-'. Nothing ever asks for
// confirmation; /f and /y are accepted for compatibility. Exit status 0 on success,
// 1 with a message on stderr on failure.
#include "RegFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using namespace registry::detail;

namespace {

// Thrown for every error meant for the user; main prints its message after "ERROR: " and exits
// with 1.
struct Failure {
  std::string message;
};

// Only ASCII letters change, so other bytes such as UTF-8 pass through untouched.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Maps a registry code to a reg.exe-style message and adds the last file error where one is set:
// after "Access is denied" if it is not empty, always for a corrupt database or bad script, and
// after the generic text.
std::string errorText(LONG rc) {
  // A registry file that cannot be read or written is named, whatever the code says.
  const std::string file = registry::lastFileError();
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
      return "The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED:
      return file.empty() ? "Access is denied." : "Access is denied: " + file;
    case ERROR_KEY_DELETED:
      return "The key was deleted.";
    case ERROR_BADDB:
      return "The configuration registry database is corrupt. " + registry::lastFileError();
    case ERROR_INVALID_DATA:
      return "The file is not a valid registry script. " + registry::lastFileError();
    case ERROR_INVALID_PARAMETER:
      return "Invalid key or value name.";
    default: {
      std::string text = "Error accessing the registry (code " + std::to_string(rc) + ").";
      const std::string detail = registry::lastFileError();
      return detail.empty() ? text : text + " " + detail;
    }
  }
}

void check(LONG rc) {
  if (rc != ERROR_SUCCESS) throw Failure{errorText(rc)};
}

// Options after the fixed arguments.
struct Options {
  // hasValue tells /ve from no value option at all, since valueName is empty in both cases.
  bool hasValue = false;  // /v or /ve given
  std::string valueName;
  bool allValues = false;  // /va
  bool hasType = false;
  // Without /t the type stays REG_SZ.
  std::string type = "REG_SZ";
  bool hasData = false;
  std::string data;
  bool recursive = false;
};

// allowed lists upper-case option names between '|' signs, as in "|V|VE|T|D|F|"; wrapping opt in
// '|' stops "V" from matching inside "|VE|". An option is checked against this list before it is
// acted on, so one known elsewhere is still refused here.
Options parseOptions(const std::vector<std::string>& args, size_t from, const std::string& allowed) {
  Options o;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "/" or "-", or any argument without such a prefix, is refused.
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) throw Failure{"Invalid syntax: " + a};
    const std::string opt = upper(a.substr(1));
    // next() consumes the following argument by advancing i, so the loop does not read it again as
    // an option.
    auto next = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Failure{"Invalid syntax: " + a + " needs an argument."};
      return args[++i];
    };
    if (allowed.find("|" + opt + "|") == std::string::npos) {
      throw Failure{"Invalid syntax: option " + a + " is not known here."};
    }
    if (opt == "V") {
      // /v and /ve are both value names, so giving a second one of either fails.
      if (o.hasValue) throw Failure{"Invalid syntax: more than one value name."};
      o.hasValue = true;
      o.valueName = next();
    } else if (opt == "VE") {
      if (o.hasValue) throw Failure{"Invalid syntax: more than one value name."};
      o.hasValue = true;
      o.valueName.clear();
    } else if (opt == "VA") {
      o.allValues = true;
    } else if (opt == "T") {
      o.hasType = true;
      o.type = upper(next());
    } else if (opt == "D") {
      o.hasData = true;
      o.data = next();
    } else if (opt == "S") {
      o.recursive = true;
    }
    // F and Y: nothing asks for confirmation anyway.
  }
  return o;
}

struct KeyArg {
  int root;
  std::vector<std::string> path;
  std::string subKey;  // path below the root, '\'-joined
};

// On failure the rejected text is cut to 80 characters plus "..." before being put into the
// message.
KeyArg parseKey(const std::string& text) {
  KeyArg k;
  std::string problem;
  if (!parseFullKeyPath(text, k.root, k.path, &problem)) {
    const std::string shown = text.size() > 80 ? text.substr(0, 80) + "..." : text;
    throw Failure{"Invalid key name \"" + shown + "\": " + problem + "."};
  }
  // The components are joined with single backslashes: {"SOFTWARE", "A"} gives "SOFTWARE\A".
  for (const std::string& n : k.path) k.subKey += (k.subKey.empty() ? "" : "\\") + n;
  return k;
}

const char* typeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return "REG_NONE";
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case 7:
      return "REG_MULTI_SZ";
    case 11:
      return "REG_QWORD";
    default:
      return "REG_UNKNOWN";
  }
}

// Text types are shown as stored; a 4-byte DWORD is shown as lower-case hex with 0x; anything
// else, including a DWORD of another size, is shown as unbroken upper-case hex pairs, so the bytes
// 00 0A give "000A".
std::string showData(const Value& v) {
  char buf[32];
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) return v.data;
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(d));
    return buf;
  }
  std::string out;
  for (unsigned char c : v.data) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

void printValue(const Value& v) {
  // Fields are separated by four spaces, and an empty name is shown as "(Default)".
  std::cout << "    " << (v.name.empty() ? "(Default)" : v.name) << "    " << typeName(v.type) << "    " << showData(v)
            << "\n";
}

// The key and its missing parents are created even when no value is given; write access is
// requested only when a value will be set.
int add(const std::vector<std::string>& args) {
  if (args.size() < 3) throw Failure{"Usage: reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]"};
  const KeyArg key = parseKey(args[2]);
  const Options o = parseOptions(args, 3, "|V|VE|T|D|F|");
  // /t or /d without a value name is refused.
  if (!o.hasValue && (o.hasType || o.hasData)) {
    throw Failure{"Invalid syntax: /t and /d need /v NAME or /ve."};
  }
  HKEY k = nullptr;
  check(RegCreateKeyEx(rootHandle(key.root), key.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       o.hasValue ? KEY_SET_VALUE : KEY_READ, nullptr, &k, nullptr));
  LONG rc = ERROR_SUCCESS;
  if (o.hasValue) {
    std::string bytes;
    DWORD type;
    if (o.type == "REG_SZ" || o.type == "REG_EXPAND_SZ") {
      type = o.type == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
      // String data gets a terminator appended, so an empty or missing /d stores one '\0' byte.
      bytes = o.data + std::string(1, '\0');
    } else if (o.type == "REG_DWORD") {
      type = REG_DWORD;
      unsigned long v = 0;
      if (o.hasData) {
        char* end = nullptr;
        errno = 0;
        // Base 0 accepts decimal, 0x hex and octal with a leading 0, so "0x10" gives 16 and "010"
        // gives 8. Input is refused when it is empty, has trailing characters, starts with '-'
        // (which strtoul would otherwise wrap to a large number), overflows, or exceeds 32 bits.
        // Without /d the value is 0.
        v = std::strtoul(o.data.c_str(), &end, 0);
        if (o.data.empty() || *end != '\0' || o.data[0] == '-' || errno != 0 || v > 0xFFFFFFFFul) {
          // Each refusal closes the key first, because the throw skips the close at the end.
          RegCloseKey(k);
          throw Failure{"Invalid DWORD data \"" + o.data + "\"."};
        }
      }
      const DWORD d = static_cast<DWORD>(v);
      // The 4 bytes are copied in host byte order.
      bytes.assign(reinterpret_cast<const char*>(&d), 4);
    } else if (o.type == "REG_BINARY") {
      type = REG_BINARY;
      // Binary data must be hex digits in pairs: "0aFF" gives the bytes 0x0A and 0xFF, and empty
      // data gives a zero-length value.
      if (o.data.size() % 2 != 0 || o.data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        RegCloseKey(k);
        throw Failure{"Invalid binary data \"" + o.data + "\" (pairs of hex digits)."};
      }
      for (size_t i = 0; i < o.data.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(o.data.substr(i, 2), nullptr, 16));
      }
    } else {
      RegCloseKey(k);
      throw Failure{"Invalid type " + o.type + " (REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY)."};
    }
    rc = RegSetValueEx(k, o.valueName.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
  }
  // The key is closed before check can throw on a failed set.
  RegCloseKey(k);
  check(rc);
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// With a value name, the key's path is printed only when that value exists, counting one match.
// Without one, the path and all values are printed, counting each value plus one for the key, so a
// key with 2 values adds 3. /s recurses in children() order, building each path from the child's
// stored name.
void queryKey(const Key& key, const std::string& path, const Options& o, int& matches) {
  if (o.hasValue) {
    if (const Value* v = key.findValue(o.valueName)) {
      std::cout << "\n" << path << "\n";
      printValue(*v);
      ++matches;
    }
  } else {
    std::cout << "\n" << path << "\n";
    for (const Value& v : key.values()) printValue(v);
    matches += static_cast<int>(key.values().size()) + 1;
  }
  if (o.recursive) {
    for (const auto& c : key.children()) queryKey(*c.second, path + "\\" + c.second->name, o, matches);
  }
}

int query(const std::vector<std::string>& args) {
  if (args.size() < 3) throw Failure{"Usage: reg query KEY [/v NAME | /ve] [/s]"};
  const KeyArg key = parseKey(args[2]);
  const Options o = parseOptions(args, 3, "|V|VE|S|");
  HKEY k = nullptr;
  // The open only confirms that the key exists and is readable, so errors arrive as registry
  // codes; the listing itself is read from the Tree filled by loadSnapshot.
  check(RegOpenKeyEx(rootHandle(key.root), key.subKey.c_str(), 0, KEY_READ, &k));
  RegCloseKey(k);
  Tree tree;
  check(loadSnapshot(tree));
  const Key* found = tree.find(key.root, key.path);
  // check throws here, so found is non-null below.
  if (found == nullptr) check(ERROR_FILE_NOT_FOUND);
  std::string path = rootName(key.root);
  {
    // This walk repeats the lookup in order to print each level with the case it is stored in, not
    // the case typed.
    const Key* walk = &tree.roots[key.root];
    for (const std::string& n : key.path) {
      walk = walk->child(n);
      path += "\\" + walk->name;
    }
  }
  int matches = 0;
  queryKey(*found, path, o, matches);
  // /s ends with the match count; with /v, a value that is absent is an error; otherwise the
  // values are followed by the full path of each direct subkey.
  if (o.recursive) {
    std::cout << "\nEnd of search: " << matches << " match(es) found.\n";
  } else if (o.hasValue) {
    if (matches == 0) check(ERROR_FILE_NOT_FOUND);
    std::cout << "\n";
  } else {
    std::cout << "\n";
    if (!found->children().empty()) {
      for (const auto& c : found->children()) std::cout << path << "\\" << c.second->name << "\n";
    }
  }
  return 0;
}

int remove(const std::vector<std::string>& args) {
  if (args.size() < 3) throw Failure{"Usage: reg delete KEY [/v NAME | /ve | /va] [/f]"};
  const KeyArg key = parseKey(args[2]);
  const Options o = parseOptions(args, 3, "|V|VE|VA|F|");
  const HKEY root = rootHandle(key.root);
  // /v or /ve deletes one value, /va deletes every value of the key, and with neither the whole
  // key and all its subkeys go.
  if (o.hasValue || o.allValues) {
    HKEY k = nullptr;
    check(RegOpenKeyEx(root, key.subKey.c_str(), 0, KEY_READ | KEY_SET_VALUE, &k));
    LONG rc = ERROR_SUCCESS;
    if (o.hasValue) {
      rc = RegDeleteValue(k, o.valueName.c_str());
    } else {
      // Delete every value: the names are read first, then removed one by one.
      std::vector<std::string> names;
      // The names are gathered before any deletion because values keep their order: deleting index
      // 0 and then reading index 1 would skip the value that moved into slot 0.
      char name[16384];
      for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        const LONG e = RegEnumValue(k, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        if (e != ERROR_SUCCESS) {
          rc = e;
          break;
        }
        names.push_back(name);
      }
      // Deletion stops at the first failure, and that code is reported.
      for (size_t i = 0; rc == ERROR_SUCCESS && i < names.size(); ++i) {
        rc = RegDeleteValue(k, names[i].c_str());
      }
    }
    RegCloseKey(k);
    check(rc);
  } else {
    // A root is refused before any registry call.
    if (key.path.empty()) throw Failure{"Invalid key name: a root key cannot be deleted."};
    check(RegDeleteTree(root, key.subKey.c_str()));
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int import(const std::vector<std::string>& args) {
  if (args.size() != 3) throw Failure{"Usage: reg import FILE"};
  const LONG rc = registry::importFile(args[2]);
  if (rc != ERROR_SUCCESS) {
    // Problems with the file itself are told in its own words.
    const std::string detail = registry::lastFileError();
    // For a corrupt or invalid file, errorText already appends the file detail; other failures
    // that have a detail are shown as "Cannot import:" with it, and those without one get the
    // usual message.
    throw Failure{detail.empty() || rc == ERROR_BADDB || rc == ERROR_INVALID_DATA ? errorText(rc)
                                                                                  : "Cannot import: " + detail};
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int exportKey(const std::vector<std::string>& args) {
  if (args.size() < 4) throw Failure{"Usage: reg export KEY FILE [/y]"};
  // The key is parsed only so that a bad name gets its own message; the export receives the text
  // as typed.
  const KeyArg key = parseKey(args[2]);
  parseOptions(args, 4, "|Y|");
  check(registry::exportKey(args[2], args[3]));
  std::cout << "The operation completed successfully.\n";
  (void)key;
  return 0;
}

}  // namespace

// The command word is matched without case. Failure and any std::exception both end with "ERROR: "
// on stderr and status 1, and an unknown command prints the usage along with the registry file
// path.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  try {
    const std::string op = args.size() > 1 ? upper(args[1]) : "";
    if (op == "ADD") return add(args);
    if (op == "QUERY") return query(args);
    if (op == "DELETE") return remove(args);
    if (op == "IMPORT") return import(args);
    if (op == "EXPORT") return exportKey(args);
    throw Failure{"Usage: reg add|query|delete|import|export ... (the registry file is " +
                  registry::registryFilePath() + ")"};
  } catch (const Failure& f) {
    std::cerr << "ERROR: " << f.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
