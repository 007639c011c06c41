/*
 * Helpers that build pieces of generated C++ text: indentation, Java access and modifier words,
 * numbered parameter lists, the class opening that switches between DLL export and import, and
 * try/catch blocks appended to a string. standardUtf8 rewrites the surrogate pairs of modified
 * UTF-8 as standard UTF-8 before generated text reaches the disk.
 */
#include "GeneratedText.h"

#include "CppNames.h"
#include "JavaTypes.h"
#include "TypeMapping.h"
#include "Utf8.h"

#include <algorithm>

// Each unit is one copy of indentUnit; 0 units give an empty string.
std::string indentation(std::size_t units) {
  std::string text;
  for (std::size_t i = 0; i < units; ++i) text += indentUnit;
  return text;
}

// The first flag found wins, checked in the order public, protected, private; a flag set with none
// of them (default access) gives "". Each word ends in a space so callers can put it straight
// before the next word.
const char* javaAccessWord(uint16_t flags) {
  if (flags & kAccPublic) return "public ";
  if (flags & kAccProtected) return "protected ";
  if (flags & kAccPrivate) return "private ";
  return "";
}

std::string staticFinalWords(uint16_t flags) {
  std::string words;
  if (flags & kAccStatic) words += "static ";
  if (flags & kAccFinal) words += "final ";
  return words;
}

// Parameters are named by position: {"jint", "jobject"} gives "jint p0, jobject p1", and an empty
// list gives "".
std::string numberedParameters(const std::vector<std::string>& types) {
  std::string text;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) text += ", ";
    text += types[i] + " p" + std::to_string(i);
  }
  return text;
}

// dllexport applies when __JNIHDLL is defined, dllimport when __USEDLL evaluates nonzero, and a
// plain class otherwise.
void writeClassOpening(std::ostream& out, const std::string& indent, const std::string& declaration) {
  out << "#ifdef __JNIHDLL\n";
  out << indent << "class __declspec(dllexport) " << declaration << "\n";
  out << "#elif __USEDLL\n";
  out << indent << "class __declspec(dllimport) " << declaration << "\n";
  out << "#else\n";
  out << indent << "class " << declaration << "\n";
  out << "#endif\n";
}

void appendTry(std::string& text, const std::string& indent) {
  text += indent;
  text += "try{\n";
}

void appendCatch(std::string& text, const std::string& indent, const std::string& context) {
  // Every message starts with the context: its literal without the closing quote, made once. The
  // runtime's own errors ("Environment not initialized") keep their text as Java exceptions do.
  std::string literal = cppStringLiteral(context);
  // Dropping the closing quote lets each rethrow continue the same literal: a context a.b makes
  // messages that start "a.b:" and a line end, followed by the caught message.
  literal.pop_back();
  const std::string rethrow =
      "throw ::jni_helpers::JVMException(::jni_helpers::CSmartString(" + literal + ":\\n\") + e.getMessage()";
  appendAll(text, indent, "}catch(::jni_helpers::JVMException e){\n");
  appendAll(text, indent, indentUnit, rethrow, ", e);\n");
  appendAll(text, indent, "}catch(::jni_helpers::BaseException e){\n");
  appendAll(text, indent, indentUnit, rethrow, ");\n");
  appendAll(text, indent, "}catch(...){\n");
  appendAll(text, indent, indentUnit, "throw ::jni_helpers::JVMException(", literal, ": System Error\");\n");
  appendAll(text, indent, "}\n");
}

std::string standardUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // An encoded surrogate starts with ED, a byte that no other character holds but first:
    // what comes before the next one stays as it is.
    const std::size_t next = std::min(text.find('\xED', i), text.size());
    out.append(text, i, next - i);
    i = next;
    if (i == text.size()) break;
    const kavrin::Utf8Character c = kavrin::decodeUtf8(text, i, kavrin::Utf8Form::Modified);
    // A byte that starts no valid sequence is copied alone and the scan moves on by one, so
    // malformed text never stops the loop.
    const std::size_t length = c.valid ? c.length : 1;
    // Only a six-byte decode is an encoded surrogate pair, which becomes one four-byte character;
    // any other length is copied byte for byte.
    if (length == 6)
      kavrin::appendUtf8(out, c.code);
    else
      out.append(text, i, length);
    i += length;
  }
  return out;
}
