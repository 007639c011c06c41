// Base of the generated ClassInfoWalker (grammar reader/grammar/ClassInfoWalker.g): the walker's
// options, state and reports, which the tree rules call from their actions.
//
// The walker reports the kind of a class and each of its fields (with its constant value),
// methods and constructors to its receiver (ClassInfoReceiver.h; the proxy generator is one), and
// follows the class's super class and, for a class, its interfaces: it loads each through the
// class repository and walks it with a nested walker one inheritance level deeper. Everything
// inherited is reported before the class's own members; the level goes with every report.
//
// Of the declarations of one field (a name and a type) in a class and its super types, Java
// resolves the class's own first, then those of its interfaces in their order, then the super
// class's: the walker reports them in the opposite order, so that the one Java resolves comes
// last. Its interfaces come after the super class; a field that an earlier interface of the same
// class declares is not reported of a later one.
//
//   antlr::ASTFactory factory;
//   ClassInfoWalker walker(&receiver, 0);
//   walker.setUseGlobalFilter(true);           // and the eight member-filter options
//   ClassInfoWalker::initializeASTFactory(factory);
//   walker.setASTFactory(&factory);
//   walker.walk(tree);                         // the tree of ClassRepository::loadClass
//
// The receiver applies the member filters; the walker decides only whether the fields and
// methods of super types are reported at all (the exclude-inherited options, under the
// use-global-filter option). Constructors of super types are reported in any case.
//
// Every rule catches the recognition errors that arise in it: the error goes to the receiver
// (walkError), the position moves to the next sibling and the caller goes on. A super type that
// cannot be loaded is not walked: the receiver is told (superTypeMissing), and the walk goes on
// with the next super type and the class's own members. A super-type chain that leads back to a
// type on it (malformed class files) is cut there (superTypeCycle), and so is one that goes on
// past ClassRepository::kMaxSuperTypeDepth levels (superTypesTooDeep).
#pragma once

#include "ClassInfoReceiver.h"
#include "MemberRecords.h"

#include <antlr/ANTLRException.hpp>
#include <antlr/AST.hpp>
#include <antlr/ASTFactory.hpp>
#include <antlr/RecognitionException.hpp>
#include <antlr/TreeParser.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What the walk of one class-file tree finds of the class itself, as the walker reports it before
// any filter: a later walk of the same tree replays it instead of walking the tree again, and
// follows the same super types anew.
struct ClassInfoWalk {
  struct Method {
    uint16_t flags;
    std::string name;
    std::string descriptor;
  };
  bool isInterface = false;
  // The name the class file gives the class ("" when its entry names none).
  std::string selfName;
  // The super class and, for a class, its interfaces: the names followed, in order. The last
  // interfaceCount of them are interfaces.
  std::vector<std::string> superTypes;
  std::size_t interfaceCount = 0;
  std::vector<FieldDescriptor> fields;
  // Methods and constructors, in class-file order.
  std::vector<Method> methods;
};

// antlr's generated tree parser names antlr::TreeParser in its constructor's initialiser list,
// which is allowed only for a direct or a virtual base.
class ClassInfoWalkerBase : public virtual antlr::TreeParser {
 public:
  // The member-filter options, set by the creator before the walk. Of them the walker reads
  // only use-global-filter and the two exclude-inherited options; the generator applies the
  // others itself.
  void setFieldsExcludeInherited(bool value) { m_bFieldsExcludeInherited = value; }
  void setMethodsExcludeInherited(bool value) { m_bMethodsExcludeInherited = value; }
  void setFieldsExcludeRegular(bool value) { m_bFieldsExcludeRegular = value; }
  void setMethodsExcludeRegular(bool value) { m_bMethodsExcludeRegular = value; }
  void setFieldsExcludePrivate(bool value) { m_bFieldsExcludePrivate = value; }
  void setMethodsExcludePrivate(bool value) { m_bMethodsExcludePrivate = value; }
  void setFieldsExcludeProtected(bool value) { m_bFieldsExcludeProtected = value; }
  void setMethodsExcludeProtected(bool value) { m_bMethodsExcludeProtected = value; }
  void setUseGlobalFilter(bool value) { m_bUseGlobalFilter = value; }
  // Set on nested walkers only: report no fields / no methods (constructors still).
  void setSkipFields(bool value) { m_bSkipFields = value; }
  void setSkipMethods(bool value) { m_bSkipMethods = value; }

  // Walks a class's tree as the start rule classFile does. A tree walked before without an
  // error, while the repository has kept its trees since (ClassRepository::cacheGeneration), is
  // not walked again: what its walk found of the class itself is reported anew and its super
  // types are followed anew, as a walk would.
  void walk(const antlr::RefAST& tree);

  // Marks the walk as one that met an error (it is not kept), then reports the error to the
  // generator.
  void reportError(const antlr::RecognitionException& ex) override;
  using antlr::TreeParser::reportError;

 protected:
  ClassInfoWalkerBase() = default;
  // A walker that reports to the generator at the given inheritance level (0: the class being
  // generated).
  ClassInfoWalkerBase(ClassInfoReceiver* generator, int level);

  // The generated walker's start rule.
  virtual void walkClassFile(const antlr::RefAST& tree) = 0;
  // Walks the tree of the super type `name` with a nested walker of the generated kind
  // (runNested).
  virtual void walkNested(const std::string& name, const antlr::RefAST& tree) = 0;
  // Runs a nested walker one level deeper, set up from this one: a walk that fails reports
  // nothing more, and the walk of this class goes on.
  template <class Walker>
  void runNested(const std::string& name, const antlr::RefAST& tree) {
    antlr::ASTFactory factory;
    Walker nested(m_pGenerator, m_nLevel + 1);
    Walker::initializeASTFactory(factory);
    nested.setASTFactory(&factory);
    prepareNested(nested, name);
    try {
      nested.walk(tree);
    } catch (const antlr::ANTLRException&) {
    }
    finishNested(nested);
  }

  // The 16-bit value of a ShortAST node (an index or access flags); 0 for any other node.
  static uint16_t shortOf(const antlr::AST* node);
  static uint16_t shortOf(const antlr::RefAST& node) { return shortOf(node.get()); }

  // The pool entry at an index when it has the token type, else null.
  const antlr::AST* poolNode(uint16_t index, int type) const;
  // Fills the pool-node list from the CONSTANT_POOL node's entries: index 0 empty, then one slot
  // per entry up to the first node that is no entry. An entry with the wrong children is
  // reported and left empty; a pool without entries throws the recognition error.
  void collectPool(const antlr::RefAST& pool);
  // The text of the CONSTANT_UTF8 entry at an index; false (text untouched) when there is none.
  bool utf8At(uint16_t index, std::string& text) const;
  // The '/'-separated class name that a CLASS_INFO node names; empty when it names none.
  std::string classNameAt(const antlr::RefAST& classInfo) const;
  // The constant of a ConstantValue attribute's index (kind 0 when it does not resolve).
  ConstValue constantValueAt(uint16_t index) const;
  // Records the walked class itself on the chain of super types being followed.
  void enterClass(const antlr::RefAST& classInfo);
  // Loads a super class or interface (named by its CLASS_INFO node, or by its name) and walks it
  // one level deeper.
  void followSuperType(const antlr::RefAST& classInfo);
  void followInterface(const antlr::RefAST& classInfo);
  void followSuperType(const std::string& name, bool isInterface = false);
  // The reports of a kept walk, in the order in which its walk made them.
  void replay(const ClassInfoWalk& kept);
  void reportField(const antlr::RefAST& flags, const antlr::RefAST& name, const antlr::RefAST& type,
                   const ConstValue& value);
  void reportField(const FieldDescriptor& field);
  void reportMethod(const antlr::RefAST& flags, const antlr::RefAST& name, const antlr::RefAST& signature);
  // flags as the class file gives them.
  void reportMethod(uint16_t flags, std::string name, std::string descriptor);

  ClassInfoReceiver* m_pGenerator = nullptr;
  int m_nLevel = 0;
  // The walked type is an interface.
  bool m_bInterface = false;

 private:
  // A nested walker of the super type `name`: the skip flags its filter options call for, the
  // chain of types that leads to it and the fields it does not report.
  void prepareNested(ClassInfoWalkerBase& nested, const std::string& name) const;
  // Takes the fields a nested walker declared, once it has walked.
  void finishNested(const ClassInfoWalkerBase& nested);

  // The '/'-separated name the walked type was followed by; empty for the class walked first.
  std::string m_strTypeName;
  // Indexed by constant-pool index: the entry node for UTF8, numeric, class and string entries,
  // null for index 0, the second slot of a long or double and every other entry. The walked
  // tree is held by the walk's caller, so the nodes are not counted here.
  std::vector<const antlr::AST*> m_oPoolNodeList;
  bool m_bUseGlobalFilter = true;
  bool m_bFieldsExcludeInherited = false;
  bool m_bFieldsExcludeRegular = false;
  bool m_bFieldsExcludePrivate = false;
  bool m_bFieldsExcludeProtected = false;
  bool m_bMethodsExcludeInherited = false;
  bool m_bMethodsExcludeRegular = false;
  bool m_bMethodsExcludePrivate = false;
  bool m_bMethodsExcludeProtected = false;
  bool m_bSkipFields = false;
  bool m_bSkipMethods = false;
  // '/'-separated names of the types from the walked class down to this one: the names their
  // files give them and the names they were followed by.
  std::vector<std::string> m_oChain;
  // Keys (name and type) of the fields not reported: an interface that Java resolves before the
  // one walked declares them.
  std::set<std::string> m_oHiddenFields;
  // Set while this walker follows an interface, and in the walkers below: the keys of the fields
  // reported (or hidden) are kept in m_oDeclaredFields. m_oInterfaceFields holds those of the
  // interfaces this walker has followed so far, which hide them in the interfaces after.
  bool m_bFollowingInterface = false;
  bool m_bCollectFields = false;
  std::set<std::string> m_oDeclaredFields;
  std::set<std::string> m_oInterfaceFields;
  // What this walk finds, while walk() records it; the class heads walked; whether an error
  // was met.
  std::shared_ptr<ClassInfoWalk> m_pWalk;
  int m_nClassHeads = 0;
  bool m_bWalkFailed = false;
};
