// The text and the file protocol that interface implementations and delegators share.
#include "EmitterText.h"

#include "ClassBuilderBase.h"
#include "ClassBytesSink.h"
#include "ClassFileParser.hpp"
#include "ClassFileWriter.hpp"
#include "ClassRepository.h"
#include "CppNames.h"
#include "GenerationLog.h"
#include "ProxyGenerator.h"
#include "StringHelpers.h"
#include "TypeMapping.h"

#include <antlr/ANTLRException.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <map>
#include <utility>

namespace classgen_text {

const char* const kHelper = "::jni_helpers::JNIEnvHelper::";

TextStream::TextStream() : std::ostream(nullptr) { rdbuf(&m_buffer); }

TextStream::~TextStream() { recycleTextBuffer(std::move(m_buffer.text)); }

void TextStream::reserve(std::size_t size) {
  if (m_buffer.text.empty() && m_buffer.text.capacity() < size)
    m_buffer.text = takeTextBuffer(size);
  else
    m_buffer.text.reserve(size);
}

std::string TextStream::take() {
  std::string text;
  text.swap(m_buffer.text);
  return text;
}

ClassNames classNames(ProxyGenerator& generator, const std::string& suffix) {
  ClassNames names;
  generator.makePackageParts();
  names.parts = generator.m_packageParts;
  names.simple = simpleCppName(generator.m_javaClassName);
  names.className = names.simple + suffix;
  names.nativeNamespace = names.className + nativeSuffix;
  names.qualifiedPrefix = "CPP_Java_Bridge::";
  // The class that stands for the Java type in "defproxies.h" (recorded for it): a C++ object
  // passed where that type is expected converts to it as to a base class.
  const std::string javaType = cppTypeName("L" + replaceChar(generator.m_javaClassName, '.', '/') + ";", false);
  names.bases = "public ::jni_helpers::JNIInterface";
  names.copyInitializers = "JNIInterface(o)";
  if (javaType != "jstring") {
    names.bases += ", public " + javaType;
    // Every base named, the virtual JObject_t first: compilers warn about a copy constructor
    // that leaves a base to its default constructor.
    names.copyInitializers = "JObject_t(o),JNIInterface(o)," + javaType + "(o)";
  }
  for (const std::string& part : names.parts) {
    names.qualifiedPrefix += namespaceName(part) + "::";
    names.packagePath += part + "/";
    names.packageDots += part + ".";
  }
  return names;
}

void initializeFactory(antlr::ASTFactory& factory) {
  ClassFileParser::initializeASTFactory(factory);
  factory.setMaxNodeType(99);
}

bool classBytes(const antlr::RefAST& tree, antlr::ASTFactory& factory, std::string& bytes) {
  ClassBytesSink sink;
  ClassFileWriter writer(sink.getStream());
  writer.setASTFactory(&factory);
  writer.classFile(tree);
  if (writer.hadErrors()) return false;
  bytes = sink.rawBytes();
  return true;
}

std::size_t sourceTextSize(const std::string& classBytes, std::size_t records) {
  // Besides the bytes, a native function and its forwarding code take one to two and a half
  // thousand characters (java.util's implementations and delegators).
  return ClassBytesSink::textSize(classBytes.size()) + records * 2048 + 4096;
}

std::size_t headerTextSize(std::size_t records) {
  // Two to four hundred characters of declarations per native function.
  return records * 384 + 4096;
}

void makeNativeNames(ProxyGenerator& generator, const std::set<MethodDescriptor>& records,
                     const std::string& namingClass) {
  std::map<std::string, int> nativeNameUses;
  for (const MethodDescriptor& record : records) {
    if (record.isNative()) ++nativeNameUses[record.getName()];
  }
  generator.m_nativeNames.clear();
  std::map<std::string, int> functionNameUses;
  for (const MethodDescriptor& record : records) {
    if (!record.isNative()) continue;
    const std::string function =
        jniFunctionName(record.getName(), record.getSignature(), namingClass, nativeNameUses[record.getName()] > 1);
    generator.m_nativeNames[record.getName() + record.getSignature()] = function;
    ++functionNameUses[function];
  }
  // Methods that differ in their results only (covariant redeclarations) have one JNI name; the
  // thunks, C++ functions bound through the methods table, get the mangled result too.
  for (const MethodDescriptor& record : records) {
    if (!record.isNative()) continue;
    std::string& function = generator.m_nativeNames[record.getName() + record.getSignature()];
    if (functionNameUses[function] > 1) {
      const std::string descriptor = record.getSignature();
      function += "__" + jniMangle(descriptor.substr(descriptor.rfind(')') + 1));
    }
  }
}

void writeSourceHead(TextStream& source, ProxyGenerator& generator, const std::set<MethodDescriptor>& records,
                     const ClassNames& names, bool includeStdafx, const std::string& javaClassName,
                     const std::string& classBytes) {
  genBanner(source);
  if (includeStdafx) source << "#include \"stdafx.h\"\n";
  source << "#include \"defproxies.h\"\n\n\n";
  source << "const JNINativeMethod " << names.qualifiedClass() << "::methods[] = {\n";
  for (const MethodDescriptor& record : records) {
    if (!record.isNative()) continue;
    const std::string descriptor = record.getSignature();
    // RegisterNatives takes the names as the class file holds them (modified UTF-8).
    source << indentation(1) << "{(char*)" << cppStringLiteral(record.getName(), true) << ", (char*)"
           << cppStringLiteral(descriptor, true) << ", \n";
    source << indentation(1) << " (void*)" << names.qualifiedPrefix << names.nativeNamespace
           << "::" << generator.m_nativeNames[record.getName() + descriptor] << "},\n";
  }
  source << "};\n\n";
  source << "namespace CPP_Java_Bridge{\n";
  source << "using namespace ::jni_helpers;\n";
  for (std::size_t i = 1; i <= names.depth(); ++i)
    source << indentation(i) << "namespace " << namespaceName(names.parts[i - 1]) << "{\n";
  source << "const char* " << names.className << "::_clazzName = " << cppStringLiteral(javaClassName) << ";\n";
  source << "const unsigned char " << names.className << "::bytes[] = {\n";
  ClassBytesSink::appendText(classBytes, source.text());
  source << "};\n";
}

void writeSourceTail(std::ostream& source, const ClassNames& names) {
  source << std::string(names.depth() + 1, '}') << "\n";
}

void writeRethrowingCatch(std::ostream& source) {
  source << indentation(1) << "}catch(::jni_helpers::JVMException e){\n";
  source << indentation(2) << "throw ::jni_helpers::JVMException(e.getMessage(), e);\n";
  source << indentation(1) << "}catch(...){\n";
  source << indentation(2) << "throw ::jni_helpers::JVMException(\"System Error\");\n";
  source << indentation(1) << "}\n";
}

bool returnsReference(const std::string& descriptor) {
  const std::size_t paren = descriptor.rfind(')');
  return paren != std::string::npos && paren + 1 < descriptor.size() &&
         (descriptor[paren + 1] == 'L' || descriptor[paren + 1] == '[');
}

std::string parameterLines(const std::vector<std::string>& parameters) {
  std::string text;
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    if (k) text += ", \n";
    text += indentation(1) + parameters[k];
  }
  return text;
}

std::string variadicArguments(const std::string& descriptor, std::size_t first, bool wrapped) {
  const std::vector<char> objects = objectParamFlags(descriptor);
  std::string text;
  for (std::size_t k = first; k < objects.size(); ++k)
    text += std::string(", ") + (wrapped && objects[k] ? "(jobject)" : "") + "p" + std::to_string(k);
  return text;
}

void writeJavaCallingMethod(std::ostream& source, const ClassNames& names, const std::string& result,
                            const std::string& object, const std::string& cppName, const std::string& javaName,
                            const std::string& descriptor) {
  // A JNI type is returned as the call gives it (an array as its local reference); any other
  // type of an object or array result wraps the object.
  const bool wrapped = returnsReference(descriptor) && result != jniMethodType(descriptor);
  const bool cast = !wrapped && returnsReference(descriptor) && result != "jobject";
  std::vector<std::string> parameters;
  const std::vector<std::string> types = methodHelperParams(descriptor);
  for (std::size_t k = 0; k < types.size(); ++k) parameters.push_back(types[k] + " p" + std::to_string(k));
  source << result << " " << names.className << "::" << cppName << "\n";
  source << "(\n" << parameterLines(parameters) << "\n)\n{\n";
  source << indentation(1) << "try{\n";
  if (wrapped) source << indentation(2) << "JObject_t result;\n";
  source << indentation(2) << "jclass objClass = " << kHelper << "GetObjectClass(" << object << ");\n";
  source << indentation(2) << "jmethodID mthID = " << kHelper << "GetMethodID(objClass, " << cppStringLiteral(javaName)
         << ", " << cppStringLiteral(descriptor) << ");\n";
  source << indentation(2) << kHelper << "DeleteLocalRef(objClass);\n";
  source << indentation(2);
  if (wrapped)
    source << "jobject o = ";
  else if (result != "void")
    source << "return " << (cast ? "(" + result + ")" : std::string());
  source << kHelper << "Call" << methodCallType(descriptor) << "Method(" << object << ", mthID"
         << variadicArguments(descriptor, 0, true) << ");\n";
  if (wrapped) {
    source << indentation(2) << "result = JObject_t(o);\n";
    source << indentation(2) << kHelper << "DeleteLocalRef(o);\n";
    source << indentation(2) << "return result;\n";
  }
  writeRethrowingCatch(source);
  source << "}\n";
}

std::set<std::string> ownMemberNames(const ClassNames& names) {
  return {names.className, "methods",      "bytes",     "_clazzName", "JNIInterface", "Receiver", "init",
          "endJavaCalls",  "getDelegator", "JObject_t", "Assign",     "AssignResult", "clear",    "isNullObject"};
}

namespace {

// How the C++ method's result `from` (a result descriptor) becomes a native's result `to`.
// kChecked: between two classes neither of which fits the other, as the erasure of generic
// types leaves them (Scala's repr()Sorted beside repr()Subtractable): the object is tested, as
// a bridge method's cast tests it.
enum class Conversion { kNone, kSame, kWidened, kChecked, kBoxed };

Conversion conversion(const std::string& from, const std::string& to) {
  if (from == to) return Conversion::kSame;
  if (from.empty() || to.empty() || from == "V" || to == "V") return Conversion::kNone;
  const JavaType* primitive = javaPrimitive(from[0]);
  if (primitive)
    return to[0] == 'L' && ClassBuilderBase::valueFits(std::string("L") + primitive->boxClass + ";", to)
               ? Conversion::kBoxed
               : Conversion::kNone;
  if (ClassBuilderBase::valueFits(from, to)) return Conversion::kWidened;
  return from[0] == 'L' && to[0] == 'L' ? Conversion::kChecked : Conversion::kNone;
}

}  // namespace

CppMethods::CppMethods(const std::set<MethodDescriptor>& records,
                       const std::function<bool(const MethodDescriptor&)>& forwarded, const ClassNames& names) {
  // The Java methods by name and C++ parameter list, and every Java name its C++ name.
  std::set<std::string> taken = ownMemberNames(names);
  std::map<std::string, std::string> cppNames;
  std::map<std::string, std::vector<const MethodDescriptor*>> groups;
  std::vector<std::string> groupOrder;
  for (const MethodDescriptor& record : records) {
    if (!forwarded(record)) continue;
    if (!cppNames.count(record.getName())) cppNames[record.getName()] = takeMemberName(taken, record.getName());
    std::string key = record.getName() + "(";
    for (const std::string& type : methodHelperParams(record.getSignature())) key += type + ",";
    std::vector<const MethodDescriptor*>& group = groups[key];
    if (group.empty()) groupOrder.push_back(key);
    group.push_back(&record);
  }
  // Within each group, C++ methods one after the other: the one whose result converts to the
  // most of those left stands for them (of those, the one that needs the fewest tests). The first
  // of them in descriptor order keeps the Java name's C++ name; the others take new ones.
  for (const std::string& key : groupOrder) {
    std::vector<const MethodDescriptor*> left = groups[key];
    std::map<std::string, std::vector<const MethodDescriptor*>> chosen;  // by the descriptor it takes
    while (!left.empty()) {
      std::size_t best = 0;
      std::vector<const MethodDescriptor*> bestCovered;
      std::size_t bestChecked = 0;
      for (std::size_t i = 0; i < left.size(); ++i) {
        std::vector<const MethodDescriptor*> covered;
        std::size_t checked = 0;
        const std::string from = ClassBuilderBase::resultOf(left[i]->getSignature());
        for (const MethodDescriptor* other : left) {
          const Conversion how = conversion(from, ClassBuilderBase::resultOf(other->getSignature()));
          if (how != Conversion::kNone) covered.push_back(other);
          if (how == Conversion::kChecked) ++checked;
        }
        if (covered.size() > bestCovered.size() || (covered.size() == bestCovered.size() && checked < bestChecked)) {
          best = i;
          bestCovered.swap(covered);
          bestChecked = checked;
        }
      }
      chosen[left[best]->getSignature()] = bestCovered;
      for (const MethodDescriptor* covered : bestCovered) left.erase(std::find(left.begin(), left.end(), covered));
    }
    const std::string javaName = chosen.begin()->second.front()->getName();
    bool first = true;
    for (const auto& method : chosen) {
      m_methods.push_back(
          CppMethod{first ? cppNames[javaName] : takeMemberName(taken, cppNames[javaName]), javaName, method.first});
      first = false;
      for (const MethodDescriptor* covered : method.second)
        m_positions[covered->getName() + covered->getSignature()] = m_methods.size() - 1;
    }
  }
}

const CppMethod* CppMethods::of(const std::string& javaName, const std::string& descriptor) const {
  const auto found = m_positions.find(javaName + descriptor);
  return found == m_positions.end() ? nullptr : &m_methods[found->second];
}

void writeThunkReturn(std::ostream& source, const std::string& descriptor, const CppMethod& method,
                      const std::string& cppResult, const std::string& call) {
  const std::string result = jniMethodType(descriptor);
  const Conversion how =
      conversion(ClassBuilderBase::resultOf(method.descriptor), ClassBuilderBase::resultOf(descriptor));
  source << indentation(2);
  if (result == "void") {
    source << call << ";\n";
  } else if (how == Conversion::kChecked) {
    // The object must be one of the result's class (or null): else Java gets a ClassCastException.
    const std::string to = ClassBuilderBase::resultOf(descriptor);
    const std::string expected = to.substr(1, to.size() - 2);
    source << "JObject_t result = " << call << ";\n";
    source << indentation(2) << "jclass expected = " << kHelper << "FindClass(" << cppStringLiteral(expected) << ");\n";
    source << indentation(2) << "const bool fits = " << kHelper << "IsInstanceOf(result, expected) != JNI_FALSE;\n";
    source << indentation(2) << kHelper << "DeleteLocalRef(expected);\n";
    source << indentation(2) << "if(!fits){\n";
    source << indentation(3) << kHelper << "ThrowNew("
           << cppStringLiteral("The C++ method's result is no " + replaceChar(expected, '/', '.') + ".")
           << ", \"java/lang/ClassCastException\");\n";
    source << indentation(3) << "return 0;\n";
    source << indentation(2) << "}\n";
    source << indentation(2) << "return receiver.result(result);\n";
  } else if (how == Conversion::kBoxed) {
    // As a bridge method boxes it: the wrapper class's valueOf.
    const JavaType& primitive = *javaPrimitive(ClassBuilderBase::resultOf(method.descriptor)[0]);
    const std::string box = primitive.boxClass;
    const char member = static_cast<char>(std::tolower(static_cast<unsigned char>(primitive.letter)));
    source << "jvalue value;\n";
    source << indentation(2) << "value." << member << " = " << call << ";\n";
    source << indentation(2) << "jclass box = " << kHelper << "FindClass(" << cppStringLiteral(box) << ");\n";
    source << indentation(2) << "jobject boxed = " << kHelper << "CallStaticObjectMethodA(box, " << kHelper
           << "GetStaticMethodID(box, \"valueOf\", "
           << cppStringLiteral(std::string("(") + primitive.letter + ")L" + box + ";") << "), &value);\n";
    source << indentation(2) << kHelper << "DeleteLocalRef(box);\n";
    source << indentation(2) << "return boxed;\n";
  } else if (returnsReference(method.descriptor) && cppResult != jniMethodType(method.descriptor)) {
    // A wrapper: Java gets a local reference that lives until it has taken the result.
    source << "return " << (result == "jobject" ? "" : "(" + result + ")") << "receiver.result(" << call << ");\n";
  } else {
    // The same primitive type, or a JNI reference type that is the result's or converts to it.
    source << "return " << call << ";\n";
  }
}

void writeThunkStart(std::ostream& source) {
  source << "{\n";
  source << indentation(1) << "if(!" << kHelper << "isInitialized())\n";
  source << indentation(2) << kHelper << "init(env);\n";
  source << indentation(1) << "try{\n";
}

void writeReceiver(std::ostream& source) {
  source << indentation(2) << "::jni_helpers::JNIInterface::Receiver receiver(peer, KAVRIN_NATIVE_FRAME());\n";
}

void writeGonePeerCheck(std::ostream& source, const std::string& descriptor) {
  const std::string fallback = defaultReturnStatement(descriptor);
  writeReceiver(source);
  source << indentation(2) << "if(!receiver){\n";
  source << indentation(3) << kHelper
         << "ThrowNew(\"The C++ object of this Java object no longer exists.\", "
            "\"java/lang/IllegalStateException\");\n";
  source << indentation(3) << (fallback.empty() ? std::string("return;") : fallback) << "\n";
  source << indentation(2) << "}\n";
}

std::string receiverCall(const ClassNames& names, const std::string& cppName, const std::string& descriptor) {
  // Java has made sure of an object argument's class.
  const std::string arguments = genNativeCallArgs(descriptor, 1, [](const std::string& type, const std::string& name) {
    return "receiver.argument<" + type + ">(" + name + ")";
  });
  return "((" + names.qualifiedClass() + "*)receiver.get())->" + cppName + "(" + arguments + ")";
}

void writeThunkEnd(std::ostream& source, const std::string& descriptor) {
  // A Java exception gets back to Java as it was thrown: the same object, of its own class. Any
  // other failure reaches Java with the C++ exception's own message below the fixed first line.
  const std::string failure = "::jni_helpers::CSmartString(\"An error in the native code.\\n\") + ";
  source << indentation(1) << "}catch(const ::jni_helpers::JVMException& e){\n";
  source << indentation(2) << "if(" << kHelper << "Throw(e.getThrowable()) != JNI_OK)\n";
  source << indentation(3) << kHelper << "ThrowNew(" << failure << "e.getMessage());\n";
  source << indentation(1) << "}catch(const ::jni_helpers::BaseException& e){\n";
  source << indentation(2) << kHelper << "ThrowNew(" << failure << "e.getMessage());\n";
  source << indentation(1) << "}catch(const ::std::exception& e){\n";
  source << indentation(2) << kHelper << "ThrowNew(" << failure << "::jni_helpers::CSmartString(e.what()));\n";
  source << indentation(1) << "}catch(...){\n";
  source << indentation(2) << kHelper << "ThrowNew(\"An error in the native code.\");\n";
  source << indentation(1) << "}\n";
  const std::string fallback = defaultReturnStatement(descriptor);
  if (!fallback.empty()) source << indentation(1) << fallback << "\n";
  source << "}\n";
}

std::string initArguments() {
  return "methods, sizeof(methods)/sizeof(JNINativeMethod), reinterpret_cast<const signed char*>(bytes), "
         "sizeof(bytes)";
}

void writeHeaderHead(std::ostream& header, const ClassNames& names) {
  const std::size_t n = names.depth();
  genBanner(header);
  header << "#pragma once\n\n";
  header << "#include \"JNIInteface.h\"\n\n";
  header << "namespace CPP_Java_Bridge{\n";
  for (std::size_t i = 1; i <= n; ++i)
    header << indentation(i) << "namespace " << namespaceName(names.parts[i - 1]) << "{\n";
  // What a user who derives from the class must know.
  header << indentation(n)
         << "// Java may call an object of this class from any thread until it ends. A class derived\n";
  header << indentation(n)
         << "// from it stops those calls first in its destructor: ~MyClass() { endJavaCalls(); ... }\n";
  writeClassOpening(header, indentation(n), names.className + ": " + names.bases + "{");
  header << indentation(n + 1) << "static const JNINativeMethod methods[];\n";
  header << indentation(n + 1) << "static const unsigned char bytes[];\n";
  header << indentation(n + 1) << "static const char* _clazzName;\n";
  header << indentation(n) << "public:\n";
}

void writeHeaderTail(std::ostream& header, ProxyGenerator& generator, const std::set<MethodDescriptor>& records,
                     const ClassNames& names) {
  header << indentation(names.depth()) << "};\n";
  header << "namespace " << names.nativeNamespace << "{ extern \"C\" {\n";
  for (const MethodDescriptor& record : records) {
    if (!record.isNative()) continue;
    const std::string descriptor = record.getSignature();
    header << jniMethodType(descriptor) << " JNICALL " << generator.m_nativeNames[record.getName() + descriptor]
           << "(JNIEnv *, jobject";
    for (const std::string& type : jniMethodParams(descriptor)) header << ", " << type;
    header << ");\n";
  }
  header << "}}\n";
  header << std::string(names.depth() + 1, '}') << "\n";
}

bool writeClassFiles(ProxyGenerator& generator, const std::string& directory, bool includeStdafx, const FileKind& kind,
                     const TextBuilder& build, std::set<std::string>& written) {
  if (!generator.openOutputFiles(directory, kind.suffix)) return false;

  const std::string& className = generator.m_javaClassName;
  const antlr::RefAST tree =
      generator.loadTree(className, std::string(), ProxyGenerator::kMissingFlag | ProxyGenerator::kNativeFlag);
  if (tree && kind.interfacesOnly && !generator.m_bIsInterface) {
    generator.closeOutputFiles();
    return false;
  }

  // Nothing escapes: a failed build is logged and leaves both files empty.
  std::string failure;
  ClassTexts texts;
  bool ok = false;
  try {
    if (!tree)
      failure = generator.m_strLoadProblem.empty() ? "the class file cannot be loaded" : generator.m_strLoadProblem;
    else if (!(ok = build(tree, includeStdafx, texts)))
      failure = "the generated class file has errors";
  } catch (const antlr::ANTLRException& e) {
    failure = e.getMessage().empty() ? e.toString() : e.getMessage();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }

  // The files are written without what the missing super types would give, and with each type
  // of a cycle of super types once; the class is a problem of the run all the same.
  std::vector<std::string> lines;
  for (const std::string& missing : texts.missingTypes) {
    const std::string dotted = replaceChar(missing, '/', '.');
    const std::string unreadable = ClassRepository::unreadableReason(missing);
    if (!unreadable.empty()) lines.push_back(kLogCannotProcess + dotted + ": " + unreadable);
    lines.push_back(kind.missingTypePrefix + dotted + " (of " + className + ")");
  }
  for (const std::string& cycle : texts.cycleTypes)
    lines.push_back(kLogSuperTypeCycle + replaceChar(cycle, '/', '.') + " is its own super type (of " + className +
                    ")");
  if (!texts.missingTypes.empty() || !texts.cycleTypes.empty()) generator.m_bIncomplete = true;
  if (!ok) lines.push_back(kind.failurePrefix + className + ": " + failure);
  if (!lines.empty()) appendLogLines(directory, lines);

  if (ok) {
    generator.m_pHeader->putText(std::move(texts.header));
    generator.m_pSource->putText(std::move(texts.source));
  }
  // A file that is not written whole is removed and logged.
  ok = generator.closeOutputFiles() && ok;
  if (!ok) return false;
  written.insert(className);
  return true;
}

bool writeClassCode(ProxyGenerator& generator, const antlr::RefAST& tree, bool includeStdafx,
                    const TextBuilder& build) {
  if (!generator.m_pHeader || !generator.m_pSource) {
    generator.closeOutputFiles();
    return false;
  }
  ClassTexts texts;
  if (!build(tree, includeStdafx, texts)) return false;
  generator.m_pHeader->putText(std::move(texts.header));
  generator.m_pSource->putText(std::move(texts.source));
  return closeTogether(*generator.m_pHeader, *generator.m_pSource);
}

}  // namespace classgen_text
