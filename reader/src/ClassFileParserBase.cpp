/*
 * Supports the generated class-file parser. It reads tokens either straight from a byte lexer's
 * input or from a token stream, and keeps a one-token lookahead. It builds the tree's root and
 * structural nodes and keeps the constant-pool nodes by index. beginClassFile makes a fresh node
 * arena current for the parse; endClassFile restores the outer arena and removes the class from
 * this thread's set of active parses, and the destructor calls it before releasing the arena.
 * Class names resolved through the constant pool drive a check of the file path and super-type
 * loads through the host set by setClassParseHost. A code attribute can be deferred: its nodes go
 * to a scratch arena and a LazyCodeAST keeps its byte range and nested names.
 */
#include "ClassFileParserBase.h"

#include "ClassFileLexerBase.h"
#include "ClassParseHost.h"
#include "NodeArena.h"
#include "NodePool.h"

#include <antlr/ANTLRException.hpp>
#include <antlr/CommonAST.hpp>
#include <antlr/CommonToken.hpp>
#include <antlr/MismatchedTokenException.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

namespace {
// While null, classNameKnown registers no module and loadSuperType loads nothing.
ClassParseHost* g_host = nullptr;

// The first node of a parsed tree: a node of its own, counted as usual, that holds a share of
// the memory of the tree's other nodes.
class TreeRootAST : public ByteArrayAST {
 public:
  // A null arena takes no share, and the destructor then releases none.
  TreeRootAST(int type, std::vector<unsigned char> value, NodeArena* arena)
      : ByteArrayAST(type, std::move(value)), m_pArena(arena) {
    if (m_pArena) m_pArena->retain();
  }
  ~TreeRootAST() override {
    // The links into the tree go before the share, so that the tree is referred to from
    // nowhere else when its memory goes.
    right = antlr::RefBaseAST();
    down = antlr::RefBaseAST();
    if (m_pArena) m_pArena->release();
  }
  // Taken from the pool rather than through ValueAST's operator new, so the root does not live in
  // the arena whose share it releases in its destructor.
  static void* operator new(std::size_t size) { return node_pool::allocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { node_pool::deallocate(p, size); }

 private:
  NodeArena* m_pArena;
};

// The classes whose parse is under way on this thread, outermost first.
std::set<std::string>& activeParses() {
  // One set per thread, so parses on different threads never see each other's classes.
  static thread_local std::set<std::string> names;
  return names;
}

// A token source that is at its end: the input of a parser made without one.
class EmptyTokenStream : public antlr::TokenStream {
 public:
  // Each call makes a new EOF token, so the stream stays at its end however often it is read.
  antlr::RefToken nextToken() override { return antlr::RefToken(new antlr::CommonToken(antlr::Token::EOF_TYPE, "")); }
};

antlr::TokenStream& emptyTokenStream() {
  // One stream shared by every parser made without input.
  static EmptyTokenStream stream;
  return stream;
}
}  // namespace

void setClassParseHost(ClassParseHost* host) { g_host = host; }

// The message is the condition that magicNode checks.
NotAClassFileException::NotAClassFileException()
    : antlr::SemanticException("ca == 0xca && fe == 0xfe && ba == 0xba && be == 0xbe") {}

// --- CPNodeList ----------------------------------------------------------------------------
const antlr::RefAST& CPNodeList::operator[](std::size_t index) const {
  // An index past the end or an empty slot gives this one shared empty node instead of a null
  // reference, so callers can use the result without a check.
  static const antlr::RefAST none(new antlr::CommonAST);
  if (index < m_oNodes.size() && m_oNodes[index]) return m_oNodes[index];
  return none;
}

void CPNodeList::set(std::size_t index, const antlr::RefAST& node) {
  // Grows the list to fit the index and leaves the gaps null: set(5) on an empty list gives six
  // slots, 0 to 4 null.
  if (m_oNodes.size() <= index) m_oNodes.resize(index + 1);
  m_oNodes[index] = node;
}

antlr::RefAST CPNodeList::at(std::size_t index) const {
  // Unlike operator[], a missing entry gives a null node.
  if (index < m_oNodes.size()) return m_oNodes[index];
  return antlr::RefAST();
}

// --- ClassFileParserBase -------------------------------------------------------------------
ClassFileParserBase::ClassFileParserBase(antlr::TokenBuffer& tokenBuf, int k) : antlr::LLkParser(tokenBuf, k) {}

// When the lexer is a ClassFileLexerBase, LT reads bytes straight from its input and skips its
// tokens.
ClassFileParserBase::ClassFileParserBase(antlr::TokenStream& lexer, int k)
    : antlr::LLkParser(lexer, k), m_pDirect(&lexer) {
  ClassFileLexerBase* byteLexer = dynamic_cast<ClassFileLexerBase*>(&lexer);
  m_bByteTokens = byteLexer != nullptr;
  if (byteLexer) m_pBytes = byteLexer->directInput();
}

ClassFileParserBase::ClassFileParserBase(const antlr::ParserSharedInputState& state, int k)
    : antlr::LLkParser(state, k) {}

ClassFileParserBase::ClassFileParserBase() : antlr::LLkParser(emptyTokenStream(), 1), m_pDirect(&emptyTokenStream()) {}

ClassFileParserBase::~ClassFileParserBase() {
  endClassFile();
  // The pool's references go before the parser's share of the tree's memory.
  m_oCPNodeList.clear();
  if (m_pArena) m_pArena->release();
  if (m_pScratch) m_pScratch->release();
}

// On the byte path, LT(0) and LT(1) return the kept lookahead while one is set; otherwise a
// ByteToken is built from the byte peeked at that distance. Only the token at distance 1 is kept.
antlr::RefToken ClassFileParserBase::LT(unsigned int i) {
  if (m_pBytes) {
    if (i <= 1 && m_oLookahead) return m_oLookahead;
    const unsigned int ahead = i ? i : 1;
    const int c = m_pBytes->peek(ahead);
    ByteToken* token = new ByteToken;
    token->setType(c == antlr::CharScanner::EOF_CHAR ? antlr::Token::EOF_TYPE : ClassFileTokenTypes::BYTE);
    token->setByte(c == antlr::CharScanner::EOF_CHAR ? -1 : c);
    // The column of a byte is its offset plus one, that of the end of input its size plus one.
    token->setColumn(static_cast<int>(m_pBytes->position() + ahead));
    antlr::RefToken result(token);
    if (ahead == 1) m_oLookahead = result;
    return result;
  }
  // On the token path, tokens past the first wait in m_oAhead, so LT(i) for i of 2 or more is
  // m_oAhead[i-2], filled from the stream as needed.
  if (!m_bHaveLookahead) fetchLookaheadToken();
  if (i <= 1) return m_oLookahead;
  if (!m_pDirect) return antlr::LLkParser::LT(i);
  while (m_oAhead.size() < i - 1) m_oAhead.push_back(m_pDirect->nextToken());
  return m_oAhead[i - 2];
}

// Takes tokens already buffered for LT before reading the stream, so that tokens keep their order.
// It also caches the token's type and byte; an end-of-input byte of -1 leaves the cached byte 0.
void ClassFileParserBase::fetchLookaheadToken() {
  if (!m_pDirect) {
    m_oLookahead = inputState->getInput().LT(1);
  } else if (!m_oAhead.empty()) {
    m_oLookahead = m_oAhead.front();
    m_oAhead.erase(m_oAhead.begin());
  } else {
    m_oLookahead = m_pDirect->nextToken();
  }
  m_nLookaheadByte = 0;
  if (m_bByteTokens) {
    const ByteToken* token = static_cast<const ByteToken*>(m_oLookahead.get());
    m_nLookaheadType = token->type();
    if (m_nLookaheadType == ClassFileTokenTypes::BYTE && token->byte() >= 0) m_nLookaheadByte = token->byte();
  } else {
    m_nLookaheadType = m_oLookahead->getType();
    if (m_nLookaheadType == ClassFileTokenTypes::BYTE) m_nLookaheadByte = byteOf(m_oLookahead);
  }
  m_bHaveLookahead = true;
}

void ClassFileParserBase::mismatch(int t) {
  // The mismatch reports LT(1) as the token found and `t` as the one expected.
  throw antlr::MismatchedTokenException(getTokenNames(), getNumTokens(), LT(1), t, false, getFilename());
}

unsigned char ClassFileParserBase::byteOf(const antlr::RefToken& token) {
  const std::string text = token->getText();
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// endClassFile comes first, so an unfinished earlier parse restores its outer arena and
// unregisters its class before this parse's state is set. The new arena is sized from the input (0
// without direct bytes), and makeCurrent returns the arena it replaces, which is kept for
// endClassFile.
void ClassFileParserBase::beginClassFile(const std::string& path) {
  endClassFile();
  m_oCPNodeList.clear();
  if (m_pArena) m_pArena->release();
  m_pArena = NodeArena::create(m_pBytes ? m_pBytes->size() : 0);
  m_pOuterArena = NodeArena::makeCurrent(m_pArena);
  m_bMakingNodes = true;
  m_strClassName.clear();
  m_strClassPathRoot.clear();
  m_strPath = path;
  m_bIsInterface = false;
  m_bHasNativeMethods = false;
  std::fill(m_aVersion, m_aVersion + 4, 0);
}

// The name is registered once per parse, and only when no other parse on this thread holds it, so
// endClassFile never erases another parse's entry. Path example: "/lib/java/lang/Object.class"
// with class java/lang/Object has pos 5, a '/' before it, and root "/lib".
void ClassFileParserBase::classNameKnown(const antlr::RefAST& thisClass) {
  m_strClassName = resolveClassName(*this, thisClass);
  if (!m_strClassName.empty() && !m_bRegistered) {
    m_bRegistered = activeParses().insert(m_strClassName).second;
    if (m_bRegistered) m_strRegisteredName = m_strClassName;
  }
  if (m_strPath.empty()) return;

  // The class's own relative path must end the given path, as a whole path component.
  const std::string relative = m_strClassName + ".class";
  const std::size_t pathLength = m_strPath.size();
  if (m_strClassName.empty() || relative.size() > pathLength ||
      m_strPath.compare(pathLength - relative.size(), relative.size(), relative) != 0)
    throw antlr::ANTLRException("Wrong Path!");
  const std::size_t pos = pathLength - relative.size();
  if (pos > 0) {
    if (m_strPath[pos - 1] != '/') throw antlr::ANTLRException("Wrong Path!");
    m_strPath = pos == 1 ? std::string("/") : m_strPath.substr(0, pos - 1);
  }
  m_strClassPathRoot = m_strPath;
  if (g_host) g_host->addModule(m_strClassPathRoot);
}

// A class whose parse is active on this thread is skipped, which breaks cycles such as a class
// that names itself, or a class under way, as its super type.
void ClassFileParserBase::loadSuperType(const antlr::RefAST& classInfo) {
  if (!g_host) return;
  const std::string name = resolveClassName(*this, classInfo);
  if (name.empty() || activeParses().count(name) != 0) return;
  // Each nested load parses on this thread's stack: past a few dozen levels the super types
  // are left to be loaded when a walk of the hierarchy reaches them.
  if (activeParses().size() >= kMaxNestedLoads) return;
  try {
    g_host->loadSuperType(name);
  } catch (const antlr::ANTLRException&) {
    // A super type that cannot be loaded is not an error of this parse.
  } catch (const std::exception&) {
  }
}

// Links the nodes in order and returns the first, or the null node for an empty list.
antlr::RefAST ClassFileParserBase::siblings(std::initializer_list<antlr::RefAST> nodes) {
  const antlr::RefAST* previous = nullptr;
  for (const antlr::RefAST& node : nodes) {
    if (previous) (*previous)->setNextSibling(node);
    previous = &node;
  }
  return nodes.size() ? *nodes.begin() : antlr::nullAST;
}

// The root node holds the parse arena's share, so the tree's memory lives as long as the root.
antlr::RefAST ClassFileParserBase::magicNode(unsigned char ca, unsigned char fe, unsigned char ba, unsigned char be) {
  if (ca != 0xca || fe != 0xfe || ba != 0xba || be != 0xbe) throw NotAClassFileException();
  return antlr::RefAST(
      new TreeRootAST(ClassFileTokenTypes::MAGIC_NUMBER, std::vector<unsigned char>{ca, fe, ba, be}, m_pArena));
}

antlr::RefAST ClassFileParserBase::versionNode(unsigned short minor, unsigned short major) {
  // Keeps the raw host-order bytes of minor, then major.
  std::memcpy(m_aVersion, &minor, 2);
  std::memcpy(m_aVersion + 2, &major, 2);
  return structureNode(ClassFileTokenTypes::VERSION,
                       {{ClassFileTokenTypes::MINOR, minor}, {ClassFileTokenTypes::MAJOR, major}});
}

antlr::RefAST ClassFileParserBase::classInfoNode(const antlr::RefAST& flags, const antlr::RefAST& thisClass,
                                                 const antlr::RefAST& superClass, const antlr::RefAST& interfaces) {
  // The flags node is dereferenced, so it must be a ShortAST; its interface bit picks
  // THIS_INTERFACE or THIS_CLASS. The children are flags, this class, EXTENDS wrapping the super
  // class, then interfaces.
  m_bIsInterface = (nodeAs<ShortAST>(flags)->getValue() & kAccInterface) != 0;
  ValueAST* node = emptyNode(m_bIsInterface ? ClassFileTokenTypes::THIS_INTERFACE : ClassFileTokenTypes::THIS_CLASS);
  const antlr::RefAST result(node);
  ChildAppender kids(node);
  kids.add(flags);
  kids.add(thisClass);
  ValueAST* extends = emptyNode(ClassFileTokenTypes::EXTENDS);
  kids.add(extends);
  ChildAppender(extends).add(superClass);
  kids.add(interfaces);
  return result;
}

// The flags make a repeated call do nothing, so both beginClassFile and the destructor can call
// it.
void ClassFileParserBase::endClassFile() {
  if (m_bMakingNodes) {
    NodeArena::makeCurrent(m_pOuterArena);
    m_bMakingNodes = false;
  }
  if (m_bRegistered) {
    activeParses().erase(m_strRegisteredName);
    m_bRegistered = false;
    m_strRegisteredName.clear();
  }
}

// For rebuilding a deferred code attribute: deferral is turned off and the pool holds only the
// recorded nested names, so lookups by those indexes find the same StringAST nodes.
void ClassFileParserBase::prepareCodeRebuild(const LazyCodeAST& node) {
  m_bDeferCode = false;
  m_oCPNodeList.clear();
  for (std::size_t i = 0; i < node.nameCount(); ++i) {
    const LazyCodeAST::NestedName& name = node.nestedName(i);
    m_oCPNodeList.set(name.index, antlr::RefAST(const_cast<StringAST*>(name.text)));
  }
}

// An index already recorded is skipped, so each name is kept once.
void ClassFileParserBase::addNestedName(unsigned short index) {
  for (const LazyCodeAST::NestedName& name : m_oNestedNames)
    if (name.index == index) return;
  // The attribute rule found a CONSTANT_Utf8 entry, a StringAST of the parse, at the index.
  m_oNestedNames.push_back({static_cast<const StringAST*>(m_oCPNodeList[index].get()), index});
}

// Does nothing unless deferral is wanted, none is under way, and the parser reads direct bytes
// into a current parse arena. Otherwise later nodes go to a scratch arena, made once and reused,
// and the start of the attribute's bytes is recorded.
void ClassFileParserBase::CodeDeferral::begin() {
  ClassFileParserBase& p = m_rParser;
  if (!p.m_bDeferCode || p.m_bDeferring || !p.m_pBytes || !p.m_pArena || !p.m_bMakingNodes) return;
  if (!p.m_pScratch) p.m_pScratch = NodeArena::create(0);
  m_pPrevious = NodeArena::makeCurrent(p.m_pScratch);
  m_pStart = p.m_pBytes->current();
  p.m_oNestedNames.clear();
  p.m_bDeferring = true;
  m_bActive = true;
}

// An inactive deferral returns the nodes parsed in full. Otherwise the bytes from the start to the
// current position and the nested names become a LazyCodeAST sharing the parse arena. The scratch
// nodes are dropped before finish recycles their arena.
antlr::RefAST ClassFileParserBase::CodeDeferral::end() {
  if (!m_bActive) return m_rReturned;
  ClassFileParserBase& p = m_rParser;
  NodeArena::makeCurrent(m_pPrevious);
  const std::size_t size = static_cast<std::size_t>(p.m_pBytes->current() - m_pStart);
  const antlr::RefAST code(
      new LazyCodeAST(m_pStart, size, p.m_oNestedNames.data(), p.m_oNestedNames.size(), p.m_pArena));
  m_rReturned = antlr::nullAST;
  finish();
  return code;
}

ClassFileParserBase::CodeDeferral::~CodeDeferral() {
  if (!m_bActive) return;
  // The parse failed within the attribute: its nodes go.
  m_rReturned = antlr::nullAST;
  NodeArena::makeCurrent(m_pPrevious);
  finish();
}

// A scratch arena that cannot be recycled is released, and the next begin creates a new one.
void ClassFileParserBase::CodeDeferral::finish() {
  ClassFileParserBase& p = m_rParser;
  m_bActive = false;
  p.m_bDeferring = false;
  if (!p.m_pScratch->recycle()) {
    p.m_pScratch->release();
    p.m_pScratch = nullptr;
  }
}

// Follows CLASS_INFO to CONSTANT_CLASS to CONSTANT_UTF8, giving an empty name at any wrong type:
// for example, CLASS_INFO 7, pool[7] CONSTANT_CLASS 12, pool[12] "java/lang/String".
std::string resolveClassName(const ClassFileParserBase& parser, const antlr::RefAST& node) {
  if (!node || node->getType() != ClassFileTokenTypes::CLASS_INFO) return std::string();
  const ShortAST* info = nodeAs<ShortAST>(node);
  if (!info) return std::string();
  const CPNodeList& pool = parser.getConstantPoolNodes();
  const antlr::RefAST cls = pool.at(info->getValue());
  if (!cls || cls->getType() != ClassFileTokenTypes::CONSTANT_CLASS) return std::string();
  const ShortAST* clsIndex = nodeAs<ShortAST>(cls);
  if (!clsIndex) return std::string();
  const antlr::RefAST utf = pool.at(clsIndex->getValue());
  if (!utf || utf->getType() != ClassFileTokenTypes::CONSTANT_UTF8) return std::string();
  return utf->getText();
}
