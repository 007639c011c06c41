/*
 * Wraps the MSXML DOM for settings files: it loads a file and turns any failure into a status and
 * a readable reason, finds elements, reads typed attributes, and builds and saves a document. The
 * attribute readers raise DISP_E_TYPEMISMATCH through com::raiseError, naming the attribute and
 * the element, when a value is missing or does not convert, so callers read without checking each
 * value. loadFile first reads the file itself, within kMaxSettingsFileSize, to turn away folders,
 * devices and oversized or blank files before the parser is given the path. keepCopy writes a
 * backup beside a file without overwriting earlier copies.
 */
#include "SettingsXml.h"

#include "Win32.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace settingsxml {

namespace {

// Only a regular file, and no larger than a settings file can be: a folder, a FIFO or a link to
// a device in its place is refused, never waited on nor read without end.
int readSettingsFile(const std::string& path, std::string& content) {
  return win32::readWholeFile(path, kMaxSettingsFileSize, content);
}

// Turns an errno from readSettingsFile into text that follows "cannot be read: "; for EFBIG the
// limit is stated in whole MiB, the shift by 20 rounding down.
std::string readProblem(const std::string& path, int err) {
  switch (err) {
    case EISDIR:
      return "it is a folder, not a file";
    case EINVAL:
      return win32::fileFailureText(path, err) + ", not a regular file";
    case EFBIG:
      return "it is larger than " + std::to_string(kMaxSettingsFileSize >> 20) +
             " MiB, more than a settings file holds";
    default:
      return std::string("it cannot be opened for reading: ") + std::strerror(err);
  }
}

// Also true for an empty string, so an empty file counts as blank.
bool onlyBlanks(const std::string& text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string parseProblem(IXMLDOMDocument* document) {
  IXMLDOMParseErrorPtr error;
  if (FAILED(document->get_parseError(&error)) || !error) return "it is not a well-formed XML document";
  _bstr_t reason;
  LONG line = 0;
  LONG column = 0;
  error->get_reason(reason.GetAddress());
  error->get_line(&line);
  error->get_linepos(&column);
  std::string problem = reason.utf8();
  if (problem.empty()) problem = "it is not a well-formed XML document";
  if (line > 0) problem += " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
  return problem;
}

// Never returns, because com::raiseError ends the read, so callers need no value after it.
[[noreturn]] void attributeProblem(IXMLDOMElement* element, const char* name, const std::string& what) {
  com::raiseError(DISP_E_TYPEMISMATCH,
                  "The attribute \"" + std::string(name) + "\" of the element " + nodeName(element) + " " + what);
}

// The attribute's value, or raises when the element lacks it.
_variant_t attributeValue(IXMLDOMElement* element, const char* name) {
  _variant_t value;
  com::check(element->getAttribute(_bstr_t(name), &value));
  // VT_NULL and VT_EMPTY both count as absent.
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) attributeProblem(element, name, "is missing");
  return value;
}

// Quotes text values, shortened by win32::excerpt; any other variant type is only described, not
// converted.
std::string shown(const _variant_t& value) {
  if (value.vt != VT_BSTR) return "a value of another type";
  return "\"" + win32::excerpt(com::fromBstr(value.bstrVal)) + "\"";
}

}  // namespace

// An absent file and a file of only blanks both return the result untouched, as
// default-constructed. A file that passes the read is then loaded a second time, by path, through
// the parser.
LoadResult loadFile(IXMLDOMDocument* document, const std::string& path) {
  LoadResult result;
  if (!win32::fileExists(path)) return result;
  std::string content;
  if (const int err = readSettingsFile(path, content)) {
    result.status = LoadStatus::Unreadable;
    result.problem = readProblem(path, err);
    return result;
  }
  if (onlyBlanks(content)) return result;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT hr = document->load(_variant_t(path), &loaded);
  LONG state = 0;
  document->get_readyState(&state);
  VARIANT_BOOL hasChildren = VARIANT_FALSE;
  // Children are asked for only when load succeeded, reported true and readyState is 4; in every
  // other case hasChildren stays false and the parser's reason is reported.
  if (SUCCEEDED(hr) && loaded == VARIANT_TRUE && state == 4) document->hasChildNodes(&hasChildren);
  if (hasChildren != VARIANT_TRUE) {
    result.status = LoadStatus::Unreadable;
    result.problem = parseProblem(document);
    return result;
  }
  result.status = LoadStatus::Loaded;
  return result;
}

// Copies path to path.bak, or to path.bak.1 up to path.bak.999 when those names are taken, and
// returns the copy's name. Returns an empty string when the file cannot be read or no copy is
// made.
std::string keepCopy(const std::string& path) {
  std::string content;
  if (readSettingsFile(path, content) != 0) return std::string();
  for (int number = 0; number < 1000; ++number) {
    const std::string copy = path + ".bak" + (number == 0 ? std::string() : "." + std::to_string(number));
    // O_EXCL makes creation fail on an existing name, so an earlier copy is never overwritten.
    const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Any failure other than an existing name, such as a folder that cannot be written, gives up
      // at once.
      if (errno != EEXIST) return std::string();
      // An earlier copy stays as it is; one of the same content already keeps this one.
      std::string earlier;
      if (readSettingsFile(copy, earlier) == 0 && earlier == content) return copy;
      continue;
    }
    size_t written = 0;
    while (written < content.size()) {
      const ssize_t n = write(fd, content.data() + written, content.size() - written);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes also counts as failure, so the loop cannot spin without progress.
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    // close is checked too, since a write error may be reported only there.
    const bool closed = close(fd) == 0;
    if (written != content.size() || !closed) {
      // A short or unclosed copy is removed, so no half-written copy is left behind.
      unlink(copy.c_str());
      return std::string();
    }
    return copy;
  }
  return std::string();
}

std::string shownPath(const std::string& path) {
  // When linkTarget gives nothing, the path is shown alone.
  const std::string target = win32::linkTarget(path);
  return target.empty() ? path : path + " (a link to " + target + ")";
}

IXMLDOMDocumentPtr newDocument() {
  IXMLDOMDocumentPtr document;
  com::check(document.CreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_ALL));
  return document;
}

// Works on a document or an element, told apart by the smart-pointer conversions; any other node,
// or null, yields an empty list. getElementsByTagName matches at every depth in document order,
// not only direct children.
std::vector<IXMLDOMElementPtr> elements(IXMLDOMNode* from, const char* tag) {
  std::vector<IXMLDOMElementPtr> found;
  if (from == nullptr) return found;
  IXMLDOMNodeListPtr list;
  IXMLDOMDocumentPtr document(from);
  if (document) {
    com::check(document->getElementsByTagName(_bstr_t(tag), &list));
  } else {
    IXMLDOMElementPtr element(from);
    if (!element) return found;
    com::check(element->getElementsByTagName(_bstr_t(tag), &list));
  }
  LONG length = 0;
  com::check(list->get_length(&length));
  for (LONG i = 0; i < length; ++i) {
    IXMLDOMNodePtr node;
    com::check(list->get_item(i, &node));
    IXMLDOMElementPtr element(node);
    if (element) found.push_back(element);
  }
  return found;
}

// Null when from is null or holds no such element.
IXMLDOMElementPtr firstElement(IXMLDOMNode* from, const char* tag) {
  std::vector<IXMLDOMElementPtr> found = elements(from, tag);
  return found.empty() ? IXMLDOMElementPtr() : found.front();
}

// Returns every child node, text nodes included, unlike elements; node must not be null, as it is
// used without a check.
std::vector<IXMLDOMNodePtr> children(IXMLDOMNode* node) {
  std::vector<IXMLDOMNodePtr> found;
  IXMLDOMNodeListPtr list;
  com::check(node->get_childNodes(&list));
  LONG length = 0;
  com::check(list->get_length(&length));
  for (LONG i = 0; i < length; ++i) {
    IXMLDOMNodePtr child;
    com::check(list->get_item(i, &child));
    if (child) found.push_back(child);
  }
  return found;
}

std::string text(IXMLDOMNode* node) {
  _bstr_t value;
  com::check(node->get_text(value.GetAddress()));
  return value.utf8();
}

std::string nodeName(IXMLDOMNode* node) {
  _bstr_t name;
  com::check(node->get_nodeName(name.GetAddress()));
  return name.utf8();
}

std::string textAttribute(IXMLDOMElement* element, const char* name) {
  _variant_t value = attributeValue(element, name);
  if (value.vt == VT_BSTR) return com::fromBstr(value.bstrVal);
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) attributeProblem(element, name, "is not text");
  const std::string result = com::fromBstr(converted.bstrVal);
  // Frees the BSTR made by the conversion once it has been copied into the result.
  VariantClear(&converted);
  return result;
}

bool boolAttribute(IXMLDOMElement* element, const char* name) {
  _variant_t value = attributeValue(element, name);
  if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE;
  VARIANT converted;
  VariantInit(&converted);
  // A text value goes through VariantChangeType, and a value it refuses raises with that value
  // quoted.
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_BOOL))) {
    attributeProblem(element, name, "holds " + shown(value) + ", which is neither true nor false");
  }
  // A VT_BOOL holds no allocation, so converted needs no VariantClear.
  return converted.boolVal != VARIANT_FALSE;
}

SHORT shortAttribute(IXMLDOMElement* element, const char* name) {
  _variant_t value = attributeValue(element, name);
  if (value.vt == VT_I2) return value.iVal;
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I2);
  // Overflow is told apart from bad text: "40000" is more than the 32767 a SHORT holds and reads
  // as out of range, while "two" reads as not a number.
  if (hr == DISP_E_OVERFLOW) attributeProblem(element, name, "holds " + shown(value) + ", which is out of range");
  if (FAILED(hr)) attributeProblem(element, name, "holds " + shown(value) + ", which is not a number");
  return converted.iVal;
}

IXMLDOMElementPtr appendElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const char* tag) {
  IXMLDOMElementPtr element;
  com::check(document->createElement(_bstr_t(tag), &element));
  IXMLDOMNodePtr added;
  // The node appendChild returns is dropped; the function returns the element it created, which is
  // the one appended.
  com::check(parent->appendChild(element, &added));
  return element;
}

void setAttribute(IXMLDOMElement* element, const char* name, const _variant_t& value) {
  com::check(element->setAttribute(_bstr_t(name), value));
}

void appendCData(IXMLDOMDocument* document, IXMLDOMNode* parent, const std::string& text) {
  IXMLDOMCDATASectionPtr section;
  com::check(document->createCDATASection(_bstr_t(text), &section));
  IXMLDOMNodePtr added;
  com::check(parent->appendChild(section, &added));
}

void appendText(IXMLDOMDocument* document, IXMLDOMNode* parent, const std::string& text) {
  IXMLDOMTextPtr node;
  com::check(document->createTextNode(_bstr_t(text), &node));
  IXMLDOMNodePtr added;
  com::check(parent->appendChild(node, &added));
}

void save(IXMLDOMDocument* document, const std::string& path) { com::check(document->save(_variant_t(path))); }

}  // namespace settingsxml
