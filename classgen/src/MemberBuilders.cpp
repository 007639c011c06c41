// Method and field builders of a class under construction.
#include "MemberBuilders.h"

#include "ByteCodeGenerator.h"
#include "ClassFileTokenTypes.hpp"
#include "TypeMapping.h"
#include "ValueAST.h"

namespace {

typedef ClassFileTokenTypes T;

// Wraps a 16-bit value in a ShortAST node of the given token type; the member trees hold flags,
// pool indices and attribute counts as such nodes.
antlr::RefAST shortNode(int type, uint16_t value) { return antlr::RefAST(new ShortAST(type, value)); }

// An empty handle gives index 0 rather than being dereferenced, so a member whose name, descriptor
// or class entry is not set yet records 0 for it.
uint16_t indexOf(const EntryHandle& entry) { return entry ? entry->getIndex() : 0; }

}  // namespace

const char* const defaultMethodPrefix = "default0";

// --- MemberBuilder --------------------------------------------------------------------------

MemberBuilder::MemberBuilder(uint16_t flags, const EntryHandle& nameEntry, const EntryHandle& descriptorEntry)
    : accessFlags(flags),
      nameIndex(indexOf(nameEntry)),
      descriptorIndex(indexOf(descriptorEntry)),
      name(nameEntry),
      descriptor(descriptorEntry) {}

MemberBuilder::~MemberBuilder() = default;

// Re-reads every index from the handles the builder holds, so the numeric fields follow entries
// whose pool position has changed; classIndex comes from classEntry, which these constructors
// leave empty, so it stays 0 until that entry is assigned. Must run before build, since makeTree
// copies the numbers.
void MemberBuilder::updateIndices() {
  nameIndex = indexOf(name);
  classIndex = indexOf(classEntry);
  descriptorIndex = indexOf(descriptor);
}

// Builds the info node with its children in class-file order: access flags, name index, descriptor
// index under descriptorType, and an attributes node whose count starts at 0. The attributes node
// is returned so the caller can raise the count and hang attributes on it; the whole node is kept
// in tree.
antlr::RefAST MemberBuilder::makeTree(int infoType, int descriptorType, int attributesType) {
  const antlr::RefAST attributes = shortNode(attributesType, 0);
  tree = withChildren(antlr::RefAST(new StringAST(infoType, std::string())),
                      {shortNode(T::ACCESS_FLAGS, accessFlags), shortNode(T::NAME, nameIndex),
                       shortNode(descriptorType, descriptorIndex), attributes});
  return attributes;
}

// --- MethodInfoBuilder ----------------------------------------------------------------------

MethodInfoBuilder::MethodInfoBuilder(const PoolHandle& source, uint16_t flags, const EntryHandle& nameEntry,
                                     const EntryHandle& descriptorEntry)
    : MemberBuilder(flags, nameEntry, descriptorEntry), sourcePool(source) {}

// The source descriptor has an index of its own, refreshed after the three the base class
// refreshes.
void MethodInfoBuilder::updateIndices() {
  MemberBuilder::updateIndices();
  sourceDescriptorIndex = indexOf(sourceDescriptor);
}

// Both texts are read before name and descriptor are replaced, because the getters read through
// those handles. findOrAddUtf8 gives the pool's entry for each text, and the source descriptor is
// made to share the new descriptor entry.
void MethodInfoBuilder::moveToPool(ConstantPool& pool, Utf8Positions& positions, bool addDescriptorAgain) {
  const std::string nameText = getNameText();
  const std::string descriptorText = getDescriptorText();
  name = findOrAddUtf8(pool, positions, nameText);
  nameIndex = name->getIndex();
  descriptor = findOrAddUtf8(pool, positions, descriptorText);
  descriptorIndex = descriptor->getIndex();
  sourceDescriptor = descriptor;
  sourceDescriptorIndex = descriptorIndex;
  if (addDescriptorAgain) findOrAddUtf8(pool, positions, descriptorText);
}

// The twin's descriptor puts a long before the source's parameters: "(I)I" becomes "(JI)I", and an
// empty source gives just "(J". Its flags drop abstract and add native, so a public abstract
// method gives a public native twin (0x0101 in the tests). Both texts are read from the pool at
// the current indices, so they must be up to date for that pool; the caller owns the returned
// object.
MethodInfoBuilder* MethodInfoBuilder::makeNativeMethod(ConstantPool& pool, Utf8Positions& positions) const {
  const std::string source = pool.textAt(sourceDescriptorIndex);
  const std::string twinName = nativeMethodPrefix + pool.textAt(nameIndex);
  const std::string twinDescriptor = "(J" + (source.empty() ? std::string() : source.substr(1));
  const EntryHandle nameEntry = findOrAddUtf8(pool, positions, twinName);
  const EntryHandle descriptorEntry = findOrAddUtf8(pool, positions, twinDescriptor);
  const uint16_t flags = static_cast<uint16_t>((accessFlags & ~kAccAbstract) | kAccNative);
  return new MethodInfoBuilder(sourcePool, flags, nameEntry, descriptorEntry);
}

EntryHandle MethodInfoBuilder::methodRef(ConstantPool& pool, const EntryHandle& declaringClass,
                                         const EntryHandle& otherClass) const {
  // Each call hands pool.append a new NameAndType entry and Methodref entry; nothing is cached
  // here, unlike fieldRef.
  const EntryHandle nameAndType = pool.append(EntryHandle::make<NameAndTypeEntry>(name, descriptor));
  // A non-empty otherClass owns the reference; otherwise the declaring class does.
  const EntryHandle owner = otherClass ? otherClass : declaringClass;
  return pool.append(EntryHandle::make<MethodrefEntry>(owner, nameAndType));
}

void MethodInfoBuilder::addCode(bool direct, const PoolHandle& pool, const EntryHandle& target, const EntryHandle&,
                                const MemberHandle& peerField) {
  // A method with code is neither abstract nor native, whatever the method it stands for was
  // flagged with (an interface method flagged native gets a stub like any other).
  accessFlags = static_cast<uint16_t>(accessFlags & ~(kAccAbstract | kAccNative));
  // The direct flag is passed straight to the generator, and the resulting Code attribute is kept
  // until build attaches it.
  ByteCodeGenerator generator(direct);
  codeAttribute = generator.buildCodeAttribute(pool, target, peerField);
}

// The tree is built only on the first call and then reused, so a Code attribute added after that
// call never reaches the output.
antlr::RefAST MethodInfoBuilder::build() {
  if (!tree) {
    const antlr::RefAST attributes = makeTree(T::METHOD_INFO, T::SIGNATURE, T::METHOD_ATTRIBUTES);
    if (codeAttribute) {
      // The attributes node was created with count 0; one Code attribute makes it 1.
      static_cast<ShortAST*>(attributes.get())->setValue(1);
      attributes->setFirstChild(codeAttribute);
    }
  }
  return tree;
}

// --- FieldInfoBuilder -----------------------------------------------------------------------

FieldInfoBuilder::FieldInfoBuilder(ConstantPool& pool, Utf8Positions& positions, uint16_t flags,
                                   const std::string& nameText, const std::string& descriptorText)
    : MemberBuilder(flags, EntryHandle(), EntryHandle()) {
  // The name's entry first, then the descriptor's, in statements of their own: the order of
  // the pool must not depend on the order in which a compiler evaluates arguments.
  name = findOrAddUtf8(pool, positions, nameText);
  descriptor = findOrAddUtf8(pool, positions, descriptorText);
  // Indices are taken only after both entries exist in the pool.
  nameIndex = name->getIndex();
  descriptorIndex = descriptor->getIndex();
}

// The reference is built once and cached, so the class entry in place at the first call is the one
// it keeps.
EntryHandle FieldInfoBuilder::fieldRef(ConstantPool& pool) {
  if (!fieldRefEntry) {
    const EntryHandle nameAndType = pool.append(EntryHandle::make<NameAndTypeEntry>(name, descriptor));
    fieldRefEntry = pool.append(EntryHandle::make<FieldrefEntry>(classEntry, nameAndType));
  }
  return fieldRefEntry;
}

antlr::RefAST FieldInfoBuilder::build() {
  // Fields get no attributes, so the returned attributes node, with count 0, is not needed.
  if (!tree) makeTree(T::FIELD_INFO, T::TYPE, T::FIELD_ATTRIBUTES);
  return tree;
}

// --- Collection -----------------------------------------------------------------------------

void collectMethods(std::vector<MemberHandle>& members, std::map<std::string, MemberHandle>& keyMap, uint16_t mode,
                    std::vector<PoolHandle>& pools, const PoolHandle& pool, uint16_t requiredFlags,
                    uint16_t excludedFlags) {
  // The pool is recorded whatever the filter keeps. Null members are skipped, and a member stays
  // only if it has every required flag and no excluded one: required 0x0001 with excluded 0x0008
  // keeps 0x0001 and drops 0x0009.
  pools.push_back(pool);
  for (const MemberHandle& member : members) {
    if (!member) continue;
    const uint16_t flags = member->getAccessFlags();
    if ((flags & requiredFlags) != requiredFlags || (flags & excludedFlags) != 0) continue;
    // Keying by getKey means a later member with the same key replaces an earlier one, including
    // one already in keyMap from an earlier call.
    keyMap[member->getKey()] = member;
  }
  // In mode 0 members is rebuilt from the whole keyMap in key order, so it can also gain members
  // added by earlier calls; any other mode leaves members as it was.
  if (mode == 0) {
    members.clear();
    for (const auto& entry : keyMap) members.push_back(entry.second);
  }
}
