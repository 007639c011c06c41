// Reading and writing XML text: parsing into nodes, serialising, loading and saving files.
#include "DomNode.h"
#include "Utf8.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace xmldom {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// 1-based line and column (in characters) of a byte offset of UTF-8 text.
void locate(const std::string& text, size_t offset, LONG& line, LONG& column) {
  line = 1;
  column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
}

void setError(ParseErrorState& error, HRESULT code, const std::string& reason, const std::string& text, size_t offset) {
  error.code = code;
  error.reason = reason;
  error.filepos = static_cast<LONG>(offset);
  locate(text, offset, error.line, error.linepos);
}

// The characters 0x80 to 0x9F of windows-1252; the five it leaves free stand for themselves,
// as Windows reads them.
constexpr char16_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class Encoding { Utf8, Utf16, Latin1, Windows1252 };

// The encodings a declaration may name, by their names without regard to case.
const struct {
  const char* name;
  Encoding encoding;
} kEncodingNames[] = {
    {"utf-8", Encoding::Utf8},         {"us-ascii", Encoding::Utf8}, {"ascii", Encoding::Utf8},
    {"utf-16", Encoding::Utf16},       {"ucs-2", Encoding::Utf16},   {"iso-8859-1", Encoding::Latin1},
    {"iso_8859-1", Encoding::Latin1},  {"latin1", Encoding::Latin1}, {"windows-1252", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252},
};

// The value of the encoding="..." of an XML declaration at the start of `text` ("" without one).
std::string declaredEncoding(const std::string& text) {
  if (text.compare(0, 5, "<?xml") != 0) return std::string();
  const size_t end = text.find("?>");
  const std::string declaration = text.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string::npos) return std::string();
  at += 8;
  while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return std::string();
  ++at;
  while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return std::string();
  const size_t close = declaration.find(declaration[at], at + 1);
  return close == std::string::npos ? std::string() : declaration.substr(at + 1, close - at - 1);
}

// The UTF-8 text of a file's bytes, read as the file says it is encoded: a byte-order mark, the
// layout of UTF-16 text, or the encoding its declaration names (UTF-8 when it names none).
// False with `problem` for an encoding this reader does not know.
bool decodeFileText(const std::string& bytes, std::string& text, std::string& problem) {
  const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    text = bytes.substr(3);
    return true;
  }
  const bool littleEndian = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0);
  const bool bigEndian = (byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<');
  if (littleEndian || bigEndian) {
    if (bytes.size() % 2 != 0) {
      problem = "The UTF-16 text ends in the middle of a character";
      return false;
    }
    const size_t start = byte(0) == '<' || byte(1) == '<' ? 0 : 2;
    text = kavrin::utf16BytesToUtf8(bytes.data() + start, bytes.size() - start, littleEndian);
    return true;
  }
  const std::string declared = declaredEncoding(bytes);
  if (declared.empty()) {
    text = bytes;
    return true;
  }
  std::string folded = declared;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& known : kEncodingNames) {
    if (folded != known.name) continue;
    if (known.encoding == Encoding::Utf16) {
      problem = "The declaration names the encoding \"" + declared + "\", but the text is not UTF-16";
      return false;
    }
    if (known.encoding == Encoding::Utf8) {
      text = bytes;
      return true;
    }
    text.clear();
    text.reserve(bytes.size());
    for (const char c : bytes) {
      const unsigned char b = static_cast<unsigned char>(c);
      const char32_t code =
          known.encoding == Encoding::Windows1252 && b >= 0x80 && b <= 0x9F ? kWindows1252[b - 0x80] : b;
      kavrin::appendUtf8(text, code);
    }
    return true;
  }
  problem = "The declaration names the encoding \"" + declared +
            "\", which this reader does not know (it reads UTF-8, UTF-16, ISO-8859-1 and windows-1252)";
  return false;
}

// Written as character data (rather than as a CDATA section): a CDATA section cannot hold its
// end marker, nor a carriage return, which a reader takes as a line end (StringWriter writes
// one of character data as "&#13;").
bool writtenAsText(const DomNode* node) {
  return node->type() == NODE_TEXT ||
         (node->type() == NODE_CDATA_SECTION &&
          (node->value().find("]]>") != std::string::npos || node->value().find('\r') != std::string::npos));
}

// Collects the serialised text. pugixml writes a carriage return of character data as it is,
// which a reader takes as a line end: it is written as "&#13;" instead (the only other places
// that could hold one, attribute values, come here escaped already).
class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    const char* text = static_cast<const char*>(data);
    for (size_t i = 0; i < size; ++i) {
      if (text[i] == '\r')
        out += "&#13;";
      else
        out += text[i];
    }
  }
  std::string out;
};

}  // namespace

bool parseInto(DomNode* document, const std::string& text, ParseErrorState& error) {
  pugi::xml_document parsed;
  const pugi::xml_parse_result result =
      parsed.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    setError(error, E_FAIL, result.description(), text, static_cast<size_t>(result.offset));
    return false;
  }
  struct Item {
    pugi::xml_node from;
    DomNode* to;
    int depth;
  };
  // Built apart first, so that a failure leaves the document untouched.
  DomNode* holder = new DomNode(NODE_DOCUMENT, std::string());
  holder->AddRef();
  std::vector<Item> stack{{parsed, holder, 0}};
  std::unordered_set<std::string> seen;
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    for (pugi::xml_node child : item.from.children()) {
      DomNode* node = nullptr;
      switch (child.type()) {
        case pugi::node_element:
          if (item.depth >= kMaxDepth) {
            setError(error, E_FAIL, "Elements are nested more than " + std::to_string(kMaxDepth) + " levels deep", text,
                     static_cast<size_t>(std::max<ptrdiff_t>(child.offset_debug(), 0)));
            holder->Release();
            return false;
          }
          node = new DomNode(NODE_ELEMENT, child.name());
          seen.clear();
          for (pugi::xml_attribute a : child.attributes()) {
            if (!seen.insert(a.name()).second) {
              setError(error, E_FAIL,
                       "Attribute \"" + win32::excerpt(a.name()) + "\" appears twice on element \"" +
                           win32::excerpt(child.name()) + "\"",
                       text, static_cast<size_t>(std::max<ptrdiff_t>(child.offset_debug(), 0)));
              delete node;
              holder->Release();
              return false;
            }
            node->addAttribute(a.name(), a.value());
          }
          stack.push_back({child, node, item.depth + 1});
          break;
        case pugi::node_pcdata:
          node = new DomNode(NODE_TEXT, child.value());
          break;
        case pugi::node_cdata:
          node = new DomNode(NODE_CDATA_SECTION, child.value());
          break;
        default:
          continue;  // declaration, comments, processing instructions
      }
      node->AddRef();
      item.to->appendOwned(node);
    }
  }
  document->removeAllChildren();
  document->adoptChildrenOf(holder);
  holder->Release();
  return true;
}

std::string serialize(DomNode* document) {
  pugi::xml_document out;
  struct Item {
    DomNode* from;
    pugi::xml_node to;
  };
  std::vector<Item> stack{{document, out}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    bool lastWasText = false;
    for (DomNode* child : item.from->children()) {
      if (child->type() == NODE_ELEMENT) {
        pugi::xml_node e = item.to.append_child(child->name().c_str());
        for (const auto& a : child->attributes()) {
          e.append_attribute(a.first.c_str()) = a.second.c_str();
        }
        stack.push_back({child, e});
        lastWasText = false;
        continue;
      }
      const bool asText = writtenAsText(child);
      // Two neighbouring runs of character data would load back as one node: an empty
      // comment, which loading skips, keeps them apart.
      if (asText && lastWasText) item.to.append_child(pugi::node_comment);
      item.to.append_child(asText ? pugi::node_pcdata : pugi::node_cdata).set_value(child->value().c_str());
      lastWasText = asText;
    }
  }
  StringWriter writer;
  out.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  return writer.out;
}

HRESULT writeFileAtomically(const std::string& path, const std::string& text) {
  const int err = win32::replaceFile(path, win32::TempName::Hidden, text);
  if (err != 0) {
    return fail(HRESULT_FROM_WIN32(static_cast<LONG>(win32::errorFromErrno(err))),
                "Cannot save " + path + ": " + win32::fileFailureText(path, err));
  }
  return S_OK;
}

HRESULT DomNode::finishLoad(const std::string& text, const std::string& url, VARIANT_BOOL* isSuccessful) {
  ParseErrorState error;
  error.url = url;
  const bool ok = parseInto(this, text, error);
  if (!ok) removeAllChildren();
  parseError_ = error;
  if (isSuccessful != nullptr) *isSuccessful = ok ? VARIANT_TRUE : VARIANT_FALSE;
  return ok ? S_OK : S_FALSE;
}

HRESULT DomNode::load(VARIANT source, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful != nullptr) *isSuccessful = VARIANT_FALSE;
  if (type_ != NODE_DOCUMENT) return E_UNEXPECTED;
  if (source.vt != VT_BSTR || SysStringLen(source.bstrVal) == 0) {
    return fail(E_INVALIDARG, "load needs a file path");
  }
  const std::string path = com::fromBstr(source.bstrVal);
  std::string bytes;
  const int err = win32::readWholeFile(path, kMaxFileSize, bytes);
  std::string text;
  std::string problem;
  if (err == 0 && decodeFileText(bytes, text, problem)) return finishLoad(text, path, isSuccessful);
  removeAllChildren();
  parseError_ = ParseErrorState();
  parseError_.url = path;
  parseError_.code =
      err != 0 ? HRESULT_FROM_WIN32(static_cast<LONG>(win32::errorFromErrno(err))) : static_cast<HRESULT>(E_FAIL);
  parseError_.reason = err != 0 ? "Cannot read " + path + ": " + win32::fileFailureText(path, err) : problem;
  if (isSuccessful != nullptr) *isSuccessful = VARIANT_FALSE;
  return S_FALSE;
}

HRESULT DomNode::loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) {
  if (isSuccessful != nullptr) *isSuccessful = VARIANT_FALSE;
  if (type_ != NODE_DOCUMENT) return E_UNEXPECTED;
  return finishLoad(com::fromBstr(xml), std::string(), isSuccessful);
}

HRESULT DomNode::save(VARIANT destination) {
  if (type_ != NODE_DOCUMENT) return E_UNEXPECTED;
  if (destination.vt != VT_BSTR || SysStringLen(destination.bstrVal) == 0) {
    return fail(E_INVALIDARG, "save needs a file path");
  }
  return writeFileAtomically(com::fromBstr(destination.bstrVal), serialize(this));
}

}  // namespace xmldom
