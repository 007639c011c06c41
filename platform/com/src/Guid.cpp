// GUIDs in their registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include "Com.h"

#include <cstdio>

namespace com {

std::string guidToString(REFGUID g) {
  // Braces, 32 hex digits and four dashes make 38 characters, plus the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool guidFromString(const std::string& text, GUID* g) {
  if (g == nullptr || text.size() != 38 || text.front() != '{' || text.back() != '}') {
    return false;
  }
  const std::string inner = text.substr(1, 36);
  // Only the layout is checked: dashes at offsets 8, 13, 18 and 23 of the 36 inner characters, and
  // hex digits everywhere else.
  for (size_t i = 0; i < inner.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? inner[i] != '-' : detail::hexDigit(inner[i]) < 0) return false;
  }
  *g = guid(inner.c_str());
  return true;
}

}  // namespace com
