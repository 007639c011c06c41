// The class repository, end to end in temporary folders: directories, archives made by jar and by
// zip -0, a .jmod module, the fake classic JRE and the real JDK 17 home; cache, hints, failures.
#include "ArchiveListing.h"
#include "ClassRepository.h"
#include "GeneratedClassSets.h"
#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kavrin_test::runCommand;
using kavrin_test::TempDir;

namespace {

// The JDK home: JmodModule runs its bin/jmod, and RealJdk17Home expects its jmods files and lib
// folder in the module set.
const std::string kJdk = kavrin_test::kJdkHome;
// The fixture class folder, holding the fixtures package tree. Tests add it as a module, copy it,
// archive it with jar or zip, and hand it to javap as the class path.
const std::string kClasses = kavrin_test::kFixtureClasses;

// The version bytes and flags of a class as javap sees them.
struct JavapFacts {
  // A version stays -1 when javap's output lacks its label, so expectFacts then fails against any
  // real version.
  int major = -1;
  int minor = -1;
  // Set from bit 0x0200 of the class's own flags, not from any method's flags.
  bool isInterface = false;
  // True when any flags line, of the class or of a method, names ACC_NATIVE.
  bool hasNatives = false;
};

// Runs javap -v -p on the class and reads the facts back out of its text. The exit code is checked
// with EXPECT, not ASSERT, so a failed run still returns, with -1 versions that fail the later
// comparison.
JavapFacts javapFacts(const std::string& classPath, const std::string& className) {
  std::vector<std::string> argv = {kavrin_test::kJavap, "-v", "-p"};
  // An empty class path adds no -cp, so javap looks the class up on its own path. The JRE and JDK
  // tests use this for java.lang classes.
  if (!classPath.empty()) {
    argv.push_back("-cp");
    argv.push_back(classPath);
  }
  argv.push_back(className);
  const kavrin_test::CommandResult r = runCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  JavapFacts facts;
  // Reads the decimal number right after the first occurrence of the label; "major version: 52"
  // gives 52. It returns -1 when the label is absent.
  auto numberAfter = [&](const std::string& label) {
    const std::size_t at = r.output.find(label);
    return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + label.size());
  };
  facts.major = numberAfter("major version: ");
  facts.minor = numberAfter("minor version: ");
  // The class's flags line stands right before this_class; methods' flags lines follow later.
  const std::size_t thisClass = r.output.find("this_class:");
  // Searches backward from this_class for the nearest flags line, the class's own. The offset of
  // 10 skips the text "flags: (0x", so strtoul reads the hex digits: "0021" has no 0x0200 bit,
  // "0601" does.
  const std::size_t classFlags = r.output.rfind("flags: (0x", thisClass);
  // Both positions are checked, because rfind with npos as its start searches the whole text and
  // could find a method's flags line.
  if (thisClass != std::string::npos && classFlags != std::string::npos)
    facts.isInterface = (std::strtoul(r.output.c_str() + classFlags + 10, nullptr, 16) & 0x0200) != 0;
  // Scans javap's output line by line; ACC_NATIVE on any flags line makes hasNatives true.
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);)
    if (line.find("flags: (0x") != std::string::npos && line.find("ACC_NATIVE") != std::string::npos)
      facts.hasNatives = true;
  return facts;
}

// Reads bytes 2 and 3 of the repository's four version bytes as a big-endian number, so
// {0,0,0,0x34} gives 52. minor reads bytes 0 and 1 the same way.
int major(const ClassRepository& loader) { return loader.getVersion()[2] * 256 + loader.getVersion()[3]; }

int minor(const ClassRepository& loader) { return loader.getVersion()[0] * 256 + loader.getVersion()[1]; }

// Compares all four facts with EXPECT, so every mismatch is reported, not only the first.
void expectFacts(const ClassRepository& loader, const JavapFacts& facts) {
  EXPECT_EQ(major(loader), facts.major);
  EXPECT_EQ(minor(loader), facts.minor);
  EXPECT_EQ(loader.isInterface(), facts.isInterface);
  EXPECT_EQ(loader.hasNativeMethods(), facts.hasNatives);
}

// create_directories also makes missing parents. The recursive copy then puts the fixture folder's
// contents, such as fixtures/, directly under `to`.
void copyFixtures(const std::string& to) {
  fs::create_directories(to);
  fs::copy(kClasses, to, fs::copy_options::recursive);
}

// Little-endian field of a zip header.
uint32_t read32(const std::vector<uint8_t>& b, std::size_t at) {
  // The top byte is widened to uint32_t before its shift by 24; the other bytes promote to int,
  // where their shifted values fit. The bytes 50 4B 01 02 give 0x02014b50.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Writes v least significant byte first; at+3 must lie inside b.
void write32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset of the central-directory header of an entry.
std::size_t centralEntry(const std::vector<uint8_t>& zip, const std::string& name) {
  // Tries every offset in turn. A match needs the central-directory signature, a name length read
  // from bytes 28 and 29, and the name itself starting at byte 46, right after the header's 46
  // fixed bytes. It returns the first match, or npos.
  for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
    if (read32(zip, at) != 0x02014b50) continue;
    const std::size_t nameLength = zip[at + 28] | (zip[at + 29] << 8);
    // The name must fit inside the buffer before it is compared.
    if (at + 46 + nameLength <= zip.size() &&
        std::string(reinterpret_cast<const char*>(&zip[at + 46]), nameLength) == name)
      return at;
  }
  return std::string::npos;
}

// Each test starts and ends with no modules, through NoModulesTest, and gets its own temporary
// folder.
class RepositoryTest : public reader_test::NoModulesTest {
 protected:
  // The cache is static, so it is shared by every repository. Its keys are slashed names such as
  // "fixtures/Derived".
  static bool cached(const std::string& key) { return ClassRepository::classCache.count(key) != 0; }
  // The archives, copies and damaged files of a test all go under this folder.
  TempDir dir{"kavrin-repo"};
};

}  // namespace

TEST_F(RepositoryTest, ClassesFromADirectory) {
  ClassRepository::addModule(kClasses);
  ClassRepository loader;
  // Stderr is captured so that any warning about java/lang/Object, which no module holds, fails
  // the test.
  testing::internal::CaptureStderr();
  antlr::RefAST tree = loader.loadClass("fixtures.Derived", "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "java/lang/Object is missing: not an error";
  ASSERT_TRUE(tree);
  EXPECT_EQ(loader.getClassName(), "fixtures/Derived");
  EXPECT_EQ(loader.getModulePath(), kClasses);
  expectFacts(loader, javapFacts(kClasses, "fixtures.Derived"));
  EXPECT_TRUE(loader.hasNativeMethods());

  // Parsing the class loaded its super types into the cache.
  for (const char* key : {"fixtures/Derived", "fixtures/Middle", "fixtures/Base", "fixtures/Named", "fixtures/Sized"})
    EXPECT_TRUE(cached(key)) << key;
  EXPECT_FALSE(cached("java/lang/Object"));
  // referencedClasses is a global set of dotted names. It gets each class the load parsed, and not
  // the missing Object.
  EXPECT_EQ(referencedClasses, (std::set<std::string>{"fixtures.Base", "fixtures.Derived", "fixtures.Middle",
                                                      "fixtures.Named", "fixtures.Sized"}));

  // Dotted and slashed names name the same class.
  ClassRepository other;
  // The second load, in dotted form, is a cache hit on the same tree, so both pointers are equal.
  antlr::RefAST slashed = other.loadClass("fixtures/Named", "");
  antlr::RefAST dotted = other.loadClass("fixtures.Named", "");
  ASSERT_TRUE(slashed);
  EXPECT_EQ(slashed.get(), dotted.get());
  EXPECT_TRUE(other.isInterface());
  EXPECT_FALSE(other.hasNativeMethods());

  ClassRepository nested;
  // A nested class name keeps its $ signs in both the lookup and the reported name.
  EXPECT_TRUE(nested.loadClass("fixtures.Outer$StaticNested$Deep", ""));
  EXPECT_EQ(nested.getClassName(), "fixtures/Outer$StaticNested$Deep");
  // An empty name loads nothing.
  EXPECT_FALSE(nested.loadClass("", ""));
}

TEST_F(RepositoryTest, CacheHitReportsTheCachedTree) {
  ClassRepository::addModule(kClasses);
  ClassRepository first;
  antlr::RefAST tree = first.loadClass("fixtures.Derived", "");
  ASSERT_TRUE(tree);
  // Cleared so that only what the cache hit records is left in the set.
  referencedClasses.clear();

  ClassRepository second;
  EXPECT_EQ(second.loadClass("fixtures/Derived", "").get(), tree.get());
  EXPECT_EQ(second.getClassName(), "fixtures/Derived");
  // No parse takes place on a hit, so the version bytes come from the cached tree and equal those
  // of the first load.
  EXPECT_EQ(std::memcmp(second.getVersion(), first.getVersion(), 4), 0) << "the version comes from the tree";
  EXPECT_EQ(major(second), 52);
  EXPECT_TRUE(second.hasNativeMethods());
  EXPECT_FALSE(second.isInterface());
  // A hit leaves the module path empty, since it searched no module.
  EXPECT_EQ(second.getModulePath(), "") << "a cache hit searches no module";
  EXPECT_EQ(referencedClasses, std::set<std::string>{"fixtures.Derived"})
      << "a cache hit records the class as a parse does";

  // Sized was parsed as an interface of Derived: a hit with other facts.
  EXPECT_TRUE(second.loadClass("fixtures.Sized", ""));
  EXPECT_TRUE(second.isInterface());
  EXPECT_FALSE(second.hasNativeMethods());
  EXPECT_EQ(second.getClassName(), "fixtures/Sized");
}

TEST_F(RepositoryTest, MissingClassKeepsTheFacts) {
  ClassRepository::addModule(kClasses);
  ClassRepository loader;
  ASSERT_TRUE(loader.loadClass("fixtures.Derived", ""));
  // The bytes are copied out, so the later comparison sees them as they were before the failed
  // load.
  const std::vector<unsigned char> version(loader.getVersion(), loader.getVersion() + 4);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loader.loadClass("fixtures.NoSuchClass", ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A class found nowhere leaves the previous load's name, flags and version in place.
  EXPECT_EQ(loader.getClassName(), "fixtures/Derived");
  EXPECT_TRUE(loader.hasNativeMethods());
  EXPECT_FALSE(loader.isInterface());
  EXPECT_EQ(std::vector<unsigned char>(loader.getVersion(), loader.getVersion() + 4), version);
  EXPECT_FALSE(cached("fixtures/NoSuchClass"));
}

// The jar tool deflates its entries, shown as "Defl:N" in the unzip listing. The upper-case folder
// and the .JAR extension check that the path is used exactly as given.
TEST_F(RepositoryTest, JarMadeByJarIsDeflatedAndKeepsItsCase) {
  const std::string jar = dir.file("Mixed/Fixtures.JAR");
  fs::create_directories(dir.file("Mixed"));
  ASSERT_EQ(runCommand({kavrin_test::kJar, "cf", jar, "-C", kClasses, "fixtures"}).exitCode, 0);
  const kavrin_test::CommandResult listing = runCommand({kavrin_test::kUnzip, "-v", jar});
  ASSERT_NE(listing.output.find("Defl:N"), std::string::npos) << listing.output;

  ClassRepository::addModule(jar);
  ClassRepository loader;
  ASSERT_TRUE(loader.loadClass("fixtures.Derived", ""));
  EXPECT_EQ(loader.getModulePath(), jar);
  // javap reads the loose fixture folder, since the jar holds the same class files.
  expectFacts(loader, javapFacts(kClasses, "fixtures.Derived"));
  EXPECT_EQ(ClassRepository::modules, (std::set<std::string>{jar})) << "the path is never lower-cased";
  ClassRepository interfaceLoader;
  // A class from a subpackage inside the same archive.
  ASSERT_TRUE(interfaceLoader.loadClass("fixtures.impl.Everything", ""));
  EXPECT_TRUE(interfaceLoader.isInterface());
}

TEST_F(RepositoryTest, StoredZip) {
  const std::string zip = dir.file("stored.zip");
  // zip -0 stores entries uncompressed. It runs with the fixture folder passed in, so the relative
  // name "fixtures" gives entries named fixtures/..., the names centralEntry looks for in the
  // Zip64 test.
  ASSERT_EQ(runCommand({"zip", "-q", "-0", "-r", zip, "fixtures"}, 120, kClasses).exitCode, 0);
  const kavrin_test::CommandResult listing = runCommand({kavrin_test::kUnzip, "-v", zip});
  // The listing must show stored entries only, with no deflated ones.
  ASSERT_NE(listing.output.find("Stored"), std::string::npos);
  ASSERT_EQ(listing.output.find("Defl"), std::string::npos);

  ClassRepository::addModule(zip);
  ClassRepository loader;
  ASSERT_TRUE(loader.loadClass("fixtures/natives/NativeMethods", ""));
  EXPECT_EQ(loader.getModulePath(), zip);
  expectFacts(loader, javapFacts(kClasses, "fixtures.natives.NativeMethods"));
}

TEST_F(RepositoryTest, Zip64RecordsOnEveryEntry) {
  // zip -fz writes 0xFFFFFFFF into the 32-bit size fields and the sizes into Zip64 records.
  for (const char* level : {"-6", "-0"}) {
    SCOPED_TRACE(level);
    // Modules build up across loop passes, so each pass starts from none.
    reset();
    const std::string zip = dir.file(std::string("zip64") + level + ".jar");
    ASSERT_EQ(runCommand({"zip", "-q", level, "-fz", "-r", zip, "fixtures"}, 120, kClasses).exitCode, 0);
    std::vector<uint8_t> bytes = kavrin_test::readFileBytes(zip);
    const std::size_t derived = centralEntry(bytes, "fixtures/Derived.class");
    ASSERT_NE(derived, std::string::npos);
    // Byte 24 of a central header is the 32-bit uncompressed size. 0xFFFFFFFF there means the real
    // size sits in a Zip64 record.
    ASSERT_EQ(read32(bytes, derived + 24), 0xFFFFFFFFu) << "no Zip64 size record";

    ClassRepository::addModule(zip);
    ClassRepository loader;
    ASSERT_TRUE(loader.loadClass("fixtures.Derived", ""));
    EXPECT_EQ(loader.getModulePath(), zip);
    expectFacts(loader, javapFacts(kClasses, "fixtures.Derived"));

    // A Zip64 size whose record is missing, and a checksum that does not match, yield nothing.
    const std::size_t named = centralEntry(bytes, "fixtures/Named.class");
    const std::size_t color = centralEntry(bytes, "fixtures/Color.class");
    ASSERT_NE(named, std::string::npos);
    ASSERT_NE(color, std::string::npos);
    const std::size_t nameLength = bytes[named + 28] | (bytes[named + 29] << 8);
    const std::size_t extraLength = bytes[named + 30] | (bytes[named + 31] << 8);
    // Walks the records in Named's extra field, each a 2-byte id, a 2-byte length and its data. Id
    // 0x0001 is the Zip64 record; setting its first byte to 0x99 gives the unknown id 0x0099. The
    // 0xFFFFFFFF size then has no value behind it in the central header.
    for (std::size_t at = named + 46 + nameLength; at + 4 <= named + 46 + nameLength + extraLength;
         at += 4 + (bytes[at + 2] | (bytes[at + 3] << 8)))
      if (bytes[at] == 1 && bytes[at + 1] == 0) bytes[at] = 0x99;  // an unknown record in its place
    // Byte 16 is the CRC-32; flipping its lowest bit leaves Color's bytes unmatched.
    write32(bytes, color + 16, read32(bytes, color + 16) ^ 1u);
    const std::string damaged = dir.file(std::string("damaged64") + level + ".jar");
    kavrin_test::writeFile(damaged, bytes);
    // Resetting drops the intact archive, so Named and Color can only come from the damaged one.
    reset();
    ClassRepository::addModule(damaged);
    for (const char* name : {"fixtures.Named", "fixtures.Color"}) {
      ClassRepository bad;
      EXPECT_FALSE(bad.loadClass(name, "")) << name;
    }
    // Base was not touched, so the damaged archive still yields it.
    ClassRepository good;
    EXPECT_TRUE(good.loadClass("fixtures.Base", ""));
  }
}

TEST_F(RepositoryTest, JmodModule) {
  // A module of the fixtures package (jmod takes no class of the default package).
  const std::string jmod = dir.file("fixtures.jmod");
  fs::create_directories(dir.file("packaged"));
  // Only the fixtures package is copied, since jmod takes no class of the default package.
  fs::copy(kClasses + "/fixtures", dir.file("packaged/fixtures"), fs::copy_options::recursive);
  kavrin_test::writeFile(dir.file("module-info.java"), std::string("module fixturesmod { }\n"));
  // The compiled module-info goes next to the package so that jmod create accepts the folder.
  ASSERT_EQ(runCommand({kavrin_test::kJavac, "-d", dir.file("packaged"), dir.file("module-info.java")}).exitCode, 0);
  const kavrin_test::CommandResult made =
      runCommand({kJdk + "/bin/jmod", "create", "--class-path", dir.file("packaged"), jmod});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<uint8_t> bytes = kavrin_test::readFileBytes(jmod);
  ASSERT_GE(bytes.size(), 4u);
  // A jmod file starts with the four bytes "JM" 1 0, which come before its zip data.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("JM\1\0", 4));

  ClassRepository::addModule(jmod);
  ClassRepository loader;
  ASSERT_TRUE(loader.loadClass("fixtures.Derived", ""));
  EXPECT_EQ(loader.getModulePath(), jmod);
  expectFacts(loader, javapFacts(kClasses, "fixtures.Derived"));
  EXPECT_TRUE(isJmodModule(jmod));
  // X.JMOD does not exist, so the extension alone, read without regard to case, marks it as an
  // archive; "C:/" and ".jm" are not archives.
  EXPECT_TRUE(isArchiveModule(dir.file("X.JMOD")));
  EXPECT_FALSE(isArchiveModule("C:/"));
  EXPECT_FALSE(isArchiveModule(".jm"));
}

TEST_F(RepositoryTest, ClassPathWildcardsStandForTheJarsOfAFolder) {
  const std::string jars = dir.file("jars");
  // A folder named like a jar, so that the listings must leave out folders.
  fs::create_directories(jars + "/sub.jar");
  fs::copy_file(kavrin_test::kFixtureJar, jars + "/fixtures.jar");
  // The "PK" placeholders are not real archives; only fixtures.jar can yield a class.
  kavrin_test::writeFile(jars + "/UPPER.JAR", std::string("PK"));
  kavrin_test::writeFile(jars + "/.hidden.jar", std::string("PK"));
  for (const char* other : {"mixed.Jar", "notes.txt", "sub.jar/inner.jar", "old.ZIP"})
    kavrin_test::writeFile(jars + "/" + other, std::string("PK"));
  // The same folder as a runtime's library folder: its zips, then its jars, whatever their case.
  EXPECT_EQ(libraryArchivesOf(jars),
            (std::vector<std::string>{jars + "/old.ZIP", jars + "/.hidden.jar", jars + "/fixtures.jar",
                                      jars + "/mixed.Jar", jars + "/UPPER.JAR"}));
  {
    // Three entries: a wildcard over the folder, a literal "*.jar" name, and a wildcard over a
    // folder that does not exist.
    kavrin_test::ScopedEnv classPath("CLASSPATH", jars + "/*:" + jars + "/*.jar:" + dir.file("none") + "/*");
    ClassRepository::resetModules(kavrin_test::kFakeJre);
  }
  std::set<std::string> fromClassPath;
  for (const std::string& module : ClassRepository::modules)
    if (module.rfind(dir.path(), 0) == 0) fromClassPath.insert(module);
  // The wildcard gives the files ending in ".jar" or ".JAR" but not mixed.Jar or old.ZIP. "*.jar"
  // stays a literal path, and the missing folder adds nothing.
  EXPECT_EQ(fromClassPath, (std::set<std::string>{jars + "/.hidden.jar", jars + "/UPPER.JAR", jars + "/fixtures.jar",
                                                  jars + "/*.jar"}));
  ClassRepository loader;
  ASSERT_TRUE(loader.loadClass("fixtures.Base", ""));
  EXPECT_EQ(loader.getModulePath(), jars + "/fixtures.jar");
}

TEST_F(RepositoryTest, FakeClassicJre) {
  const std::string jre = kavrin_test::kFakeJre;
  {
    // Empty CLASSPATH entries, between the colons and at the end, add no empty module name to the
    // set.
    kavrin_test::ScopedEnv classPath("CLASSPATH", std::string("/cp/one::/cp/two:"));
    ClassRepository::resetModules(jre);
  }
  // Besides CLASSPATH and ".", the fake JRE gives its lib folder, rt.jar, lib/ext with its jar,
  // and lib/javaws.
  EXPECT_EQ(ClassRepository::modules,
            (std::set<std::string>{".", "/cp/one", "/cp/two", jre + "/lib", jre + "/lib/rt.jar", jre + "/lib/ext",
                                   jre + "/lib/ext/fixtures-ext.jar", jre + "/lib/javaws"}));

  ClassRepository loader;
  ASSERT_TRUE(loader.loadClass("java.lang.String", ""));
  EXPECT_EQ(loader.getModulePath(), jre + "/lib/rt.jar");
  EXPECT_EQ(loader.getClassName(), "java/lang/String");
  // javap with no class path reports its own String; the test expects the fake rt.jar's copy to
  // have the same facts.
  expectFacts(loader, javapFacts("", "java.lang.String"));
  EXPECT_TRUE(cached("java/lang/String"));
  EXPECT_TRUE(cached("java/lang/Object")) << "its super class was parsed with it";

  ASSERT_TRUE(loader.loadClass("java.lang.Runnable", ""));
  EXPECT_TRUE(loader.isInterface());
  ASSERT_TRUE(loader.loadClass("fixtures.ext.ExtensionClass", ""));
  EXPECT_EQ(loader.getModulePath(), jre + "/lib/ext/fixtures-ext.jar");
  // Loads search the module set but leave it at the same eight entries.
  EXPECT_EQ(ClassRepository::modules.size(), 8u) << "searching adds no module";

  // A reset with an empty home leaves nothing, not even "." or CLASSPATH.
  kavrin_test::ScopedEnv classPath("CLASSPATH", std::string("/cp/one"));
  ClassRepository::resetModules("");
  // An empty home clears the modules, the cache and the referenced set, even with CLASSPATH set.
  EXPECT_TRUE(ClassRepository::modules.empty());
  EXPECT_TRUE(ClassRepository::classCache.empty());
  EXPECT_TRUE(referencedClasses.empty());
}

TEST_F(RepositoryTest, RealJdk17Home) {
  ClassRepository::resetModules(kJdk);
  // The JDK's jmods files, its lib folder and "." are all in the module set.
  EXPECT_EQ(ClassRepository::modules.count(kJdk + "/jmods/java.base.jmod"), 1u);
  EXPECT_EQ(ClassRepository::modules.count(kJdk + "/jmods/java.desktop.jmod"), 1u);
  EXPECT_EQ(ClassRepository::modules.count(kJdk + "/lib"), 1u);
  EXPECT_EQ(ClassRepository::modules.count("."), 1u);

  for (const char* name : {"java.lang.Object", "java.util.ArrayList", "java.lang.String", "java.lang.Runnable"}) {
    SCOPED_TRACE(name);
    ClassRepository loader;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loader.loadClass(name, ""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loader.getModulePath(), kJdk + "/jmods/java.base.jmod");
    const JavapFacts facts = javapFacts("", name);
    // JDK 17's classes have major version 61.
    EXPECT_EQ(facts.major, 61);
    expectFacts(loader, facts);
    // Again from the cache, with the same facts.
    ClassRepository again;
    ASSERT_TRUE(again.loadClass(name, ""));
    expectFacts(again, facts);
  }
  ClassRepository object;
  object.loadClass("java.lang.Object", "");
  EXPECT_TRUE(object.hasNativeMethods());
  ClassRepository list;
  list.loadClass("java/util/ArrayList", "");
  EXPECT_FALSE(list.hasNativeMethods());
  EXPECT_FALSE(list.isInterface());
}

TEST_F(RepositoryTest, CorruptClassInsideAJar) {
  const std::string copy = dir.file("classes");
  copyFixtures(copy);
  // Derived is cut to 100 bytes before it goes into the jar.
  fs::resize_file(copy + "/fixtures/Derived.class", 100);
  const std::string jar = dir.file("corrupt.jar");
  ASSERT_EQ(runCommand({kavrin_test::kJar, "cf", jar, "-C", copy, "fixtures"}).exitCode, 0);
  ClassRepository::addModule(jar);

  // The second attempt fails the same way, because a failed parse is not cached.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ClassRepository loader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.loadClass("fixtures.Derived", ""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The message names the byte count of the truncated file, 100.
    const std::string problem = "the class file ends early: a count or length in it goes past its 100 bytes";
    EXPECT_EQ(loader.getLoadProblem(), problem);
    EXPECT_EQ(ClassRepository::unreadableReason("fixtures/Derived"), problem);
    EXPECT_FALSE(cached("fixtures/Derived")) << "a failed parse is not cached, so it fails again";
    EXPECT_EQ(referencedClasses.count("fixtures.Derived"), 0u);
  }
  ClassRepository loader;
  EXPECT_TRUE(loader.loadClass("fixtures.Middle", "")) << "the rest of the archive is fine";
  EXPECT_EQ(loader.getLoadProblem(), "");
  EXPECT_FALSE(loader.loadClass("fixtures.NoSuchClass", ""));
  EXPECT_EQ(loader.getLoadProblem(), "") << "a class found nowhere is missing, not unreadable";
  // Removing by dotted name also clears the unreadable reason kept for the slashed name.
  ClassRepository::removeFromCache("fixtures.Derived");
  EXPECT_EQ(ClassRepository::unreadableReason("fixtures.Derived"), "");
}

TEST_F(RepositoryTest, HostileArchiveEntriesYieldNothing) {
  const std::string zip = dir.file("hostile.zip");
  ASSERT_EQ(runCommand({"zip", "-q", "-0", "-r", zip, "fixtures"}, 120, kClasses).exitCode, 0);
  std::vector<uint8_t> bytes = kavrin_test::readFileBytes(zip);
  // An entry that claims to be far larger than any class file.
  const std::size_t huge = centralEntry(bytes, "fixtures/Base.class");
  ASSERT_NE(huge, std::string::npos);
  // Byte 24 is the uncompressed size; 0x7FFFFFF0 is far beyond Base's real bytes.
  write32(bytes, huge + 24, 0x7FFFFFF0u);
  // An entry whose checksum does not match its bytes.
  const std::size_t crc = centralEntry(bytes, "fixtures/Named.class");
  ASSERT_NE(crc, std::string::npos);
  // XOR with 0x5A5A5A5A changes many bits of the CRC at byte 16.
  write32(bytes, crc + 16, read32(bytes, crc + 16) ^ 0x5A5A5A5Au);
  // An entry that claims a few bytes more than it holds: a short read.
  const std::size_t longer = centralEntry(bytes, "fixtures/Sized.class");
  ASSERT_NE(longer, std::string::npos);
  // In a stored entry both sizes are equal, so both grow by 7 and the read comes up short.
  write32(bytes, longer + 24, read32(bytes, longer + 24) + 7);
  write32(bytes, longer + 20, read32(bytes, longer + 20) + 7);
  // An entry written with a password: the encryption bit of its flags, in both of its headers.
  const std::size_t encrypted = centralEntry(bytes, "fixtures/Holder.class");
  ASSERT_NE(encrypted, std::string::npos);
  // Bit 0 of the general-purpose flags marks encryption: byte 8 of the central header, and byte 6
  // of the local header, whose offset the central header holds at byte 42.
  bytes[encrypted + 8] |= 1;
  bytes[read32(bytes, encrypted + 42) + 6] |= 1;
  // Names that lead out of the archive, of the same lengths as those they take the place of.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"fixtures/Thrower.class", "../../../Thrower.class"},
        {"fixtures/Members.class", "/tmp/out/Members.class"}}) {
    const std::size_t at = centralEntry(bytes, from);
    ASSERT_NE(at, std::string::npos) << from;
    std::copy(to.begin(), to.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 46));
  }
  kavrin_test::writeFile(zip, bytes);

  ClassRepository::addModule(zip);
  for (const char* name : {"fixtures.Base", "fixtures.Named", "fixtures.Sized", "fixtures.Holder"}) {
    ClassRepository loader;
    EXPECT_FALSE(loader.loadClass(name, "")) << name;
  }
  // A fresh repository loads Holder again so its load problem can be read.
  ClassRepository holder;
  EXPECT_FALSE(holder.loadClass("fixtures.Holder", ""));
  EXPECT_EQ(holder.getLoadProblem(),
            "its entry fixtures/Holder.class in " + zip + " is encrypted (the archive was written with a password)");
  ClassRepository loader;
  // Color was left alone, so it still loads from the altered archive.
  EXPECT_TRUE(loader.loadClass("fixtures.Color", ""));
  std::vector<std::string> listed;
  ASSERT_GT(listArchiveClasses(zip, &listed), 0);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "fixtures/Color.class"), listed.end());
  // The entries renamed to lead out of the archive are absent from the listing.
  for (const std::string& entry : listed) EXPECT_EQ(entry.find("/Thrower.class"), std::string::npos) << entry;
  for (const std::string& entry : listed) EXPECT_EQ(entry.find("/Members.class"), std::string::npos) << entry;

  // A file that is not an archive at all, and a folder named like one.
  kavrin_test::writeFile(dir.file("a-garbage.jar"), std::string("PK garbage"));
  // A folder named like an archive, holding an empty fixtures folder.
  fs::create_directories(dir.file("a-folder.zip/fixtures"));
  ClassRepository::addModule(dir.file("a-garbage.jar"));
  ClassRepository::addModule(dir.file("a-folder.zip"));
  // A FIFO named like one is not waited on; a class found nowhere says why.
  ASSERT_EQ(mkfifo(dir.file("a-fifo.jar").c_str(), 0600), 0);
  ClassRepository::addModule(dir.file("a-fifo.jar"));
  ClassRepository other;
  // The bad modules do not stop the search from finding Outer in the zip.
  EXPECT_TRUE(other.loadClass("fixtures.Outer", ""));
  EXPECT_EQ(other.getModulePath(), zip);
  EXPECT_FALSE(other.loadClass("fixtures.NotThere", ""));
  // The class found nowhere reports why the FIFO module could not be searched.
  EXPECT_EQ(other.getLoadProblem(), "the module " + dir.file("a-fifo.jar") + " cannot be read: it is a FIFO");
}

TEST_F(RepositoryTest, RemoveFromCache) {
  ClassRepository::addModule(kClasses);
  ClassRepository loader;
  antlr::RefAST first = loader.loadClass("fixtures.Derived", "");
  ASSERT_TRUE(first);
  // Only Derived leaves the cache; Middle, parsed with it, stays.
  ClassRepository::removeFromCache("fixtures.Derived");
  EXPECT_FALSE(cached("fixtures/Derived"));
  EXPECT_TRUE(cached("fixtures/Middle"));
  // Removing a name that is not cached changes nothing.
  ClassRepository::removeFromCache("fixtures.NotThere");
  referencedClasses.clear();
  antlr::RefAST second = loader.loadClass("fixtures/Derived", "");
  ASSERT_TRUE(second);
  EXPECT_NE(second.get(), first.get()) << "parsed again";
  // The class, parsed again, and the super types its parse took from the cache.
  EXPECT_EQ(referencedClasses,
            (std::set<std::string>{"fixtures.Derived", "fixtures.Middle", "fixtures.Named", "fixtures.Sized"}));
}

TEST_F(RepositoryTest, LoadClassFileGivesItsRoot) {
  ClassRepository loader;
  // loadClassFile takes the root folder from the class name and the file's path, and adds that
  // folder as a module.
  antlr::RefAST tree = loader.loadClassFile(kClasses + "/fixtures/natives/NativeMethods.class");
  ASSERT_TRUE(tree);
  EXPECT_EQ(loader.getClassName(), "fixtures/natives/NativeMethods");
  EXPECT_EQ(loader.getModulePath(), kClasses);
  EXPECT_TRUE(loader.hasNativeMethods());
  EXPECT_EQ(ClassRepository::modules.count(kClasses), 1u);
  EXPECT_EQ(ClassRepository::classCache.at("fixtures/natives/NativeMethods").get(), tree.get());

  // Loading the file again replaces the cached tree.
  ClassRepository again;
  // A second load of the same file parses it again and replaces the cache entry.
  antlr::RefAST replaced = again.loadClassFile(kClasses + "/fixtures/natives/NativeMethods.class");
  EXPECT_NE(replaced.get(), tree.get());
  EXPECT_EQ(ClassRepository::classCache.at("fixtures/natives/NativeMethods").get(), replaced.get());
}

TEST_F(RepositoryTest, LoadClassFileUnderAWrongPath) {
  fs::create_directories(dir.file("elsewhere"));
  fs::copy_file(kClasses + "/fixtures/Base.class", dir.file("elsewhere/Base.class"));
  ClassRepository loader;
  testing::internal::CaptureStderr();
  // Base.class lies under elsewhere/, not fixtures/, so its path does not match its class name.
  // Nothing is cached and no module is added.
  EXPECT_FALSE(loader.loadClassFile(dir.file("elsewhere/Base.class")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(loader.getLoadProblem(), "Wrong Path!");
  EXPECT_FALSE(cached("fixtures/Base"));
  EXPECT_TRUE(ClassRepository::modules.empty());

  // A missing file gives the same problem text as an empty one.
  EXPECT_FALSE(loader.loadClassFile(dir.file("missing/A.class")));
  EXPECT_EQ(loader.getLoadProblem(), "the class file is empty or cannot be read") << "a missing file is a parse error";
}

TEST_F(RepositoryTest, HintIsSearchedFirstAndStays) {
  // "a" sorts before "b": without a hint the broken copy in "a" is found first.
  copyFixtures(dir.file("a"));
  copyFixtures(dir.file("b"));
  // Four bytes that are not the class-file magic, so the copy in "a" cannot be parsed.
  kavrin_test::writeFile(dir.file("a/fixtures/Named.class"), std::string("\xCA\xFE\xBA\xBF", 4));
  ClassRepository::addModule(dir.file("a"));
  {
    ClassRepository loader;
    testing::internal::CaptureStderr();
    // With only "a" as a module, the broken copy is all there is to find.
    EXPECT_FALSE(loader.loadClass("fixtures.Named", ""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loader.getLoadProblem(), "it is not a class file: it does not start with 0xCAFEBABE");
  }
  ClassRepository loader;
  testing::internal::CaptureStderr();
  // The hint "b" is searched first, and the load then adds it to the module set for good.
  EXPECT_TRUE(loader.loadClass("fixtures.Named", dir.file("b")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(loader.getModulePath(), dir.file("b"));
  EXPECT_EQ(ClassRepository::modules, (std::set<std::string>{dir.file("a"), dir.file("b")}));

  // A folder standing where a class file should be is passed over.
  fs::remove(dir.file("a/fixtures/Sized.class"));
  // Sized.class in "a" is replaced by a folder, which is passed over, and the class is found in
  // "b".
  fs::create_directories(dir.file("a/fixtures/Sized.class"));
  ClassRepository sized;
  EXPECT_TRUE(sized.loadClass("fixtures.Sized", ""));
  EXPECT_EQ(sized.getModulePath(), dir.file("b"));
}
