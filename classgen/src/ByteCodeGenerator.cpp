// Forwarding method bodies and their Code attributes.
#include "ByteCodeGenerator.h"

#include "ClassFileTokenTypes.hpp"
#include "JavaTypes.h"
#include "ValueAST.h"

namespace {

typedef ClassFileTokenTypes T;

// A method can address locals 0-255 with one-byte indices; its parameters (with `this`) may take
// at most 255 slots.
const unsigned kMaxLocalIndex = 255;
const unsigned kMaxParameterSlots = 255;

// Opcodes besides the loads and returns of each type.
enum : uint8_t {
  kGetfield = 0xb4,
  kInvokevirtual = 0xb6,
  kInvokespecial = 0xb7,
};

}  // namespace

// With direct set, the body calls its target with invokespecial on `this` and the arguments;
// otherwise it loads `this`, then this.peer, and calls the target, a method whose first parameter
// is a long, with invokevirtual.
ByteCodeGenerator::ByteCodeGenerator(bool direct) : m_bDirect(direct) {}

// --- Bookkeeping ----------------------------------------------------------------------------

void ByteCodeGenerator::pushStack(uint16_t n) {
  // The check is done in unsigned arithmetic before adding, so the 16-bit depth cannot wrap.
  // m_maxStack keeps the highest depth reached, which becomes the Code attribute's MAXSTACK.
  if (static_cast<unsigned>(m_depth) + n > 0xffffu) throw ByteCodeException("ByteCodeGenerator stack overflow");
  m_depth = static_cast<uint16_t>(m_depth + n);
  if (m_maxStack < m_depth) m_maxStack = m_depth;
}

void ByteCodeGenerator::popStack(uint16_t n) {
  // A pop of more slots than are on the stack throws instead of wrapping below zero.
  if (n > m_depth) throw ByteCodeException("ByteCodeGenerator stack underflow");
  m_depth = static_cast<uint16_t>(m_depth - n);
}

void ByteCodeGenerator::noteLocal(uint16_t index) {
  // max_locals is one past the highest slot used. For example, a long in locals 3 and 4 calls this
  // with 4 last, giving 5.
  if (index >= m_maxLocals) m_maxLocals = static_cast<uint16_t>(index + 1);
}

void ByteCodeGenerator::emitByte(uint8_t b) {
  m_code.push_back(b);
  // m_codeLength is kept in step with m_code, one count per byte pushed.
  m_codeLength = static_cast<uint16_t>(m_codeLength + 1);
}

void ByteCodeGenerator::emitU2(uint16_t v) {
  // Class files store two-byte operands high byte first: 0x0123 is emitted as 0x01, then 0x23.
  emitByte(static_cast<uint8_t>(v >> 8));
  emitByte(static_cast<uint8_t>(v & 0xff));
}

// --- Descriptors ----------------------------------------------------------------------------

uint16_t ByteCodeGenerator::slotSize(const std::string& descriptor) {
  // Only a single-letter descriptor is looked up in the primitive table. Any longer text, such as
  // an object or array type, takes the slots of a reference.
  const JavaType* primitive = descriptor.size() == 1 ? javaPrimitive(descriptor[0]) : nullptr;
  return primitive ? primitive->slots : kJavaReference.slots;
}

// Reads the parameter texts in order through DescriptorCursor, one text per parameter. A
// descriptor without a parameter list, with a malformed parameter or without a proper close throws
// ByteCodeException.
std::vector<std::string> ByteCodeGenerator::parameterTypes(const std::string& methodDescriptor) {
  std::vector<std::string> types;
  DescriptorCursor cursor(methodDescriptor);
  if (!cursor.isMethod()) throw ByteCodeException("not a method descriptor: \"" + methodDescriptor + "\"");
  while (cursor.hasParameter()) {
    const TypeDescriptor parameter = cursor.nextParameter();
    if (!parameter.wellFormed)
      throw ByteCodeException("bad parameter in method descriptor \"" + methodDescriptor + "\"");
    types.emplace_back(parameter.text);
  }
  if (!cursor.closed()) throw ByteCodeException("not a method descriptor: \"" + methodDescriptor + "\"");
  return types;
}

std::string ByteCodeGenerator::returnType(const std::string& methodDescriptor) {
  // The result is the text after the first ')': "(IJ)D" gives "D". A ')' at the end gives "",
  // which emitForwardingBody rejects.
  const std::size_t paren = methodDescriptor.find(')');
  if (paren == std::string::npos) throw ByteCodeException("not a method descriptor: \"" + methodDescriptor + "\"");
  return methodDescriptor.substr(paren + 1);
}

std::string ByteCodeGenerator::memberDescriptor(uint16_t index, const char* what) const {
  // Follows the index to a member reference, then its NameAndType, then its Utf8 descriptor. Each
  // missing link throws, with `what` naming the reference in the message.
  if (!m_pool) throw ByteCodeException("no constant pool for the method body");
  const EntryHandle& ref = m_pool->at(index);
  // Any kind of member reference passes here, field or method.
  const MemberRefEntry* member = ref ? dynamic_cast<const MemberRefEntry*>(ref.get()) : nullptr;
  if (!member)
    throw ByteCodeException(std::string("the ") + what + " index " + std::to_string(index) +
                            " names no member reference");
  const EntryHandle nameAndType = m_pool->at(member->getNameAndTypeIndex(), kTagNameAndType);
  if (!nameAndType)
    throw ByteCodeException(std::string("the ") + what + " at index " + std::to_string(index) +
                            " has no name and type");
  const uint16_t descriptorIndex = static_cast<const NameAndTypeEntry*>(nameAndType.get())->getDescriptorIndex();
  const EntryHandle descriptor = m_pool->at(descriptorIndex, kTagUtf8);
  if (!descriptor)
    throw ByteCodeException(std::string("the ") + what + " at index " + std::to_string(index) + " has no descriptor");
  return descriptor->getText();
}

std::string ByteCodeGenerator::targetDescriptor() const {
  // setTarget must have given a target, or the body cannot be built.
  if (!m_targetRef) throw ByteCodeException("no method to invoke");
  return memberDescriptor(m_targetRef->getIndex(), "invoked method");
}

// --- Instructions ---------------------------------------------------------------------------

uint16_t ByteCodeGenerator::emitLoadLocal(char type, uint16_t index) {
  // 'A' loads a reference; a letter of no type with values loads as an int.
  const JavaType* kind = type == 'A' ? &kJavaReference : javaPrimitive(type);
  // 'V' and letters outside the table fall back to an int load, so any letter gets some load
  // instruction.
  if (!kind || kind->slots == 0) kind = javaPrimitive('I');
  const bool wide = kind->slots == 2;
  // Both slots of a two-slot value must be addressable with one byte. A long at local 255 is
  // rejected because its second half would be 256.
  if (index > kMaxLocalIndex || (wide && index + 1u > kMaxLocalIndex))
    throw ByteCodeException("local variable " + std::to_string(index) + " is beyond the 256 locals of a method");
  pushStack(1);
  noteLocal(index);
  if (wide) {
    pushStack(1);
    noteLocal(static_cast<uint16_t>(index + 1));
  }
  // Locals 0-3 use the one-byte short forms, base opcode plus index (local 2 is loadZeroOpcode +
  // 2). Higher locals use the general opcode followed by a one-byte index.
  if (index <= 3) {
    emitByte(static_cast<uint8_t>(kind->loadZeroOpcode + index));
  } else {
    emitByte(kind->loadOpcode);
    emitByte(static_cast<uint8_t>(index));
  }
  // Returns the last slot the value occupies; the caller adds 1 to get the next local. A long
  // loaded at 1 returns 2, so the next parameter is at 3.
  return wide ? static_cast<uint16_t>(index + 1) : index;
}

void ByteCodeGenerator::emitGetField(const EntryHandle& fieldRef) {
  if (!fieldRef) throw ByteCodeException("no peer field to load");
  const uint16_t index = fieldRef->getIndex();
  // getfield replaces the object reference, which was counted as one slot, with the field's value.
  // Only a two-slot field needs one more slot.
  if (slotSize(memberDescriptor(index, "field")) == 2) pushStack(1);
  emitByte(kGetfield);
  emitU2(index);
}

void ByteCodeGenerator::emitInvokeVirtual(uint16_t argSlots) {
  // The invoke pops the receiver and every argument slot. The result is pushed separately by the
  // caller.
  popStack(argSlots);
  emitByte(kInvokevirtual);
  emitU2(m_targetRef ? m_targetRef->getIndex() : 0);
}

void ByteCodeGenerator::emitInvokeSpecial(uint16_t argSlots) {
  popStack(argSlots);
  emitByte(kInvokespecial);
  emitU2(m_targetRef ? m_targetRef->getIndex() : 0);
}

void ByteCodeGenerator::emitReturn(const JavaType& type) {
  // The return pops the value's slots, so the depth tracking ends where the body began.
  popStack(type.slots);
  emitByte(type.returnOpcode);
}

// Byte, char, short and boolean results all share the int return; the switch below maps them here.
void ByteCodeGenerator::emitIReturn() { emitReturn(*javaPrimitive('I')); }

void ByteCodeGenerator::emitFReturn() { emitReturn(*javaPrimitive('F')); }

void ByteCodeGenerator::emitAReturn() { emitReturn(kJavaReference); }

void ByteCodeGenerator::emitLReturn() { emitReturn(*javaPrimitive('J')); }

void ByteCodeGenerator::emitDReturn() { emitReturn(*javaPrimitive('D')); }

void ByteCodeGenerator::emitVoidReturn() { emitReturn(*javaPrimitive('V')); }

// --- The body ---------------------------------------------------------------------------------

void ByteCodeGenerator::setTarget(const EntryHandle& targetRef, const MemberHandle& peerField) {
  // The peer reference is cleared first, so a body without a FieldInfoBuilder peer, or without a
  // pool, ends up with none. A forwarding (non-direct) body then throws in emitGetField. The
  // counters restart for each body.
  m_peerFieldRef.reset();
  if (peerField) {
    FieldInfoBuilder* field = dynamic_cast<FieldInfoBuilder*>(peerField.get());
    if (field && m_pool) m_peerFieldRef = field->fieldRef(*m_pool);
  }
  m_targetRef = targetRef;
  m_maxStack = 0;
  m_depth = 0;
  m_maxLocals = 0;
  m_codeLength = 0;
}

void ByteCodeGenerator::emitForwardingBody() {
  const std::string descriptor = targetDescriptor();
  std::vector<std::string> params = parameterTypes(descriptor);
  const std::string result = returnType(descriptor);

  // The invoked method's parameters with `this` must fit the locals of a method.
  unsigned slots = 1;
  for (const std::string& p : params) slots += slotSize(p);
  if (slots > kMaxParameterSlots)
    throw ByteCodeException("the method " + descriptor + " needs " + std::to_string(slots) +
                            " parameter slots; a method has at most 255");

  // `local` is the next local to read an argument from. argSlots counts the stack slots the invoke
  // will pop, starting with the receiver.
  uint16_t local = 1;
  uint16_t argSlots = 1;
  // This first load of local 0 is the receiver of the invoke.
  emitLoadLocal('A', 0);
  std::size_t first = 0;
  // The second `this` is consumed by getfield, which leaves the long peer behind it. That long
  // fills the target's first parameter, so the loop skips params[0] and argSlots counts the peer's
  // two slots.
  if (!m_bDirect) {
    emitLoadLocal('A', 0);
    emitGetField(m_peerFieldRef);
    // The invoked native method's first parameter is the peer, already on the stack.
    if (params.empty() || params[0] != "J")
      throw ByteCodeException("the native method " + descriptor + " takes no peer");
    first = 1;
    argSlots = static_cast<uint16_t>(argSlots + 2);
  }
  // Arguments come from consecutive locals in the target's parameter order. For example, a direct
  // body for (ILjava/lang/String;J)V emits iload_1, aload_2, lload_3; argSlots ends at 5 and
  // max_locals at 5.
  for (std::size_t i = first; i < params.size(); ++i) {
    const std::string& p = params[i];
    argSlots = static_cast<uint16_t>(argSlots + slotSize(p));
    const char letter = p.size() == 1 ? p[0] : 'A';
    local = emitLoadLocal(letter, local);
    local = static_cast<uint16_t>(local + 1);
  }
  if (m_bDirect)
    emitInvokeSpecial(argSlots);
  else
    emitInvokeVirtual(argSlots);
  // The invoked method's result.
  pushStack(result.empty() ? 0 : slotSize(result));

  // An unknown single letter leaves the switch and reaches the throw below.
  if (result.size() == 1) {
    switch (result[0]) {
      case 'B':
      case 'C':
      case 'I':
      case 'S':
      case 'Z':
        return emitIReturn();
      case 'D':
        return emitDReturn();
      case 'F':
        return emitFReturn();
      case 'J':
        return emitLReturn();
      case 'V':
        return emitVoidReturn();
    }
  } else if (result.size() > 1) {
    // A longer result must be exactly one well-formed field descriptor; the length comparison
    // rejects text trailing after it.
    const TypeDescriptor reference = readFieldDescriptor(result, 0);
    if (reference.wellFormed && reference.text.size() == result.size()) return emitAReturn();
  }
  throw ByteCodeException("bad return type in method descriptor \"" + descriptor + "\"");
}

antlr::RefAST ByteCodeGenerator::buildCodeAttribute(const PoolHandle& pool, const EntryHandle& targetRef,
                                                    const MemberHandle& peerField) {
  // The pool is set before setTarget because setTarget needs it to get the peer's Fieldref.
  m_pool = pool;
  setTarget(targetRef, peerField);
  emitForwardingBody();

  // Builds ATTRIBUTE_INFO_LENGTH over ATTR_CODE, whose children are max stack, max locals, the
  // bytes, an exception count of 0 and no debug attributes. This is the order AttributeShape
  // checks for a Code attribute.
  antlr::RefAST root(new IntAST(T::ATTRIBUTE_INFO_LENGTH, static_cast<int32_t>(attributeLength())));
  const antlr::RefAST code(new StringAST(T::ATTR_CODE, std::string()));
  root->setFirstChild(withChildren(
      code,
      {antlr::RefAST(new ShortAST(T::MAXSTACK, m_maxStack)), antlr::RefAST(new ShortAST(T::MAXLOCALS, m_maxLocals)),
       antlr::RefAST(new ByteArrayAST(T::CODE_BYTES, m_code)), antlr::RefAST(new ShortAST(T::ATTR_EXCEPTIONS, 0)),
       antlr::RefAST(new ShortAST(T::DEBUG_ATTRIBUTES, 0))}));
  return root;
}
