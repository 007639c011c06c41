// Java-to-JNI and C++ type mapping: every descriptor form, arrays of every dimension, malformed
// descriptors, substitutions and the classes recorded for the shared proxy files.
#include "GeneratedClassSets.h"
#include "ProxygenTestSupport.h"
#include "TypeMapping.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using proxygen_test::CleanGlobals;
using Strings = std::vector<std::string>;

namespace {

// One row per primitive descriptor letter, holding the text each mapping function is expected to
// give for it: the Java name, the JNI scalar and one-dimensional array types, the stem of the
// helper array class (the tests append the dimension count and "D"), the word used in call-type
// names, the jvalue member letter and the default return statement. V has no array, helper or
// jvalue form, so it is checked separately after the loop.
struct Primitive {
  char letter;
  const char* java;
  const char* jni;
  const char* jniArray;
  const char* helperArray;
  const char* callWord;
  const char* jvalue;
  const char* defaultReturn;
};

const Primitive kPrimitives[] = {
    {'B', "byte", "jbyte", "jbyteArray", "JByteArray", "Byte", "b", "return 0x00;"},
    {'C', "char", "jchar", "jcharArray", "JCharArray", "Char", "c", "return 0;"},
    {'D', "double", "jdouble", "jdoubleArray", "JDoubleArray", "Double", "d", "return 0.0;"},
    {'F', "float", "jfloat", "jfloatArray", "JFloatArray", "Float", "f", "return 0.0;"},
    {'I', "int", "jint", "jintArray", "JIntArray", "Int", "i", "return 0;"},
    {'J', "long", "jlong", "jlongArray", "JLongArray", "Long", "j", "return 0L;"},
    {'S', "short", "jshort", "jshortArray", "JShortArray", "Short", "s", "return 0;"},
    {'Z', "boolean", "jboolean", "jbooleanArray", "JBooleanArray", "Boolean", "z", "return false;"},
};

// Descriptor prefix for n dimensions; brackets(2) + "I" gives "[[I".
std::string brackets(int n) { return std::string(static_cast<std::size_t>(n), '['); }

// Java spelling of n dimensions; javaBrackets(3) gives "[][][]", so "[[[I" is expected to read
// "int[][][]".
std::string javaBrackets(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "[]";
  return s;
}

// The tests below expect referencedClasses to be empty when they start, and they point
// nameSubstitutions at maps that live only as long as the test body.
class TypeMappingTest : public ::testing::Test {
 protected:
  CleanGlobals clean;
};

}  // namespace

// Scalars map alike whether or not the plain switch is set, and record no class. The method forms
// read the type after ')', so d is wrapped as "()" + d, "(I)" + d or "(" + d + ")V". For void,
// fieldCallType gives "Object" while methodCallType gives "Void", and the default return is empty.
TEST_F(TypeMappingTest, PrimitivesMapToEveryForm) {
  for (const Primitive& p : kPrimitives) {
    const std::string d(1, p.letter);
    SCOPED_TRACE(d);
    EXPECT_EQ(javaTypeName(d), p.java);
    EXPECT_EQ(jniTypeName(d), p.jni);
    EXPECT_EQ(cppTypeName(d, false), p.jni);
    EXPECT_EQ(cppTypeName(d, true), p.jni);
    EXPECT_EQ(helperType(d, false, false), p.jni);
    EXPECT_EQ(fieldCallType(d), p.callWord);
    EXPECT_EQ(methodCallType("()" + d), p.callWord);
    EXPECT_EQ(defaultReturnStatement("(I)" + d), p.defaultReturn);
    EXPECT_EQ(jvalueMembers("(" + d + ")V"), Strings{p.jvalue});
    // Flag 0 marks a parameter that is not an object; arrays and classes get 1 in the tests that
    // follow.
    EXPECT_EQ(objectParamFlags("(" + d + ")V"), std::vector<char>{0});
    EXPECT_TRUE(isPrimitiveElement(d));
    EXPECT_EQ(arrayDimensions(d), 0);
  }
  EXPECT_EQ(javaTypeName("V"), "void");
  EXPECT_EQ(jniTypeName("V"), "void");
  EXPECT_EQ(cppTypeName("V", false), "void");
  EXPECT_EQ(fieldCallType("V"), "Object");
  EXPECT_EQ(methodCallType("()V"), "Void");
  EXPECT_EQ(defaultReturnStatement("()V"), "");
  EXPECT_TRUE(referencedClasses.empty());
}

// jniTypeName keeps jXArray only for one dimension, because a deeper array is an array of array
// objects. Each helper type is recorded in referencedClasses without the CPP_Java_Bridge prefix.
// For calls, default returns, jvalue and parameter flags, every array counts as an object.
TEST_F(TypeMappingTest, ArraysOfEveryDimension) {
  for (int dims = 1; dims <= 4; ++dims) {
    for (const Primitive& p : kPrimitives) {
      const std::string d = brackets(dims) + p.letter;
      SCOPED_TRACE(d);
      EXPECT_EQ(javaTypeName(d), p.java + javaBrackets(dims));
      EXPECT_EQ(jniTypeName(d), dims == 1 ? p.jniArray : "jobjectArray");
      // Without plain the element decides at any depth; plain makes deeper arrays objects.
      EXPECT_EQ(cppTypeName(d, false), p.jniArray);
      EXPECT_EQ(cppTypeName(d, true), dims == 1 ? p.jniArray : "jobjectArray");
      // For example, dims 3 with 'I' gives "JIntArray3D", which helperType returns as
      // "CPP_Java_Bridge::JIntArray3D".
      const std::string helper = std::string(p.helperArray) + std::to_string(dims) + "D";
      EXPECT_EQ(helperType(d, false, false), "CPP_Java_Bridge::" + helper);
      EXPECT_EQ(referencedClasses.count(helper), 1u);
      EXPECT_EQ(arrayDimensions(d), dims);
      EXPECT_TRUE(isPrimitiveElement(d));
      EXPECT_EQ(fieldCallType(d), "Object");
      EXPECT_EQ(methodCallType("()" + d), "Object");
      EXPECT_EQ(defaultReturnStatement("()" + d), "return 0;");
      EXPECT_EQ(jvalueMembers("(" + d + ")V"), Strings{"l"});
      EXPECT_EQ(objectParamFlags("(" + d + ")V"), std::vector<char>{1});
    }
    // Class arrays nest the package as namespaces in the C++ name, as in
    // "CPP_Java_Bridge::java::lang::StringArray2D". The recorded name is dotted instead:
    // "java.lang.StringArray2D".
    const std::string strings = brackets(dims) + "Ljava/lang/String;";
    EXPECT_EQ(javaTypeName(strings), "java.lang.String" + javaBrackets(dims));
    EXPECT_EQ(jniTypeName(strings), "jobjectArray");
    EXPECT_EQ(cppTypeName(strings, false), "jobjectArray");
    EXPECT_EQ(helperType(strings, false, false),
              "CPP_Java_Bridge::java::lang::StringArray" + std::to_string(dims) + "D");
    EXPECT_EQ(referencedClasses.count("java.lang.StringArray" + std::to_string(dims) + "D"), 1u);
    EXPECT_FALSE(isPrimitiveElement(strings));
  }
}

// With the plain switch set, helperType still names the array helper but records nothing, so no
// shared proxy is written for it.
TEST_F(TypeMappingTest, PlainArrayHelpersRecordNothing) {
  EXPECT_EQ(helperType("[[I", true, false), "CPP_Java_Bridge::JIntArray2D");
  EXPECT_EQ(helperType("[Ljava/util/List;", true, false), "CPP_Java_Bridge::java::util::ListArray1D");
  EXPECT_TRUE(referencedClasses.empty());
}

// String is the one class with its own C++ forms: jstring when not plain, and
// ::jni_helpers::JStringHelper as its helper. The plain forms give jobject. Other classes, when
// not plain, give a CPP_Java_Bridge proxy name, and the dotted name is recorded.
TEST_F(TypeMappingTest, ClassTypes) {
  EXPECT_EQ(javaTypeName("Ljava/lang/String;"), "java.lang.String");
  EXPECT_EQ(jniTypeName("Ljava/lang/String;"), "jobject");
  EXPECT_EQ(cppTypeName("Ljava/lang/String;", false), "jstring");
  EXPECT_EQ(cppTypeName("Ljava/lang/String;", true), "jobject");
  EXPECT_EQ(helperType("Ljava/lang/String;", false, false), "::jni_helpers::JStringHelper");
  EXPECT_EQ(helperType("Ljava/lang/String;", true, false), "jobject");
  EXPECT_EQ(helperType("Ljava/lang/String;", true, true), "jobject");
  EXPECT_TRUE(referencedClasses.empty()) << "String has its own wrapper and no default proxy";

  EXPECT_EQ(cppTypeName("Ljava/util/List;", true), "jobject");
  EXPECT_EQ(helperType("Ljava/util/List;", true, false), "jobject");
  EXPECT_TRUE(referencedClasses.empty());

  EXPECT_EQ(cppTypeName("Ljava/util/List;", false), "CPP_Java_Bridge::java::util::List");
  // '$' becomes '_' both in the C++ name and in the recorded name.
  EXPECT_EQ(helperType("Ljava/util/Map$Entry;", false, false), "CPP_Java_Bridge::java::util::Map_Entry");
  // A class in the default package gets only the bridge namespace.
  EXPECT_EQ(helperType("LTopLevel;", false, false), "CPP_Java_Bridge::TopLevel");
  EXPECT_EQ(referencedClasses, (std::set<std::string>{"java.util.List", "java.util.Map_Entry", "TopLevel"}));

  EXPECT_EQ(fieldCallType("Ljava/lang/Object;"), "Object");
  EXPECT_EQ(methodCallType("(I)Ljava/lang/Object;"), "Object");
  EXPECT_EQ(defaultReturnStatement("()Ljava/lang/Object;"), "return 0;");
}

// Even with its third switch set, plain helperType keeps a String as jobject. For a String return,
// methodHelperType gives the helper with either value of its switch.
TEST_F(TypeMappingTest, JStringHelperWhereTheSwitchesAskForIt) {
  // A plain type stays jstring unless the string helper is asked for.
  EXPECT_EQ(helperType("Ljava/lang/String;", true, true), "jobject");
  EXPECT_EQ(methodHelperType("()Ljava/lang/String;", false), "::jni_helpers::JStringHelper");
  EXPECT_EQ(methodHelperType("()Ljava/lang/String;", true), "::jni_helpers::JStringHelper");
}

// Malformed input comes back unchanged or close to it, never as an error text. A class descriptor
// without ';' is returned as it stands. An unknown array element keeps its letter and gets Java
// brackets. jniTypeName falls back to jobject, cppTypeName returns "Q" as given, and "[[" has no
// element, so it is not primitive.
TEST_F(TypeMappingTest, OddDescriptorsPassThrough) {
  EXPECT_EQ(javaTypeName("Ljava/lang/String"), "Ljava/lang/String");
  EXPECT_EQ(javaTypeName("[Q"), "Q[]");
  EXPECT_EQ(javaTypeName(""), "");
  EXPECT_EQ(jniTypeName(""), "jobject");
  EXPECT_EQ(jniTypeName("Q"), "jobject");
  EXPECT_EQ(cppTypeName("Ljava/lang/String", false), "jobject");
  EXPECT_EQ(cppTypeName("Q", false), "Q");
  EXPECT_EQ(arrayDimensions(""), 0);
  EXPECT_FALSE(isPrimitiveElement(""));
  EXPECT_FALSE(isPrimitiveElement("[["));
}

// Error texts embed the input. jmethodType uses "ERROR:" with one colon, while jniMethodType and
// methodHelperType use "ERROR::" with two. jniMethodType reads a text without ')' as a bare return
// type. A text that starts with ')' is an error there, and for methodHelperType only when its
// switch is false; with the switch true it gives "void".
TEST_F(TypeMappingTest, ReturnTypesAndTheirErrors) {
  EXPECT_EQ(jmethodType("(I)V"), "void");
  EXPECT_EQ(jmethodType("()[[Ljava/lang/Object;"), "java.lang.Object[][]");
  EXPECT_EQ(jmethodType(""), "ERROR:jmethodType()");
  EXPECT_EQ(jmethodType("I"), "ERROR:jmethodType(I)");
  EXPECT_EQ(jmethodType(")V"), "ERROR:jmethodType()V)");

  EXPECT_EQ(jniMethodType("(I)J"), "jlong");
  EXPECT_EQ(jniMethodType("()[B"), "jbyteArray");
  EXPECT_EQ(jniMethodType("I"), "jint") << "without ')' the whole text is the return type";
  EXPECT_EQ(jniMethodType(""), "ERROR::jniMethodType()");
  EXPECT_EQ(jniMethodType(")V"), "ERROR::jniMethodType()V)");

  EXPECT_EQ(methodHelperType("(I)[I", false), "CPP_Java_Bridge::JIntArray1D");
  EXPECT_EQ(methodHelperType("Z", false), "jboolean");
  EXPECT_EQ(methodHelperType("", true), "ERROR::methodHelperType()");
  EXPECT_EQ(methodHelperType(")V", false), "ERROR::methodHelperType()V)");
  EXPECT_EQ(methodHelperType(")V", true), "void");

  // defaultReturnStatement gives an empty text, not an error, for "V" and for a descriptor with
  // nothing after ')'.
  EXPECT_EQ(fieldCallType(""), "ERROR:fieldCallType()");
  EXPECT_EQ(methodCallType(""), "ERROR:methodCallType()");
  EXPECT_EQ(methodCallType("V"), "ERROR:methodCallType(V)");
  EXPECT_EQ(defaultReturnStatement("V"), "");
  EXPECT_EQ(defaultReturnStatement("(I)"), "");
}

// Six parameters cover a scalar, a primitive array, String, a two-dimensional object array, a
// boolean and a plain class. In the JNI list a String parameter is jobject, not jstring, while the
// helper list gives it JStringHelper.
TEST_F(TypeMappingTest, ParameterLists) {
  const std::string d = "(I[JLjava/lang/String;[[Ljava/lang/Object;ZLjava/util/List;)V";
  EXPECT_EQ(jmethodParams(d),
            (Strings{"int", "long[]", "java.lang.String", "java.lang.Object[][]", "boolean", "java.util.List"}));
  EXPECT_EQ(jniMethodParams(d), (Strings{"jint", "jlongArray", "jobject", "jobjectArray", "jboolean", "jobject"}));
  EXPECT_EQ(methodHelperParams(d),
            (Strings{"jint", "CPP_Java_Bridge::JLongArray1D", "::jni_helpers::JStringHelper",
                     "CPP_Java_Bridge::java::lang::ObjectArray2D", "jboolean", "CPP_Java_Bridge::java::util::List"}));
  EXPECT_EQ(jvalueMembers(d), (Strings{"i", "l", "l", "l", "z", "l"}));
  EXPECT_EQ(objectParamFlags(d), (std::vector<char>{0, 1, 1, 1, 0, 1}));

  // Descriptors with no parameters give empty lists and an empty argument text, whether they
  // return void or an object.
  for (const std::string none : {"()V", "()Ljava/lang/String;"}) {
    EXPECT_TRUE(jmethodParams(none).empty());
    EXPECT_TRUE(jniMethodParams(none).empty());
    EXPECT_TRUE(methodHelperParams(none).empty());
    EXPECT_TRUE(jvalueMembers(none).empty());
    EXPECT_TRUE(objectParamFlags(none).empty());
    EXPECT_EQ(genNativeCallArgs(none, 0), "");
  }
}

// None of these starts with '('. jniMethodParams and jvalueMembers return an error text naming
// methodHelperParams, not themselves. objectParamFlags and genNativeCallArgs give empty results
// instead of an error.
TEST_F(TypeMappingTest, MalformedParameterListsGiveErrorTexts) {
  for (const std::string bad : {"", "V", "I)V", "[I"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(jmethodParams(bad), Strings{"ERROR:jmethodParams(" + bad + ")"});
    EXPECT_EQ(jniMethodParams(bad), Strings{"ERROR:methodHelperParams(" + bad + ")"});
    EXPECT_EQ(methodHelperParams(bad), Strings{"ERROR:methodHelperParams(" + bad + ")"});
    EXPECT_EQ(jvalueMembers(bad), Strings{"ERROR:methodHelperParams(" + bad + ")"});
    EXPECT_TRUE(objectParamFlags(bad).empty());
    EXPECT_EQ(genNativeCallArgs(bad, 0), "");
  }
  // Unterminated lists end with the text.
  EXPECT_EQ(jmethodParams("(ILjava/lang/Str"), (Strings{"int", "Ljava/lang/Str"}));
}

// Parameters are named p0, p1 and so on by position. Scalars pass bare, and objects are wrapped as
// Helper(JObject_t(pN)). The second argument is the first index to emit; indices are not
// renumbered, so starting at 3 gives "p3, ...". Starting at 5, the parameter count, gives an empty
// text.
TEST_F(TypeMappingTest, NativeCallArguments) {
  const std::string d = "(ILjava/lang/String;[IJLa/B;)V";
  EXPECT_EQ(genNativeCallArgs(d, 0),
            "p0, ::jni_helpers::JStringHelper(JObject_t(p1)), CPP_Java_Bridge::JIntArray1D(JObject_t(p2)), p3, "
            "CPP_Java_Bridge::a::B(JObject_t(p4))");
  EXPECT_EQ(genNativeCallArgs(d, 3), "p3, CPP_Java_Bridge::a::B(JObject_t(p4))");
  EXPECT_EQ(genNativeCallArgs(d, 5), "");
}

// The try line and each catch line take the given indent, while the throw lines take two more
// spaces than the catch lines, six in all here. Each catch rethrows as JVMException with the
// method name as a prefix. Only the JVMException branch passes e on as the second argument.
TEST_F(TypeMappingTest, TryAndCatchText) {
  std::ostringstream out;
  genTry("  ", out);
  genCatch("  ", "a::BJNIProxy::get_x", out);
  EXPECT_EQ(out.str(),
            "  try{\n"
            "  }catch(::jni_helpers::JVMException e){\n"
            "      throw ::jni_helpers::JVMException(::jni_helpers::CSmartString(\"a::BJNIProxy::get_x:\\n\") + "
            "e.getMessage(), e);\n"
            "  }catch(::jni_helpers::BaseException e){\n"
            "      throw ::jni_helpers::JVMException(::jni_helpers::CSmartString(\"a::BJNIProxy::get_x:\\n\") + "
            "e.getMessage());\n"
            "  }catch(...){\n"
            "      throw ::jni_helpers::JVMException(\"a::BJNIProxy::get_x: System Error\");\n"
            "  }\n");
}

// splitString replaces what the vector held ("stale" is gone) and drops empty pieces. Each
// character of the delimiter text splits on its own. replaceDelimiters also drops empty pieces, so
// ".a..b." gives "a/b", with no leading or trailing '/'.
TEST_F(TypeMappingTest, TextTools) {
  Strings parts{"stale"};
  splitString(&parts, "..java..lang.Object.", ".");
  EXPECT_EQ(parts, (Strings{"java", "lang", "Object"}));
  splitString(&parts, "", ".");
  EXPECT_TRUE(parts.empty());
  splitString(&parts, "a;b.c", ".;");
  EXPECT_EQ(parts, (Strings{"a", "b", "c"}));
  EXPECT_EQ(replaceDelimiters("java.lang.Object", ".", "::"), "java::lang::Object");
  EXPECT_EQ(replaceDelimiters(".a..b.", ".", "/"), "a/b");
  EXPECT_TRUE(containsChar("a$b", '$'));
  EXPECT_FALSE(containsChar("ab", '$'));
  EXPECT_EQ(indentUnit, "    ");
  EXPECT_EQ(proxySuffix, "JNIProxy");
  EXPECT_EQ(implSuffix, "JNIImpl");
  EXPECT_EQ(delegatorSuffix, "JNIDelegator");
  EXPECT_EQ(nativeSuffix, "_Native");
  EXPECT_EQ(nativeMethodPrefix, "native0");
  EXPECT_EQ(implClassPrefix, "JNIImplementationOf");
  EXPECT_EQ(delegatorClassPrefix, "Delegator");
}

// With no substitution map set, '$' becomes '_', and the last dotted part is the simple name. In a
// qualified C++ name, only a package part equal to "std" gets a trailing '_'.
TEST_F(TypeMappingTest, NamesGoThroughTheSubstitutions) {
  EXPECT_EQ(substituteName("a$b"), "a_b");
  EXPECT_EQ(simpleCppName("java.lang.Object"), "Object");
  EXPECT_EQ(simpleCppName("TopLevel"), "TopLevel");
  // A package std would hide the standard library as a namespace; a class or member std hides
  // nothing that generated code names.
  EXPECT_EQ(cppQualifiedName("org.std.codec.std"), "org::std_::codec::std");
  EXPECT_EQ(cppQualifiedName("std.Codec"), "std_::Codec");
  EXPECT_EQ(substituteName("std"), "std");

  // Each name is looked up as given, so "B$C" matches and becomes "BC", while "B_C" does not
  // match. A name not in the map only has its '$' replaced. substituteQualifiedName treats each
  // dotted part on its own; "b;" and ";" match nothing and stay.
  std::map<std::string, std::string> substitutions{
      {"delete", "delete_"}, {"B$C", "BC"}, {"Object", "JObject"}, {"union", "union_"}};
  nameSubstitutions = &substitutions;
  EXPECT_EQ(substituteName("delete"), "delete_");
  EXPECT_EQ(substituteName("B$C"), "BC") << "looked up before '$' is replaced";
  EXPECT_EQ(substituteName("B_C"), "B_C");
  EXPECT_EQ(substituteName("other$x"), "other_x");
  EXPECT_EQ(substituteQualifiedName("a.delete.B$C"), "a.delete_.BC");
  EXPECT_EQ(substituteQualifiedName("a.b;"), "a.b;");
  EXPECT_EQ(substituteQualifiedName(".;"), ".;");
  EXPECT_EQ(simpleCppName("java.lang.Object"), "JObject");
  EXPECT_EQ(cppQualifiedName("x.union.B$C"), "x::union_::BC");

  // Proxy types name the same namespaces and classes as the proxy headers do; the shared files
  // get the recorded name and substitute it the same way.
  EXPECT_EQ(cppTypeName("Lx/union/B$C;", false), "CPP_Java_Bridge::x::union_::BC");
  EXPECT_EQ(helperType("Lx/delete/Object;", false, false), "CPP_Java_Bridge::x::delete_::JObject");
  EXPECT_EQ(referencedClasses, (std::set<std::string>{"x.union.B_C", "x.delete.Object"}));
}

// A dotted class name with '$' is recorded as "p.Q_R", and a two-dimensional class array as
// "p.TArray2D".
TEST_F(TypeMappingTest, ATypeMadeAgainIsRecordedAgainAndFollowsTheSubstitutionsOfTheMoment) {
  for (int pass = 0; pass < 2; ++pass) {
    // Every pass starts from empty sets, as every generation run does.
    ClassRepository::resetModules("");
    EXPECT_EQ(helperType("Lp/Q$R;", false, false), "CPP_Java_Bridge::p::Q_R");
    EXPECT_EQ(cppTypeName("Lp/S;", false), "CPP_Java_Bridge::p::S");
    EXPECT_EQ(helperType("[[Lp/T;", false, false), "CPP_Java_Bridge::p::TArray2D");
    EXPECT_EQ(referencedClasses, (std::set<std::string>{"p.Q_R", "p.S", "p.TArray2D"})) << "pass " << pass;
  }

  // The map is read on each call, so changing or clearing an entry changes the next result at
  // once. In array helper names the simple name is not substituted: "[Lp/S;" stays "SArray1D"
  // while "Lp/S;" becomes "S2".
  std::map<std::string, std::string> substitutions{{"S", "S1"}};
  nameSubstitutions = &substitutions;
  EXPECT_EQ(cppTypeName("Lp/S;", false), "CPP_Java_Bridge::p::S1");
  substitutions["S"] = "S2";
  EXPECT_EQ(cppTypeName("Lp/S;", false), "CPP_Java_Bridge::p::S2");
  EXPECT_EQ(methodHelperParams("(Lp/S;[Lp/S;)V"), (Strings{"CPP_Java_Bridge::p::S2", "CPP_Java_Bridge::p::SArray1D"}));
  substitutions.clear();
  EXPECT_EQ(cppTypeName("Lp/S;", false), "CPP_Java_Bridge::p::S");
}
