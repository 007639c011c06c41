// The project settings file: its name, round trips of the whole model, its element and attribute
// names, the reader's rules, and files that cannot be read or written.
#include "AddinTestSupport.h"
#include "OwnedSettingsModel.h"
#include "ProjectSettings.h"
#include "ProxyGenerator.h"
#include "SettingsXml.h"

#include <sys/stat.h>

using namespace addintest;

namespace {

using Model = addintest::OwnedSettingsModel;

// Fixture for the settings file tests. Each test works on path("App.jniprj"). The generator's ten
// switches are global state that load writes, so they are cleared around every test; otherwise a
// value set by one test's load would show up in the next test's assertions.
class ProjectSettingsTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    file = path("App.jniprj");
    // Cleared after the base setup and before any test body, so a test that sets one switch itself
    // (as the missing-filter test does) starts from all false.
    resetGeneratorSwitches();
  }
  void TearDown() override {
    // Cleared again on the way out, so whatever the last load set does not outlive this suite.
    resetGeneratorSwitches();
    AddinTest::TearDown();
  }
  // Sets all ten generator switches to false: the eight field and method exclusions and the two
  // prefix switches.
  static void resetGeneratorSwitches() {
    setFieldsExcludeInherited(false);
    setFieldsExcludeRegular(false);
    setFieldsExcludePrivate(false);
    setFieldsExcludeProtected(false);
    setMethodsExcludeInherited(false);
    setMethodsExcludeRegular(false);
    setMethodsExcludePrivate(false);
    setMethodsExcludeProtected(false);
    setAddFieldPrefix(false);
    setAddMethodPrefix(false);
  }
  // Builds a model that moves away from the defaults in every stored part: modules of two kinds,
  // two classes, a filter, substitutions, a prefix and all three last-build sets. bMissingBytecode
  // and bHasNativeMethods are set only so that expectSameModel can show they are not stored.
  static Model sample() {
    Model m;
    m.modules = {{CString("/libs/a.jar"), kModuleArchive}, {CString("/classes/B.class"), kModuleInterface}};
    ClassSettings proxy;
    // members is a sorted set, so "<init>(I)V" comes before "toString()…" ('<' sorts before 't').
    // The file test expects it as the first MEMBER.
    proxy.members = {"toString()Ljava/lang/String;", "<init>(I)V"};
    proxy.bUseGlobalFilter = false;
    proxy.strClassPath = "/libs/a.jar";
    proxy.bMissingBytecode = true;
    proxy.bHasNativeMethods = true;
    proxy.bIsMethodsIml = true;
    ClassSettings iface;
    iface.bIsInterfaceIml = true;
    iface.bIsDelegatorIml = true;
    // A TYPE other than 0 is written as "true" and read back as 1, so 3 here comes back as 1.
    iface.TYPE = 3;
    // In the file a.b.Iface precedes a.b.Proxy, because "Iface" sorts before "Proxy".
    m.classes = {{CString("a.b.Proxy"), proxy}, {CString("a.b.Iface"), iface}};
    m.filter.fields_bAll = false;
    m.filter.fields_bExcludePrivate = true;
    m.filter.methods_bExcludeInherited = true;
    m.filter.methods_bExcludeProtected = true;
    // In byte order "Outer$Inner" comes before "delete" (uppercase 'O' is below lowercase 'd'), so
    // it is the first SUBSTITUTE written.
    m.substitutions = {{"delete", "delete_"}, {"Outer$Inner", "Inner"}};
    m.fieldPrefix = true;
    m.lastClasses = {"a.b.Proxy"};
    m.lastInterfaces = {"a.b.Iface"};
    // Each name becomes its own DELEGATOR element under LAST_BUILD, in set order.
    m.lastDelegators = {"a.b.Iface", "c.D"};
    return m;
  }
  // The filter's switches, fields' first.
  static std::vector<bool> switches(const GlobalFilter& f) {
    // The order is fixed so that two filters compare as whole vectors, and a mismatch prints both
    // lists of ten.
    return {f.fields_bAll,
            f.fields_bExcludeInherited,
            f.fields_bExcludeRegular,
            f.fields_bExcludeProtected,
            f.fields_bExcludePrivate,
            f.methods_bAll,
            f.methods_bExcludeInherited,
            f.methods_bExcludeRegular,
            f.methods_bExcludeProtected,
            f.methods_bExcludePrivate};
  }
  // Compares a loaded model with the one saved, class by class through lookups by name. It expects
  // the two unstored flags to be false, and TYPE to be cut down to 0 or 1, rather than equal to
  // what was saved.
  static void expectSameModel(const Model& loaded, const Model& saved) {
    EXPECT_EQ(loaded.modules, saved.modules);
    ASSERT_EQ(loaded.classes.size(), saved.classes.size());
    for (const auto& entry : saved.classes) {
      auto found = loaded.classes.find(entry.first);
      // The ASSERT ends the check before an end iterator could be dereferenced.
      ASSERT_NE(found, loaded.classes.end()) << entry.first.str();
      const ClassSettings& a = found->second;
      const ClassSettings& b = entry.second;
      EXPECT_EQ(a.members, b.members);
      EXPECT_EQ(a.bUseGlobalFilter, b.bUseGlobalFilter);
      EXPECT_EQ(a.strClassPath, b.strClassPath);
      EXPECT_EQ(a.bIsInterfaceIml, b.bIsInterfaceIml);
      EXPECT_EQ(a.bIsDelegatorIml, b.bIsDelegatorIml);
      EXPECT_EQ(a.bIsMethodsIml, b.bIsMethodsIml);
      EXPECT_FALSE(a.bMissingBytecode) << "not stored";
      EXPECT_FALSE(a.bHasNativeMethods) << "not stored";
      // Saved 3 is expected back as 1, and saved 0 as 0.
      EXPECT_EQ(a.TYPE, b.TYPE != 0 ? 1 : 0);
    }
    EXPECT_EQ(switches(loaded.filter), switches(saved.filter));
    EXPECT_EQ(loaded.substitutions, saved.substitutions);
    EXPECT_EQ(loaded.fieldPrefix, saved.fieldPrefix);
    EXPECT_EQ(loaded.methodPrefix, saved.methodPrefix);
    EXPECT_EQ(loaded.lastClasses, saved.lastClasses);
    EXPECT_EQ(loaded.lastInterfaces, saved.lastInterfaces);
    EXPECT_EQ(loaded.lastDelegators, saved.lastDelegators);
  }
  // Loads `xml` (written to the file) into a fresh model; the error's description when it fails.
  std::string loadText(const std::string& xml, Model& model) {
    kavrin_test::writeFile(file, xml);
    try {
      projectsettings::load(file, model.refs());
    } catch (const _com_error& e) {
      return e.Description().utf8();
    }
    return std::string();
  }

  // Set in SetUp. Some tests leave it holding the text they wrote, so they can check it
  // afterwards.
  std::string file;
};

TEST_F(ProjectSettingsTest, TheFileSitsBesideTheProjectFile) {
  // Only the .dsp extension is swapped for .jniprj.
  EXPECT_EQ(projectsettings::settingsPath("/Work/App.dsp"), "/Work/App.jniprj");
  // A ".dsp" inside a folder name is not the one replaced; the last one, in the file name, is.
  EXPECT_EQ(projectsettings::settingsPath("/Work/my.dsp.files/App.dsp"), "/Work/my.dsp.files/App.jniprj");
  // Any other extension keeps its place, and .jniprj is appended after it.
  EXPECT_EQ(projectsettings::settingsPath("/Work/App.dsw"), "/Work/App.dsw.jniprj");
  // Everything from the last ".dsp" onward is dropped, so App.dspx also gives App.jniprj.
  EXPECT_EQ(projectsettings::settingsPath("/Work/App.dspx"), "/Work/App.jniprj") << "from the last .dsp on";
}

TEST_F(ProjectSettingsTest, SavingAndLoadingGiveTheSameModelAndSetTheGeneratorsSwitches) {
  Model saved = sample();
  projectsettings::save(file, saved.refs());
  Model loaded;
  // load returns true when it read a file, and it also pushes the file's filter and prefix flags
  // into the generator switches checked below.
  EXPECT_TRUE(projectsettings::load(file, loaded.refs()));
  expectSameModel(loaded, saved);
  EXPECT_TRUE(fieldsExcludePrivate);
  EXPECT_FALSE(fieldsExcludeProtected);
  EXPECT_TRUE(methodsExcludeInherited);
  EXPECT_TRUE(methodsExcludeProtected);
  EXPECT_FALSE(methodsExcludeRegular);
  EXPECT_TRUE(addFieldPrefix);
  EXPECT_FALSE(addMethodPrefix);

  // Saving what was loaded writes the same file.
  const std::string first = kavrin_test::readFile(file);
  // A byte-for-byte equal second save shows that the output depends only on the model's content
  // and its sorted order.
  projectsettings::save(file, loaded.refs());
  EXPECT_EQ(kavrin_test::readFile(file), first);
}

TEST_F(ProjectSettingsTest, TheFileUsesTheProductsElementAndAttributeNames) {
  Model saved = sample();
  projectsettings::save(file, saved.refs());
  IXMLDOMDocumentPtr document = settingsxml::newDocument();
  ASSERT_EQ(settingsxml::loadFile(document, file).status, settingsxml::LoadStatus::Loaded);
  IXMLDOMElementPtr root;
  document->get_documentElement(&root);
  // The root element must be named KAVRIN; the reader rejects any other root.
  EXPECT_EQ(settingsxml::nodeName(root), "KAVRIN");
  std::vector<std::string> top;
  for (const IXMLDOMNodePtr& child : settingsxml::children(root)) top.push_back(settingsxml::nodeName(child));
  // The top-level sections are written in this fixed order.
  EXPECT_EQ(top, (std::vector<std::string>{"GLOBALFILTER", "NAMES_SUBSTITUTED", "MODULES", "CLASSES", "LAST_BUILD"}));

  IXMLDOMElementPtr filter = settingsxml::firstElement(root, "GLOBALFILTER");
  // Booleans are written as the words "true" and "false". methods_bAll stays "true" because sample
  // never changes that default.
  EXPECT_EQ(settingsxml::textAttribute(filter, "fields_bAll"), "false");
  EXPECT_EQ(settingsxml::textAttribute(filter, "methods_bAll"), "true");
  EXPECT_EQ(settingsxml::textAttribute(filter, "fields_bExcludePrivate"), "true");
  IXMLDOMElementPtr names = settingsxml::firstElement(root, "NAMES_SUBSTITUTED");
  EXPECT_EQ(settingsxml::textAttribute(names, "FLDPX"), "true");
  EXPECT_EQ(settingsxml::textAttribute(names, "MTHPX"), "false");
  std::vector<IXMLDOMElementPtr> substitutes = settingsxml::elements(names, "SUBSTITUTE");
  ASSERT_EQ(substitutes.size(), 2u);
  EXPECT_EQ(settingsxml::textAttribute(substitutes[0], "NAME"), "Outer$Inner");
  EXPECT_EQ(settingsxml::textAttribute(substitutes[0], "TO"), "Inner");
  std::vector<IXMLDOMElementPtr> modules = settingsxml::elements(root, "MODULE");
  ASSERT_EQ(modules.size(), 2u);
  // "/classes/B.class" sorts before "/libs/a.jar", so it is the first MODULE. Its TYPE 1 is
  // sample's kModuleInterface, and the archive's 2 is kModuleArchive.
  EXPECT_EQ(settingsxml::textAttribute(modules[0], "NAME"), "/classes/B.class");
  EXPECT_EQ(settingsxml::textAttribute(modules[0], "TYPE"), "1");
  EXPECT_EQ(settingsxml::textAttribute(modules[1], "TYPE"), "2");

  std::vector<IXMLDOMElementPtr> classes = settingsxml::elements(settingsxml::firstElement(root, "CLASSES"), "CLASS");
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(settingsxml::textAttribute(classes[0], "NAME"), "a.b.Iface");
  std::vector<std::string> parts;
  for (const IXMLDOMNodePtr& child : settingsxml::children(classes[1])) parts.push_back(settingsxml::nodeName(child));
  // Within a CLASS, FILTER is written before MEMBERS.
  EXPECT_EQ(parts, (std::vector<std::string>{"FILTER", "MEMBERS"}));
  IXMLDOMElementPtr classFilter = settingsxml::firstElement(classes[1], "FILTER");
  EXPECT_EQ(settingsxml::textAttribute(classFilter, "bUseGlobalFilter"), "false");
  EXPECT_EQ(settingsxml::textAttribute(classFilter, "bIsMethodsIml"), "true");
  EXPECT_EQ(settingsxml::textAttribute(classFilter, "strClassPath"), "/libs/a.jar");
  // Proxy's TYPE 0 is written as "false"; Iface's 3, checked next, as "true".
  EXPECT_EQ(settingsxml::textAttribute(classFilter, "TYPE"), "false");
  EXPECT_EQ(settingsxml::textAttribute(settingsxml::firstElement(classes[0], "FILTER"), "TYPE"), "true");
  std::vector<IXMLDOMElementPtr> members = settingsxml::elements(classes[1], "MEMBER");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(settingsxml::textAttribute(members[0], "NAME"), "<init>(I)V");

  IXMLDOMElementPtr lastBuild = settingsxml::firstElement(root, "LAST_BUILD");
  std::vector<std::string> built;
  for (const IXMLDOMNodePtr& child : settingsxml::children(lastBuild)) {
    // Each last-build entry is an element named for its kind, with the class name as its text
    // rather than as an attribute.
    built.push_back(settingsxml::nodeName(child) + " " + settingsxml::text(child));
  }
  EXPECT_EQ(built, (std::vector<std::string>{"CLASS a.b.Proxy", "INTERFACE a.b.Iface", "DELEGATOR a.b.Iface",
                                             "DELEGATOR c.D"}));
}

TEST_F(ProjectSettingsTest, AClassWithoutFilterTakesTheDefaultsAndNumbersReadAsBooleans) {
  Model m;
  // The reader takes numbers as booleans ('-1' and '1' true, '0' false) and the words in any case
  // ('False', 'TRUE'). A CLASS with no FILTER is also accepted.
  ASSERT_EQ(loadText("<KAVRIN><GLOBALFILTER fields_bAll='-1' fields_bExcludeInherited='0' fields_bExcludeRegular='1'"
                     " fields_bExcludeProtected='False' fields_bExcludePrivate='0' methods_bAll='0'"
                     " methods_bExcludeInherited='0' methods_bExcludeRegular='0' methods_bExcludeProtected='0'"
                     " methods_bExcludePrivate='TRUE'/>"
                     "<CLASSES><CLASS NAME='x.Plain'><MEMBERS><MEMBER NAME='f I'/></MEMBERS></CLASS></CLASSES>"
                     "</KAVRIN>",
                     m),
            "");
  EXPECT_TRUE(m.filter.fields_bAll);
  EXPECT_TRUE(m.filter.fields_bExcludeRegular);
  EXPECT_FALSE(m.filter.methods_bAll);
  EXPECT_TRUE(m.filter.methods_bExcludePrivate);
  // The generator switches follow the file's values here too.
  EXPECT_TRUE(fieldsExcludeRegular);
  EXPECT_TRUE(methodsExcludePrivate);
  ASSERT_EQ(m.classes.size(), 1u);
  const ClassSettings& plain = m.classes.begin()->second;
  // A class without a FILTER gets the defaults: the global filter on, every other flag off and an
  // empty class path.
  EXPECT_TRUE(plain.bUseGlobalFilter);
  EXPECT_FALSE(plain.bIsInterfaceIml || plain.bIsDelegatorIml || plain.bIsMethodsIml || plain.TYPE);
  EXPECT_EQ(plain.strClassPath, "");
  // Member names are kept exactly as written, space included.
  EXPECT_EQ(plain.members, std::set<std::string>{"f I"});
}

// Every GLOBALFILTER attribute is required (a missing one is an error), so tests that are about
// something else start their file with this complete filter at its defaults.
const char* const kFilterDefaults =
    "<GLOBALFILTER fields_bAll='true' fields_bExcludeInherited='false' fields_bExcludeRegular='false'"
    " fields_bExcludeProtected='false' fields_bExcludePrivate='false' methods_bAll='true'"
    " methods_bExcludeInherited='false' methods_bExcludeRegular='false' methods_bExcludeProtected='false'"
    " methods_bExcludePrivate='false'/>";

// A file without the filter (written by hand, say) is read for what it holds, so that the next
// save keeps it; one of another kind is not read, which keeps it from being saved over unasked.
TEST_F(ProjectSettingsTest, WithoutGlobalFilterTheRestIsReadAndKeptAndTheFilterSwitchesAreLeftAlone) {
  // Set before the load to show that a file with no GLOBALFILTER leaves the generator switch as it
  // was.
  setMethodsExcludeRegular(true);
  Model m;
  // Made non-default so that the check below can show that load resets the model's filter before
  // reading.
  m.filter.fields_bAll = false;
  ASSERT_EQ(loadText("<KAVRIN><NAMES_SUBSTITUTED FLDPX='true' MTHPX='false'><SUBSTITUTE NAME='a' TO='b'/>"
                     "</NAMES_SUBSTITUTED><MODULES><MODULE TYPE='2' NAME='/x.jar'/></MODULES>"
                     "<CLASSES><CLASS NAME='x.Y'/></CLASSES><LAST_BUILD><CLASS>x.Y</CLASS></LAST_BUILD></KAVRIN>",
                     m),
            "");
  EXPECT_EQ(m.modules, (ModuleMap{{CString("/x.jar"), 2}}));
  ASSERT_EQ(m.classes.size(), 1u);
  EXPECT_TRUE(m.classes.begin()->second.bUseGlobalFilter);
  EXPECT_EQ(m.substitutions, (NameSubstitutionMap{{"a", "b"}}));
  EXPECT_TRUE(m.fieldPrefix && addFieldPrefix);
  EXPECT_EQ(m.lastClasses, ClassNameSet{"x.Y"});
  EXPECT_TRUE(m.filter.fields_bAll) << "the defaults";
  EXPECT_TRUE(methodsExcludeRegular) << "no filter in the file, no switch set";
  // A second save and load of what was read must keep it all, so a hand-written file survives
  // being saved.
  projectsettings::save(file, m.refs());
  Model again;
  ASSERT_TRUE(projectsettings::load(file, again.refs()));
  expectSameModel(again, m);

  Model other;
  const std::string foreign = "<Settings><MODULES><MODULE TYPE='2' NAME='/x.jar'/></MODULES></Settings>";
  // A file whose root is not KAVRIN is rejected: the model gets none of its modules, and its text
  // stays untouched on disk.
  EXPECT_NE(loadText(foreign, other).find("cannot be read: its root element is not KAVRIN"), std::string::npos);
  EXPECT_TRUE(other.modules.empty());
  EXPECT_EQ(kavrin_test::readFile(file), foreign);
}

// A file of the original tools on Windows declares its encoding; its text is read in it, and
// saved back (in UTF-8) without a character lost.
TEST_F(ProjectSettingsTest, AWindows1252FileIsReadInItsEncodingAndSavedWhole) {
  Model m;
  // "/libs/Müller€.jar" and "Größe" in windows-1252.
  ASSERT_EQ(loadText("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<KAVRIN>" + std::string(kFilterDefaults) +
                         "<NAMES_SUBSTITUTED FLDPX='false' MTHPX='false'><SUBSTITUTE NAME='Gr\xF6\xDF"
                         "e' TO='size'/>"
                         "</NAMES_SUBSTITUTED><MODULES><MODULE TYPE='2' NAME='/libs/M\xFCller\x80.jar'/></MODULES>"
                         "</KAVRIN>",
                     m),
            "");
  // Each windows-1252 byte of the name is now its UTF-8 sequence: two bytes for ü and three for €.
  EXPECT_EQ(m.modules, (ModuleMap{{CString("/libs/M\xC3\xBCller\xE2\x82\xAC.jar"), 2}}));
  // The literal is split because hex escapes are greedy: written together, "\x9Fe" would be read
  // as a single escape.
  EXPECT_EQ(m.substitutions, (NameSubstitutionMap{{"Gr\xC3\xB6\xC3\x9F"
                                                   "e",
                                                   "size"}}));
  projectsettings::save(file, m.refs());
  const std::string saved = kavrin_test::readFile(file);
  // The saved file no longer names windows-1252, and the name appears in it as UTF-8.
  EXPECT_EQ(saved.find("windows-1252"), std::string::npos) << saved;
  EXPECT_NE(saved.find("/libs/M\xC3\xBCller\xE2\x82\xAC.jar"), std::string::npos) << saved;
  Model again;
  ASSERT_TRUE(projectsettings::load(file, again.refs()));
  expectSameModel(again, m);
}

TEST_F(ProjectSettingsTest, FirstEntriesWinAndEachListIsReadBelowItsOwnParent) {
  Model m;
  ASSERT_EQ(loadText(std::string("<KAVRIN>") + kFilterDefaults +
                         "<NAMES_SUBSTITUTED FLDPX='false' MTHPX='true'>"
                         "<SUBSTITUTE NAME='dup' TO='first'/><SUBSTITUTE NAME='dup' TO='second'/></NAMES_SUBSTITUTED>"
                         "<MODULES><MODULE TYPE='2' NAME='/m.jar'/><MODULE TYPE='3' NAME='/m.jar'/></MODULES>"
                         "<CLASSES><CLASS NAME='a.A'><FILTER bUseGlobalFilter='false' bIsInterfaceIml='false'"
                         " bIsDelegatorIml='false' bIsMethodsIml='false' strClassPath='/first' TYPE='false'/></CLASS>"
                         "<CLASS NAME='a.A'/></CLASSES>"
                         "<LAST_BUILD><CLASS>built.Proxy</CLASS><INTERFACE>built.Iface</INTERFACE>"
                         "<DELEGATOR>built.Delegator</DELEGATOR></LAST_BUILD>"
                         "<EXTRA><MODULE TYPE='0' NAME='/anywhere.class'/></EXTRA></KAVRIN>",
                     m),
            "");
  // With a duplicate SUBSTITUTE name, the first TO is kept.
  EXPECT_EQ(m.substitutions, (NameSubstitutionMap{{"dup", "first"}}));
  EXPECT_TRUE(m.methodPrefix);
  EXPECT_TRUE(addMethodPrefix);
  // MODULE elements are found anywhere in the document, even under an unknown EXTRA element. For
  // the duplicate /m.jar the first TYPE, 2, wins, and TYPE 0 is accepted.
  EXPECT_EQ(m.modules, (ModuleMap{{CString("/anywhere.class"), 0}, {CString("/m.jar"), 2}}))
      << "MODULE elements anywhere count";
  // The CLASS under LAST_BUILD goes only to lastClasses. Of the two a.A entries, the first, with
  // its FILTER, is kept.
  ASSERT_EQ(m.classes.size(), 1u) << "LAST_BUILD's CLASS is no selected class";
  EXPECT_EQ(m.classes.begin()->second.strClassPath, "/first");
  EXPECT_EQ(m.lastClasses, ClassNameSet{"built.Proxy"});
  EXPECT_EQ(m.lastInterfaces, ClassNameSet{"built.Iface"});
  EXPECT_EQ(m.lastDelegators, ClassNameSet{"built.Delegator"});
}

TEST_F(ProjectSettingsTest, AMissingOrEmptyFileLeavesTheResetModel) {
  Model m = sample();
  // A missing file is no error: load returns false after clearing modules and classes and
  // resetting the filter, but it keeps the substitutions and last-build sets.
  EXPECT_FALSE(projectsettings::load(file, m.refs()));
  EXPECT_TRUE(m.modules.empty());
  EXPECT_TRUE(m.classes.empty());
  EXPECT_TRUE(m.filter.fields_bAll && m.filter.methods_bAll && !m.filter.fields_bExcludePrivate &&
              !m.filter.methods_bExcludeInherited);
  EXPECT_EQ(m.substitutions, sample().substitutions) << "kept as they were";
  EXPECT_EQ(m.lastDelegators, sample().lastDelegators);
  // An empty file also returns false rather than throwing.
  kavrin_test::writeFile(file, "");
  EXPECT_FALSE(projectsettings::load(file, m.refs()));
}

TEST_F(ProjectSettingsTest, AFileThatCannotBeReadGivesAClearErrorAndIsLeftAlone) {
  Model m;
  const std::string broken = "<KAVRIN>\n<GLOBALFILTER fields_bAll='true'\n<MODULES/>\n</KAVRIN>\n";
  const std::string error = loadText(broken, m);
  EXPECT_NE(error.find("The project settings file " + file + " cannot be read"), std::string::npos) << error;
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  // The file that could not be read is not rewritten.
  EXPECT_EQ(kavrin_test::readFile(file), broken);

  Model partly;
  const std::string bad = loadText(std::string("<KAVRIN>") + kFilterDefaults +
                                       "<MODULES><MODULE TYPE='2' NAME='/ok.jar'/><MODULE TYPE='two' NAME='/x.jar'/>"
                                       "</MODULES></KAVRIN>",
                                   partly);
  // A TYPE that is not a number is reported with the attribute, the element and the bad text.
  EXPECT_NE(bad.find("\"TYPE\" of the element MODULE holds \"two\", which is not a number"), std::string::npos) << bad;
  // The first MODULE was already in the model when the second one failed, and it stays there.
  EXPECT_EQ(partly.modules, (ModuleMap{{CString("/ok.jar"), 2}})) << "what was read before the fault stays";

  Model m2;
  const std::string flag =
      loadText(std::string("<KAVRIN>") + kFilterDefaults +
                   "<CLASSES><CLASS NAME='a.B'><FILTER bUseGlobalFilter='maybe'/></CLASS></CLASSES>"
                   "</KAVRIN>",
               m2);
  // Any text other than a number or true/false is refused as a boolean.
  EXPECT_NE(flag.find("\"bUseGlobalFilter\" of the element FILTER holds \"maybe\""), std::string::npos) << flag;

  Model m3;
  const std::string missing = loadText("<KAVRIN><GLOBALFILTER fields_bAll='true'/></KAVRIN>", m3);
  // Here fields_bAll is present, so the error names the next attribute, fields_bExcludeInherited,
  // as missing.
  EXPECT_NE(missing.find("\"fields_bExcludeInherited\" of the element GLOBALFILTER is missing"), std::string::npos)
      << missing;

  Model m4;
  const std::string overflow = loadText(
      std::string("<KAVRIN>") + kFilterDefaults + "<MODULES><MODULE TYPE='70000' NAME='/x.jar'/></MODULES></KAVRIN>",
      m4);
  // 70000 parses as a number but is refused as out of range.
  EXPECT_NE(overflow.find("out of range"), std::string::npos) << overflow;
}

TEST_F(ProjectSettingsTest, AFailedSaveRaisesAndKeepsTheOldFile) {
  kavrin_test::writeFile(file, "<KAVRIN/>");
  Model m = sample();
  // A path whose folder does not exist cannot be written, and save raises.
  EXPECT_THROW(projectsettings::save(path("no-such-folder/App.jniprj"), m.refs()), _com_error);
  // Checked out read-only: kept, and the reason given.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  try {
    projectsettings::save(file, m.refs());
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Description().utf8(), "Cannot save " + file + ": it is read-only");
  }
  // The file is made writable again so that the next save gets as far as the name that XML cannot
  // hold.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // The length constructor keeps the embedded NUL; a plain literal would stop at it and give just
  // "bad".
  m.classes.emplace(CString(std::string("bad\0name", 8)), ClassSettings());
  EXPECT_THROW(projectsettings::save(file, m.refs()), _com_error) << "a name XML cannot carry";
  // After three failed saves the file still holds what was written first.
  EXPECT_EQ(kavrin_test::readFile(file), "<KAVRIN/>");
}

}  // namespace
