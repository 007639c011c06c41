// The banner and the shared files "defproxies.h" and "defproxies.cpp", and the proxy driver that
// writes them after a run over named classes.
#include "GeneratedClassSets.h"
#include "GenerationLog.h"
#include "ProxygenTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

using proxygen_test::CleanGlobals;

namespace {

// Expected output of genBanner, and the prefix both shared files start with; the tests compare
// whole files against it, so any change to the banner text has to be made here as well.
const std::string kBanner =
    "/**************************************************************************\n"
    " *\n"
    " * The code is generated for Microsoft VC++ 6.0\n"
    " *\n"
    " * Do not change the content of this file.\n"
    " *\n"
    " **************************************************************************/\n"
    "\n";

// Expected defproxies.h when no class set holds anything; later tests append namespace blocks and
// include lines to it, so an empty run yields exactly this string.
const std::string kHeaderPreamble = kBanner +
                                    "#pragma once\n"
                                    "\n"
                                    "#ifdef _MSC_VER\n"
                                    "#pragma warning(disable: 4305 4309 4715)\n"
                                    "#endif\n"
                                    "#include \"JNIHelpers.h\"\n"
                                    "\n"
                                    "namespace CPP_Java_Bridge {\n"
                                    "using namespace ::jni_helpers;\n"
                                    "};\n";

// Expected defproxies.cpp for an empty run without stdafx; with includeStdafx the stdafx include
// goes between the banner and the defproxies.h include, as the empty-sets test spells out.
const std::string kSourcePreamble = kBanner +
                                    "#include \"defproxies.h\"\n"
                                    "\n"
                                    "using namespace ::jni_helpers;\n";

// Counts matches of part in text, overlapping ones included, because each search restarts one
// character after the last hit rather than after its end; for example "aaa" holds "aa" twice.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
  return count;
}

// Fixture for genDefProxies: each test fills the global class sets, calls write, and then inspects
// header and source as whole strings.
class SharedFiles : public ::testing::Test {
 protected:
  // Generates both shared files into the temporary folder and reads them back into header and
  // source; it can be called twice in one test, each call overwriting the files and the strings.
  void write(bool includeStdafx = false) {
    ASSERT_TRUE(genDefProxies(dir.path() + "/", includeStdafx));
    header = kavrin_test::readFile(dir.file("defproxies.h"));
    source = kavrin_test::readFile(dir.file("defproxies.cpp"));
  }

  // Members are constructed in declaration order, so clean is made before dir and destroyed after
  // it.
  CleanGlobals clean;
  kavrin_test::TempDir dir{"kavrin-defproxies"};
  std::string header;
  std::string source;
};

// The banner is checked byte for byte, including the blank line after the comment box.
TEST(Banner, IsTheFixedCommentBox) {
  std::ostringstream out;
  genBanner(out);
  EXPECT_EQ(out.str(), kBanner);
}

// With nothing recorded the generator still writes both files, holding only the preambles; the
// second call checks that includeStdafx puts the stdafx include first in the source file, before
// defproxies.h.
TEST_F(SharedFiles, EmptySetsGiveThePreamblesOnly) {
  write();
  EXPECT_EQ(header, kHeaderPreamble);
  EXPECT_EQ(source, kSourcePreamble);
  write(true);
  EXPECT_EQ(source, kBanner + "#include \"stdafx.h\"\n#include \"defproxies.h\"\n\nusing namespace ::jni_helpers;\n");
}

TEST_F(SharedFiles, DefaultClassOfAPackagedClass) {
  referencedClasses.insert("java.lang.Object");
  write();
  EXPECT_EQ(header, kHeaderPreamble +
                        "\n"
                        "namespace CPP_Java_Bridge {\n"
                        "    namespace java {\n"
                        "        namespace lang {\n"
                        "#ifdef __JNIHDLL\n"
                        "            class __declspec(dllexport) Object: public virtual JObject_t {\n"
                        "#elif __USEDLL\n"
                        "            class __declspec(dllimport) Object: public virtual JObject_t {\n"
                        "#else\n"
                        "            class Object: public virtual JObject_t {\n"
                        "#endif\n"
                        "            public:\n"
                        "                Object(){}\n"
                        "                Object(const JObject_t& o);\n"
                        "                Object& operator = (const jobject o);\n"
                        "                Object& operator = (const JObject_t& o);\n"
                        "            };\n"
                        "        }\n"
                        "    }\n"
                        "};\n"
                        "\n");
  // The definitions use fully qualified names, so the source file needs no namespace blocks.
  EXPECT_EQ(source, kSourcePreamble +
                        "\n"
                        "CPP_Java_Bridge::java::lang::Object::Object(const JObject_t& o):JObject_t(o){}\n"
                        "CPP_Java_Bridge::java::lang::Object& CPP_Java_Bridge::java::lang::Object::operator = "
                        "(const jobject o) {\n"
                        "    JObject_t::Assign(o);\n"
                        "    return *this;\n"
                        "}\n"
                        "CPP_Java_Bridge::java::lang::Object& CPP_Java_Bridge::java::lang::Object::operator = "
                        "(const JObject_t& o) {\n"
                        "    JObject_t::Assign(o);\n"
                        "    return *this;\n"
                        "}\n");
}

// A class with no package sits directly in CPP_Java_Bridge, indented one level, and unlike
// java.lang.Object its constructor checks the Java type through a function-local static
// LookupSite.
TEST_F(SharedFiles, DefaultPackageClass) {
  referencedClasses.insert("DefaultPackageFixture");
  write();
  EXPECT_NE(header.find("namespace CPP_Java_Bridge {\n#ifdef __JNIHDLL\n"
                        "    class __declspec(dllexport) DefaultPackageFixture: public virtual JObject_t {\n"),
            std::string::npos);
  // The class closes at four spaces of indentation, followed by the closing of CPP_Java_Bridge.
  EXPECT_NE(header.find("    };\n};\n"), std::string::npos);
  EXPECT_NE(source.find("\nCPP_Java_Bridge::DefaultPackageFixture::DefaultPackageFixture(const JObject_t& o)"
                        ":JObject_t(o){\n"
                        "    static ::jni_helpers::LookupSite _type;\n"
                        "    ::jni_helpers::ProxyLookup::checkCast(_type, o, \"DefaultPackageFixture\");\n"
                        "}\n"),
            std::string::npos);
}

// Types recorded only through the type mapping, not in referencedClasses, still get default
// classes, and each must check objects against its own Java type.
TEST_F(SharedFiles, EachDefaultClassHoldsObjectsOfItsJavaTypeOnly) {
  // As the type mapping records a nested class, arrays of a primitive and of a class.
  cppTypeName("La/B$C;", false);
  helperType("[I", false, false);
  helperType("[[I", false, false);
  helperType("[La/B$C;", false, false);
  write();
  // The names expected in checkCast are the nested class in slash form with its '$' kept, and the
  // array descriptors exactly as passed; each check appears once in the constructor and once in
  // each of the two assignments, hence three.
  for (const char* type : {"a/B$C", "[I", "[[I", "[La/B$C;"}) {
    const std::string check = std::string(
                                  "    static ::jni_helpers::LookupSite _type;\n"
                                  "    ::jni_helpers::ProxyLookup::checkCast(_type, o, \"") +
                              type + "\");\n";
    // Made of an object, and assigned a jobject or a JObject_t.
    EXPECT_EQ(occurrences(source, check), 3u) << type << "\n" << source;
  }
  // For the int[] class the check comes before JObject_t::Assign in the assignment body.
  EXPECT_NE(source.find("CPP_Java_Bridge::JIntArray1D& CPP_Java_Bridge::JIntArray1D::operator = (const jobject o) {\n"
                        "    static ::jni_helpers::LookupSite _type;\n"
                        "    ::jni_helpers::ProxyLookup::checkCast(_type, o, \"[I\");\n"
                        "    JObject_t::Assign(o);\n"),
            std::string::npos);
  // The runtime's int[] helper holds int[] only: it is taken as it is, as a proxy of the class is.
  const std::string unchecked =
      "        template <class ArrayHelper, typename ::std::enable_if<::std::is_base_of<"
      "::jni_helpers::JIntArray, ArrayHelper>::value, int>::type = 0>\n"
      "        JIntArray1D(const ArrayHelper& o):JObject_t(o){}\n";
  // The template constructor is enabled only for types derived from jni_helpers::JIntArray, and it
  // has no checkCast.
  EXPECT_EQ(occurrences(header, unchecked), 1u) << header;
  // Exactly one template in the whole header shows that int[][] and the class array get no such
  // unchecked constructor.
  EXPECT_EQ(occurrences(header, "template <"), 1u) << "for int[] only, not int[][] or B_C[]";
}

// Nested class names replace '$' with '_' for the C++ class, while include lines keep '$' in file
// names; the includes close the header, proxies first, then implementations, then delegators.
TEST_F(SharedFiles, NestedClassAndIncludeLines) {
  referencedClasses.insert("a.B$C");
  generatedProxies.insert("a.B$C");
  generatedProxies.insert("a.D");
  generatedImpls.insert("a.I");
  generatedDelegators.insert("a.D");
  write();
  EXPECT_NE(header.find("        class B_C: public virtual JObject_t {\n"), std::string::npos);
  EXPECT_NE(source.find("CPP_Java_Bridge::a::B_C::B_C(const JObject_t& o)"), std::string::npos);
  const std::string includes =
      "#include \"a_B$CJNIProxy.h\"\n"
      "#include \"a_DJNIProxy.h\"\n"
      "#include \"a_IJNIImpl.h\"\n"
      "#include \"a_DJNIDelegator.h\"\n";
  // Guards the substr below, which would throw std::out_of_range if the header were shorter than
  // the expected tail.
  ASSERT_GE(header.size(), includes.size());
  EXPECT_EQ(header.substr(header.size() - includes.size()), includes);
}

TEST_F(SharedFiles, OneDefaultClassPerCppName) {
  // The repository records a nested class as it read it, the type mapping with '_'; the
  // substitutions can make two more names one.
  referencedClasses.insert("a.B$C");
  referencedClasses.insert("a.B_C");
  referencedClasses.insert("x.delete");
  referencedClasses.insert("x.erase");
  generatedProxies.insert("x.delete");
  std::map<std::string, std::string> substitutions = {{"delete", "erase"}};
  // nameSubstitutions is a global pointer to a map owned by this test, so it is reset right after
  // write, before substitutions goes out of scope.
  nameSubstitutions = &substitutions;
  write();
  nameSubstitutions = nullptr;
  EXPECT_EQ(occurrences(header, "        class B_C: public virtual JObject_t {\n"), 1u);
  EXPECT_EQ(occurrences(source, "::B_C::B_C(const JObject_t& o)"), 1u);
  EXPECT_EQ(occurrences(header, "        class erase: public virtual JObject_t {\n"), 1u);
  EXPECT_EQ(occurrences(source, "CPP_Java_Bridge::x::erase::erase(const JObject_t& o)"), 1u);
  // The substitution also keeps the C++ keyword delete from becoming a class name.
  EXPECT_EQ(header.find("class delete"), std::string::npos);
  // Include lines name the files as they were written.
  EXPECT_NE(header.find("#include \"x_deleteJNIProxy.h\"\n"), std::string::npos);
}

// Substitutions apply to package parts too, both in the header's namespace blocks and in the
// qualified names in the source file.
TEST_F(SharedFiles, SubstitutedPackagePart) {
  referencedClasses.insert("java.lang.Object");
  std::map<std::string, std::string> substitutions = {{"lang", "jlang"}};
  nameSubstitutions = &substitutions;
  write();
  nameSubstitutions = nullptr;
  EXPECT_NE(header.find("        namespace jlang {\n"), std::string::npos);
  EXPECT_NE(source.find("CPP_Java_Bridge::java::jlang::Object::Object(const JObject_t& o)"), std::string::npos);
}

TEST_F(SharedFiles, FolderThatCannotTakeTheFileIsLogged) {
  referencedClasses.insert("a.B");
  // A folder where defproxies.h should go makes that one file impossible to open while the folder
  // itself stays writable.
  std::filesystem::create_directory(dir.file("defproxies.h"));
  // The result is false even though the source file could be opened.
  EXPECT_FALSE(genDefProxies(dir.path() + "/", false));
  // The file that did open is not kept either.
  EXPECT_EQ(kavrin_test::readFile(logFilePath(dir.path() + "/")),
            "FAILED TO WRITE:" + dir.path() + "/defproxies.h\nFAILED TO WRITE:" + dir.path() + "/defproxies.cpp\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("defproxies.cpp")));
  // A path under a regular file takes neither; the log there cannot be written either.
  kavrin_test::writeFile(dir.file("plain"), "x");
  // Here even the log cannot be created, so only the false return is checked.
  EXPECT_FALSE(genDefProxies(dir.file("plain") + "/", false));
}

// The driver imitates a generation run: missing classes are logged, the shared files are written.
TEST(ProxyDriver, RunsOverClassesAndWritesTheSharedFiles) {
  kavrin_test::TempDir dir("kavrin-driver");
  // The driver gets an output folder, the JDK home and a class path, then three class names, one
  // of which has no class file.
  const kavrin_test::CommandResult r = kavrin_test::runCommand(
      {PROXY_DRIVER, "-o", dir.path(), "--jdk", kavrin_test::kJdkHome, "-m", kavrin_test::kFixtureClasses,
       "fixtures.Named", "no.such.Thing", "DefaultPackageFixture"});
  // One missing class is enough for exit status 1, yet the other two proxies and the shared files
  // are still written.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The log holds only the missing class, so the two classes that were found add no log lines.
  EXPECT_EQ(kavrin_test::readFile(dir.file("KAVRIN.LOG")), "MISSING BYTECODE: no.such.Thing\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("fixtures_NamedJNIProxy.cpp")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("DefaultPackageFixtureJNIProxy.h")));
  const std::string header = kavrin_test::readFile(dir.file("defproxies.h"));
  // The include lines come in the order shown, DefaultPackageFixture before fixtures_Named.
  EXPECT_NE(header.find("#include \"DefaultPackageFixtureJNIProxy.h\"\n#include \"fixtures_NamedJNIProxy.h\"\n"),
            std::string::npos);
  // java.lang.Object is declared without being named on the command line.
  EXPECT_NE(header.find("            class Object: public virtual JObject_t {\n"), std::string::npos);
  // The missing class leaves no trace in the header.
  EXPECT_EQ(header.find("no_such"), std::string::npos);

  // Without -o the driver stops with status 2 and a usage message.
  const kavrin_test::CommandResult usage = kavrin_test::runCommand({PROXY_DRIVER, "fixtures.Named"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.output.find("no output folder"), std::string::npos);
}

// A class file cut short, and a class whose super class was deleted after the fixtures were
// compiled: the first is not written, the second without what the deleted class would give, and
// the run ends with status 1; the log names both problems, and no parser speaks on the way.
TEST(ProxyDriver, UnreadableClassFilesAndMissingSuperTypesFailTheRun) {
  kavrin_test::TempDir dir("kavrin-driver");
  const std::string classes = dir.file("classes");
  // The fixtures are copied so that deleting and truncating files here leaves the shared fixture
  // folder untouched for other tests.
  std::filesystem::copy(kavrin_test::kFixtureClasses, classes, std::filesystem::copy_options::recursive);
  std::filesystem::remove(classes + "/fixtures/Middle.class");
  // Cutting Color.class to 100 bytes makes a count or length inside it run past the end, and the
  // log message quotes that byte count.
  std::filesystem::resize_file(classes + "/fixtures/Color.class", 100);
  const kavrin_test::CommandResult r =
      kavrin_test::runCommand({PROXY_DRIVER, "-o", dir.file("out"), "--jdk", kavrin_test::kJdkHome, "-m", classes,
                               "fixtures.Color", "fixtures.Derived"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  const std::string log = kavrin_test::readFile(dir.file("out/KAVRIN.LOG"));
  EXPECT_EQ(log,
            "Cannot process Bytecode: fixtures.Color: the class file ends early: a count or length in it goes past "
            "its 100 bytes\n"
            "MISSING SUPER TYPE: fixtures.Middle (of fixtures.Derived)\n");
  // What the log holds, and the summary; nothing else.
  EXPECT_EQ(r.output, log + "1 of 2 proxies written to " + dir.file("out/") + "; problems are listed in " +
                          dir.file("out/KAVRIN.LOG") + "\n");
  const std::string header = kavrin_test::readFile(dir.file("out/fixtures_DerivedJNIProxy.h"));
  // Derived's proxy is still written and holds level, while middleOnly is absent.
  EXPECT_NE(header.find(" level("), std::string::npos);
  EXPECT_EQ(header.find("middleOnly"), std::string::npos);
  // The truncated class gets no proxy header.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/fixtures_ColorJNIProxy.h")));
}

// names.coincide.Outer$In and Outer_In would both be the C++ class names::coincide::Outer_In:
// the delegators of a generation (and so its implementations, named the same way) get names of
// their own, as the proxies do (the fixture set calls those), and compile side by side.
TEST(LibraryDriver, ClassesWhoseCppNamesWouldCoincideGetNamesOfTheirOwn) {
  kavrin_test::TempDir dir("kavrin-coincide");
  // out ends with a slash because it is joined directly with file names below.
  const std::string out = dir.file("out") + "/";
  const kavrin_test::CommandResult r =
      kavrin_test::runCommand({LIBRARY_DRIVER, "-o", out, "--kind", "delegator", "--jdk", kavrin_test::kJdkHome, "-m",
                               kavrin_test::kFixtureClasses, "names.coincide.Outer$In", "names.coincide.Outer_In"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The class whose own name is Outer_In keeps it and the nested one gets the suffix _2; the log
  // records this single rename.
  EXPECT_EQ(kavrin_test::readFile(out + "KAVRIN.LOG"),
            "C++ NAME TAKEN: names::coincide::Outer_In is names.coincide.Outer_In's; names.coincide.Outer$In is "
            "names::coincide::Outer_In_2\n");
  // The file name still follows the Java name with '$' kept, while the class inside takes the
  // renamed C++ name.
  const std::string nested = kavrin_test::readFile(out + "names_coincide_Outer$InJNIDelegator.h");
  EXPECT_NE(nested.find("class Outer_In_2JNIDelegator: "), std::string::npos);
  EXPECT_NE(nested.find("public CPP_Java_Bridge::names::coincide::Outer_In_2{"), std::string::npos);
  EXPECT_NE(kavrin_test::readFile(out + "names_coincide_Outer_InJNIDelegator.h").find("class Outer_InJNIDelegator: "),
            std::string::npos);
  const std::string jdk = kavrin_test::kJdkHome;
  // Each delegator source is compiled for syntax only, with warnings as errors, against the output
  // folder, the runtime headers and the JDK's JNI headers, so the two renamed classes must not
  // clash.
  for (const char* source : {"names_coincide_Outer$InJNIDelegator.cpp", "names_coincide_Outer_InJNIDelegator.cpp"}) {
    const kavrin_test::CommandResult compiled =
        kavrin_test::runCommand({"g++", "-std=c++17", "-Wall", "-Werror", "-fsyntax-only", "-I" + out,
                                 "-I" + std::string(kavrin_test::kSourceDir) + "/runtime/include",
                                 "-I" + jdk + "/include", "-I" + jdk + "/include/linux", out + source});
    // Only the first 3000 characters of compiler output are shown on failure.
    EXPECT_EQ(compiled.exitCode, 0) << source << "\n" << compiled.output.substr(0, 3000);
  }
}

}  // namespace
