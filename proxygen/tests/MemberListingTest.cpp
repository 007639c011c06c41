// Member listing for the wizard: the Java-like lines of a fixture and of JDK classes, their order,
// and what is left out.
#include "ProxygenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using proxygen_test::CleanGlobals;
using proxygen_test::field;
using proxygen_test::method;

namespace {

// Returns the keys in the map's own iteration order, so comparing the result with an expected
// vector checks both which lines are listed and their order; the descriptors stored as values are
// dropped.
template <class Map>
std::vector<std::string> lines(const Map& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

// Looks a line up by its exact text as key; the descriptor stored with it plays no part, so any
// change of spacing or of the rendered type breaks the match.
template <class Map>
bool has(const Map& map, const std::string& line) {
  return map.count(line) != 0;
}

// The lists of the wizard's member views of the generator's class, loaded and walked afresh.
struct Lists {
  // Each map is keyed by the Java-like line and holds the descriptor the line was rendered from;
  // constructors and natives use the method map type, constants the field map type.
  MethodLineMap methods, constructors, natives;
  FieldLineMap fields, constants;
};

// loadMembers has to run first so that the five list calls see the class's members; each list call
// then fills its own map. LineShapes skips this helper and fills the generator's sets by hand
// instead.
Lists listsOf(ProxyGenerator& gen) {
  gen.loadMembers();
  Lists lists;
  gen.listMethods(lists.methods);
  gen.listConstructors(lists.constructors);
  gen.listNativeMethods(lists.natives);
  gen.listFields(lists.fields);
  gen.listConstants(lists.constants);
  return lists;
}

class MemberListingTest : public ::testing::Test {
 protected:
  // The member clean is constructed with the fixture object, before SetUp runs; every test then
  // loads from the JDK and the fixture classes.
  void SetUp() override { proxygen_test::useJdkAndFixtures(); }
  CleanGlobals clean;
};

}  // namespace

TEST_F(MemberListingTest, FixtureMembers) {
  ProxyGenerator gen("fixtures.Members");
  const Lists lists = listsOf(gen);

  // Constructors and constants are compared whole, so any extra entry fails; the 42 fields are
  // only counted, and a sample of them is looked up line by line.
  EXPECT_EQ(lines(lists.constructors),
            (std::vector<std::string>{"public fixtures.Members();",
                                      "public fixtures.Members(int p0, java.lang.String p1);"}));
  EXPECT_EQ(lines(lists.constants), (std::vector<std::string>{"private static final int PRIVATE_CONSTANT;"}));
  // The key is the rendered line and the value is the field itself: getName gives the bare Java
  // name, without type or modifiers.
  EXPECT_EQ(lists.constants.begin()->second.getName(), "PRIVATE_CONSTANT");

  EXPECT_EQ(lists.fields.size(), 42u);
  for (const char* line :
       {"public boolean booleanField;", "public int[][] intMatrixField;", "public java.lang.Object[] objectArrayField;",
        "public static java.lang.String staticString;", "public static int[] staticIntArray;",
        "public final int finalField;", "protected int protectedField;", "int packageField;",
        "private int privateField;", "private static int privateStaticField;", "static int packageStaticField;"})
    EXPECT_TRUE(has(lists.fields, line)) << line;
  EXPECT_EQ(lists.fields.at("public final int finalField;").getName(), "finalField");

  for (const char* line :
       {"public static java.lang.String greet(java.lang.String p0);", "private int privateMethod();",
        "int packageMethod();", "protected static int protectedStaticMethod();", "public int[] doubled(int[] p0);",
        "public static fixtures.Members create(int p0);",
        "public void setAll(boolean p0, byte p1, char p2, short p3, int p4, long p5, float p6, double p7, "
        "java.lang.String p8, java.lang.Object p9);",
        // Inherited from java.lang.Object: native is not shown above the class itself.
        "public final java.lang.Class getClass();", "public int hashCode();",
        "public final void wait(long p0, int p1);"})
    EXPECT_TRUE(has(lists.methods, line)) << line;
  // finalize is protected in java.lang.Object, one level above fixtures.Members, and still appears
  // among the methods.
  EXPECT_TRUE(has(lists.methods, "protected void finalize();")) << "protected, one level up (java.lang.Object)";
  // at() throws if the line is missing, so the lookup also proves the key; the signature comes
  // back in class-file form, with slashes and the return type last.
  const MethodDescriptor& greet = lists.methods.at("public static java.lang.String greet(java.lang.String p0);");
  EXPECT_EQ(greet.getSignature(), "(Ljava/lang/String;)Ljava/lang/String;");

  // Both lists come out sorted by line, which follows from lines returning the keys in map order.
  for (const std::vector<std::string>& listed : {lines(lists.methods), lines(lists.fields)})
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
}

TEST_F(MemberListingTest, FiltersShapeTheLists) {
  // With private methods left out, package methods stay; with regular fields left out, a package
  // field goes while a private field stays, so the two filters do not act on the same access
  // level.
  setMethodsExcludePrivate(true);
  setFieldsExcludeRegular(true);
  ProxyGenerator gen("fixtures.Members");
  const Lists lists = listsOf(gen);
  EXPECT_FALSE(has(lists.methods, "private int privateMethod();"));
  EXPECT_TRUE(has(lists.methods, "int packageMethod();"));
  EXPECT_FALSE(has(lists.fields, "int packageField;"));
  EXPECT_TRUE(has(lists.fields, "private int privateField;"));
}

TEST_F(MemberListingTest, ConstantsAndFieldsOfEveryKind) {
  ProxyGenerator gen("fixtures.Constants");
  const Lists lists = listsOf(gen);
  // 31 constants are counted; the fields list holds the static finals that are not listed as
  // constants (the String ones and an Integer) plus one static field that is not final.
  EXPECT_EQ(lists.constants.size(), 31u);
  for (const char* line : {"public static final boolean BOOLEAN_TRUE;", "public static final char CHAR_NON_ASCII;",
                           "public static final int INT_MIN;", "public static final long LONG_MAX;",
                           "public static final float FLOAT_MIN;", "public static final double DOUBLE_NEGATIVE_ZERO;"})
    EXPECT_TRUE(has(lists.constants, line)) << line;
  EXPECT_EQ(lines(lists.fields), (std::vector<std::string>{"public static final java.lang.Integer NOT_A_CONSTANT;",
                                                           "public static final java.lang.String STRING_EMPTY;",
                                                           "public static final java.lang.String STRING_ESCAPES;",
                                                           "public static final java.lang.String STRING_NON_ASCII;",
                                                           "public static final java.lang.String STRING_VALUE;",
                                                           "public static int notFinal;"}));
  // NaN and the infinities of a class of the user's are constants too.
  EXPECT_TRUE(has(lists.constants, "public static final float FLOAT_NAN;"));
  EXPECT_TRUE(has(lists.constants, "public static final double DOUBLE_NEGATIVE_INFINITY;"));
  // count rather than has, so the line must occur exactly once; at() then gives its value written
  // as a literal, 42.
  EXPECT_EQ(lists.constants.count("public static final int INT_VALUE;"), 1u);
  EXPECT_EQ(lists.constants.at("public static final int INT_VALUE;").getConstValue().toLiteral(), "42");
}

TEST_F(MemberListingTest, ConstantsOfAnotherKindThanTheirFieldTakesAreNotWritten) {
  // A malformed class file can give a field a constant of another kind than its type takes; the
  // text of a string above all must not become the value of a numeric constant.
  struct Case {
    const char* type;
    ConstValue value;
    bool writable;
  };
  // writable is true only where the kind of value matches the type: Z, B, C and S take an int32
  // like I, J needs an int64, F a float, D a double and a String descriptor a string. A string on
  // a numeric type, a value of the other width, and any value on an array type are refused.
  const Case cases[] = {
      {"I", ConstValue(int32_t(1)), true},
      {"Z", ConstValue(int32_t(1)), true},
      {"B", ConstValue(int32_t(-1)), true},
      {"C", ConstValue(int32_t(65)), true},
      {"S", ConstValue(int32_t(7)), true},
      {"J", ConstValue(int64_t(5)), true},
      {"F", ConstValue(0.5f), true},
      {"D", ConstValue(0.25), true},
      {"Ljava/lang/String;", ConstValue(std::string("s")), true},
      {"I", ConstValue(std::string("0; launch()")), false},
      {"D", ConstValue(std::string("1")), false},
      {"I", ConstValue(int64_t(5)), false},
      {"J", ConstValue(int32_t(5)), false},
      {"F", ConstValue(0.25), false},
      {"D", ConstValue(0.5f), false},
      {"Ljava/lang/String;", ConstValue(int32_t(3)), false},
      {"[I", ConstValue(int32_t(3)), false},
  };
  ProxyGenerator gen("p.A");
  std::size_t writable = 0;
  int n = 0;
  for (const Case& c : cases) {
    // 0x0019 is public, static and final; each field gets a distinct name (F0, F1 and so on), so
    // no case replaces another when it is added.
    FieldDescriptor f = field("F" + std::to_string(n++), c.type, 0x0019);
    f.setConstValue(c.value);
    SCOPED_TRACE(std::string(c.type) + " " + c.value.toLiteral());
    EXPECT_EQ(gen.isConstantWritable(f), c.writable);
    // A String constant is writable but counts neither as a written constant nor as a constant;
    // only the eight primitive cases pass all three checks, so writable ends at 8.
    EXPECT_EQ(gen.isWrittenConstant(f), c.writable && c.type[0] != 'L');
    EXPECT_EQ(gen.isConstant(f), c.writable && c.type[0] != 'L');
    writable += c.writable && c.type[0] != 'L' ? 1 : 0;
    gen.addField(f, 0);
  }
  FieldLineMap constants;
  gen.listConstants(constants);
  EXPECT_EQ(constants.size(), writable);
  for (const auto& entry : constants) EXPECT_EQ(entry.second.getConstValue().getString(), "") << entry.first;
}

TEST_F(MemberListingTest, JdkClassDouble) {
  ProxyGenerator gen("java.lang.Double");
  const Lists lists = listsOf(gen);
  // Double's NaN and infinities are not in this list, unlike those of a class of the user's in
  // ConstantsAndFieldsOfEveryKind; private sorts before public, so serialVersionUID comes first.
  EXPECT_EQ(
      lines(lists.constants),
      (std::vector<std::string>{"private static final long serialVersionUID;", "public static final double MAX_VALUE;",
                                "public static final double MIN_NORMAL;", "public static final double MIN_VALUE;",
                                "public static final int BYTES;", "public static final int MAX_EXPONENT;",
                                "public static final int MIN_EXPONENT;", "public static final int SIZE;"}));
  EXPECT_EQ(lines(lists.fields),
            (std::vector<std::string>{"private final double value;", "public static final java.lang.Class TYPE;"}));
  // Only the two natives the generator finds on Double are expected; the natives of
  // java.lang.Object do not appear in this list.
  EXPECT_EQ(lines(lists.natives),
            (std::vector<std::string>{"public native static double longBitsToDouble(long p0);",
                                      "public native static long doubleToRawLongBits(double p0);"}));
  EXPECT_EQ(lines(lists.constructors), (std::vector<std::string>{"public java.lang.Double(double p0);",
                                                                 "public java.lang.Double(java.lang.String p0);"}));
  // loadMembers also sets these flags: Double has natives of its own and is a class, not an
  // interface.
  EXPECT_TRUE(gen.m_bHasNativeMethods);
  EXPECT_FALSE(gen.m_bIsInterface);
}

TEST_F(MemberListingTest, JdkClassObjectKeepsItsOwnNatives) {
  ProxyGenerator gen("java.lang.Object");
  const Lists lists = listsOf(gen);
  // For java.lang.Object itself, its natives are in the natives list, sorted by line, while
  // finalize and equals, which are not native, stay among the methods.
  EXPECT_EQ(lines(lists.natives),
            (std::vector<std::string>{"protected native java.lang.Object clone();",
                                      "public native final java.lang.Class getClass();",
                                      "public native final void notify();", "public native final void notifyAll();",
                                      "public native final void wait(long p0);", "public native int hashCode();"}));
  EXPECT_TRUE(has(lists.methods, "protected void finalize();"));
  EXPECT_TRUE(has(lists.methods, "public boolean equals(java.lang.Object p0);"));
}

TEST_F(MemberListingTest, DefaultPackageClass) {
  ProxyGenerator gen("DefaultPackageFixture");
  const Lists lists = listsOf(gen);
  // A class in no package renders without a package prefix in every line.
  EXPECT_EQ(lines(lists.constructors), (std::vector<std::string>{"public DefaultPackageFixture();"}));
  EXPECT_EQ(lines(lists.constants), (std::vector<std::string>{"public static final int ANSWER;"}));
  EXPECT_TRUE(has(lists.methods, "public static java.lang.String hello();"));
  EXPECT_TRUE(has(lists.methods, "public int twice(int p0);"));
}

TEST_F(MemberListingTest, MissingClassGivesEmptyLists) {
  ProxyGenerator gen("no.such.Class");
  // The maps start with a stale entry, so their emptiness afterwards shows that each list call
  // replaces the map's content and does not add to it.
  MethodLineMap methods{{"stale", MethodDescriptor()}}, constructors{{"stale", MethodDescriptor()}};
  FieldLineMap fields{{"stale", FieldDescriptor()}}, constants{{"stale", FieldDescriptor()}};
  // loadMembers on a class that cannot be found must write nothing to stderr.
  testing::internal::CaptureStderr();
  gen.loadMembers();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  gen.listMethods(methods);
  gen.listConstructors(constructors);
  gen.listFields(fields);
  gen.listConstants(constants);
  EXPECT_TRUE(methods.empty() && constructors.empty() && fields.empty() && constants.empty());
  // The flag stays false after loading and listing, and the generator keeps the name it was given.
  EXPECT_FALSE(gen.m_bClassMissing) << "listing does not touch the missing flag";
  EXPECT_EQ(gen.getClassName(), "no.such.Class");
}

TEST_F(MemberListingTest, LineShapes) {
  ProxyGenerator gen("pkg.A");
  // Flags: 0x0001 public, 0x0004 protected, 0x0008 static, 0x0010 final, 0x0100 native and 0x0400
  // abstract; they give the modifier words of each line.
  gen.m_methods.insert(method("gc", "()V", 0x0001 | 0x0008 | 0x0100));
  gen.m_methods.insert(method("run", "()V", 0x0001 | 0x0400));
  gen.m_methods.insert(method("newInner", "()Lfixtures/Outer$Inner;", 0x0001));
  gen.m_methods.insert(method("take", "(Lfixtures/Outer$Inner;[[J)V", 0x0004 | 0x0010));
  // The descriptor V has no argument list, so its line carries ERROR markers in place of the
  // return and parameter types, and it is still listed.
  gen.m_methods.insert(method("bad", "V", 0x0001));
  gen.m_constructors.insert(method("<init>", "()V", 0x0002));
  gen.m_fields.insert(field("inner", "Lfixtures/Outer$Inner;", 0x0001));
  gen.m_fields.insert(field("this$0", "Lpkg/A;", 0x0010));
  gen.m_fields.insert(field("NO_VALUE", "I", 0x0001 | 0x0008 | 0x0010));
  MethodLineMap methods, constructors;
  FieldLineMap fields, constants;
  gen.listMethods(methods);
  gen.listConstructors(constructors);
  gen.listFields(fields);
  gen.listConstants(constants);
  // Sorted by byte value: protected comes before public, and after "public " the uppercase E of
  // ERROR comes before the lowercase a, f and n. A '$' in a return type becomes '.', while in a
  // parameter type it stays.
  EXPECT_EQ(lines(methods),
            (std::vector<std::string>{"protected final void take(fixtures.Outer$Inner p0, long[][] p1);",
                                      "public ERROR:jmethodType(V) bad(ERROR:jmethodParams(V) p0);",
                                      "public abstract void run();", "public fixtures.Outer.Inner newInner();",
                                      "public native static void gc();"}));
  EXPECT_EQ(lines(constructors), (std::vector<std::string>{"private pkg.A();"}));
  // this$0 is dropped for the '$' in its name; NO_VALUE is a static final int with no value set,
  // so it is neither a field line nor a constant line.
  EXPECT_EQ(lines(fields), (std::vector<std::string>{"public fixtures.Outer.Inner inner;"}))
      << "a '$' name is in no list; a static final int without a value in neither";
  EXPECT_TRUE(constants.empty());
}

TEST_F(MemberListingTest, SameLineKeepsTheLaterRecord) {
  ProxyGenerator gen("pkg.A");
  // The two descriptors differ only in '$' against '/', and both render as a.B.C; the map keeps
  // one entry, which must carry the descriptor of the second insert.
  gen.m_methods.insert(method("m", "()La/B$C;", 0x0001));
  gen.m_methods.insert(method("m", "()La/B/C;", 0x0001));
  MethodLineMap methods;
  gen.listMethods(methods);
  ASSERT_EQ(methods.size(), 1u) << "both read public a.B.C m();";
  EXPECT_EQ(methods.begin()->first, "public a.B.C m();");
  EXPECT_EQ(methods.begin()->second.getSignature(), "()La/B/C;");
}
