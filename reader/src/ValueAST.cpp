/*
 * Defines antlr AST nodes that hold constant values as native data: byte arrays, 16-bit numbers,
 * narrow and 16-bit strings, ints, floats, longs and doubles. ValueNode<Kind> stores one m_value
 * and routes its text, parsing, byte encoding and decoding to the static functions of its Kind.
 * Bytes follow class-file order: big-endian, with every float or double NaN written as one fixed
 * pattern. ValueAST allocates from NodeArena before node_pool, registers each node with the arena
 * as it is constructed, and releases long sibling chains in a loop. setTokenNameTable provides the
 * names that typeName reports.
 */
#include "ValueAST.h"

#include "NodeArena.h"
#include "NodePool.h"
#include "StringHelpers.h"

#include <charconv>
#include <cmath>
#include <cstring>

// --- Byte order ----------------------------------------------------------------------------
uint16_t swapBytes16(uint16_t value) { return __builtin_bswap16(value); }

uint32_t swapBytes32(uint32_t value) { return __builtin_bswap32(value); }

uint64_t swapBytes64(uint64_t value) { return __builtin_bswap64(value); }

namespace {
const unsigned char kFloatNaN[4] = {0x7F, 0xC0, 0x00, 0x00};
const unsigned char kDoubleNaN[8] = {0x7F, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// These overloads let the templates below choose the swap by word width.
uint32_t swapBytes(uint32_t value) { return swapBytes32(value); }
uint64_t swapBytes(uint64_t value) { return swapBytes64(value); }

// The class-file word of a float or a double: big-endian, every NaN as the one `nan` spells.
template <typename Word, typename Real>
Word toClassFile(Real value, const unsigned char (&nan)[sizeof(Word)]) {
  // A NaN's bytes are copied without a swap because they are already in file order; any other
  // value is copied bit for bit and then swapped.
  Word word;
  if (std::isnan(value)) {
    std::memcpy(&word, nan, sizeof word);
    return word;
  }
  std::memcpy(&word, &value, sizeof word);
  return swapBytes(word);
}

// The float or double of a class-file word, bit for bit (copies keep a signalling NaN as it is).
template <typename Real, typename Word>
Real fromClassFile(Word word) {
  // Undoes the swap of toClassFile; a NaN comes back with the fixed pattern's bits, not the
  // original ones.
  const Word bits = swapBytes(word);
  Real value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
}  // namespace

uint32_t floatToClassFile(float value) { return toClassFile<uint32_t>(value, kFloatNaN); }

uint64_t doubleToClassFile(double value) { return toClassFile<uint64_t>(value, kDoubleNaN); }

float floatFromClassFile(uint32_t word) { return fromClassFile<float>(word); }

double doubleFromClassFile(uint64_t word) { return fromClassFile<double>(word); }

// --- Token names ---------------------------------------------------------------------------
namespace {
// Not owned and never copied; setTokenNameTable's table must outlive every typeName call.
const char* const* g_tokenNames = nullptr;
const int kVocabularySize = 100;

// The big-endian number in the first `width` class-file bytes of a node of another class;
// bytes that the node does not have count as zero.
uint64_t leadingBytes(const unsigned char* bytes, std::size_t count, std::size_t width) {
  // Bytes {0x12, 0x34} with width 4 give 0x12340000; bytes beyond width are ignored.
  uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | (i < count ? bytes[i] : 0);
  return v;
}

template <typename T>
bool parseNumber(const std::string& text, T& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // Succeeds once a number prefix is read, so "5l" yields 5; from_chars leaves `out` unchanged on
  // failure, including out-of-range input.
  auto res = std::from_chars(first, last, out);
  return res.ec == std::errc() && res.ptr != first;
}

std::string formatFloating(double value, std::chars_format fmt, int precision) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
  return std::string(buf, res.ptr);
}

template <typename T>
std::string formatInteger(T value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}
}  // namespace

void setTokenNameTable(const char* const* table) { g_tokenNames = table; }

// --- ValueAST ------------------------------------------------------------------------------
ValueAST::ValueAST() { NodeArena::adopt(this); }

// The copy goes through NodeArena::adopt like every new node.
ValueAST::ValueAST(const ValueAST& other) : antlr::BaseAST(other), m_nType(other.m_nType) { NodeArena::adopt(this); }

void ValueAST::initialize(int type, const std::string& text) {
  setType(type);
  setText(text);
}

void ValueAST::initialize(antlr::RefAST t) {
  // A null source leaves the node unchanged.
  if (!t) return;
  setType(t->getType());
  setText(t->getText());
}

void ValueAST::initialize(antlr::RefToken t) {
  if (!t) return;
  setType(t->getType());
  setText(t->getText());
}

void* ValueAST::operator new(std::size_t size) {
  // The arena is tried first; node_pool serves only when it returns null.
  if (void* p = NodeArena::allocate(size)) return p;
  return node_pool::allocate(size);
}

void ValueAST::operator delete(void* p, std::size_t size) noexcept {
  // Only a node whose construction failed can be arena memory here: antlr never deletes the
  // others.
  if (NodeArena::abandon(p)) return;
  node_pool::deallocate(p, size);
}

ValueAST::~ValueAST() {
  // antlr releases a sibling chain recursively, one nesting level per node: a pool or member
  // list of tens of thousands of nodes would exhaust the stack, and every level costs a return
  // that the processor cannot predict. A node releases the rest of its chain here, one node
  // after another, as far as the chain holds the only reference to it; each node is unlinked
  // from its successor before it goes, so that its own release does not recurse.
  if (!right) return;
  antlr::RefAST next = getNextSibling();
  // Clearing `right` first stops this node's own members from releasing the chain a second time.
  right = antlr::RefBaseAST();
  while (next) {
    antlr::ASTRef* ref = antlr::ASTRef::getRef(next.get());
    const bool onlyHere = ref->count == 2;  // `next` and the getRef above
    ref->decrement();
    // A node referenced elsewhere ends the walk, and the rest of the chain goes when that node
    // does.
    if (!onlyHere) break;
    antlr::RefAST after = next->getNextSibling();
    // Once unlinked, the node's destructor finds `right` empty and returns at once when `next` is
    // reassigned below.
    if (after) next->setNextSibling(antlr::RefAST());
    next = after;
  }
}

const char* ValueAST::typeName() const {
  const int type = getType();
  // Negative types and those from kVocabularySize up, or any type before a table is set, report
  // "ValueAST".
  if (g_tokenNames && type >= 0 && type < kVocabularySize) return g_tokenNames[type];
  return "ValueAST";
}

const ValueAST* asValueNode(const antlr::AST* node) {
  if (!node) return nullptr;
  const std::type_info* type = &typeid(*node);
  // Exact type_info matches for the eight listed classes skip dynamic_cast; their subclasses and
  // other ValueAST types still reach it, and other nodes give null.
  if (type == &typeid(ShortAST) || type == &typeid(StringAST) || type == &typeid(IntAST) ||
      type == &typeid(ByteArrayAST) || type == &typeid(LongAST) || type == &typeid(DoubleAST) ||
      type == &typeid(FloatAST) || type == &typeid(WStringAST))
    return static_cast<const ValueAST*>(node);
  return dynamic_cast<const ValueAST*>(node);
}

const unsigned char* ValueAST::bytesOf(const antlr::RefAST& node, std::size_t& count) {
  const ValueAST* v = asValueNode(node);
  // A node without value bytes reports a null pointer and a count of 0.
  if (!v) {
    count = 0;
    return nullptr;
  }
  count = v->getByteCount();
  return v->getBytes();
}

// --- The node classes ----------------------------------------------------------------------
template <typename Kind>
antlr::RefAST ValueNode<Kind>::clone() const {
  return antlr::RefAST(new ValueNode(*this));
}

template <typename Kind>
void ValueNode<Kind>::initialize(antlr::RefAST t) {
  if (!t) return;
  setType(t->getType());
  // A node of the same class copies its value directly; otherwise its bytes are decoded, so bytes
  // 00 05 decoded as a 4-byte int give 0x00050000 (327680).
  if (const ValueNode* same = nodeAs<ValueNode>(t)) {
    m_value = same->m_value;
    return;
  }
  std::size_t count = 0;
  const unsigned char* bytes = bytesOf(t, count);
  // Only kinds with a text value fall back to parsing the other node's text.
  if (bytes || !Kind::hasTextValue)
    m_value = Kind::decode(bytes, count);
  else
    setText(t->getText());
}

template <typename Kind>
std::string ValueNode<Kind>::getText() const {
  return Kind::text(m_value);
}

template <typename Kind>
void ValueNode<Kind>::setText(const std::string& text) {
  // When parsing fails, m_value keeps its previous value.
  Kind::parse(text, m_value);
}

template <typename Kind>
const unsigned char* ValueNode<Kind>::getBytes() const {
  // The pointer refers to m_scratch, which the next getBytes call overwrites.
  return Kind::bytes(m_value, m_scratch);
}

template <typename Kind>
antlr::RefAST ValueNode<Kind>::factory() {
  return antlr::RefAST(new ValueNode);
}

// The member templates are defined only in this file, so each kind is instantiated here.
template class ValueNode<ByteArrayKind>;
template class ValueNode<ShortKind>;
template class ValueNode<StringKind>;
template class ValueNode<WStringKind>;
template class ValueNode<IntKind>;
template class ValueNode<FloatKind>;
template class ValueNode<LongKind>;
template class ValueNode<DoubleKind>;

// --- Value kinds ---------------------------------------------------------------------------
std::string ByteArrayKind::text(const Value& value) {
  static const char kHex[] = "0123456789ABCDEF";
  // {0xAB, 0x01} gives "[Value Size:2]AB01".
  std::string text = "[Value Size:" + formatInteger(static_cast<long long>(value.size())) + "]";
  text.reserve(text.size() + 2 * value.size());
  for (unsigned char b : value) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

ByteArrayKind::Value ByteArrayKind::decode(const unsigned char* bytes, std::size_t count) {
  return Value(bytes, bytes + count);
}

// Printed as signed, so 0xFFFF gives "-1".
std::string ShortKind::text(Value value) { return formatInteger(static_cast<int16_t>(value)); }

bool ShortKind::parse(const std::string& text, Value& value) {
  int v = 0;
  if (!parseNumber(text, v)) return false;
  // Truncated to 16 bits: "-1" and "65535" both give 0xFFFF, and "70000" gives 4464.
  value = static_cast<uint16_t>(v);
  return true;
}

const unsigned char* ShortKind::bytes(Value value, Scratch& scratch) {
  // Big-endian: 0x1234 becomes 12 34.
  scratch[0] = static_cast<unsigned char>(value >> 8);
  scratch[1] = static_cast<unsigned char>(value);
  return scratch;
}

ShortKind::Value ShortKind::decode(const unsigned char* bytes, std::size_t count) {
  // A single byte 0x12 counts as the high byte and gives 0x1200.
  return static_cast<uint16_t>(leadingBytes(bytes, count, 2));
}

StringKind::Value StringKind::decode(const unsigned char* bytes, std::size_t count) {
  // All count bytes are kept, embedded NUL bytes included.
  return Value(reinterpret_cast<const char*>(bytes), count);
}

std::string WStringKind::text(const Value& value) { return narrowText(value); }

bool WStringKind::parse(const std::string& text, Value& value) {
  value = widenText(text);
  return true;
}

const unsigned char* WStringKind::bytes(const Value& value, Scratch& scratch) {
  Scratch buffer(count(value));
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Each 16-bit unit becomes two big-endian bytes.
    buffer[2 * i] = static_cast<unsigned char>(value[i] >> 8);
    buffer[2 * i + 1] = static_cast<unsigned char>(value[i]);
  }
  // The finished buffer replaces m_scratch whole, so earlier contents are freed.
  scratch.swap(buffer);
  return scratch.data();
}

WStringKind::Value WStringKind::decode(const unsigned char* bytes, std::size_t count) {
  Value value;
  value.reserve(count / 2);
  // An odd last byte is dropped: 00 41 00 gives the single unit 0x0041.
  for (std::size_t i = 0; i + 1 < count; i += 2) value.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
  return value;
}

namespace {
// The number's class-file word (a word whose bytes in memory are the file's bytes), and back.
uint32_t toClassFile(int32_t value) { return swapBytes32(static_cast<uint32_t>(value)); }
// toClassFile(int32_t(1)) is 0x01000000, whose bytes in memory read 00 00 00 01 on a little-endian
// host.
uint32_t toClassFile(float value) { return floatToClassFile(value); }
uint64_t toClassFile(int64_t value) { return swapBytes64(static_cast<uint64_t>(value)); }
uint64_t toClassFile(double value) { return doubleToClassFile(value); }

template <typename T>
T fromClassFile(uint64_t bigEndian);
// leadingBytes already yields the big-endian number, so the integer versions only cast.
template <>
int32_t fromClassFile<int32_t>(uint64_t bigEndian) {
  return static_cast<int32_t>(static_cast<uint32_t>(bigEndian));
}
template <>
float fromClassFile<float>(uint64_t bigEndian) {
  // float 1.0f stored as 3F 80 00 00 arrives as 0x3F800000 and is swapped into the memory-order
  // word that floatFromClassFile swaps back.
  return floatFromClassFile(swapBytes32(static_cast<uint32_t>(bigEndian)));
}
template <>
int64_t fromClassFile<int64_t>(uint64_t bigEndian) {
  return static_cast<int64_t>(bigEndian);
}
template <>
double fromClassFile<double>(uint64_t bigEndian) {
  return doubleFromClassFile(swapBytes64(bigEndian));
}

std::string numberText(int32_t value) { return formatInteger(value); }
// 1.5f prints as "1.500000e+00".
std::string numberText(float value) { return formatFloating(value, std::chars_format::scientific, 6); }
// The "l" suffix sets longs apart: 5 prints as "5l", which parse reads back as 5.
std::string numberText(int64_t value) { return formatInteger(value) + "l"; }
// 0.1 prints as "0.1", because general format drops trailing zeros.
std::string numberText(double value) { return formatFloating(value, std::chars_format::general, 6); }
}  // namespace

template <typename T, ValueKind Kind>
std::string NumberKind<T, Kind>::text(Value value) {
  return numberText(value);
}

template <typename T, ValueKind Kind>
bool NumberKind<T, Kind>::parse(const std::string& text, Value& value) {
  return parseNumber(text, value);
}

template <typename T, ValueKind Kind>
const unsigned char* NumberKind<T, Kind>::bytes(Value value, Scratch& scratch) {
  const auto word = toClassFile(value);
  // The swapped word is copied in memory order, which puts the bytes in file order.
  std::memcpy(scratch, &word, sizeof word);
  return scratch;
}

template <typename T, ValueKind Kind>
typename NumberKind<T, Kind>::Value NumberKind<T, Kind>::decode(const unsigned char* bytes, std::size_t count) {
  // Fewer bytes than sizeof(T) are padded with zeros on the right, as leadingBytes does.
  return fromClassFile<T>(leadingBytes(bytes, count, sizeof(T)));
}

template struct NumberKind<int32_t, ValueKind::Int>;
template struct NumberKind<float, ValueKind::Float>;
template struct NumberKind<int64_t, ValueKind::Long>;
template struct NumberKind<double, ValueKind::Double>;
