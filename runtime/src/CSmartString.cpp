// CSmartString: UTF-16 text with a narrow (UTF-8) copy made on demand; text conversions.
#include "RuntimeInternal.h"

#include "Utf8.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace jni_helpers {

namespace detail {

// JNI takes names, signatures and messages in modified UTF-8, which writes U+0000 and characters
// above U+FFFF unlike standard UTF-8, the form of CSmartString's own narrow copy.
std::string utf16ToModifiedUtf8(const jchar* text, std::size_t length) {
  return kavrin::utf16ToUtf8(text, length, kavrin::Utf8Form::Modified);
}

// A null text gives an empty std::string, so a caller that must pass null to JNI tests the
// CSmartString itself, as DefineClass and ThrowNew do.
std::string jniText(const CSmartString& text) {
  const unsigned short* units = text;
  if (units == nullptr) return std::string();
  return utf16ToModifiedUtf8(units, text.length());
}

}  // namespace detail

// One block: this header, then the units and a zero unit. The narrow copy is made by the first
// narrow read and published once, so that const reads may run on many threads at once: a thread
// that finds it made takes it without a lock.
struct CSmartString::Text {
  // Fixed at construction; units()[size] is the zero unit the constructor writes.
  const std::size_t size;  // units, the zero unit not counted
  // Null until the first narrow read; freed with the Text.
  std::atomic<char*> narrow{nullptr};

  // A text of `n` units to be written (only the zero unit after them is written here).
  static Text* make(std::size_t n) { return new (n) Text(n); }
  // Copies exactly `n` units, zero units among them included; the copy is skipped for 0 units,
  // where `u` may be null.
  static Text* make(const jchar* u, std::size_t n) {
    Text* text = make(n);
    if (n > 0) std::memcpy(text->units(), u, n * sizeof(jchar));
    return text;
  }

  // The units start right after the header, in the block that operator new sized for them.
  jchar* units() { return reinterpret_cast<jchar*>(this + 1); }
  const jchar* units() const { return reinterpret_cast<const jchar*>(this + 1); }
  const char* narrowText();

  // `header` is sizeof(Text), passed by the new-expression: n of 3 asks for sizeof(Text) + 8
  // bytes, three units and the zero unit.
  static void* operator new(std::size_t header, std::size_t n) {
    if (void* block = std::malloc(header + (n + 1) * sizeof(jchar))) return block;
    throw std::bad_alloc();
  }
  // Pairs with the malloc above; the constructor is noexcept, so no placement form of delete is
  // needed.
  static void operator delete(void* block) { std::free(block); }
  // The narrow copy comes from malloc in narrowText; free accepts a null one.
  ~Text() { std::free(narrow.load(std::memory_order_relaxed)); }

 private:
  // Private, so a Text only comes from make and its block always has room for `n` units and the
  // zero unit.
  explicit Text(std::size_t n) noexcept : size(n) { units()[n] = 0; }
};

// A thread that finds the copy already made returns it at once, without counting or converting.
const char* CSmartString::Text::narrowText() {
  if (const char* made = narrow.load(std::memory_order_acquire)) return made;
  // Counted first, so the copy is allocated once at its final size plus the zero byte.
  const std::size_t bytes = kavrin::utf8Size(units(), size, kavrin::Utf8Form::Standard);
  char* block = static_cast<char*>(std::malloc(bytes + 1));
  if (block == nullptr) throw std::bad_alloc();
  *kavrin::putUtf16AsUtf8(block, units(), size, kavrin::Utf8Form::Standard) = '\0';
  // What keepFirst gives back is returned; the lambda releases a block with free, matching the
  // malloc above.
  return detail::keepFirst(narrow, block, [](char* made) { std::free(made); });
}

// Gives `length` units to be written, the zero unit after them already in place; the new block is
// made before the old is deleted, so a bad_alloc leaves `text` as it was.
jchar* detail::TextUnits::make(CSmartString& text, std::size_t length) {
  CSmartString::Text* made = CSmartString::Text::make(length);
  delete text.m_pText;
  text.m_pText = made;
  return made->units();
}

namespace {

// Counts the units before the first zero unit: {'a', 'b', 0} gives 2.
std::size_t wideLength(const unsigned short* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The 32-bit byte count sits in the four bytes just before the units; memcpy reads it whatever
// their alignment. A count of 10 bytes gives 5 units.
std::uint32_t bstrByteCount(const unsigned short* bstr) {
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(bstr) - sizeof bytes, sizeof bytes);
  return bytes;
}

// A length-prefixed copy of `length` units of `text` (zero units when null). Its prefix counts
// bytes in 32 bits: a text of 2^31 units or more is refused before anything is allocated.
unsigned short* allocBstr(const unsigned short* text, std::size_t length) {
  // 0x7FFFFFFF units take 0xFFFFFFFE bytes, the largest even count a 32-bit prefix holds.
  if (length > 0x7FFFFFFF)
    throw BaseException(("CSmartString: a length-prefixed text of " + std::to_string(length) +
                         " units is refused: its 32-bit byte count holds less than 2^31 units")
                            .c_str());
  const std::uint32_t bytes = static_cast<std::uint32_t>(length * sizeof(jchar));
  // Prefix, units, zero unit: length 3 takes 4 + 6 + 2 = 12 bytes; the pointer returned is past
  // the prefix, which FreeBSTR steps back over.
  char* block = static_cast<char*>(std::malloc(sizeof bytes + bytes + sizeof(jchar)));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &bytes, sizeof bytes);
  unsigned short* units = reinterpret_cast<unsigned short*>(block + sizeof bytes);
  // A null text with a positive length gives that many zero units.
  if (text != nullptr && length > 0)
    std::memcpy(units, text, bytes);
  else if (length > 0)
    std::memset(units, 0, bytes);
  units[length] = 0;
  return units;
}

// Where reading UTF-8 puts its units: counted first, then written into a text of that size.
struct UnitCount {
  using value_type = jchar;
  // Each unit pushed counts one, and each byte of an inserted range one, as UnitWriter widens each
  // byte to a unit; end() only supplies the position insert is passed.
  std::size_t n = 0;
  std::nullptr_t end() const { return nullptr; }
  void push_back(jchar) { ++n; }
  void insert(std::nullptr_t, const unsigned char* first, const unsigned char* last) {
    n += static_cast<std::size_t>(last - first);
  }
};

struct UnitWriter {
  using value_type = jchar;
  // Both passes read with the same form and handling of malformed input, so the units written fill
  // the counted size.
  jchar* p;
  jchar* end() const { return p; }
  void push_back(jchar u) { *p++ = u; }
  void insert(jchar*, const unsigned char* first, const unsigned char* last) { p = std::copy(first, last, p); }
};

// UTF-8 text up to its zero byte (invalid sequences become U+FFFD); null gives null.
template <typename Text>
Text* fromUtf8(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t length = std::strlen(text);
  constexpr kavrin::Utf8Form form = kavrin::Utf8Form::Standard;
  constexpr kavrin::MalformedUtf8 malformed = kavrin::MalformedUtf8::SequenceReplaced;
  UnitCount count;
  // First pass counts, second writes, so the text is allocated once at its exact size.
  kavrin::appendUtf8AsUtf16(count, text, length, form, malformed);
  Text* made = Text::make(count.n);
  UnitWriter writer{made->units()};
  kavrin::appendUtf8AsUtf16(writer, text, length, form, malformed);
  return made;
}

}  // namespace

CSmartString::CSmartString() : m_pText(nullptr) {}

// The narrow copy is not carried over; the new string makes its own on demand.
CSmartString::CSmartString(const CSmartString& other)
    : m_pText(other.m_pText ? Text::make(other.m_pText->units(), other.m_pText->size) : nullptr) {}

CSmartString::CSmartString(const char* text) : m_pText(fromUtf8<Text>(text)) {}

CSmartString::CSmartString(const unsigned short* text) : m_pText(text ? Text::make(text, wideLength(text)) : nullptr) {}

CSmartString::CSmartString(const unsigned short* text, unsigned int length)
    : m_pText(text ? Text::make(text, length) : nullptr) {}

// With `copy` false the length-prefixed text is handed over and freed once copied; null gives a
// null string.
CSmartString::CSmartString(unsigned short* bstr, bool copy) : m_pText(nullptr) {
  if (bstr == nullptr) return;
  m_pText = Text::make(bstr, bstrByteCount(bstr) / sizeof(jchar));
  if (!copy) FreeBSTR(bstr);
}

CSmartString::~CSmartString() { delete m_pText; }

// The new text is made before the old is deleted: if make throws, this string keeps its old text.
CSmartString& CSmartString::operator=(const CSmartString& other) {
  if (this != &other) {
    Text* text = other.m_pText ? Text::make(other.m_pText->units(), other.m_pText->size) : nullptr;
    delete m_pText;
    m_pText = text;
  }
  return *this;
}

// Converting before deleting lets `text` be this string's own narrow copy.
CSmartString& CSmartString::operator=(const char* text) {
  Text* t = fromUtf8<Text>(text);
  delete m_pText;
  m_pText = t;
  return *this;
}

// Copying before deleting lets `text` point into this string's own units.
CSmartString& CSmartString::operator=(const unsigned short* text) {
  Text* t = text ? Text::make(text, wideLength(text)) : nullptr;
  delete m_pText;
  m_pText = t;
  return *this;
}

// Unlike the constructor taking `copy` false, Assign never frees `bstr`.
void CSmartString::Assign(unsigned short* bstr) {
  Text* t = bstr ? Text::make(bstr, bstrByteCount(bstr) / sizeof(jchar)) : nullptr;
  delete m_pText;
  m_pText = t;
}

// A null `other` leaves this unchanged, even when this is null; a null this with a non-null
// `other` becomes a copy. "ab" += "c" makes a 3-unit text, and appending a string to itself works
// since both are read before the old text is deleted.
CSmartString& CSmartString::operator+=(const CSmartString& other) {
  if (!other.m_pText) return *this;
  const std::size_t own = m_pText ? m_pText->size : 0;
  Text* t = Text::make(own + other.m_pText->size);
  if (own > 0) std::memcpy(t->units(), m_pText->units(), own * sizeof(jchar));
  std::memcpy(t->units() + own, other.m_pText->units(), other.m_pText->size * sizeof(jchar));
  delete m_pText;
  m_pText = t;
  return *this;
}

CSmartString CSmartString::operator+(const CSmartString& other) const {
  CSmartString result(*this);
  result += other;
  return result;
}

CSmartString::operator const unsigned short*() const { return m_pText ? m_pText->units() : nullptr; }

CSmartString::operator unsigned short*() { return m_pText ? m_pText->units() : nullptr; }

// Made on the first call and kept until the text changes or the string ends.
CSmartString::operator const char*() const { return m_pText ? m_pText->narrowText() : nullptr; }

// Goes through the const conversion, so both forms share one narrow copy.
CSmartString::operator char*() {
  const CSmartString& self = *this;
  return const_cast<char*>(static_cast<const char*>(self));
}

unsigned int CSmartString::length() const { return m_pText ? static_cast<unsigned int>(m_pText->size) : 0; }

// Made by allocBstr, to be released with FreeBSTR; a null string gives null.
unsigned short* CSmartString::copy(bool) const {
  return m_pText ? allocBstr(m_pText->units(), m_pText->size) : nullptr;
}

bool CSmartString::operator!() const { return m_pText == nullptr; }

// Null sorts before every text, the empty one too, and two nulls are equal. Units compare as
// unsigned 16-bit values and the first difference is returned: "b" against "a" gives 1; "ab"
// against "abc" gives -1.
int CSmartString::compare(const CSmartString& other) const {
  if (!m_pText) return other.m_pText ? -1 : 0;
  if (!other.m_pText) return 1;
  const std::size_t a = m_pText->size;
  const std::size_t b = other.m_pText->size;
  const std::size_t n = a < b ? a : b;
  const jchar* mine = m_pText->units();
  const jchar* theirs = other.m_pText->units();
  for (std::size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(mine[i]) - static_cast<int>(theirs[i]);
    if (d != 0) return d;
  }
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool CSmartString::operator==(const CSmartString& other) const { return compare(other) == 0; }
bool CSmartString::operator!=(const CSmartString& other) const { return compare(other) != 0; }
bool CSmartString::operator<(const CSmartString& other) const { return compare(other) < 0; }
bool CSmartString::operator>(const CSmartString& other) const { return compare(other) > 0; }
bool CSmartString::operator<=(const CSmartString& other) const { return compare(other) <= 0; }
bool CSmartString::operator>=(const CSmartString& other) const { return compare(other) >= 0; }

unsigned short* CSmartString::AllocBSTR(const unsigned short* text, unsigned int length) {
  return allocBstr(text, length);
}

// Steps back over the 4-byte prefix to the start of the block allocBstr's malloc returned.
void CSmartString::FreeBSTR(unsigned short* bstr) {
  if (bstr != nullptr) std::free(reinterpret_cast<char*>(bstr) - sizeof(std::uint32_t));
}

}  // namespace jni_helpers
