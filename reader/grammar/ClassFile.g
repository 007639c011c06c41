// Java class files: a byte-level lexer and an LL(1) parser that builds the class-file tree.
//
// The lexer makes one BYTE token of every input byte. The parser reads the class-file
// structure from those tokens, checks it with validating predicates (a failed one throws
// antlr's SemanticException whose text is the predicate as written here), and makes the tree's
// nodes and records the class's facts through the members of ClassFileParserBase, which also
// describes the tree's shape.
//
// Rules read the fields that go into nodes with u1, u2, u4 and u8, which return the bytes as
// they lie in memory (the node makers take them so), and the counts, indices and lengths that
// the rules themselves use with number16 and number32, which return the big-endian u2 or u4 as
// the number it stands for.
//
// Every rule builds its tree itself and gives it back by assigning <rule>_AST, the variable that
// antlr returns as the rule's tree (what ## stands for): an assignment to ## would add antlr's
// bookkeeping of the rule's child list, of no use here, at a cost per node. After a rule call,
// returnAST holds the tree that the called rule built. A list is read by a loop whose
// predicate counts its entries, each appended to the list node through a ChildAppender.

header "pre_include_hpp" {
// Generated from ClassFile.g: do not edit.
}

header "post_include_hpp" {
#include "ClassFileLexerBase.h"
#include "ClassFileParserBase.h"

#include <cstddef>
#include <string>
#include <vector>
}

options {
    language = "Cpp";
}

// ---------------------------------------------------------------------------------------------
class ClassFileParser extends Parser("ClassFileParserBase");

options {
    k = 1;
    buildAST = true;
    defaultErrorHandler = false;
    exportVocab = ClassFile;
}

// The class-file vocabulary, types 4 to 99 in order, each with the node class that the factory
// registration gives it. The same numbers stand in ClassFileTokenTypes.txt, which the tree
// walkers import; the reader's tests check that the two agree.
tokens {
    MAGIC_NUMBER<AST=ByteArrayAST>;
    VERSION<AST=StringAST>;
    MAJOR<AST=ShortAST>;
    MINOR<AST=ShortAST>;
    CONSTANT_POOL<AST=ShortAST>;
    CONSTANT_UTF8<AST=StringAST>;
    CONSTANT_UNICODE<AST=WStringAST>;
    CONSTANT_INTEGER<AST=IntAST>;
    CONSTANT_FLOAT<AST=FloatAST>;
    CONSTANT_LONG<AST=LongAST>;
    CONSTANT_DOUBLE<AST=DoubleAST>;
    CONSTANT_CLASS<AST=ShortAST>;
    CONSTANT_STRING<AST=ShortAST>;
    CONSTANT_FIELDREF<AST=StringAST>;
    CONSTANT_METHODREF<AST=StringAST>;
    CONSTANT_INTERFACEMETHODREF<AST=StringAST>;
    CONSTANT_NAMEANDTYPE<AST=StringAST>;
    THIS_CLASS<AST=StringAST>;
    THIS_INTERFACE<AST=StringAST>;
    CLASS_INDEX<AST=ShortAST>;
    STRING_INDEX<AST=ShortAST>;
    NAME<AST=ShortAST>;
    NAME_AND_TYPE_INDEX<AST=ShortAST>;
    ACCESS_FLAGS<AST=ShortAST>;
    CLASS_INFO<AST=ShortAST>;
    TYPE<AST=ShortAST>;
    IMPLEMENTS<AST=StringAST>;
    EXTENDS<AST=StringAST>;
    FIELDS<AST=ShortAST>;
    FIELD_ATTRIBUTES<AST=ShortAST>;
    FIELD_INFO<AST=StringAST>;
    METHODS<AST=ShortAST>;
    METHOD_INFO<AST=StringAST>;
    METHOD_ATTRIBUTES<AST=ShortAST>;
    SIGNATURE<AST=ShortAST>;
    ATTRIBUTES<AST=ShortAST>;
    MAXSTACK<AST=ShortAST>;
    MAXLOCALS<AST=ShortAST>;
    CODE_BYTES<AST=ByteArrayAST>;
    ATTR_CODE<AST=StringAST>;
    EXCEPTION_INFO<AST=StringAST>;
    START_PC<AST=ShortAST>;
    END_PC<AST=ShortAST>;
    HANDLER_PC<AST=ShortAST>;
    CATCH_TYPE<AST=ShortAST>;
    ATTRIBUTE_INFO_LENGTH<AST=IntAST>;
    LINE_NUMBER<AST=ShortAST>;
    LINE_NUMBER_ENTRY<AST=StringAST>;
    EXCEPTION_CLASS<AST=ShortAST>;
    LENGTH<AST=ShortAST>;
    INDEX<AST=ShortAST>;
    LOCAL_VARIABLE_TABLE_ENTRY<AST=StringAST>;
    ATTR_LINE_NUMBER_TABLE<AST=ShortAST>;
    ATTR_EXCEPTIONS<AST=ShortAST>;
    ATTR_SOURCE_FILE<AST=ShortAST>;
    ATTR_CONSTANT_VALUE<AST=ShortAST>;
    ATTR_LOCAL_VARIABLE_TABLE<AST=ShortAST>;
    ATTR_STACK_MAP<AST=ShortAST>;
    ATTR_SYNTHETIC<AST=StringAST>;
    ATTR_DEPRECATED<AST=StringAST>;
    ATTR_PMG<AST=StringAST>;
    ATTR_INNER_CLASSES<AST=ShortAST>;
    ATTR_SIGNATURE<AST=StringAST>;
    ATTR_UNKNOWN<AST=ByteArrayAST>;
    ATTR_STACK_MAP_LOCALS<AST=ShortAST>;
    ATTR_STACK_MAP_ITEMS<AST=StringAST>;
    ATTR_ENCLOSINGMETHOD<AST=ShortAST>;
    ATTR_RUNTIMEVISIBLEANNOTATIONS<AST=ShortAST>;
    ANNOTATION<AST=StringAST>;
    ATTR_RUNTIMEINVISIBLEANNOTATIONS<AST=ShortAST>;
    TAG<AST=StringAST>;
    VALUE_INDEX<AST=ShortAST>;
    ARRAY_VALUES<AST=ShortAST>;
    ANNOTATION_DEFAULT<AST=StringAST>;
    VALUE_PAIR<AST=StringAST>;
    VALUE_PAIRS<AST=ShortAST>;
    VALUE<AST=StringAST>;
    SIGNATURE_INDEX<AST=ShortAST>;
    INNER_CLASS<AST=StringAST>;
    INNER_CLASS_INFO<AST=ShortAST>;
    OUTER_CLASS_INFO<AST=ShortAST>;
    INNER_CLASS_NAME<AST=ShortAST>;
    INNER_ACCESS_FLAGS<AST=ShortAST>;
    ITEM_BOGUS<AST=StringAST>;
    ITEM_INTEGER<AST=StringAST>;
    ITEM_FLOAT<AST=StringAST>;
    ITEM_DOUBLE<AST=StringAST>;
    ITEM_LONG<AST=StringAST>;
    ITEM_NULL<AST=StringAST>;
    ITEM_UNINITIALIZEDTHIS<AST=ShortAST>;
    ITEM_OBJECT<AST=StringAST>;
    ITEM_UNINITIALIZED<AST=ShortAST>;
    CONSTANT_CONTINUED<AST=StringAST>;
    DEBUG_ATTRIBUTES<AST=ShortAST>;
    UNKNOWN_ATTRIBUTE_NAME<AST=StringAST>;
    BYTE;
}

{
public:
    // Over no token source, for the token names alone.
    ClassFileParser() : ClassFileParserBase() {}
}

// --- Numbers ---------------------------------------------------------------------------------

// One byte: the first character of a BYTE token's text.
u1! returns [unsigned char b = 0]
    :   { b = lookaheadByte(); } BYTE!
    ;

// Two bytes as they lie in memory (the first byte lowest), as are u4 and u8.
u2! returns [unsigned short w = 0]
{ unsigned int b1 = 0; }
    :   { b1 = lookaheadByte(); } BYTE!
        { w = static_cast<unsigned short>(b1 + lookaheadByte() * 256u); } BYTE!
    ;

u4! returns [unsigned int w = 0]
{ unsigned short w1 = 0, w2 = 0; }
    :   w1=u2 w2=u2 { w = w1 + w2 * 65536u; }
    ;

u8! returns [uint64_t w = 0]
{ unsigned int lo = 0, hi = 0; }
    :   lo=u4 hi=u4 { w = lo | (static_cast<uint64_t>(hi) << 32); }
    ;

// A count, index or length: the big-endian u2 or u4 as a number.
number16! returns [unsigned short n = 0]
{ unsigned int high = 0; }
    :   { high = lookaheadByte(); } BYTE!
        { n = static_cast<unsigned short>(high * 256u + lookaheadByte()); } BYTE!
    ;

number32! returns [unsigned int n = 0]
{ unsigned short high = 0, low = 0; }
    :   high=number16 low=number16 { n = high * 65536u + low; }
    ;

// --- The class file --------------------------------------------------------------------------

classFile! [std::string path]
{ ParseScope scope(*this); }
    :   { beginClassFile(path); }
        m:magic v:version cp:constantPool ci:classInfo f:fields me:methods a:attributes
        { classFile_AST = siblings({#m, #v, #cp, #ci, #f, #me, #a}); }
        EOF!
    ;

magic!
{ unsigned char ca = 0, fe = 0, ba = 0, be = 0; }
    :   ca=u1 fe=u1 ba=u1 be=u1 { magic_AST = magicNode(ca, fe, ba, be); }
    ;

version!
{ unsigned short minor = 0, major = 0; }
    :   minor=u2 major=u2 { version_AST = versionNode(minor, major); }
    ;

// --- Constant pool ---------------------------------------------------------------------------

constantPool!
{ unsigned short count = 0, i = 1; ChildAppender entries; }
    :   count=number16 { constantPool_AST = constantPoolNode(count, entries); }
        (   options { greedy = true; }
        :   {i < count}? e:cpInfo { i += addPoolEntry(entries, #e); }
        )*
    ;

cpInfo!
{ unsigned char tag = 0; }
    :   tag=u1
        (   options { generateAmbigWarnings = false; }
        :   {tag == 7}? constantClass { cpInfo_AST = returnAST; }
        |   {tag == 9}? constantFieldref { cpInfo_AST = returnAST; }
        |   {tag == 10}? constantMethodref { cpInfo_AST = returnAST; }
        |   {tag == 11}? constantInterfaceMethodref { cpInfo_AST = returnAST; }
        |   {tag == 8}? constantString { cpInfo_AST = returnAST; }
        |   {tag == 3}? constantInteger { cpInfo_AST = returnAST; }
        |   {tag == 4}? constantFloat { cpInfo_AST = returnAST; }
        |   {tag == 5}? constantLong { cpInfo_AST = returnAST; }
        |   {tag == 6}? constantDouble { cpInfo_AST = returnAST; }
        |   {tag == 12}? constantNameAndType { cpInfo_AST = returnAST; }
        |   {tag == 1}? constantUtf8 { cpInfo_AST = returnAST; }
        |   {tag == 2}? constantUnicode { cpInfo_AST = returnAST; }
        |   {tag == 15}? opaqueConstant[tag, 3] { cpInfo_AST = returnAST; }
        |   {tag == 16 || tag == 19 || tag == 20}? opaqueConstant[tag, 2] { cpInfo_AST = returnAST; }
        |   {tag == 17 || tag == 18}? opaqueConstant[tag, 4] { cpInfo_AST = returnAST; }
        )
    ;

constantClass!
{ unsigned short nameIndex = 0; }
    :   nameIndex=u2 { constantClass_AST = shortNode(CONSTANT_CLASS, nameIndex); }
    ;

constantFieldref!
{ unsigned short classIndex = 0, natIndex = 0; }
    :   classIndex=u2 natIndex=u2
        { constantFieldref_AST = structureNode(CONSTANT_FIELDREF, {{CLASS_INDEX, classIndex}, {NAME_AND_TYPE_INDEX, natIndex}}); }
    ;

constantMethodref!
{ unsigned short classIndex = 0, natIndex = 0; }
    :   classIndex=u2 natIndex=u2
        { constantMethodref_AST = structureNode(CONSTANT_METHODREF, {{CLASS_INDEX, classIndex}, {NAME_AND_TYPE_INDEX, natIndex}}); }
    ;

constantInterfaceMethodref!
{ unsigned short classIndex = 0, natIndex = 0; }
    :   classIndex=u2 natIndex=u2
        { constantInterfaceMethodref_AST = structureNode(CONSTANT_INTERFACEMETHODREF, {{CLASS_INDEX, classIndex}, {NAME_AND_TYPE_INDEX, natIndex}}); }
    ;

constantString!
{ unsigned short stringIndex = 0; }
    :   stringIndex=u2 { constantString_AST = structureNode(CONSTANT_STRING, {{STRING_INDEX, stringIndex}}); }
    ;

constantInteger!
{ unsigned int raw = 0; }
    :   raw=u4 { constantInteger_AST = integerConstant(raw); }
    ;

constantFloat!
{ unsigned int raw = 0; }
    :   raw=u4 { constantFloat_AST = floatConstant(raw); }
    ;

constantLong!
{ unsigned int high = 0, low = 0; }
    :   high=u4 low=u4 { constantLong_AST = longConstant(high, low); }
    ;

constantDouble!
{ uint64_t raw = 0; }
    :   raw=u8 { constantDouble_AST = doubleConstant(raw); }
    ;

constantNameAndType!
{ unsigned short nameIndex = 0, descriptorIndex = 0; }
    :   nameIndex=u2 descriptorIndex=u2
        { constantNameAndType_AST = structureNode(CONSTANT_NAMEANDTYPE, {{NAME, nameIndex}, {TYPE, descriptorIndex}}); }
    ;

// The bytes that follow, up to the length: at the end of the input the entry keeps what it has.
constantUtf8!
{ unsigned short length = 0; }
    :   length=number16 { constantUtf8_AST = utf8Constant(length); }
    ;

constantUnicode!
{ unsigned short count = 0, unit = 0; std::u16string value; }
    :   count=number16
        (   options { greedy = true; }
        :   {count > 0}? unit=u2 { appendUnit(value, unit); --count; }
        )*
        { constantUnicode_AST = unicodeConstant(std::move(value)); }
    ;

// A MethodHandle, MethodType, Dynamic, InvokeDynamic, Module or Package entry, kept whole as
// its tag byte followed by its body of fixed size.
opaqueConstant! [unsigned char tag, int size]
    :   { opaqueConstant_AST = opaqueConstantNode(tag, size); }
    ;

// --- Class info ------------------------------------------------------------------------------

classInfo!
    :   af:accessFlags tc:thisClass
        { classNameKnown(#tc); }
        sc:superClass
        { loadSuperType(#sc); }
        ifs:interfaces
        { classInfo_AST = classInfoNode(#af, #tc, #sc, #ifs); }
    ;

accessFlags!
{ unsigned short raw = 0; }
    :   raw=u2 { accessFlags_AST = shortNode(ACCESS_FLAGS, raw); }
    ;

thisClass!
{ unsigned short raw = 0; }
    :   raw=u2 { thisClass_AST = shortNode(CLASS_INFO, raw); }
    ;

superClass!
{ unsigned short raw = 0; }
    :   raw=u2 { superClass_AST = shortNode(CLASS_INFO, raw); }
    ;

interfaces!
{ unsigned short count = 0; ChildAppender kids; }
    :   count=number16 { interfaces_AST = listNode(IMPLEMENTS, kids); }
        (   options { greedy = true; }
        :   {count > 0}? e:interfaceEntry { kids.add(#e); loadSuperType(#e); --count; }
        )*
    ;

interfaceEntry!
{ unsigned short raw = 0; }
    :   raw=u2 { interfaceEntry_AST = shortNode(CLASS_INFO, raw); }
    ;

// --- Fields and methods ----------------------------------------------------------------------

fields!
{ unsigned short fields_count = 0; ChildAppender kids; }
    :   fields_count=number16 { fields_AST = listNode(FIELDS, fields_count, kids); }
        (   options { greedy = true; }
        :   {fields_count != 0}? fi:fieldInfo { kids.add(#fi); --fields_count; }
        )*
        {fields_count==0}?
    ;

fieldInfo!
{ unsigned short flags = 0, nameIndex = 0, descriptorIndex = 0, attributes_count = 0; ChildAppender list; }
    :   flags=u2 nameIndex=u2 descriptorIndex=u2 attributes_count=number16
        { fieldInfo_AST = memberNode(FIELD_INFO, flags, nameIndex, descriptorIndex, attributes_count, list); }
        attributeList[list, attributes_count]
    ;

methods!
{ unsigned short methods_count = 0; ChildAppender kids; }
    :   methods_count=number16 { methods_AST = listNode(METHODS, methods_count, kids); }
        (   options { greedy = true; }
        :   {methods_count != 0}? mi:methodInfo { kids.add(#mi); --methods_count; }
        )*
        {methods_count==0}?
    ;

methodInfo!
{ unsigned short flags = 0, nameIndex = 0, descriptorIndex = 0, attributes_count = 0; ChildAppender list; }
    :   flags=u2 nameIndex=u2 descriptorIndex=u2 attributes_count=number16
        { methodInfo_AST = memberNode(METHOD_INFO, flags, nameIndex, descriptorIndex, attributes_count, list); }
        attributeList[list, attributes_count]
    ;

// The attributes of a field or a method, appended to their list node.
attributeList! [ChildAppender& kids, unsigned short attributes_count]
    :   (   options { greedy = true; }
        :   {attributes_count > 0}? at:attribute { kids.add(#at); --attributes_count; }
        )*
        {attributes_count==0}?
    ;

// The class's own attributes.
attributes!
{ unsigned short attributes_count = 0; ChildAppender kids; }
    :   attributes_count=number16 { attributes_AST = listNode(ATTRIBUTES, attributes_count, kids); }
        (   options { greedy = true; }
        :   {attributes_count > 0}? at:attribute { kids.add(#at); --attributes_count; }
        )*
        {attributes_count == 0}?
    ;

// --- Attributes ------------------------------------------------------------------------------
// A Code attribute outside any other is parsed and checked whole, its nodes made in memory of
// their own and dropped again; the tree keeps a LazyCodeAST over its bytes instead, which builds
// the same nodes when they are first read (CodeDeferral in ClassFileParserBase.h). For every
// other attribute deferral.end() gives the tree of its rule.

attribute!
{
    CodeDeferral deferral(*this, returnAST);
    unsigned short attribute_name_index = 0;
    unsigned int attribute_length = 0;
    const std::string* name = nullptr;
}
    :   attribute_name_index=number16
        {m_oCPNodeList[attribute_name_index]->getType() == CONSTANT_UTF8}?
        { name = &attributeName(attribute_name_index); }
        attribute_length=number32
        (   options { generateAmbigWarnings = false; }
        :   {*name == "Code"}? { deferral.begin(); } codeAttribute
        |   {*name == "ConstantValue"}? constantValueAttribute
        |   {*name == "Exceptions"}? exceptionsAttribute
        |   {*name == "LineNumberTable"}? lineNumberTableAttribute
        |   {*name == "LocalVariableTable"}? localVariableTableAttribute
        |   {attribute_length == 2 && *name == "SourceFile"}? sourceFileAttribute
        |   {*name == "StackMap"}? stackMapAttribute
        |   {*name == "InnerClasses"}? innerClassesAttribute
        |   {*name == "Synthetic"}? syntheticAttribute[attribute_length]
        |   {*name == "Deprecated"}? deprecatedAttribute[attribute_length]
        |   {*name == "PMGClass"}? pmgClassAttribute
        |   {*name == "Signature"}? signatureAttribute
        |   {*name == "EnclosingMethod"}? enclosingMethodAttribute
        |   unknownAttribute[attribute_length, *name]
        )
        { attribute_AST = attributeNode(attribute_length, deferral.end()); }
    ;

codeAttribute!
{
    CodeNestingScope nesting(*this);
    unsigned short max_stack = 0, max_locals = 0, exception_table_length = 0, attribute_count = 0;
    unsigned int code_length = 0;
    std::size_t codepos = 0;
    int exceptionpos = 0, attributepos = 0;
    std::vector<unsigned char> code;
    antlr::RefAST table, debug;
    ChildAppender tableKids, debugKids;
}
    :   {m_nCodeNesting <= kMaxCodeNesting}?
        max_stack=u2 max_locals=u2 code_length=number32
        { codepos = takeBytes(code_length, code); }
        {codepos == code_length}?
        exception_table_length=number16 { table = listNode(ATTR_EXCEPTIONS, exception_table_length, tableKids); }
        (   options { greedy = true; }
        :   {exceptionpos < exception_table_length}? e:exceptionTableEntry { tableKids.add(#e); ++exceptionpos; }
        )*
        {exceptionpos == ((int)exception_table_length & 0xffff)}?
        attribute_count=number16 { debug = listNode(DEBUG_ATTRIBUTES, attribute_count, debugKids); }
        (   options { greedy = true; }
        :   {attributepos < attribute_count}? at:attribute { debugKids.add(#at); ++attributepos; }
        )*
        {attributepos == ((int)attribute_count & 0xffff)}?
        { codeAttribute_AST = codeNode(max_stack, max_locals, std::move(code), table, debug); }
    ;

exceptionTableEntry!
{ unsigned short startPc = 0, endPc = 0, handlerPc = 0, catchType = 0; }
    :   startPc=u2 endPc=u2 handlerPc=u2 catchType=u2
        {
            exceptionTableEntry_AST = structureNode(EXCEPTION_INFO,
                {{START_PC, startPc}, {END_PC, endPc}, {HANDLER_PC, handlerPc}, {CATCH_TYPE, catchType}});
        }
    ;

constantValueAttribute!
{ unsigned short raw = 0; }
    :   raw=u2 { constantValueAttribute_AST = shortNode(ATTR_CONSTANT_VALUE, raw); }
    ;

exceptionsAttribute!
{ unsigned short number_of_exceptions = 0, entrypos = 0; ChildAppender kids; }
    :   number_of_exceptions=number16 { exceptionsAttribute_AST = listNode(ATTR_EXCEPTIONS, number_of_exceptions, kids); }
        (   options { greedy = true; }
        :   {entrypos < number_of_exceptions}? e:exceptionClass { kids.add(#e); ++entrypos; }
        )*
        // A list cut short by the end of the input is a truncated file, not a shorter list.
        {entrypos == number_of_exceptions}?
    ;

exceptionClass!
{ unsigned short index = 0; }
    :   index=number16
        {index != 0}?
        { exceptionClass_AST = valueNode(EXCEPTION_CLASS, index); }
    ;

lineNumberTableAttribute!
{ unsigned short line_number_table_length = 0; int entrypos = 0; ChildAppender kids; }
    :   line_number_table_length=number16
        { lineNumberTableAttribute_AST = listNode(ATTR_LINE_NUMBER_TABLE, line_number_table_length, kids); }
        (   options { greedy = true; }
        :   {entrypos < line_number_table_length}? e:lineNumberEntry { kids.add(#e); ++entrypos; }
        )*
        {entrypos == ((int)line_number_table_length & 0xffff)}?
    ;

lineNumberEntry!
{ unsigned short startPc = 0, line = 0; }
    :   startPc=u2 line=u2
        { lineNumberEntry_AST = structureNode(LINE_NUMBER_ENTRY, {{START_PC, startPc}, {LINE_NUMBER, line}}); }
    ;

localVariableTableAttribute!
{ unsigned short local_variable_table_length = 0, entrypos = 0; ChildAppender kids; }
    :   local_variable_table_length=number16
        { localVariableTableAttribute_AST = listNode(ATTR_LOCAL_VARIABLE_TABLE, local_variable_table_length, kids); }
        (   options { greedy = true; }
        :   {entrypos < local_variable_table_length}? e:localVariableEntry { kids.add(#e); ++entrypos; }
        )*
        {entrypos == local_variable_table_length}?
    ;

localVariableEntry!
{ unsigned short startPc = 0, length = 0, nameIndex = 0, descriptorIndex = 0, index = 0; }
    :   startPc=u2 length=u2 nameIndex=u2 descriptorIndex=u2 index=u2
        {
            localVariableEntry_AST = structureNode(LOCAL_VARIABLE_TABLE_ENTRY,
                {{START_PC, startPc}, {LENGTH, length}, {NAME, nameIndex}, {TYPE, descriptorIndex}, {INDEX, index}});
        }
    ;

sourceFileAttribute!
{ unsigned short raw = 0; }
    :   raw=u2 { sourceFileAttribute_AST = shortNode(ATTR_SOURCE_FILE, raw); }
    ;

stackMapAttribute!
{ unsigned short frame_count = 0, entrypos = 0; ChildAppender kids; }
    :   frame_count=number16 { stackMapAttribute_AST = listNode(ATTR_STACK_MAP, frame_count, kids); }
        (   options { greedy = true; }
        :   {entrypos < frame_count}? f:stackMapFrame { kids.add(#f); ++entrypos; }
        )*
        {entrypos == frame_count}?
    ;

// A frame: ATTR_STACK_MAP over the locals (ATTR_STACK_MAP_LOCALS, holding the offset) and the
// stack items (ATTR_STACK_MAP_ITEMS).
stackMapFrame!
{ unsigned short offset = 0, number_of_locals = 0, number_of_stack_items = 0, entrypos = 0; ChildAppender frame, locals, items; }
    :   offset=number16 number_of_locals=number16
        {
            stackMapFrame_AST = listNode(ATTR_STACK_MAP, frame);
            frame.add(listNode(ATTR_STACK_MAP_LOCALS, offset, locals));
        }
        (   options { greedy = true; }
        :   {entrypos < number_of_locals}? l:verificationType { locals.add(#l); ++entrypos; }
        )*
        {entrypos == number_of_locals}?
        { frame.add(listNode(ATTR_STACK_MAP_ITEMS, items)); entrypos = 0; }
        number_of_stack_items=number16
        (   options { greedy = true; }
        :   {entrypos < number_of_stack_items}? s:verificationType { items.add(#s); ++entrypos; }
        )*
        {entrypos == number_of_stack_items}?
    ;

// The u2 that follows tags 7 (Object) and 8 (Uninitialized), where the input holds one.
verificationType!
{ unsigned char tag = 0; unsigned short raw = 0; bool hasIndex = false; }
    :   tag=u1
        (   options { greedy = true; }
        :   {tag == 7 || tag == 8}? raw=u2 { hasIndex = true; }
        )?
        { verificationType_AST = verificationNode(tag, raw, hasIndex); }
    ;

innerClassesAttribute!
{ unsigned short number_of_classes = 0, entrypos = 0; ChildAppender kids; }
    :   number_of_classes=number16 { innerClassesAttribute_AST = listNode(ATTR_INNER_CLASSES, number_of_classes, kids); }
        (   options { greedy = true; }
        :   {entrypos < number_of_classes}? e:innerClass { kids.add(#e); ++entrypos; }
        )*
        {entrypos == number_of_classes}?
    ;

innerClass!
{ unsigned short inner = 0, outer = 0, innerName = 0, flags = 0; }
    :   inner=u2 outer=u2 innerName=u2 flags=u2
        {
            innerClass_AST = structureNode(INNER_CLASS, {{INNER_CLASS_INFO, inner}, {OUTER_CLASS_INFO, outer},
                                                         {INNER_CLASS_NAME, innerName}, {INNER_ACCESS_FLAGS, flags}});
        }
    ;

syntheticAttribute! [unsigned int length]
    :   {length == 0}?
        { syntheticAttribute_AST = structureNode(ATTR_SYNTHETIC); }
    ;

deprecatedAttribute! [unsigned int length]
    :   {length == 0}?
        { deprecatedAttribute_AST = structureNode(ATTR_DEPRECATED); }
    ;

pmgClassAttribute!
{ unsigned short first = 0, second = 0; }
    :   first=u2 second=u2
        { pmgClassAttribute_AST = structureNode(ATTR_PMG, {{NAME, first}, {CLASS_INFO, second}}); }
    ;

signatureAttribute!
{ unsigned short raw = 0; }
    :   raw=u2 { signatureAttribute_AST = structureNode(ATTR_SIGNATURE, {{SIGNATURE_INDEX, raw}}); }
    ;

enclosingMethodAttribute!
{ unsigned short classIndex = 0, methodIndex = 0; }
    :   classIndex=u2 methodIndex=u2
        { enclosingMethodAttribute_AST = structureNode(ATTR_ENCLOSINGMETHOD, {{CLASS_INFO, classIndex}, {METHOD_INFO, methodIndex}}); }
    ;

unknownAttribute! [unsigned int length, const std::string& name]
{ std::size_t bytepos = 0; std::vector<unsigned char> bytes; }
    :   { bytepos = takeBytes(length, bytes); }
        // A body cut short by the end of the input is a truncated file, not a shorter body.
        {bytepos == length}?
        { unknownAttribute_AST = unknownAttributeNode(std::move(bytes), name); }
    ;

// ---------------------------------------------------------------------------------------------
class ClassFileLexer extends Lexer("ClassFileLexerBase");

options {
    k = 1;
    charVocabulary = '\u0000'..'\u00FF';
    importVocab = ClassFile;
    caseSensitive = true;
    testLiterals = false;
}

BYTE
    :   .
    ;
