// The MFC value classes: CString and the geometry of CRect.
#include "Internal.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace ui;
using namespace ui::detail;

// --- CString -------------------------------------------------------------------------------------
int CString::Compare(const char* text) const { return std::strcmp(m_str.c_str(), text != nullptr ? text : ""); }

CString CString::Left(int count) const {
  // The count is clamped to [0, length]: "abc".Left(5) is "abc" and Left(-1) is "".
  return CString(m_str.substr(0, static_cast<size_t>(std::max(0, std::min(count, GetLength())))));
}

CString CString::Right(int count) const {
  int n = std::max(0, std::min(count, GetLength()));
  // Since n is clamped, the start never goes below 0: "hello".Right(2) starts at 3 and gives "lo".
  return CString(m_str.substr(m_str.size() - static_cast<size_t>(n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // Both arguments are clamped. "hello".Mid(3, 10) gives first 3 and count min(10, 2) = 2, so
  // "lo"; a start past the end gives "".
  first = std::max(0, std::min(first, GetLength()));
  count = std::max(0, std::min(count, GetLength() - first));
  return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Replace(char from, char to) {
  int count = 0;
  for (char& c : m_str) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const char* from, const char* to) {
  if (from == nullptr || *from == '\0') return 0;
  std::string replacement = to != nullptr ? to : "";
  size_t length = std::strlen(from);
  int count = 0;
  // The search resumes after the inserted text, so a replacement that contains from is not
  // replaced again: "aa" with "a" to "ab" gives "abab", count 2. A null to deletes each match.
  for (size_t at = m_str.find(from); at != std::string::npos; at = m_str.find(from, at + replacement.size())) {
    m_str.replace(at, length, replacement);
    ++count;
  }
  return count;
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass measures the length on a copy, because a va_list cannot be reused once it has
  // been consumed.
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    m_str.clear();
    return;
  }
  // One extra byte for vsnprintf's terminator, which the resize below cuts off.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(length));
  m_str.swap(text);
}

BOOL CString::LoadString(UINT id) {
  const std::string* text = findString(id);
  // An unknown id returns FALSE and leaves the string unchanged.
  if (text == nullptr) return FALSE;
  m_str = *text;
  return TRUE;
}
