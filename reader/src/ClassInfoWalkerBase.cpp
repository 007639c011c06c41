/*
 * Walks a parsed class-file tree and turns its constant pool, super types, fields and methods into
 * calls on a ClassInfoReceiver. collectPool must run first: it fills an index-addressed list of
 * pool nodes that utf8At, classNameAt and constantValueAt resolve indices against. Each super type
 * is loaded through ClassRepository and handed to walkNested one level deeper; prepareNested
 * copies the cycle chain and field filters into the nested walker, and finishNested merges its
 * declared fields back. An error-free walk of one class head is recorded in a ClassInfoWalk, kept
 * by tree and cache generation, and replayed on later walks of the same tree.
 */
#include "ClassInfoWalkerBase.h"

#include "ClassInfoWalkerTokenTypes.hpp"
#include "ClassRepository.h"
#include "KeptByTree.h"
#include "NodeLinks.h"
#include "ValueAST.h"

#include <antlr/NoViableAltException.hpp>

#include <algorithm>

namespace {

typedef ClassInfoWalkerTokenTypes T;

// The walks of the trees walked so far (keyed by the tree), kept while the repository keeps them:
// the super types that many classes share (java/lang/Object, java/util/AbstractCollection...) are
// walked once.
KeptByTree<const antlr::AST*, ClassInfoWalk>& keptWalks() {
  // A function-local static, so it is built on first use rather than at load time.
  static KeptByTree<const antlr::AST*, ClassInfoWalk> walks;
  return walks;
}

}  // namespace

// The level counts super-type steps from the class asked for: 0 is that class, and each followed
// super type walks at m_nLevel + 1.
ClassInfoWalkerBase::ClassInfoWalkerBase(ClassInfoReceiver* generator, int level)
    : m_pGenerator(generator), m_nLevel(level) {}

// Gives 0 when the node is not a ShortAST; no pool entry is stored at index 0, so callers treat 0
// as absent.
uint16_t ClassInfoWalkerBase::shortOf(const antlr::AST* node) {
  const ShortAST* value = nodeAs<ShortAST>(node);
  return value ? value->getValue() : 0;
}

// Gives null for index 0, an index past the list (index 5 with a list of size 5), an empty slot,
// or an entry of another type.
const antlr::AST* ClassInfoWalkerBase::poolNode(uint16_t index, int type) const {
  if (index == 0 || index >= m_oPoolNodeList.size()) return nullptr;
  const antlr::AST* node = m_oPoolNodeList[index];
  if (!node || node->getType() != type) return nullptr;
  return node;
}

// Slot 0 is a placeholder, so pool index i lands at list position i. CONSTANT_CONTINUED and the
// unknown entry kinds are pushed as empty slots, so each entry after them keeps its index.
void ClassInfoWalkerBase::collectPool(const antlr::RefAST& pool) {
  m_oPoolNodeList.assign(1, nullptr);
  const antlr::AST* entry = NodeLinks::firstChild(pool.get());
  for (; entry; entry = NodeLinks::nextSibling(entry)) {
    bool isEntry = true;
    const antlr::AST* keep = nullptr;
    // The children the entry must have, in order.
    int expected[2] = {0, 0};
    switch (entry->getType()) {
      case T::CONSTANT_UTF8:
      case T::CONSTANT_INTEGER:
      case T::CONSTANT_FLOAT:
      case T::CONSTANT_LONG:
      case T::CONSTANT_DOUBLE:
      case T::CONSTANT_CLASS:
        keep = entry;
        break;
      case T::CONSTANT_STRING:
        keep = entry;
        expected[0] = T::STRING_INDEX;
        break;
      case T::CONSTANT_FIELDREF:
      case T::CONSTANT_METHODREF:
      case T::CONSTANT_INTERFACEMETHODREF:
        expected[0] = T::CLASS_INDEX;
        expected[1] = T::NAME_AND_TYPE_INDEX;
        break;
      case T::CONSTANT_NAMEANDTYPE:
        expected[0] = T::NAME;
        expected[1] = T::TYPE;
        break;
      case T::CONSTANT_UNICODE:
      case T::CONSTANT_CONTINUED:
      case T::ATTR_UNKNOWN:  // a method handle, method type, dynamic, module or package entry
        break;
      default:
        isEntry = false;
        break;
    }
    // The entries end at the first node that is none.
    if (!isEntry) break;
    // An entry with the wrong children is reported and takes its slot empty, so that later
    // indices stay right.
    const antlr::AST* child = NodeLinks::firstChild(entry);
    // A zero in expected ends the check, so entries with fewer required children stop early.
    for (const int type : expected) {
      if (!type) break;
      if (!child || child->getType() != type) {
        try {
          // match is called on the wrong node only to raise the recognition exception that
          // reportError turns into a message.
          match(antlr::RefAST(const_cast<antlr::AST*>(child)), type);
        } catch (antlr::RecognitionException& ex) {
          reportError(ex);
        }
        keep = nullptr;
        break;
      }
      child = NodeLinks::nextSibling(child);
    }
    // Each accepted entry pushes exactly one slot, empty or not.
    m_oPoolNodeList.push_back(keep);
  }
  // A pool with no entries is refused, naming the first non-entry node, or ASTNULL when the pool
  // had no children.
  if (m_oPoolNodeList.size() == 1)
    throw antlr::NoViableAltException(entry ? antlr::RefAST(const_cast<antlr::AST*>(entry)) : antlr::RefAST(ASTNULL));
}

// On failure text is left unchanged, so callers start from an empty string.
bool ClassInfoWalkerBase::utf8At(uint16_t index, std::string& text) const {
  const StringAST* utf8 = nodeAs<StringAST>(poolNode(index, T::CONSTANT_UTF8));
  if (!utf8) return false;
  text = utf8->value();
  return true;
}

// This takes two steps: the class-info index leads to a CONSTANT_CLASS entry, whose own short
// value leads to the UTF8 name. It gives an empty string if either step fails.
std::string ClassInfoWalkerBase::classNameAt(const antlr::RefAST& classInfo) const {
  std::string name;
  const antlr::AST* entry = poolNode(shortOf(classInfo), T::CONSTANT_CLASS);
  if (entry) utf8At(shortOf(entry), name);
  return name;
}

// For example, a CONSTANT_STRING whose STRING_INDEX child points to a UTF8 entry "abc" gives
// ConstValue("abc"). A CONSTANT_CLASS entry, or a bad index, gives an empty ConstValue.
ConstValue ClassInfoWalkerBase::constantValueAt(uint16_t index) const {
  if (index == 0 || index >= m_oPoolNodeList.size() || !m_oPoolNodeList[index]) return ConstValue();
  const antlr::AST* node = m_oPoolNodeList[index];
  switch (node->getType()) {
    case T::CONSTANT_INTEGER:
      if (const IntAST* v = nodeAs<IntAST>(node)) return ConstValue(static_cast<int32_t>(v->getValue()));
      break;
    case T::CONSTANT_FLOAT:
      if (const FloatAST* v = nodeAs<FloatAST>(node)) return ConstValue(static_cast<float>(v->getValue()));
      break;
    case T::CONSTANT_LONG:
      if (const LongAST* v = nodeAs<LongAST>(node)) return ConstValue(static_cast<int64_t>(v->getValue()));
      break;
    case T::CONSTANT_DOUBLE:
      if (const DoubleAST* v = nodeAs<DoubleAST>(node)) return ConstValue(static_cast<double>(v->getValue()));
      break;
    case T::CONSTANT_STRING: {
      const antlr::AST* child = NodeLinks::firstChild(node);
      std::string text;
      if (child && child->getType() == T::STRING_INDEX && utf8At(shortOf(child), text)) return ConstValue(text);
      break;
    }
    default:
      break;
  }
  return ConstValue();
}

void ClassInfoWalkerBase::enterClass(const antlr::RefAST& classInfo) {
  // walk keeps its result only when this count ends at exactly one.
  ++m_nClassHeads;
  const std::string name = classNameAt(classInfo);
  if (m_pWalk) m_pWalk->selfName = name;
  if (!name.empty()) m_oChain.push_back(name);
}

void ClassInfoWalkerBase::reportError(const antlr::RecognitionException& ex) {
  // A failed walk is not kept, so the error is reported again on the next walk of the same tree.
  m_bWalkFailed = true;
  if (m_pGenerator) m_pGenerator->walkError(m_strTypeName, ex.toString());
}

void ClassInfoWalkerBase::walk(const antlr::RefAST& tree) {
  // loadClassFile, removeFromCache and resetModules raise this generation, and the lookup is given
  // it. A null tree skips the lookup and records nothing, since m_pWalk stays empty.
  const uint64_t generation = ClassRepository::cacheGeneration();
  if (tree) {
    if (const std::shared_ptr<const ClassInfoWalk> kept = keptWalks().find(tree.get(), tree.get(), generation)) {
      replay(*kept);
      return;
    }
    m_pWalk = std::make_shared<ClassInfoWalk>();
  }
  walkClassFile(tree);
  // Only a walk of one class head without any error is the same every time.
  if (m_pWalk && m_nClassHeads == 1 && !m_bWalkFailed) {
    // This is stored after walkClassFile, because the walk is what sets m_bInterface.
    m_pWalk->isInterface = m_bInterface;
    keptWalks().store(tree.get(), tree.get(), generation, std::move(m_pWalk));
  }
  // Once reset, the report methods stop appending, so replayed and nested calls are not recorded
  // twice.
  m_pWalk.reset();
}

// Repeats the receiver calls of a recorded walk in order: super types, then fields, then methods
// and constructors.
void ClassInfoWalkerBase::replay(const ClassInfoWalk& kept) {
  m_bInterface = kept.isInterface;
  // m_pGenerator is used without a null check here.
  if (m_nLevel == 0) m_pGenerator->setIsInterface(kept.isInterface);
  if (!kept.selfName.empty()) m_oChain.push_back(kept.selfName);
  // The last interfaceCount names are the interfaces. For 3 names and interfaceCount 2, classes is
  // 1: name 0 is followed as a class and names 1 and 2 as interfaces. min keeps the subtraction
  // from wrapping.
  const std::size_t classes = kept.superTypes.size() - std::min(kept.interfaceCount, kept.superTypes.size());
  for (std::size_t k = 0; k < kept.superTypes.size(); ++k) followSuperType(kept.superTypes[k], k >= classes);
  for (const FieldDescriptor& field : kept.fields) reportField(field);
  for (const ClassInfoWalk::Method& method : kept.methods) reportMethod(method.flags, method.name, method.descriptor);
}

void ClassInfoWalkerBase::followSuperType(const antlr::RefAST& classInfo) {
  // A super-class index of 0 means no super class.
  if (shortOf(classInfo) == 0) return;
  const std::string name = classNameAt(classInfo);
  if (name.empty()) return;
  if (m_pWalk) m_pWalk->superTypes.push_back(name);
  followSuperType(name);
}

void ClassInfoWalkerBase::followInterface(const antlr::RefAST& classInfo) {
  if (shortOf(classInfo) == 0) return;
  const std::string name = classNameAt(classInfo);
  if (name.empty()) return;
  if (m_pWalk) {
    m_pWalk->superTypes.push_back(name);
    ++m_pWalk->interfaceCount;
  }
  followSuperType(name, true);
}

void ClassInfoWalkerBase::followSuperType(const std::string& name, bool isInterface) {
  // prepareNested and finishNested read this flag to decide whether interface fields are hidden
  // and collected.
  m_bFollowingInterface = isInterface;
  // Any name already on the chain, the walked class included, would loop forever if followed.
  if (std::find(m_oChain.begin(), m_oChain.end(), name) != m_oChain.end()) {
    m_pGenerator->superTypeCycle(name);
    return;
  }
  // Each level is walked on this thread's stack: a hierarchy deeper than the bound is refused.
  if (m_nLevel + 1 > static_cast<int>(ClassRepository::kMaxSuperTypeDepth)) {
    m_pGenerator->superTypesTooDeep(name, m_nLevel + 1);
    return;
  }
  // Each load uses a fresh repository, whose class cache is shared static state, so a super type
  // parsed once is not parsed again.
  ClassRepository repository;
  antlr::RefAST tree = repository.loadClass(name, std::string());
  if (!tree) {
    // Its members, and those of its own super types, are missing from the walk.
    m_pGenerator->superTypeMissing(name, repository.getLoadProblem());
    return;
  }
  walkNested(name, tree);
}

void ClassInfoWalkerBase::prepareNested(ClassInfoWalkerBase& nested, const std::string& name) const {
  nested.m_strTypeName = name;
  // With the global filter, the nested walker skips fields when inherited fields are excluded or
  // this walker already skips them.
  nested.setSkipFields(m_bUseGlobalFilter && (m_bFieldsExcludeInherited || m_bSkipFields));
  nested.setSkipMethods(m_bUseGlobalFilter && (m_bMethodsExcludeInherited || m_bSkipMethods));
  // The name it was followed by goes on the chain as well as the name its file gives it, so that
  // a file that calls itself by another name cannot lead back to itself.
  nested.m_oChain = m_oChain;
  nested.m_oChain.push_back(name);
  nested.m_oHiddenFields = m_oHiddenFields;
  // Fields already declared by the interfaces followed so far are hidden in later interface walks.
  if (m_bFollowingInterface) nested.m_oHiddenFields.insert(m_oInterfaceFields.begin(), m_oInterfaceFields.end());
  nested.m_bCollectFields = m_bCollectFields || m_bFollowingInterface;
}

void ClassInfoWalkerBase::finishNested(const ClassInfoWalkerBase& nested) {
  // Only the declared fields are merged; hidden fields stay per walker.
  if (m_bCollectFields) m_oDeclaredFields.insert(nested.m_oDeclaredFields.begin(), nested.m_oDeclaredFields.end());
  if (m_bFollowingInterface)
    m_oInterfaceFields.insert(nested.m_oDeclaredFields.begin(), nested.m_oDeclaredFields.end());
}

void ClassInfoWalkerBase::reportField(const antlr::RefAST& flags, const antlr::RefAST& name, const antlr::RefAST& type,
                                      const ConstValue& value) {
  FieldDescriptor field;
  field.setAccessFlags(shortOf(flags));
  std::string text;
  if (utf8At(shortOf(name), text)) field.setName(std::move(text));
  if (utf8At(shortOf(type), text)) field.setType(std::move(text));
  field.setConstValue(value);
  // The field is recorded before filtering, so a replay applies the filters of the walker that
  // replays it.
  if (m_pWalk) m_pWalk->fields.push_back(field);
  reportField(field);
}

void ClassInfoWalkerBase::reportField(const FieldDescriptor& field) {
  if (m_bSkipFields) return;
  if (m_bCollectFields || !m_oHiddenFields.empty()) {
    // The key joins name and type, so a field "count" of type "I" gives "countI". A field is
    // recorded as declared even when it is hidden.
    const std::string key = field.getName() + field.getType();
    if (m_bCollectFields) m_oDeclaredFields.insert(key);
    if (m_oHiddenFields.count(key)) return;
  }
  m_pGenerator->addField(field, static_cast<int16_t>(m_nLevel));
}

void ClassInfoWalkerBase::reportMethod(const antlr::RefAST& flags, const antlr::RefAST& name,
                                       const antlr::RefAST& signature) {
  std::string methodName;
  std::string descriptor;
  utf8At(shortOf(name), methodName);
  utf8At(shortOf(signature), descriptor);
  // Methods are recorded whether or not they are reported.
  if (m_pWalk) m_pWalk->methods.push_back({shortOf(flags), methodName, descriptor});
  reportMethod(shortOf(flags), std::move(methodName), std::move(descriptor));
}

// The strings are taken by value so the recording caller and replay can both move into them.
void ClassInfoWalkerBase::reportMethod(uint16_t accessFlags, std::string methodName, std::string descriptor) {
  // Inherited native methods are reported as ordinary methods.
  if (m_nLevel > 0) accessFlags = static_cast<uint16_t>(accessFlags & ~kAccNative);
  MethodDescriptor method;
  method.setAccessFlags(accessFlags);
  const bool isConstructor = methodName == "<init>";
  const bool isInitializer = methodName == "<clinit>";
  method.setName(std::move(methodName));
  method.setSignature(std::move(descriptor));
  // A static method of an interface belongs to the interface alone: a class that implements
  // it, or an interface that extends it, does not have it.
  const bool staticOfSuperInterface = m_nLevel > 0 && m_bInterface && (accessFlags & kAccStatic) != 0;
  // <clinit> is reported nowhere. Constructors are reported even when methods are skipped.
  if (!isConstructor && !isInitializer) {
    if (!m_bSkipMethods && !staticOfSuperInterface) m_pGenerator->addMethod(method, static_cast<int16_t>(m_nLevel));
  } else if (isConstructor) {
    m_pGenerator->addConstructor(method, static_cast<int16_t>(m_nLevel));
  }
}
