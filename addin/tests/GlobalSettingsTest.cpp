// The global settings file: round trips, its element and attribute names, files that cannot be
// read, and the pieces of the JVM job over the machine's JDK 17.
#include "AddinTestSupport.h"
#include "ClassRepository.h"
#include "GlobalSettings.h"
#include "SettingsXml.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

using namespace addintest;

namespace {

// Fixture for the settings file: each test gets a fresh document to write with, and the settings
// path inside the folder that dir gives. Reads go through read() below, which uses a separate
// document.
class GlobalSettingsTest : public AddinTest {
 protected:
  // The base setup runs before dir->path() is used to work out the settings path.
  void SetUp() override {
    AddinTest::SetUp();
    document = settingsxml::newDocument();
    file = globalsettings::settingsPath(dir->path());
  }
  void TearDown() override {
    document = nullptr;
    AddinTest::TearDown();
  }
  // A JRE home with archives in lib, lib/ext and lib/javaws, and some files that are not.
  std::string makeJre() {
    // Eight files. Six are archives in lib, lib/ext and lib/javaws, and i18n.JAR checks an
    // upper-case extension. notes.txt is not an archive, and lib/other is a folder the scan is
    // expected to pass over.
    const std::string jre = path("jre");
    for (const char* f : {"lib/rt.jar", "lib/i18n.JAR", "lib/tools.zip", "lib/notes.txt", "lib/ext/b.zip",
                          "lib/ext/a.jar", "lib/javaws/javaws.jar", "lib/other/skipped.jar"}) {
      kavrin_test::writeFile(jre + "/" + f, "");
    }
    // A folder whose name ends in .jar, which the scan test at 60 expects to be left out.
    mkdir((jre + "/lib/folder.jar").c_str(), 0755);
    return jre;
  }
  // Each read parses into a new document, not into the fixture's document that was used for
  // writing.
  settingsxml::LoadResult read(JvmDefinition& current, JvmDefinitionSet& extra, std::set<std::string>& added) {
    IXMLDOMDocumentPtr fresh = settingsxml::newDocument();
    return globalsettings::read(fresh, file, current, extra, added);
  }

  IXMLDOMDocumentPtr document;
  std::string file;
};

TEST_F(GlobalSettingsTest, TheFileLivesInTheInstallationFolder) {
  // A trailing slash gives the same path. An empty folder gives an empty path, and so does a
  // variable token that has not been expanded.
  EXPECT_EQ(globalsettings::settingsPath("/opt/kavrin"), "/opt/kavrin/kavringlobals.xml");
  EXPECT_EQ(globalsettings::settingsPath("/opt/kavrin/"), "/opt/kavrin/kavringlobals.xml");
  EXPECT_EQ(globalsettings::settingsPath(""), "");
  EXPECT_EQ(globalsettings::settingsPath("%KAVRINVC6%"), "") << "the variable is not set";
}

TEST_F(GlobalSettingsTest, JreLibrariesAreTheArchivesOfLibExtAndJavaws) {
  const std::string jre = makeJre();
  // Exactly the six archives: .jar, .JAR and .zip count, but .txt does not. lib/other and the
  // folder lib/folder.jar are left out.
  EXPECT_EQ(globalsettings::scanJreLibraries(jre),
            (std::set<std::string>{jre + "/lib/ext/a.jar", jre + "/lib/ext/b.zip", jre + "/lib/i18n.JAR",
                                   jre + "/lib/javaws/javaws.jar", jre + "/lib/rt.jar", jre + "/lib/tools.zip"}));
  // An empty home and a folder that does not exist both give an empty set rather than an error.
  EXPECT_TRUE(globalsettings::scanJreLibraries("").empty());
  EXPECT_TRUE(globalsettings::scanJreLibraries(path("nowhere")).empty());
}

TEST_F(GlobalSettingsTest, WhatIsWrittenIsReadBackAndTheLibrariesAreRescanned) {
  const std::string jre = makeJre();
  // The current JVM starts with a stale library, which write replaces with a fresh scan of jre
  // (checked at 73). The names with & and < test escaping. The added paths hold "]]>", which
  // cannot appear inside one CDATA section, and non-ASCII bytes.
  JvmDefinition current{"Mine", jre, path("jdk"), {"/stale/old.jar"}, {}};
  JvmDefinitionSet extra{{"Zeta", "/z/jre", "/z", {}, {}}, {"Alpha & <Co>", "/a/jre", "", {}, {}}};
  std::set<std::string> added{"/lib/x]]>y.jar", "/lib/\xC3\xA9t\xC3\xA9.zip"};
  // write changes current: its setLibraries is replaced by the scan of its JRE path.
  globalsettings::write(document, file, current, extra, added);
  EXPECT_EQ(current.setLibraries, globalsettings::scanJreLibraries(jre)) << "the libraries are scanned afresh";

  JvmDefinition loaded;
  // loadedExtra starts with an entry named dropped, but holds only the file's two entries
  // afterwards, so read replaces the set rather than adding to it.
  JvmDefinitionSet loadedExtra{{"dropped", "", "", {}, {}}};
  std::set<std::string> loadedAdded;
  ASSERT_EQ(read(loaded, loadedExtra, loadedAdded).status, settingsxml::LoadStatus::Loaded);
  EXPECT_EQ(loaded.strName, "Mine");
  EXPECT_EQ(loaded.strJREPath, jre);
  EXPECT_EQ(loaded.strJDKPath, path("jdk"));
  EXPECT_EQ(loaded.setLibraries, current.setLibraries);
  // read fills both the current JVM's setAddedPaths and the separate added set with the file's
  // added paths.
  EXPECT_EQ(loaded.setAddedPaths, added);
  EXPECT_EQ(loadedAdded, added);
  ASSERT_EQ(loadedExtra.size(), 2u);
  // The set orders Alpha before Zeta. The name with & and < comes back unchanged, and an empty
  // JDKPath reads back as empty.
  EXPECT_EQ(loadedExtra.begin()->strName, "Alpha & <Co>");
  EXPECT_EQ(loadedExtra.begin()->strJDKPath, "");
  EXPECT_EQ(std::next(loadedExtra.begin())->strJREPath, "/z/jre");
}

TEST_F(GlobalSettingsTest, TheFileHasTheProjectLayout) {
  const std::string jre = makeJre();
  JvmDefinition current{"Mine", jre, "/jdk", {}, {}};
  globalsettings::write(document, file, current, {{"Other", "/o/jre", "/o", {}, {}}}, {"/added.jar"});

  IXMLDOMDocumentPtr check = settingsxml::newDocument();
  // The file is parsed directly to check its layout, not through globalsettings::read.
  ASSERT_EQ(settingsxml::loadFile(check, file).status, settingsxml::LoadStatus::Loaded);
  IXMLDOMElementPtr root;
  check->get_documentElement(&root);
  EXPECT_EQ(settingsxml::nodeName(root), "Project");
  std::vector<std::string> top;
  for (const IXMLDOMNodePtr& child : settingsxml::children(root)) top.push_back(settingsxml::nodeName(child));
  // The root element Project has exactly three children, in this order.
  EXPECT_EQ(top, (std::vector<std::string>{"CurrentJVM", "ExtraJVMs", "AddedPaths"}));

  IXMLDOMElementPtr jvm = settingsxml::firstElement(root, "CurrentJVM");
  EXPECT_EQ(settingsxml::textAttribute(jvm, "Name"), "Mine");
  EXPECT_EQ(settingsxml::textAttribute(jvm, "JREPath"), jre);
  EXPECT_EQ(settingsxml::textAttribute(jvm, "JDKPath"), "/jdk");
  std::vector<std::string> libraries;
  // Each child of CurrentJVM is a CDATA section that holds one library path; libraries have no
  // elements of their own.
  for (const IXMLDOMNodePtr& child : settingsxml::children(jvm)) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    EXPECT_EQ(type, NODE_CDATA_SECTION);
    libraries.push_back(settingsxml::text(child));
  }
  // The order is std::set's order over the full paths: lib/ext/a.jar, lib/ext/b.zip, lib/i18n.JAR,
  // lib/javaws/javaws.jar, lib/rt.jar, lib/tools.zip.
  EXPECT_EQ(libraries,
            (std::vector<std::string>{jre + "/lib/ext/a.jar", jre + "/lib/ext/b.zip", jre + "/lib/i18n.JAR",
                                      jre + "/lib/javaws/javaws.jar", jre + "/lib/rt.jar", jre + "/lib/tools.zip"}))
      << "sorted, with lib/ext's a.jar and b.zip";
  std::vector<IXMLDOMElementPtr> extras =
      settingsxml::elements(settingsxml::firstElement(root, "ExtraJVMs"), "ExtraJVM");
  ASSERT_EQ(extras.size(), 1u);
  EXPECT_EQ(settingsxml::textAttribute(extras[0], "JDKPath"), "/o");
  EXPECT_EQ(settingsxml::text(settingsxml::firstElement(root, "AddedPaths")), "/added.jar");
  // The raw text is checked for the CDATA form, which the DOM text at 124 cannot tell apart from
  // plain text.
  EXPECT_NE(kavrin_test::readFile(file).find("<![CDATA[/added.jar]]>"), std::string::npos);
}

TEST_F(GlobalSettingsTest, LibrariesOfTheFileAreTakenOnlyByAJvmWithoutAny) {
  // The current JVM has two libraries with an empty CDATA section between them, and read drops
  // that empty section (checked at 136).
  kavrin_test::writeFile(file,
                         "<Project><CurrentJVM Name='J' JREPath='/j' JDKPath='/k'><![CDATA[/j/lib/a.jar]]>"
                         "<![CDATA[]]><![CDATA[/j/lib/b.jar]]></CurrentJVM><ExtraJVMs/><AddedPaths/></Project>");
  JvmDefinition empty;
  JvmDefinitionSet extra;
  std::set<std::string> added;
  ASSERT_EQ(read(empty, extra, added).status, settingsxml::LoadStatus::Loaded);
  EXPECT_EQ(empty.setLibraries, (std::set<std::string>{"/j/lib/a.jar", "/j/lib/b.jar"}));

  // A definition that already has libraries keeps them, so the file's list is taken only when
  // setLibraries is empty. Its name is still overwritten from the file.
  JvmDefinition scanned{"", "", "", {"/mine.jar"}, {}};
  ASSERT_EQ(read(scanned, extra, added).status, settingsxml::LoadStatus::Loaded);
  EXPECT_EQ(scanned.strName, "J");
  EXPECT_EQ(scanned.setLibraries, std::set<std::string>{"/mine.jar"});
}

TEST_F(GlobalSettingsTest, MissingElementsReadAsEmpty) {
  // Only CurrentJVM is present. read still clears extra, which started with x, and added, and it
  // reports Loaded.
  kavrin_test::writeFile(file, "<Project><CurrentJVM Name='J' JREPath='' JDKPath=''/></Project>");
  JvmDefinition current;
  JvmDefinitionSet extra{{"x", "", "", {}, {}}};
  std::set<std::string> added;
  ASSERT_EQ(read(current, extra, added).status, settingsxml::LoadStatus::Loaded);
  EXPECT_EQ(current.strName, "J");
  EXPECT_TRUE(extra.empty());
  EXPECT_TRUE(added.empty());
}

TEST_F(GlobalSettingsTest, AMissingOrBlankFileIsNotAnError) {
  JvmDefinition current;
  JvmDefinitionSet extra;
  std::set<std::string> added;
  // With no file yet, read reports Missing, and a file of only whitespace is reported the same
  // way, not as Unreadable.
  EXPECT_EQ(read(current, extra, added).status, settingsxml::LoadStatus::Missing);
  kavrin_test::writeFile(file, " \n\t\n");
  EXPECT_EQ(read(current, extra, added).status, settingsxml::LoadStatus::Missing);
}

TEST_F(GlobalSettingsTest, AFileThatCannotBeReadSaysWhyAndIsKept) {
  const std::string broken = "<Project>\n  <CurrentJVM Name='J'\n</Project>\n";
  kavrin_test::writeFile(file, broken);
  JvmDefinition current;
  JvmDefinitionSet extra;
  std::set<std::string> added;
  settingsxml::LoadResult result = read(current, extra, added);
  EXPECT_EQ(result.status, settingsxml::LoadStatus::Unreadable);
  EXPECT_NE(result.problem.find("line 3"), std::string::npos) << result.problem;
  EXPECT_EQ(kavrin_test::readFile(file), broken);
  // keepCopy writes file.bak with the same bytes. A second call with unchanged content returns
  // that copy instead of making another.
  const std::string copy = settingsxml::keepCopy(file);
  EXPECT_EQ(copy, file + ".bak");
  EXPECT_EQ(kavrin_test::readFile(copy), broken);
  EXPECT_EQ(settingsxml::keepCopy(file), copy) << "the same content is kept once";
  // Another incident never overwrites an earlier copy.
  kavrin_test::writeFile(file, "<Project");
  // Different content goes to the next free name, .bak.1, and .bak keeps the first content.
  EXPECT_EQ(settingsxml::keepCopy(file), file + ".bak.1");
  EXPECT_EQ(kavrin_test::readFile(copy), broken);
  EXPECT_EQ(kavrin_test::readFile(file + ".bak.1"), "<Project");

  // Well-formed XML with another root element is Unreadable, and the problem gives the reason.
  kavrin_test::writeFile(file, "<Settings/>");
  result = read(current, extra, added);
  EXPECT_EQ(result.status, settingsxml::LoadStatus::Unreadable);
  EXPECT_NE(result.problem.find("root element is not Project"), std::string::npos) << result.problem;

  // An ExtraJVM without a JDKPath attribute makes the whole file Unreadable. An empty JDKPath, as
  // at 145, is accepted.
  kavrin_test::writeFile(file, "<Project><ExtraJVMs><ExtraJVM Name='A' JREPath='/a'/></ExtraJVMs></Project>");
  result = read(current, extra, added);
  EXPECT_EQ(result.status, settingsxml::LoadStatus::Unreadable);
  EXPECT_NE(result.problem.find("\"JDKPath\" of the element ExtraJVM is missing"), std::string::npos) << result.problem;

  // No regular file in its place: each is refused at once, with its reason, and no copy is made
  // (nor hangs on a FIFO, nor reads /dev/zero without end).
  ASSERT_EQ(unlink(file.c_str()), 0);
  // Each entry makes something that is not a regular file at the settings path, together with the
  // text that read's problem must contain.
  const struct {
    std::function<int()> make;
    const char* problem;
  } places[] = {
      {[&] { return mkdir(file.c_str(), 0755); }, "it is a folder, not a file"},
      {[&] { return mkfifo(file.c_str(), 0600); }, "it is a FIFO, not a regular file"},
      {[&] { return symlink("/dev/zero", file.c_str()); }, "it is a link to /dev/zero, a character device"},
  };
  for (const auto& place : places) {
    ASSERT_EQ(place.make(), 0) << place.problem;
    result = read(current, extra, added);
    EXPECT_EQ(result.status, settingsxml::LoadStatus::Unreadable) << place.problem;
    EXPECT_NE(result.problem.find(place.problem), std::string::npos) << result.problem;
    // No backup is made for these, so keepCopy returns an empty path.
    EXPECT_EQ(settingsxml::keepCopy(file), "");
    // std::filesystem::remove deletes the folder, the FIFO or the link itself (not /dev/zero), so
    // that the next entry's make can succeed.
    std::filesystem::remove(file);
  }
}

TEST_F(GlobalSettingsTest, AFailedWriteLeavesTheFileAsItWas) {
  kavrin_test::writeFile(file, "<Project/>");
  JvmDefinition current{"J", "", "", {}, {}};
  // A missing folder, an empty path and a null document each throw _com_error, and the existing
  // file is unchanged afterwards (checked at 221).
  EXPECT_THROW(globalsettings::write(document, path("missing-folder/kavringlobals.xml"), current, {}, {}), _com_error);
  EXPECT_THROW(globalsettings::write(document, "", current, {}, {}), _com_error);
  EXPECT_THROW(globalsettings::write(nullptr, file, current, {}, {}), _com_error);
  EXPECT_EQ(kavrin_test::readFile(file), "<Project/>");
}

// The wizards of several projects, each in a process of its own, read the file as it was, and then
// save at once: each adds a JVM of its own and makes it the current one, and adds a path; one
// also removes the JVM that was there. Every change is kept.
TEST_F(GlobalSettingsTest, SessionsSavingAtOnceKeepEachOthersChanges) {
  // The starting file has Old as both the current JVM and the only extra JVM, plus /old.jar.
  JvmDefinition old{"Old", "/old/jre", "/old", {}, {}};
  globalsettings::write(document, file, old, {old}, {"/old.jar"});
  constexpr int kSessions = 6;
  // The gate pipe holds the sessions back: a read on gate[0] returns 0 only when every write end
  // is closed. Each child closes its copy at 238 and the parent closes its own at 260, after all
  // forks, so every session has read the file before any session saves.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> sessions;
  for (int s = 0; s < kSessions; ++s) {
    const pid_t session = fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
      close(gate[1]);
      // saveChanges gets the state this session read in saved, next to the new state it wants.
      globalsettings::Settings saved;
      const IXMLDOMDocumentPtr mine = settingsxml::newDocument();
      bool ok = globalsettings::read(mine, file, saved.current, saved.extra, saved.added).status ==
                settingsxml::LoadStatus::Loaded;
      char go;
      // Only end of file, meaning the gate has closed, counts as success; a byte or an error fails
      // the session.
      ok = ::read(gate[0], &go, 1) == 0 && ok;  // all save once the gate closes
      const std::string name = "S" + std::to_string(s);
      JvmDefinition current{name, "/" + name + "/jre", "/" + name, {}, {}};
      // Session 0 leaves Old out of its extra JVMs, so it removes it. The others keep Old
      // unchanged, and the check at 273 expects Old to be gone.
      JvmDefinitionSet extra{current};
      if (s != 0) extra.insert(old);
      std::set<std::string> added{"/old.jar", "/" + name + ".jar"};
      try {
        globalsettings::saveChanges(mine, file, saved, current, extra, added, false);
      } catch (const _com_error&) {
        ok = false;
      }
      // _exit ends the child without running atexit handlers or static destructors copied from the
      // test process.
      _exit(ok ? 0 : 1);
    }
    sessions.push_back(session);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t session : sessions) {
    int status = 0;
    ASSERT_EQ(waitpid(session, &status, 0), session);
    // A session exits 0 only if its read loaded, the gate reached end of file and saveChanges did
    // not throw.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  JvmDefinition current;
  JvmDefinitionSet extra;
  std::set<std::string> added;
  ASSERT_EQ(read(current, extra, added).status, settingsxml::LoadStatus::Loaded);
  std::set<std::string> names;
  for (const JvmDefinition& jvm : extra) names.insert(jvm.strName);
  EXPECT_EQ(names, (std::set<std::string>{"S0", "S1", "S2", "S3", "S4", "S5"}));
  EXPECT_EQ(added,
            (std::set<std::string>{"/S0.jar", "/S1.jar", "/S2.jar", "/S3.jar", "/S4.jar", "/S5.jar", "/old.jar"}));
  // Any session's JVM may be the current one, depending on which save came last, but it must be
  // one of S0 to S5 with a matching JDK path.
  EXPECT_EQ(names.count(current.strName), 1u) << "the current JVM is the last one saved: " << current.strName;
  EXPECT_EQ(current.strJDKPath, "/" + current.strName);
}

// --- The JVM job's pieces ------------------------------------------------------------------------
class JvmJobPiecesTest : public AddinTest {
 protected:
  // Resets the module state after each test so that it does not carry into later tests.
  void TearDown() override {
    ClassRepository::resetModules("");
    AddinTest::TearDown();
  }
  // Each recheck uses a new ClassRepository. settings is taken by value, so the caller's copy is
  // unchanged and the updated flags are returned.
  static ClassSettings recheck(const std::string& name, ClassSettings settings = ClassSettings()) {
    ClassRepository repository;
    globalsettings::recheckClass(repository, name, settings);
    return settings;
  }
};

TEST_F(JvmJobPiecesTest, ClassesAreCheckedAgainstTheJdkAndTheAddedPaths) {
  // The JDK home, with the fixture jar as the added paths.
  globalsettings::resetModules(kavrin_test::kJdkHome, {kavrin_test::kFixtureJar});
  ClassSettings string = recheck("java.lang.String");
  EXPECT_FALSE(string.bMissingBytecode);
  EXPECT_TRUE(string.bHasNativeMethods) << "String.intern is native";
  ClassSettings members = recheck("fixtures.Members");
  EXPECT_FALSE(members.bMissingBytecode);
  EXPECT_FALSE(members.bHasNativeMethods);
  EXPECT_TRUE(recheck("fixtures.natives.NativeMethods").bHasNativeMethods);
  ClassSettings stale;
  stale.bHasNativeMethods = true;
  // The native flag starts set; a class that is not found gets bMissingBytecode, and the native
  // flag is cleared.
  ClassSettings missing = recheck("no.such.Clazz", stale);
  EXPECT_TRUE(missing.bMissingBytecode);
  EXPECT_FALSE(missing.bHasNativeMethods);

  // A JVM change that no longer provides the class marks it; one that does clears the mark.
  globalsettings::resetModules(kavrin_test::kJdkHome, {});
  EXPECT_TRUE(recheck("fixtures.Members").bMissingBytecode);
  ClassSettings withPath;
  withPath.strClassPath = kavrin_test::kFixtureClasses;
  EXPECT_FALSE(recheck("fixtures.Members", withPath).bMissingBytecode) << "the class's own path is searched";
  globalsettings::resetModules(kavrin_test::kJdkHome, {kavrin_test::kFixtureClasses});
  EXPECT_FALSE(recheck("fixtures.Derived").bMissingBytecode);
}

TEST_F(JvmJobPiecesTest, JavaHomeGoesToTheProcessTheWindowsAndTheUser) {
  // JAVA_HOME starts as /before, so the checks at 324 see the value that setProcessJavaHome wrote.
  kavrin_test::ScopedEnv javaHome("JAVA_HOME", std::string("/before"));
  win32::clearJournal();
  globalsettings::setProcessJavaHome(kavrin_test::kJdkHome);
  std::string env;
  ASSERT_TRUE(win32::getEnv("JAVA_HOME", env));
  EXPECT_EQ(env, kavrin_test::kJdkHome);
  bool broadcast = false;
  for (const win32::JournalEntry& e : win32::journal()) {
    // The broadcast entry records the WM_SETTINGCHANGE number as text in caption and "Environment"
    // as the text.
    broadcast |= e.kind == "Broadcast" && e.caption == std::to_string(WM_SETTINGCHANGE) && e.text == "Environment";
  }
  EXPECT_TRUE(broadcast);

  globalsettings::setProcessJavaHome("");
  ASSERT_TRUE(win32::getEnv("JAVA_HOME", env));
  EXPECT_EQ(env, "") << "an empty JDK path gives an empty JAVA_HOME";

  std::string problem;
  // Without an HKCU Environment key the call fails and the problem names Environment. After the
  // key is imported it sets JAVA_HOME and leaves PATH as it was.
  EXPECT_FALSE(globalsettings::setUserJavaHome(kavrin_test::kJdkHome, problem)) << "no Environment key yet";
  EXPECT_NE(problem.find("Environment"), std::string::npos) << problem;
  importReg("[HKEY_CURRENT_USER\\Environment]\n\"PATH\"=\"/bin\"\n");
  EXPECT_TRUE(globalsettings::setUserJavaHome(kavrin_test::kJdkHome, problem));
  EXPECT_EQ(value(HKEY_CURRENT_USER, "Environment", "JAVA_HOME"), std::string(kavrin_test::kJdkHome));
  EXPECT_EQ(value(HKEY_CURRENT_USER, "Environment", "PATH"), "/bin");

  // The registry file cannot be saved (a full disk): the user is told which file, and it keeps
  // what it held.
  const std::string registryFile = registry::registryFilePath();
  const std::string before = kavrin_test::readFile(registryFile);
  // Writes to registry.reg fail with ENOSPC. The problem must name the registry file and give the
  // system text for ENOSPC, and the file keeps its earlier bytes.
  win32::injectWriteFailure("registry.reg", ENOSPC, 16);
  EXPECT_FALSE(globalsettings::setUserJavaHome("/elsewhere", problem));
  win32::clearWriteFailures();
  EXPECT_NE(problem.find(registryFile), std::string::npos) << problem;
  EXPECT_NE(problem.find("No space left on device"), std::string::npos) << problem;
  EXPECT_EQ(kavrin_test::readFile(registryFile), before);
}

}  // namespace
