/*
 * Maps Java descriptors and dotted class names to the text the generated C++ needs: identifiers
 * and qualified names after the user's name substitutions or the names a published generation gave
 * classes, JNI and helper types, Java type names, call words, default returns and JNI export
 * names. Mapping a class type to a C++ or helper type records the class and its Java type in
 * referencedClasses and referencedJavaTypes, which genDefProxies reads to write one default class
 * per name. When no substitution or renaming is in effect, each thread memoizes mapped types by
 * descriptor and flags, and every hit records again.
 */
#include "TypeMapping.h"

#include "CppNames.h"
#include "GeneratedClassSets.h"
#include "GeneratedText.h"
#include "GenerationFiles.h"
#include "JavaTypes.h"
#include "StringHelpers.h"
#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

// One level of indentation in generated text; nested blocks repeat it.
const std::string indentUnit = "    ";
// Suffixes that fileStem joins to a class name to give the headers genDefProxies includes, one for
// each of proxies, implementations and delegators.
const std::string proxySuffix = "JNIProxy";
const std::string implSuffix = "JNIImpl";
const std::string delegatorSuffix = "JNIDelegator";
const std::string nativeSuffix = "_Native";
const std::string nativeMethodPrefix = "native0";
const std::string implClassPrefix = "JNIImplementationOf";
const std::string delegatorClassPrefix = "Delegator";

namespace {

// javaPrimitive answers for V as well (fieldCallType has to exclude it), so V counts as a
// primitive letter here.
bool isPrimitiveLetter(char c) { return javaPrimitive(c) != nullptr; }

// The JNI array type of a primitive element letter (not V), or "" for any other letter.
const char* primitiveArrayType(char c) {
  const JavaType* primitive = javaPrimitive(c);
  return primitive ? primitive->jniArrayType : "";
}

// The count of leading '[' characters: "[[I" gives 2, "I" gives 0, and a string of brackets only
// gives its whole length.
std::size_t leadingBrackets(const std::string& d) {
  std::size_t n = 0;
  while (n < d.size() && d[n] == '[') ++n;
  return n;
}

// The parameters of a method descriptor that starts with '('; false when it does not.
bool scanParameters(const std::string& d, std::vector<std::string>& params) {
  // Cleared first so parameters from an earlier call never remain; DescriptorCursor supplies each
  // parameter's text in order.
  params.clear();
  DescriptorCursor cursor(d);
  while (cursor.hasParameter()) params.emplace_back(cursor.nextParameter().text);
  return cursor.isMethod();
}

// The text after the last ')' (the whole descriptor when it has none); lastParen is its position
// or npos.
std::string returnPart(const std::string& d, std::size_t& lastParen) {
  // The last ')' is taken, so "(I)V" gives position 2 and "V"; a field descriptor such as "I" has
  // none and comes back whole with npos.
  lastParen = d.rfind(')');
  return lastParen == std::string::npos ? d : d.substr(lastParen + 1);
}

}  // namespace

// --- Text tools -------------------------------------------------------------------------------

namespace {

// Calls part(begin, end) for every maximal run of characters of text that holds none of the
// delimiters, in order.
template <typename Part>
void forEachPart(const std::string& text, const std::string& delimiters, Part part) {
  // Runs of delimiters are skipped as one, so "a..b" with "." calls part(0,1) then part(3,4);
  // leading or trailing delimiters and empty text call it for nothing.
  std::size_t begin = 0;
  while (begin < text.size()) {
    begin = text.find_first_not_of(delimiters, begin);
    if (begin == std::string::npos) break;
    std::size_t end = text.find_first_of(delimiters, begin);
    if (end == std::string::npos) end = text.size();
    part(begin, end);
    begin = end;
  }
}

}  // namespace

// A null out is left alone; otherwise it is emptied, then filled: "a.B$C" split on "." gives {"a",
// "B$C"}, never an empty element.
void splitString(std::vector<std::string>* out, const std::string& text, const std::string& delimiters) {
  if (!out) return;
  out->clear();
  forEachPart(text, delimiters,
              [&](std::size_t begin, std::size_t end) { out->push_back(text.substr(begin, end - begin)); });
}

bool containsChar(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// Drops leading and trailing delimiters and turns each run between parts into one separator:
// "..a..b." with "." and "::" gives "a::b".
std::string replaceDelimiters(const std::string& text, const std::string& delimiters, const std::string& separator) {
  std::string out;
  out.reserve(text.size());
  forEachPart(text, delimiters, [&](std::size_t begin, std::size_t end) {
    if (!out.empty())  // parts are never empty
      out += separator;
    out.append(text, begin, end - begin);
  });
  return out;
}

// --- Names ------------------------------------------------------------------------------------

std::string substituteName(const std::string& name) {
  // A substitution found for the exact name is returned as written, without passing through
  // cppIdentifier; any other name goes through cppIdentifier.
  if (proxyOptions.nameSubstitutions) {
    auto it = proxyOptions.nameSubstitutions->find(name);
    if (it != proxyOptions.nameSubstitutions->end()) return it->second;
  }
  return cppIdentifier(name);
}

// A substituted key is returned as written without asking taken; any other name gets '_' appended
// until taken refuses it, so with "size" and "size_" taken the result is "size__".
std::string uniqueMemberName(const std::string& key, const std::function<bool(const std::string&)>& taken) {
  if (proxyOptions.nameSubstitutions) {
    auto it = proxyOptions.nameSubstitutions->find(key);
    if (it != proxyOptions.nameSubstitutions->end()) return it->second;
  }
  std::string name = cppIdentifier(key);
  while (taken(name)) name += '_';
  return name;
}

// The name chosen is added to taken, so a later key mapping to the same identifier gets another,
// and a substituted name is reserved too.
std::string takeMemberName(std::set<std::string>& taken, const std::string& key) {
  std::string name =
      uniqueMemberName(key, [&taken](const std::string& candidate) { return taken.count(candidate) != 0; });
  taken.insert(name);
  return name;
}

// Each part between '.' or ';' is substituted and the parts are joined with '.'; one ';' is
// appended when the name held any, so "a.b.C;" keeps its ';' at the end. A name with no parts,
// such as "" or ";", comes back unchanged.
std::string substituteQualifiedName(const std::string& name) {
  std::vector<std::string> parts;
  splitString(&parts, name, ".;");
  if (parts.empty()) return name;
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ".";
    out += substituteName(parts[i]);
  }
  if (containsChar(name, ';')) out += ";";
  return out;
}

namespace {

// The name of its own that the published generation gave the class, or null; a substitution of
// the simple name wins.
const std::string* ownCppName(const std::string& dottedName, const std::string& simpleName) {
  // Null without a published generation, when it renames no classes, or when the user substitutes
  // the simple name.
  const GenerationFiles* generation = publishedGeneration();
  if (!generation || !generation->renamesClasses()) return nullptr;
  if (proxyOptions.nameSubstitutions && proxyOptions.nameSubstitutions->count(simpleName)) return nullptr;
  return generation->ownCppName(dottedName);
}

}  // namespace

// The simple name is the text after the last '.', so "a.B$C" looks up "B$C"; the generation's own
// name wins, else substituteName gives it.
std::string simpleCppName(const std::string& dottedName) {
  const std::size_t dot = dottedName.rfind('.');
  const std::string simple = dot == std::string::npos ? dottedName : dottedName.substr(dot + 1);
  if (const std::string* own = ownCppName(dottedName, simple)) return *own;
  return substituteName(simple);
}

// Every namespace part goes through here, so one named std gets "std_" and generated code under it
// can still reach ::std.
std::string namespaceName(const std::string& part) {
  std::string name = substituteName(part);
  // Inside a namespace std of the generated ones, std:: would name it, not the standard library.
  if (name == "std") name += '_';
  return name;
}

namespace {

// The namespaces of a dotted name joined with "::", each followed by "::"; `simple` gets the last
// part.
std::string cppScope(const std::string& dottedName, std::string& simple) {
  // Each part is written out only when the next one arrives, so the last stays in simple: "a.b.C"
  // gives "a::b::" (each part through namespaceName) and "C". Empty or all-dot text gives "" and
  // an empty simple.
  std::string out;
  simple.clear();
  forEachPart(dottedName, ".", [&](std::size_t begin, std::size_t end) {
    if (!simple.empty()) out += namespaceName(simple) + "::";
    simple = dottedName.substr(begin, end - begin);
  });
  return out;
}

}  // namespace

// Ignores names of their own that the generation gave classes: the namespaces and simple name only
// as substitutions give them.
std::string givenCppQualifiedName(const std::string& dottedName) {
  std::string simple;
  const std::string scope = cppScope(dottedName, simple);
  return simple.empty() ? scope : scope + substituteName(simple);
}

// Like givenCppQualifiedName, except that a name of its own that the published generation gave the
// class replaces the simple name.
std::string cppQualifiedName(const std::string& dottedName) {
  std::string simple;
  const std::string scope = cppScope(dottedName, simple);
  if (simple.empty()) return scope;
  const std::string* own = ownCppName(dottedName, simple);
  return scope + (own ? *own : substituteName(simple));
}

// --- Descriptor tools -------------------------------------------------------------------------

int arrayDimensions(const std::string& descriptor) { return static_cast<int>(leadingBrackets(descriptor)); }

// True for "I" and "[[I", false for "[Ljava/lang/Object;" and for "[" alone, where the brackets
// leave no letter.
bool isPrimitiveElement(const std::string& descriptor) {
  const std::size_t n = leadingBrackets(descriptor);
  return n < descriptor.size() && isPrimitiveLetter(descriptor[n]);
}

// One flag per parameter, 1 for a class or array type and 0 for a primitive: "(I[JLa/C;)V" gives
// {0, 1, 1}. The result of scanParameters is not checked.
std::vector<char> objectParamFlags(const std::string& methodDescriptor) {
  std::vector<std::string> params;
  std::vector<char> flags;
  scanParameters(methodDescriptor, params);
  for (const std::string& p : params) flags.push_back(!p.empty() && (p[0] == 'L' || p[0] == '[') ? 1 : 0);
  return flags;
}

// Brackets become trailing "[]" pairs after the element: "[[Ljava/lang/String;" gives
// "java.lang.String[][]"; an element that is neither primitive nor an L...; form is kept as
// written.
std::string javaTypeName(const std::string& descriptor) {
  const std::size_t dims = leadingBrackets(descriptor);
  const std::string element = descriptor.substr(dims);
  std::string text;
  const JavaType* primitive = element.empty() ? nullptr : javaPrimitive(element[0]);
  if (primitive) {
    text = primitive->javaName;
  } else if (!element.empty() && element[0] == 'L' && element.back() == ';') {
    text = replaceChar(element.substr(1, element.size() - 2), '/', '.');
  } else {
    text = element;
  }
  for (std::size_t i = 0; i < dims; ++i) text += "[]";
  return text;
}

// Only the letter after the first '[' is checked, so "[I" gives the primitive array type while
// "[[I" and "[La/C;" give the reference array type; an empty descriptor gives the reference type.
std::string jniTypeName(const std::string& descriptor) {
  if (descriptor.empty()) return kJavaReference.jniType;
  const char c = descriptor[0];
  if (c == '[') {
    const char* array = descriptor.size() > 1 ? primitiveArrayType(descriptor[1]) : "";
    return *array ? array : kJavaReference.jniArrayType;
  }
  const JavaType* primitive = javaPrimitive(c);
  return primitive ? primitive->jniType : kJavaReference.jniType;
}

namespace {

// A C++ type made from a descriptor, with the name that it records in referencedClasses and the
// Java type that name stands for (slash form).
struct MappedType {
  // For a type that records no class in referencedClasses.
  MappedType(std::string text) : text(std::move(text)) {}
  // javaType is stored in slash form, as genDefProxies compares it with "java/lang/Object" and
  // reads an array's element letter from it.
  MappedType(std::string text, bool records, std::string referenced, const std::string& javaType)
      : text(std::move(text)),
        records(records),
        referenced(std::move(referenced)),
        javaType(replaceChar(javaType, '.', '/')) {}

  std::string text;
  bool records = false;
  std::string referenced;
  std::string javaType;
};

// A class as referencedClasses records it for the default class that stands for it: the dotted
// name with '$' made '_', or with the name of its own that the generation gave it.
std::string recordedClassName(const std::string& dotted) {
  // "a.B$C" gives "a.B_C", the form SharedFiles' duplicate check expects; with a name of its own
  // "X", the package is kept and the result is "a.X".
  const std::size_t dot = dotted.rfind('.');
  const std::string simple = dot == std::string::npos ? dotted : dotted.substr(dot + 1);
  if (const std::string* own = ownCppName(dotted, simple))
    return (dot == std::string::npos ? std::string() : dotted.substr(0, dot + 1)) + *own;
  return replaceChar(dotted, '$', '_');
}

// An empty descriptor maps to empty text, and an unknown leading letter maps to the descriptor
// itself.
MappedType mapCppType(const std::string& descriptor, bool plain) {
  if (descriptor.empty()) return {descriptor};
  const char c = descriptor[0];
  if (c == '[') {
    const std::size_t dims = leadingBrackets(descriptor);
    // In plain mode every array of two or more dimensions is a jobjectArray, whatever its element.
    if (plain && dims >= 2) return {"jobjectArray"};
    // A one-dimensional primitive array such as "[I" gets its JNI array type; arrays of objects,
    // and non-plain arrays of arrays, get the reference array type.
    const char* array = dims < descriptor.size() ? primitiveArrayType(descriptor[dims]) : "";
    return {*array ? array : kJavaReference.jniArrayType};
  }
  if (const JavaType* primitive = javaPrimitive(c)) return {primitive->jniType};
  if (c == 'L') {
    // Plain mode, or an L form without its closing ';', falls back to jobject and records nothing.
    if (plain || descriptor.back() != ';' || descriptor.size() < 2) return {"jobject"};
    const std::string dotted = replaceChar(descriptor.substr(1, descriptor.size() - 2), '/', '.');
    if (dotted == "java.lang.String") return {"jstring"};
    // A class type becomes its default class under CPP_Java_Bridge and is recorded under
    // recordedClassName, with the dotted name as its Java type.
    return {"CPP_Java_Bridge::" + cppQualifiedName(dotted), true, recordedClassName(dotted), dotted};
  }
  return {descriptor};
}

MappedType mapHelperType(const std::string& descriptor, bool plain, bool stringHelper) {
  // Slashes are made dots first, so the array branch works on dotted names and mapCppType sees no
  // '/' left.
  const std::string text = replaceChar(descriptor, '/', '.');
  if (!text.empty() && text[0] == '[') {
    const std::size_t dims = leadingBrackets(text);
    const std::string element = text.substr(dims);
    std::string base;
    const JavaType* primitive = element.empty() ? nullptr : javaPrimitive(element[0]);
    // A primitive element with a runtime helper array uses that helper's name; an element class
    // uses its recorded name plus "Array"; anything else is kept as written.
    if (primitive && *primitive->helperArray)
      base = primitive->helperArray;
    else if (element.size() >= 2 && element[0] == 'L' && element.back() == ';')
      base = recordedClassName(element.substr(1, element.size() - 2)) + "Array";
    else
      base = element;
    // The dimension count is appended: "[[Ljava/lang/Integer;" gives "java.lang.IntegerArray2D",
    // qualified by cppQualifiedName. It is recorded only when not plain, with the array descriptor
    // as its Java type.
    const std::string name = base + std::to_string(dims) + "D";
    return {"CPP_Java_Bridge::" + cppQualifiedName(name), !plain, plain ? std::string() : replaceChar(name, '$', '_'),
            text};
  }
  MappedType result = mapCppType(text, plain);
  // Strings become the runtime's JStringHelper whenever not plain, and in plain mode only when
  // stringHelper asks for it.
  if (result.text == "jstring" && (stringHelper || !plain)) result.text = "::jni_helpers::JStringHelper";
  return result;
}

// The same descriptors and names come back for every member that uses them. Without name
// substitutions and names of their own that a generation gives classes, what is made of them
// depends on the text alone, so each thread keeps what it made (and forgets it all when it has
// kept many).
bool withoutSubstitutions() {
  // True when the substitution map is absent or empty and no published generation renames classes:
  // only then can the memoized results be reused.
  const GenerationFiles* generation = publishedGeneration();
  return (!proxyOptions.nameSubstitutions || proxyOptions.nameSubstitutions->empty()) &&
         (!generation || !generation->renamesClasses());
}

// The returned reference stays valid until the map is cleared; callers copy from it at once. At
// 20000 entries everything is dropped before the new one goes in.
template <typename Value, typename Make>
const Value& remembered(std::unordered_map<std::string, Value>& memory, const std::string& key, Make make) {
  auto it = memory.find(key);
  if (it != memory.end()) return it->second;
  if (memory.size() >= 20000) memory.clear();
  return memory.emplace(key, make()).first->second;
}

// The type's text; its name goes into referencedClasses every time, as the sets may have been
// emptied since, with the Java type it stands for.
std::string recorded(const MappedType& type) {
  // Java types are added only for names that are new, so the first Java type recorded for a name
  // stays when two descriptors give one recorded name.
  if (type.records && referencedClasses.insert(type.referenced).second)
    referencedJavaTypes.emplace(type.referenced, type.javaType);
  return type.text;
}

}  // namespace

// With substitutions or renames in effect, every call maps afresh, since the result depends on
// more than the descriptor.
std::string cppTypeName(const std::string& descriptor, bool plain) {
  if (!withoutSubstitutions()) return recorded(mapCppType(descriptor, plain));
  thread_local std::unordered_map<std::string, MappedType> memory;
  // The prefix keeps plain and non-plain results of one descriptor apart: "pI" and "-I".
  const std::string key = (plain ? "p" : "-") + descriptor;
  return recorded(remembered(memory, key, [&] { return mapCppType(descriptor, plain); }));
}

std::string helperType(const std::string& descriptor, bool plain, bool stringHelper) {
  if (!withoutSubstitutions()) return recorded(mapHelperType(descriptor, plain, stringHelper));
  thread_local std::unordered_map<std::string, MappedType> memory;
  // Both flags are part of the key, so "ps[I" and "-s[I" are two entries.
  const std::string key = std::string(plain ? "p" : "-") + (stringHelper ? "s" : "-") + descriptor;
  return recorded(remembered(memory, key, [&] { return mapHelperType(descriptor, plain, stringHelper); }));
}

// --- Return-type helpers ----------------------------------------------------------------------

std::string jmethodType(const std::string& methodDescriptor) {
  // Rejects an empty descriptor, one with no ')' and one whose ')' comes first;
  // "(I)Ljava/lang/String;" gives "java.lang.String".
  std::size_t paren;
  const std::string ret = returnPart(methodDescriptor, paren);
  if (methodDescriptor.empty() || paren == std::string::npos || paren == 0)
    return "ERROR:jmethodType(" + methodDescriptor + ")";
  return javaTypeName(ret);
}

// Unlike jmethodType, a descriptor without ')' is mapped whole as one type, so a field descriptor
// such as "J" is accepted.
std::string jniMethodType(const std::string& methodDescriptor) {
  std::size_t paren;
  const std::string ret = returnPart(methodDescriptor, paren);
  if (methodDescriptor.empty() || paren == 0) return "ERROR::jniMethodType(" + methodDescriptor + ")";
  return jniTypeName(ret);
}

// A ')' at the very start is accepted when stringHelper is set; the return type is always mapped
// non-plain, so a class return is recorded.
std::string methodHelperType(const std::string& methodDescriptor, bool stringHelper) {
  std::size_t paren;
  const std::string ret = returnPart(methodDescriptor, paren);
  if (methodDescriptor.empty() || (paren == 0 && !stringHelper))
    return "ERROR::methodHelperType(" + methodDescriptor + ")";
  return helperType(ret, false, stringHelper);
}

// --- Per-parameter helpers --------------------------------------------------------------------

namespace {

// The parameter types of a method descriptor, each as `map` gives it for its descriptor; for a
// malformed descriptor the one text "ERROR:" + errorName + "(descriptor)".
template <class Map>
std::vector<std::string> mapParameters(const std::string& methodDescriptor, const char* errorName, Map map) {
  // A malformed descriptor gives a vector of exactly one error text, so its size need not match
  // the parameter count.
  std::vector<std::string> params;
  if (!scanParameters(methodDescriptor, params))
    return {std::string("ERROR:") + errorName + "(" + methodDescriptor + ")"};
  for (std::string& p : params) p = map(p);
  return params;
}

// A type that maps to no text is passed as a plain object reference.
std::string orJobject(std::string type) { return type.empty() ? "jobject" : type; }

}  // namespace

std::vector<std::string> jmethodParams(const std::string& methodDescriptor) {
  return mapParameters(methodDescriptor, "jmethodParams", [](const std::string& p) { return javaTypeName(p); });
}

// Its error text names methodHelperParams, as it always has.
std::vector<std::string> jniMethodParams(const std::string& methodDescriptor) {
  return mapParameters(methodDescriptor, "methodHelperParams",
                       [](const std::string& p) { return orJobject(jniTypeName(p)); });
}

std::vector<std::string> methodHelperParams(const std::string& methodDescriptor) {
  return mapParameters(methodDescriptor, "methodHelperParams",
                       [](const std::string& p) { return orJobject(helperType(p, false, false)); });
}

// The jvalue member for each parameter: references use l, and a primitive letter is lowercased, so
// "(IJZLa/C;)V" gives {"i", "j", "z", "l"}.
std::vector<std::string> jvalueMembers(const std::string& methodDescriptor) {
  return mapParameters(methodDescriptor, "methodHelperParams", [](const std::string& p) {
    if (p.empty() || p[0] == 'L' || p[0] == '[') return std::string("l");
    return std::string(1, static_cast<char>(p[0] >= 'A' && p[0] <= 'Z' ? p[0] - 'A' + 'a' : p[0]));
  });
}

// --- Call words -------------------------------------------------------------------------------

std::string fieldCallType(const std::string& fieldDescriptor) {
  // Only a one-letter primitive descriptor gets its own call word; arrays and classes get the
  // reference one.
  if (fieldDescriptor.empty()) return "ERROR:fieldCallType(" + fieldDescriptor + ")";
  // No field is void.
  const JavaType* primitive = fieldDescriptor.size() == 1 ? javaPrimitive(fieldDescriptor[0]) : nullptr;
  return primitive && primitive->letter != 'V' ? primitive->callWord : kJavaReference.callWord;
}

// Errors only for an empty descriptor or one without ')'; V is accepted here, so "()V" gets V's
// call word.
std::string methodCallType(const std::string& methodDescriptor) {
  std::size_t paren;
  const std::string ret = returnPart(methodDescriptor, paren);
  if (methodDescriptor.empty() || paren == std::string::npos) return "ERROR:methodCallType(" + methodDescriptor + ")";
  const JavaType* primitive = ret.size() == 1 ? javaPrimitive(ret[0]) : nullptr;
  return primitive ? primitive->callWord : kJavaReference.callWord;
}

// Splits at the first ')', unlike returnPart. A return of more than one character is an object or
// array; a single primitive letter, V included, uses its own default; anything else gives empty
// text.
std::string defaultReturnStatement(const std::string& methodDescriptor) {
  const std::size_t paren = methodDescriptor.find(')');
  const std::string ret = paren == std::string::npos ? methodDescriptor : methodDescriptor.substr(paren + 1);
  if (ret.size() > 1) return kJavaReference.defaultReturn;
  const JavaType* primitive = ret.size() == 1 ? javaPrimitive(ret[0]) : nullptr;
  return primitive ? primitive->defaultReturn : "";
}

// Wraps each object argument so it converts through JObject_t: type T and name p1 give
// "T(JObject_t(p1))".
std::string genNativeCallArgs(const std::string& methodDescriptor, int first) {
  return genNativeCallArgs(methodDescriptor, first, [](const std::string& type, const std::string& name) {
    return type + "(JObject_t(" + name + "))";
  });
}

// Arguments keep their absolute position in their names: for "(ILa/C;)V" with first 1 only p1 is
// written, wrapped by object; a negative first counts as 0. The shorter of the two lists bounds
// the loop, as a malformed descriptor gives one error type.
std::string genNativeCallArgs(const std::string& methodDescriptor, int first,
                              std::string (*object)(const std::string& type, const std::string& name)) {
  const std::vector<std::string> types = methodHelperParams(methodDescriptor);
  const std::vector<char> flags = objectParamFlags(methodDescriptor);
  const std::size_t count = std::min(types.size(), flags.size());
  std::string out;
  bool any = false;
  for (std::size_t i = first < 0 ? 0 : static_cast<std::size_t>(first); i < count; ++i) {
    if (any) out += ", ";
    any = true;
    if (flags[i])
      out += object(types[i], "p" + std::to_string(i));
    else
      out += "p" + std::to_string(i);
  }
  return out;
}

void genTry(const std::string& indent, std::ostream& out) {
  std::string text;
  appendTry(text, indent);
  out << text;
}

void genCatch(const std::string& indent, const std::string& context, std::ostream& out) {
  std::string text;
  appendCatch(text, indent, context);
  out << text;
}

// --- JNI export names -------------------------------------------------------------------------

std::string jniUnicodeEscape(char16_t unit) {
  // "_0" and four lowercase hex digits: '$' (0x24) gives "_00024"; six characters and the
  // terminator fit the buffer.
  char buf[8];
  std::snprintf(buf, sizeof buf, "_0%04x", static_cast<unsigned>(unit));
  return buf;
}

// Through unsigned char, so bytes from 0x80 up escape as 0x0080 to 0x00FF instead of
// sign-extending.
std::string jniUnicodeEscape(char c) { return jniUnicodeEscape(static_cast<char16_t>(static_cast<unsigned char>(c))); }

namespace {

// The UTF-16 units of text in UTF-8 or in the modified UTF-8 of class files (where U+0000 is
// C0 80 and a supplementary character is two encoded surrogates). A byte that starts no valid
// sequence stands for itself.
std::u16string utf16Units(const std::string& text) {
  std::u16string out;
  kavrin::appendUtf8AsUtf16(out, text.data(), text.size(), kavrin::Utf8Form::BitPattern,
                            kavrin::MalformedUtf8::ByteKept);
  return out;
}

}  // namespace

// Letters and digits stay; '_' becomes "_1", '.' and '/' become "_", ';' "_2", '[' "_3", and every
// other unit is escaped, so "a.B$C" gives "a_B_00024C".
std::string jniMangle(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : utf16Units(text)) {
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
      out.push_back(static_cast<char>(u));
    else if (u == '_')
      out += "_1";
    else if (u == '.' || u == '/')
      out += "_";
    else if (u == ';')
      out += "_2";
    else if (u == '[')
      out += "_3";
    else
      out += jniUnicodeEscape(u);
  }
  return out;
}

std::string jniFunctionName(const std::string& methodName, const std::string& descriptor,
                            const std::string& dottedClassName, bool overloaded) {
  // The short name "Java_" + class + "_" + method is used when the method is not overloaded.
  std::string name = "Java_" + jniMangle(dottedClassName) + "_" + jniMangle(methodName);
  if (overloaded) {
    // An overloaded method appends "__" and its parameter descriptor: for "(ILjava/lang/String;)V"
    // the text between '(' and the last ')' is mangled to "ILjava_lang_String_2"; an empty
    // descriptor appends "__" alone.
    std::string args = descriptor.empty() ? descriptor : descriptor.substr(1);
    const std::size_t paren = args.rfind(')');
    if (paren != std::string::npos) args.erase(paren);
    name += "__" + jniMangle(replaceChar(args, '/', '.'));
  }
  return name;
}
