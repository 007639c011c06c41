// The actions of the delegator builder.
#include "DelegatorBuilderBase.h"

#include "ClassFileTokenTypes.hpp"
#include "ProxyGenerator.h"
#include "StringHelpers.h"
#include "TypeMapping.h"

#include <algorithm>
#include <map>

void DelegatorBuilderBase::beginClassInfo(const antlr::RefAST& thisNode, const antlr::RefAST& flags,
                                          const antlr::RefAST& classInfo) {
  m_bInterfaceInput = thisNode && thisNode->getType() == ClassFileTokenTypes::THIS_INTERFACE;
  const uint16_t inputFlags = shortValue(flags);
  const EntryHandle own = ClassBuilderBase::beginClassInfo(thisNode, flags, classInfo, delegatorClassPrefix);
  if (m_inheritanceLevel == 0 && !m_bInterfaceInput) {
    // The generated class extends the class: it could not be defined.
    const std::string dotted = replaceChar(m_inputClassName, '/', '.');
    if (inputFlags & kAccFinal)
      throw antlr::ANTLRException("the class " + dotted + " is final: no class can extend it");
    if (m_inputClassName == "java/lang/Object")
      throw antlr::ANTLRException("java.lang.Object has no delegator: every class extends it");
  }
  if (m_bInterfaceInput)
    m_interfaceEntry = own;
  else
    m_superClassEntry = own;
}

void DelegatorBuilderBase::setSuperClass(const antlr::RefAST& extendsNode, const antlr::RefAST& superInfo) {
  bool declared = false;
  const EntryHandle superEntry = copyExtends(extendsNode, superInfo, declared);
  // A class's delegator extends the class itself; an interface's, the interface's super class.
  if (m_bInterfaceInput) m_superClassEntry = superEntry;
  if (declared) walkSuperType(superInfo);
}

void DelegatorBuilderBase::beginMethods(const antlr::RefAST& methodsNode) {
  ClassBuilderBase::beginMethods(methodsNode, m_bInterfaceInput && m_inheritanceLevel == 0);
}

void DelegatorBuilderBase::addMethod(const antlr::RefAST& flags, const antlr::RefAST& name,
                                     const antlr::RefAST& signature) {
  const uint16_t access = shortValue(flags);
  const EntryHandle nameEntry = inputUtf8At(shortValue(name), "method name");
  const EntryHandle descriptorEntry = inputUtf8At(shortValue(signature), "method descriptor");
  const std::string nameText = nameEntry->getText();
  if (nameText == "<clinit>") return;
  if (nameText == "<init>") {
    // Only the class's own constructors, public or protected (the generated class calls them
    // as their sub class): an ancestor's would call one the class lacks. The generated
    // constructor is public, so that the C++ side can make the object.
    if (m_inheritanceLevel == 0 && !m_bInterfaceInput && (access & (kAccPublic | kAccProtected)))
      makeInputMethod(static_cast<uint16_t>((access & ~kAccProtected) | kAccPublic), nameEntry, descriptorEntry);
    return;
  }
  declareMethod(nameText + descriptorEntry->getText(), access);
  if ((access & kAccPublic) && !(access & (kAccNative | kAccFinal | kAccStatic | kAccBridge)))
    makeInputMethod(static_cast<uint16_t>(access & ~kAccAbstract), nameEntry, descriptorEntry);
}

antlr::RefAST DelegatorBuilderBase::finishBuild() {
  numberInputPool();
  endWalk();
  if (m_inheritanceLevel == 0) {
    walkAncestry();
    mergeAncestry(kAccPublic, kAccStatic | kAccFinal | kAccNative, sealedKeys());
    std::vector<MethodDescriptor> records;
    assembleClass(true, true, records, covariantRedirections());
    if (m_pGenerator) {
      for (const MethodDescriptor& record : records) {
        m_pGenerator->addDelegatorMethod(record);
        m_pGenerator->setIsInterface(false);
      }
      m_pGenerator->setIsInterface(false);
    }
  }
  return m_resultFirst;
}

std::set<std::string> DelegatorBuilderBase::sealedKeys() const {
  // Along the chain of super classes of the generated class (for an interface: from the
  // interface's super class on), the most derived declaration of a method decides: a final,
  // static or bridge one seals it. Private methods are not inherited and decide nothing.
  std::map<std::string, bool> decided;
  std::set<std::string> seen;
  const SharedBuild& shared = *m_pShared;
  const WalkedType* type = shared.types.empty() ? nullptr : shared.types[0].get();
  while (type && seen.insert(type->name).second) {
    if (!type->isInterface) {
      for (const auto& method : type->declared) {
        if (!(method.second & kAccPrivate))
          decided.emplace(method.first, (method.second & (kAccFinal | kAccStatic | kAccBridge)) != 0);
      }
    }
    const auto next = shared.typePositions.find(type->superClass);
    type = next == shared.typePositions.end() ? nullptr : shared.types[next->second].get();
  }
  std::set<std::string> sealed;
  for (const auto& key : decided) {
    if (key.second) sealed.insert(key.first);
  }
  return sealed;
}

ClassBuilderBase::Redirections DelegatorBuilderBase::covariantRedirections() const {
  // Methods by name and parameters.
  std::map<std::string, std::vector<const MemberBuilder*>> groups;
  for (const MemberHandle& member : m_methodBuilders) {
    const std::string descriptor = member->getDescriptorText();
    if (member->getNameText() != "<init>")
      groups[member->getNameText() + descriptor.substr(0, descriptor.rfind(')') + 1)].push_back(member.get());
  }
  Redirections redirections;
  for (const auto& group : groups) {
    if (group.second.size() < 2) continue;
    for (const MemberBuilder* candidate : group.second) {
      const std::string result = resultOf(candidate->getDescriptorText());
      const bool fitsAll = std::all_of(group.second.begin(), group.second.end(), [&](const MemberBuilder* other) {
        return valueFits(result, resultOf(other->getDescriptorText()));
      });
      if (!fitsAll) continue;
      for (const MemberBuilder* other : group.second) {
        if (other != candidate) redirections[other] = candidate;
      }
      break;
    }
  }
  return redirections;
}
