// The class-info walker: a tree parser over the class-file tree that reports the kind of a class
// and each of its fields (with its constant value), methods and constructors to its receiver, and
// follows the class's super types with nested walkers (see ClassInfoWalkerBase.h, which holds the
// walker's options, state and reports).
//
// Every rule catches the recognition errors that arise in it: the error goes to the receiver
// (walkError), the position moves to the next sibling and the caller goes on.

header "pre_include_hpp" {
// Generated from ClassInfoWalker.g: do not edit.
}

header "post_include_hpp" {
#include "ClassInfoWalkerBase.h"

#include <string>
}

options {
    language = "Cpp";
}

class ClassInfoWalker extends TreeParser("ClassInfoWalkerBase");

options {
    importVocab = ClassFile;
    buildAST = false;
    defaultErrorHandler = true;
}

{
public:
    // A walker that reports to the generator at the given inheritance level (0: the class being
    // generated).
    ClassInfoWalker(ClassInfoReceiver* generator, int level) : ClassInfoWalkerBase(generator, level) {}

protected:
    void walkClassFile(const antlr::RefAST& tree) override { classFile(tree); }
    void walkNested(const std::string& name, const antlr::RefAST& tree) override
    {
        runNested<ClassInfoWalker>(name, tree);
    }
}

// The walk of one class: the constant pool, then the class head, fields and methods; every other
// top-level node (MAGIC_NUMBER, VERSION, ATTRIBUTES) is passed over.
classFile
    :   (   options { generateAmbigWarnings = false; }
        :   constantPool classInfo fields methods
        |   .
        )+
    ;

// The pool is read in one pass over its entries (collectPool), the hottest part of every walk.
constantPool
    :   pool:CONSTANT_POOL { collectPool(pool); }
    ;

classInfo
    :   #(  THIS_CLASS { if (m_nLevel == 0) m_pGenerator->setIsInterface(false); }
            accessFlags self:CLASS_INFO { enterClass(self); }
            #( EXTENDS ( sup:CLASS_INFO { followSuperType(sup); } )? )
            interfaces
        )
    |   #(  THIS_INTERFACE { m_bInterface = true; if (m_nLevel == 0) m_pGenerator->setIsInterface(true); }
            accessFlags iself:CLASS_INFO { enterClass(iself); }
            #( EXTENDS ( isuper:CLASS_INFO { followSuperType(isuper); } )? )
            // The super-interfaces (IMPLEMENTS) of an interface are not followed.
        )
    ;

accessFlags
    :   ACCESS_FLAGS
    ;

interfaces
    :   #( IMPLEMENTS ( c:CLASS_INFO { followInterface(c); } )* )
    ;

fields
    :   #( FIELDS ( fieldInfo )* )
    ;

fieldInfo
{ ConstValue value; }
    :   #( FIELD_INFO a:ACCESS_FLAGS n:NAME t:TYPE value=fieldAttributes )
        { reportField(a, n, t, value); }
    ;

// The field's constant: the value of its ConstantValue attribute, wherever that stands.
fieldAttributes returns [ConstValue value]
{ ConstValue v; bool isConstant = false; }
    :   #( FIELD_ATTRIBUTES
            ( #( ATTRIBUTE_INFO_LENGTH v=attribute[&isConstant] )
              { if (isConstant) value = v; isConstant = false; }
            )*
        )
    ;

methods
    :   #( METHODS ( methodInfo )* )
    ;

// The method is reported from its head; its attributes yield nothing that is reported, so the
// METHOD_ATTRIBUTES subtree is passed over as one node (most of a class's nodes lie in it).
methodInfo
    :   #( METHOD_INFO a:ACCESS_FLAGS n:NAME s:SIGNATURE { reportMethod(a, n, s); } METHOD_ATTRIBUTES )
    ;

// One attribute subtree. Yields the constant of a ConstantValue attribute (and sets *isConstant),
// kind 0 for every other attribute.
attribute [bool* isConstant] returns [ConstValue value]
    :   #( ATTR_CODE MAXSTACK MAXLOCALS CODE_BYTES
            #( ATTR_EXCEPTIONS ( #( EXCEPTION_INFO START_PC END_PC HANDLER_PC CATCH_TYPE ) )* )
            #( DEBUG_ATTRIBUTES ( #( ATTRIBUTE_INFO_LENGTH nestedAttribute ) )* )
        )
    |   cv:ATTR_CONSTANT_VALUE { value = constantValueAt(shortOf(cv)); *isConstant = true; }
    |   #( ATTR_EXCEPTIONS ( EXCEPTION_CLASS )* )
    |   #( ATTR_LINE_NUMBER_TABLE ( #( LINE_NUMBER_ENTRY START_PC LINE_NUMBER ) )* )
    |   #( ATTR_LOCAL_VARIABLE_TABLE ( #( LOCAL_VARIABLE_TABLE_ENTRY START_PC LENGTH NAME TYPE INDEX ) )* )
    |   ATTR_SOURCE_FILE
    |   ATTR_SYNTHETIC
    |   ATTR_DEPRECATED
    |   ATTR_UNKNOWN
    |   #( ATTR_STACK_MAP ( stackMapFrame )* )
    |   #( ATTR_PMG NAME CLASS_INFO )
    |   #( ATTR_INNER_CLASSES
            ( #( INNER_CLASS INNER_CLASS_INFO OUTER_CLASS_INFO INNER_CLASS_NAME INNER_ACCESS_FLAGS ) )*
        )
    |   #( ATTR_SIGNATURE SIGNATURE_INDEX )
    |   #( ATTR_ENCLOSINGMETHOD CLASS_INFO METHOD_INFO )
    ;

// An attribute inside a Code attribute; its value is dropped.
nestedAttribute
{ bool ignored = false; ConstValue dropped; }
    :   dropped=attribute[&ignored]
    ;

stackMapFrame
    :   #( ATTR_STACK_MAP #( ATTR_STACK_MAP_LOCALS ( verificationItem )* ) #( ATTR_STACK_MAP_ITEMS ( verificationItem )* ) )
    ;

verificationItem
    :   ITEM_BOGUS
    |   ITEM_INTEGER
    |   ITEM_FLOAT
    |   ITEM_DOUBLE
    |   ITEM_LONG
    |   ITEM_NULL
    |   ITEM_UNINITIALIZEDTHIS
    |   ITEM_OBJECT
    |   ITEM_UNINITIALIZED
        // An item whose tag the parser did not know.
    |   TYPE
    ;
