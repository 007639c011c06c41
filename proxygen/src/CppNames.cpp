#include "CppNames.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <unordered_set>

namespace {

// The reserved names: C++ keywords and alternative tokens, the names generated code uses
// unqualified, the macros of the headers it includes and those build systems define.
const char* const kReservedNames[] = {
#include "ReservedNames.def"
};

// Every reserved name.
const std::unordered_set<std::string>& reservedNames() {
  static const std::unordered_set<std::string> names(std::begin(kReservedNames), std::end(kReservedNames));
  return names;
}

bool isAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }

bool isAsciiDigit(unsigned c) { return c >= '0' && c <= '9'; }

// One character of UTF-8 or modified UTF-8 text: its code point and its length in bytes. A byte
// that starts no valid sequence is a character of its own value and length 1 (`valid` false).
// An encoded surrogate pair (modified UTF-8) is one supplementary character of six bytes.
kavrin::Utf8Character characterAt(const std::string& text, std::size_t i) {
  kavrin::Utf8Character c = kavrin::decodeUtf8(text, i, kavrin::Utf8Form::Modified);
  if (!c.valid) c.length = 1;
  return c;
}

// "_u" and four hexadecimal digits, or "_U" and eight outside the Basic Multilingual Plane.
std::string identifierEscape(uint32_t code) {
  char buf[16];
  if (code > 0xFFFF)
    std::snprintf(buf, sizeof buf, "_U%08x", static_cast<unsigned>(code));
  else
    std::snprintf(buf, sizeof buf, "_u%04x", static_cast<unsigned>(code));
  return buf;
}

}  // namespace

bool isReservedCppName(const std::string& identifier) {
  if (identifier.empty()) return true;
  if (identifier.size() >= 2 && identifier[0] == '_' && (identifier[1] == '_' || isAsciiUpper(identifier[1])))
    return true;
  if (identifier.compare(0, 7, "KAVRIN_") == 0 || identifier.compare(0, 4, "SYS_") == 0) return true;
  return reservedNames().count(identifier) != 0;
}

std::string cppIdentifier(const std::string& javaName) {
  // Most names are ASCII letters, digits (not first), '_' and '$': copied with '$' made '_'.
  bool plain = !javaName.empty() && !isAsciiDigit(static_cast<unsigned char>(javaName[0]));
  for (std::size_t k = 0; plain && k < javaName.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(javaName[k]);
    plain = isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '$';
  }
  std::string out;
  if (plain) {
    out = javaName;
    std::replace(out.begin(), out.end(), '$', '_');
    if (isReservedCppName(out)) out.push_back('_');
    return out;
  }
  out.reserve(javaName.size());
  std::size_t i = 0;
  while (i < javaName.size()) {
    const kavrin::Utf8Character c = characterAt(javaName, i);
    if (c.code == '$')
      out.push_back('_');
    else if (c.code < 0x80 && (isAsciiLetter(c.code) || c.code == '_' || (isAsciiDigit(c.code) && !out.empty())))
      out.push_back(static_cast<char>(c.code));
    else
      out += identifierEscape(c.code);
    i += c.length;
  }
  if (isReservedCppName(out)) out.push_back('_');
  return out;
}

std::string cppStringLiteral(const std::string& text, bool keepModifiedUtf8) {
  // Text with no byte above 0x7F (nearly all) needs no conversion.
  bool ascii = true;
  for (const char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  std::string converted;
  if (!keepModifiedUtf8 && !ascii) {
    converted.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      const kavrin::Utf8Character c = characterAt(text, i);
      if (c.valid && c.length == 6)
        kavrin::appendUtf8(converted, c.code);
      else
        converted.append(text, i, c.length);
      i += c.length;
    }
  }
  const std::string& bytes = keepModifiedUtf8 || ascii ? text : converted;
  std::string out;
  out.reserve(bytes.size() + 2);
  out.push_back('"');
  // Runs of bytes that stand for themselves are copied at once.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const char* escape = nullptr;
    switch (b) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '?':
        escape = "\\?";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      default:
        if (b >= 0x20 && b < 0x7F) continue;
    }
    out.append(bytes, run, i - run);
    run = i + 1;
    if (escape) {
      out += escape;
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(b));
      out += buf;
    }
  }
  out.append(bytes, run, bytes.size() - run);
  out.push_back('"');
  return out;
}

std::string cppCommentText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto unit = [&out](uint32_t u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
    out += buf;
  };
  for (std::size_t i = 0; i < text.size();) {
    const kavrin::Utf8Character c = characterAt(text, i);
    i += c.length;
    if (c.code >= 0x20 && c.code < 0x7F && c.code != '\\' && c.code != '*' && c.code != '/' && c.code != '?') {
      out.push_back(static_cast<char>(c.code));
    } else {
      std::u16string units;
      kavrin::appendUtf16(units, c.code);
      for (const char16_t u : units) unit(u);
    }
  }
  return out;
}

std::string generatedFileStem(const std::string& dottedClassName) {
  std::string out;
  out.reserve(dottedClassName.size());
  for (std::size_t i = 0; i < dottedClassName.size();) {
    const kavrin::Utf8Character c = characterAt(dottedClassName, i);
    i += c.length;
    if (c.code == '.')
      out.push_back('_');
    else if (c.code < 0x80 &&
             (isAsciiLetter(c.code) || isAsciiDigit(c.code) || c.code == '_' || c.code == '$' || c.code == '-'))
      out.push_back(static_cast<char>(c.code));
    else if (c.code >= 0x80 && c.valid)
      kavrin::appendUtf8(out, c.code);
    else
      out += identifierEscape(c.code);
  }
  return out;
}
