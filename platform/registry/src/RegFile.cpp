// Parsing and writing of the .reg text, and the in-memory key tree.
#include "RegFile.h"
#include "Utf8.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace registry {
namespace detail {

namespace {

// The header that formatTree and formatKey always write; parseRegText also accepts kHeader4, the
// older form, but nothing here writes it.
const char* const kHeader = "Windows Registry Editor Version 5.00";
const char* const kHeader4 = "REGEDIT4";
// splitKeyPath refuses a key name over 255 characters and a path more than 512 names deep;
// validValueName refuses a value name over 16383 characters.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

struct RootNames {
  const char* longName;
  const char* shortName;
};
// Indexed by root number: rootName and rootFromName read it by position, and formatTree writes the
// roots in this order.
const RootNames kRoots[kRootCount] = {
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_LOCAL_MACHINE", "HKLM"},
};

// `s` without the blanks and tabs at its ends.
std::string_view trim(std::string_view s) {
  // A view of only blanks or tabs gives an empty view. For "  ab \t", first is 2 and the last
  // non-blank is 3, so the result is "ab".
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number that 1 to 8 hex digits spell; otherwise false, with `error` set to `countError`
// or, for a character that is not a hex digit, to `digitError`, the digits quoted and `digitErrorEnd`.
bool hexNumber(std::string_view digits, DWORD& number, std::string& error, const char* countError,
               const char* digitError, const char* digitErrorEnd = "") {
  // Eight hex digits fill a 32-bit DWORD, so the limit also keeps the sum below from overflowing.
  // For "1A", number goes 0 to 1 to 26.
  if (digits.empty() || digits.size() > 8) {
    error = countError;
    return false;
  }
  number = 0;
  for (char c : digits) {
    const int d = hexDigit(c);
    if (d < 0) {
      error = std::string(digitError) + " \"" + std::string(digits) + "\"" + digitErrorEnd;
      return false;
    }
    number = number * 16 + static_cast<DWORD>(d);
  }
  return true;
}

// Reads a quoted string starting at text[pos] == '"'; `pos` ends after the closing quote.
bool readQuoted(std::string_view text, size_t& pos, std::string& out, std::string& error) {
  out.clear();
  ++pos;
  while (pos < text.size()) {
    // The run up to the next quote or backslash in one step.
    const size_t stop = text.find_first_of("\"\\", pos);
    if (stop == std::string_view::npos) break;
    out.append(text.data() + pos, stop - pos);
    pos = stop + 1;
    if (text[stop] == '"') return true;
    if (pos >= text.size()) break;
    const char e = text[pos++];
    if (e != '\\' && e != '"') {
      error = std::string("unknown escape \"\\") + e + "\" (write \\\\ for a backslash)";
      return false;
    }
    out += e;
  }
  error = "unterminated string";
  return false;
}

// Bytes are two hex digits each, separated by commas, with blanks allowed around them. " 0a, ff"
// gives 0x0a 0xff. An empty list gives no bytes, but a trailing comma leaves an empty item and is
// refused.
bool readHexList(std::string_view text, std::string& bytes, std::string& error) {
  bytes.clear();
  const std::string_view list = trim(text);
  if (list.empty()) return true;
  // Each byte takes about three characters ("xx,"), so this is a close upper bound.
  bytes.reserve(list.size() / 3 + 1);
  size_t pos = 0;
  while (true) {
    const size_t comma = list.find(',', pos);
    // When no comma is left, substr with npos takes the rest of the list.
    const std::string_view item = trim(list.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
    if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0) {
      error = "bad byte \"" + std::string(item) + "\" in hex data";
      return false;
    }
    bytes += static_cast<char>(hexDigit(item[0]) * 16 + hexDigit(item[1]));
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

bool isTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Raw bytes of a text value: up to the first terminator.
void cutAtTerminator(std::string& bytes) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
}

// The text of hex(2) data. This file holds it as UTF-8 and one NUL; the registry editor of
// Windows writes the 16-bit units, little-endian, and a NUL unit. UTF-8 text holds no NUL, so a
// NUL before the last byte tells the two apart.
void textFromHexBytes(std::string& bytes) {
  // "a\0" has its NUL last, so it is kept as UTF-8 and cut to "a". "a\0\0\0" has a NUL at 1 of 4,
  // so it is converted from little-endian UTF-16 first and then cut.
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos && nul + 1 != bytes.size()) {
    bytes = kavrin::utf16BytesToUtf8(bytes.data(), bytes.size(), true);
  }
  cutAtTerminator(bytes);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// `remove` is true only for "-", and then `value` is left untouched. The caller turns that into a
// kDeleteValue step.
bool parseValueData(std::string_view text, Value& value, bool& remove, std::string& error) {
  remove = false;
  if (text == "-") {
    remove = true;
    return true;
  }
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    if (!readQuoted(text, pos, value.data, error)) return false;
    if (!trim(text.substr(pos)).empty()) {
      error = "unexpected text after the closing quote";
      return false;
    }
    // A text ends at its first NUL, as one set through the registry calls or written as hex does.
    cutAtTerminator(value.data);
    value.type = REG_SZ;
    return true;
  }
  if (startsWith(text, "dword:")) {
    DWORD v = 0;
    if (!hexNumber(trim(text.substr(6)), v, error, "dword data needs 1 to 8 hex digits",
                   "bad hex digit in dword data")) {
      return false;
    }
    value.type = REG_DWORD;
    // The four bytes are in host order; formatValue copies them back the same way, so
    // "dword:0000001a" reads as 26 and writes as the same text.
    value.data.assign(reinterpret_cast<const char*>(&v), 4);
    return true;
  }
  if (startsWith(text, "hex:")) {
    value.type = REG_BINARY;
    return readHexList(text.substr(4), value.data, error);
  }
  if (startsWith(text, "hex(")) {
    // When "):" is missing, `number` is empty and hexNumber fails, so text.substr(close + 2) is
    // never reached with npos. "hex(2):61,00" gives type 2 and data "a".
    const size_t close = text.find("):", 4);
    const std::string_view number = close == std::string_view::npos ? std::string_view() : text.substr(4, close - 4);
    DWORD type = 0;
    if (!hexNumber(number, type, error, "bad value type in \"hex(...)\"", "bad value type", " in \"hex(...)\"")) {
      return false;
    }
    if (!readHexList(text.substr(close + 2), value.data, error)) return false;
    value.type = type;
    if (isTextType(type)) textFromHexBytes(value.data);
    return true;
  }
  // Only the first 40 characters are quoted, so a long line does not fill the message.
  error = "unrecognised value data \"" + std::string(text.substr(0, 40)) + "\"";
  return false;
}

// The inverse of readQuoted: only a backslash and a quote get a backslash before them.
std::string escapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Lowercase pairs joined by commas, with no spaces and no line continuations. "\x0a\xff" gives
// "0a,ff".
std::string hexList(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (i > 0) out += ',';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

void formatValue(const Value& v, std::string& out) {
  // The empty name is written as @, the .reg form of a key's default value.
  out += v.name.empty() ? std::string("@") : "\"" + escapeText(v.name) + "\"";
  out += '=';
  // A text holding CR or LF cannot be quoted, because Lines would split it. It falls through to
  // the hex(1) form, and so does a REG_DWORD whose data is not 4 bytes long (as hex(4)).
  if (v.type == REG_SZ && v.data.find_first_of("\r\n") == std::string::npos) {
    out += "\"" + escapeText(v.data) + "\"";
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(d));
    out += buf;
  } else if (v.type == REG_BINARY) {
    out += "hex:" + hexList(v.data);
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    // The NUL added to text types puts the first NUL last, so textFromHexBytes reads the bytes
    // back as UTF-8 rather than UTF-16.
    out += hexList(isTextType(v.type) ? v.data + std::string(1, '\0') : v.data);
  }
  out += '\n';
}

void formatSection(const Key& key, const std::string& fullPath, bool isRoot, std::string& out) {
  // A root gets a section only when it has values of its own. Every other key always gets one, so
  // an empty key comes back on a reload; subkeys follow, each under its full path.
  if (!isRoot || !key.values().empty()) {
    out += "[" + fullPath + "]\n";
    for (const Value& v : key.values()) formatValue(v, out);
    out += '\n';
  }
  for (const auto& entry : key.children()) {
    formatSection(*entry.second, fullPath + "\\" + entry.second->name, false, out);
  }
}

}  // namespace

// A number out of range gives an empty name.
const char* rootName(int root) { return root >= 0 && root < kRootCount ? kRoots[root].longName : ""; }

namespace {

// Whether two names are the same, case ignored as fold ignores it.
bool sameFolded(std::string_view a, std::string_view b) {
  // Folds only ASCII A to Z, as fold does, so names differing in the case of other letters stay
  // distinct.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Accepts the long or short name in any case, so "hklm" finds HKEY_LOCAL_MACHINE. Anything else
// gives -1.
int rootFromName(const std::string& name) {
  for (int i = 0; i < kRootCount; ++i) {
    if (sameFolded(name, kRoots[i].longName) || sameFolded(name, kRoots[i].shortName)) return i;
  }
  return -1;
}

int rootFromHandle(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return kClassesRoot;
  if (key == HKEY_CURRENT_USER) return kCurrentUser;
  if (key == HKEY_LOCAL_MACHINE) return kLocalMachine;
  return -1;
}

// Any number other than the classes root or the current user, an invalid one included, gives
// HKEY_LOCAL_MACHINE.
HKEY rootHandle(int root) {
  switch (root) {
    case kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case kCurrentUser:
      return HKEY_CURRENT_USER;
    default:
      return HKEY_LOCAL_MACHINE;
  }
}

// The folded name is the lookup key of children_ and valueIndex_; that lookup is what makes names
// case-insensitive while the stored name keeps its case.
std::string fold(const std::string& text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The cursor is an iterator into children_ and must not carry over a move, so the source forgets
// it here and assignment below also resets the target's.
Key::Key(Key&& other) noexcept
    : name(std::move(other.name)),
      children_(std::move(other.children_)),
      values_(std::move(other.values_)),
      valueIndex_(std::move(other.valueIndex_)) {
  other.forgetCursor();
}

Key& Key::operator=(Key&& other) noexcept {
  name = std::move(other.name);
  children_ = std::move(other.children_);
  values_ = std::move(other.values_);
  valueIndex_ = std::move(other.valueIndex_);
  forgetCursor();
  other.forgetCursor();
  return *this;
}

Key* Key::child(const std::string& childName) const {
  auto it = children_.find(fold(childName));
  return it == children_.end() ? nullptr : it->second.get();
}

// The cursor makes enumerating 0, 1, 2... cost one step each instead of walking from the start
// every time. From cursor 3, index 5 advances by 2; index 2 restarts from the first child.
// Inserting, erasing or clearing children forgets the cursor.
const Key* Key::childAt(size_t index) const {
  if (index >= children_.size()) return nullptr;
  if (!cursorValid_ || index < cursorIndex_) {
    cursor_ = children_.begin();
    cursorIndex_ = 0;
    cursorValid_ = true;
  }
  cursor_ = std::next(cursor_, static_cast<std::ptrdiff_t>(index - cursorIndex_));
  cursorIndex_ = index;
  return cursor_->second.get();
}

// operator[] inserts a null slot for a new folded name, and the slot is filled only then. A second
// call with different case returns the existing key, whose name keeps the case first given.
Key& Key::ensureChild(const std::string& childName, bool* created) {
  auto& slot = children_[fold(childName)];
  if (created != nullptr) *created = !slot;
  if (!slot) {
    forgetCursor();
    slot = std::make_unique<Key>();
    slot->name = childName;
  }
  return *slot;
}

// The child is owned by its slot, so erasing it frees its whole subtree; false when no child has
// that folded name.
bool Key::removeChild(const std::string& childName) {
  forgetCursor();
  return children_.erase(fold(childName)) > 0;
}

const Value* Key::findValue(const std::string& valueName) const {
  auto it = valueIndex_.find(fold(valueName));
  // The pointer is into values_ and may be left dangling by a later setValue that adds a value or
  // by removeValue.
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void Key::setValue(const Value& value) { setValue(Value(value)); }

void Key::setValue(Value&& value) {
  // emplace inserts only a new folded name, and values_.size() is the place push_back is about to
  // give the value.
  auto found = valueIndex_.emplace(fold(value.name), values_.size());
  if (!found.second) {
    // The name keeps the case it was first given.
    Value& v = values_[found.first->second];
    v.type = value.type;
    v.data = std::move(value.data);
    return;
  }
  values_.push_back(std::move(value));
}

bool Key::removeValue(const std::string& valueName) {
  auto it = valueIndex_.find(fold(valueName));
  if (it == valueIndex_.end()) return false;
  // Erasing shifts every later value down by one, so their indices drop too. Removing b from a, b,
  // c (place 1) moves c from 2 to 1.
  const size_t place = it->second;
  valueIndex_.erase(it);
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(place));
  for (auto& entry : valueIndex_) {
    if (entry.second > place) --entry.second;
  }
  return true;
}

void Key::clear() {
  forgetCursor();
  children_.clear();
  values_.clear();
  valueIndex_.clear();
}

Tree::Tree() {
  // Each root key is named by its long name, the name formatTree writes in its sections.
  for (int i = 0; i < kRootCount; ++i) roots[i].name = rootName(i);
}

// An empty path gives the root itself; any missing name on the way gives nullptr.
Key* Tree::find(int root, const std::vector<std::string>& path) {
  if (root < 0 || root >= kRootCount) return nullptr;
  Key* key = &roots[root];
  for (const std::string& name : path) {
    key = key->child(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Empty names from doubled, leading or trailing backslashes are skipped, so "A\\\\B\\" gives {A,
// B}. The loop runs while pos <= size so that the name after the last separator is read too.
bool splitKeyPath(const std::string& text, std::vector<std::string>& names, std::string* problem) {
  names.clear();
  const auto refuse = [problem](const std::string& why) {
    if (problem != nullptr) *problem = why;
    return false;
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t sep = text.find('\\', pos);
    if (sep == std::string::npos) sep = text.size();
    const std::string name = text.substr(pos, sep - pos);
    if (!name.empty()) {
      const auto shown = [&name] {
        return "the key name \"" + (name.size() > 40 ? name.substr(0, 40) + "..." : name) + "\"";
      };
      if (name.size() > kMaxKeyNameLength) {
        return refuse(shown() + " is " + std::to_string(name.size()) + " characters long, more than " +
                      std::to_string(kMaxKeyNameLength));
      }
      if (name.find_first_of("\r\n") != std::string::npos) return refuse(shown() + " holds a line break");
      names.push_back(name);
      // Checked after each push, so the 513th name is the one refused.
      if (names.size() > kMaxKeyDepth) {
        return refuse("the path nests keys more than " + std::to_string(kMaxKeyDepth) + " deep");
      }
    }
    pos = sep + 1;
  }
  return true;
}

// A root name alone is a valid path with no names. "HKCU\Software" gives the current user root and
// {Software}.
bool parseFullKeyPath(const std::string& text, int& root, std::vector<std::string>& names, std::string* problem) {
  const size_t sep = text.find('\\');
  root = rootFromName(text.substr(0, sep));
  if (root < 0) {
    if (problem != nullptr) {
      *problem =
          "it must start with a root key: HKLM, HKCU, HKCR or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "
          "HKEY_CLASSES_ROOT";
    }
    return false;
  }
  if (sep == std::string::npos) {
    names.clear();
    return true;
  }
  return splitKeyPath(text.substr(sep + 1), names, problem);
}

std::string joinKeyPath(int root, const std::vector<std::string>& names) {
  // The root is always written by its long name, whichever form was parsed.
  std::string out = rootName(root);
  for (const std::string& n : names) out += "\\" + n;
  return out;
}

bool validValueName(const std::string& name) {
  return name.size() <= kMaxValueNameLength && name.find_first_of("\r\n") == std::string::npos;
}

namespace {

// The lines of a text, one after the other, without their ends (LF or CR LF).
class Lines {
 public:
  // A text ending in '\n' gives no empty last line, since pos_ then reaches the end. A CR is
  // dropped only at the end of a line.
  explicit Lines(std::string_view text) : text_(text) {}
  bool more() const { return pos_ < text_.size(); }
  // The next line; its number (from 1) is number().
  std::string_view next() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return line;
  }
  int number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

std::string lineText(int number) { return "line " + std::to_string(number) + ": "; }

}  // namespace

// Produces only a list of steps and changes no tree, so a malformed text is refused whole before
// applyOps applies any of it.
bool parseRegText(const std::string& input, std::vector<RegOp>& ops, std::string& error) {
  ops.clear();
  std::string_view text = input;
  // A UTF-8 byte-order mark is dropped first; a UTF-16 mark is checked after it.
  if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  // The registry editor of Windows exports UTF-16 text (little-endian, with a byte-order mark).
  std::string converted;
  const bool littleEndian = startsWith(text, "\xFF\xFE");
  if (littleEndian || startsWith(text, "\xFE\xFF")) {
    // An odd byte count cannot be whole 16-bit units. The two mark bytes are skipped in the
    // conversion.
    if (text.size() % 2 != 0) {
      error = "line 1: the UTF-16 text ends in the middle of a character";
      return false;
    }
    converted = kavrin::utf16BytesToUtf8(text.data() + 2, text.size() - 2, littleEndian);
    text = converted;
  }

  Lines lines(text);
  std::string_view header;
  while (lines.more() && header.empty()) header = trim(lines.next());
  if (header.empty()) return true;  // nothing at all: an empty registry
  if (header != kHeader && header != kHeader4) {
    error = lineText(lines.number()) + "expected \"" + kHeader + "\"";
    return false;
  }

  // The last [key] line's root and deletion state carry over to the value lines that follow it.
  bool haveKey = false;
  bool keyDeleted = false;
  int root = 0;
  std::string joined;
  while (lines.more()) {
    std::string_view line = trim(lines.next());
    const int lineNo = lines.number();
    // Hex data may go on over several lines, each but the last ending in '\'.
    if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string_view::npos && lines.more()) {
      joined.assign(line.data(), line.size() - 1);
      for (;;) {
        joined += trim(lines.next());
        if (joined.empty() || joined.back() != '\\' || !lines.more()) break;
        joined.pop_back();
      }
      line = joined;
    }
    // A line starting with ';' is a comment.
    if (line.empty() || line[0] == ';') continue;

    if (line[0] == '[') {
      if (line.back() != ']') {
        error = lineText(lineNo) + "key name without closing ']'";
        return false;
      }
      std::string name(line.substr(1, line.size() - 2));
      // "[-HKCU\X]" deletes the key and everything below it.
      keyDeleted = !name.empty() && name[0] == '-';
      if (keyDeleted) name.erase(0, 1);
      RegOp op;
      std::string problem;
      if (!parseFullKeyPath(name, root, op.path, &problem)) {
        error = lineText(lineNo) + "bad key name \"" + name.substr(0, 80) + (name.size() > 80 ? "..." : "") +
                "\": " + problem;
        return false;
      }
      // Refusing root deletion also keeps applyOps from taking path.end() - 1 of an empty path.
      if (keyDeleted && op.path.empty()) {
        error = lineText(lineNo) + "a root key cannot be deleted";
        return false;
      }
      haveKey = true;
      op.kind = keyDeleted ? RegOp::kDeleteKey : RegOp::kKey;
      op.root = root;
      op.line = lineNo;
      ops.push_back(std::move(op));
      continue;
    }

    if (line[0] == '"' || line[0] == '@') {
      // Values may follow only a [key] line that does not delete.
      if (!haveKey || keyDeleted) {
        error = lineText(lineNo) + (haveKey ? "value in a deleted key" : "value before any [key] line");
        return false;
      }
      RegOp op;
      op.root = root;
      op.line = lineNo;
      size_t p = 0;
      // '@' names the default value; no name is read for it.
      if (line[0] == '@') {
        p = 1;
      } else if (!readQuoted(line, p, op.value.name, error)) {
        error = lineText(lineNo) + error;
        return false;
      }
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      if (p >= line.size() || line[p] != '=') {
        error = lineText(lineNo) + "expected '=' after the value name";
        return false;
      }
      bool remove = false;
      if (!parseValueData(trim(line.substr(p + 1)), op.value, remove, error)) {
        error = lineText(lineNo) + error;
        return false;
      }
      op.kind = remove ? RegOp::kDeleteValue : RegOp::kSetValue;
      ops.push_back(std::move(op));
      continue;
    }

    error = lineText(lineNo) + "unrecognised line \"" + std::string(line.substr(0, 40)) + "\"";
    return false;
  }
  return true;
}

// Takes the steps by value so their values can be moved into the tree. A kKey step creates every
// missing key on its path. Deleting a key that is already absent changes nothing. A delete step
// clears `current`, so a value step after it changes nothing.
void applyOps(std::vector<RegOp> ops, Tree& tree) {
  // The key of the last step that named one, which the value steps after it change.
  Key* current = nullptr;
  for (RegOp& op : ops) {
    switch (op.kind) {
      case RegOp::kKey:
        current = &tree.roots[op.root];
        for (const std::string& name : op.path) current = &current->ensureChild(name);
        break;
      case RegOp::kDeleteKey: {
        current = nullptr;
        const std::vector<std::string> parentPath(op.path.begin(), op.path.end() - 1);
        if (Key* parent = tree.find(op.root, parentPath)) parent->removeChild(op.path.back());
        break;
      }
      case RegOp::kSetValue:
        if (current != nullptr) current->setValue(std::move(op.value));
        break;
      case RegOp::kDeleteValue:
        if (current != nullptr) current->removeValue(op.value.name);
        break;
    }
  }
}

// Writes every root in kRoots order. A root with no values has no section of its own, and an empty
// tree gives the header alone.
std::string formatTree(const Tree& tree) {
  std::string out = std::string(kHeader) + "\n\n";
  for (int i = 0; i < kRootCount; ++i) formatSection(tree.roots[i], rootName(i), true, out);
  return out;
}

std::string formatKey(const Key& key, const std::string& fullPath) {
  std::string out = std::string(kHeader) + "\n\n";
  // A path with no backslash names a root, so a root with no values writes only its subkeys'
  // sections.
  const bool isRoot = fullPath.find('\\') == std::string::npos;
  formatSection(key, fullPath, isRoot, out);
  return out;
}

}  // namespace detail
}  // namespace registry
