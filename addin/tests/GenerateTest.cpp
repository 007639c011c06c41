// Generate's work on a project held by the Developer Studio stand-in's own objects, and the
// generation run over the fixture classes: old outputs go (read-only ones too), the new files
// and the tool options join the project, the run writes proxies, implementations, delegators and
// the shared files, and logs the classes it cannot process.
#include "AddinTestSupport.h"
#include "ClassRepository.h"
#include "ComServer.h"
#include "DevStudioHost.h"
#include "GenerationLog.h"
#include "GenerationRun.h"
#include "ProjectIntegration.h"
#include "TypeMapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

using namespace addintest;

namespace {

// Fixture giving each test a project folder under path("proj"), a host over a project with two
// configurations, and that project's active IBuildProject. The three ClassNameSet fields stand for
// the names the last build recorded. names() hands out pointers to them, so the calls under test
// read and update the fixture's sets in place.
class GenerateTest : public AddinTest {
 protected:
  // The host is built over the shared project object, so tests can read project->files and
  // project->configurations directly to see what calls made through buildProject did.
  void SetUp() override {
    AddinTest::SetUp();
    projectDir = path("proj") + "/";
    project = std::make_shared<devstudio::Project>();
    project->fullName = projectDir + "App.dsp";
    project->fullNameGiven = true;
    project->configurations = {{"App - Win32 Debug", {}}, {"App - Win32 Release", {}}};
    host = std::make_unique<devstudio::Host>(project);
    IDispatchPtr active;
    // The active project comes back as an IDispatch; the next ASSERT_TRUE checks that turning it
    // into an IBuildProjectPtr gave a non-null project.
    ASSERT_EQ(host->application()->get_ActiveProject(&active), S_OK);
    buildProject = active;
    ASSERT_TRUE(buildProject);
    // An empty App.dsp is written so that the project file named in fullName exists on disk.
    kavrin_test::writeFile(projectDir + "App.dsp", "");
  }
  void TearDown() override {
    // The interface pointer taken from the host is released before the host is destroyed; then the
    // base fixture tears down.
    buildProject = nullptr;
    host.reset();
    AddinTest::TearDown();
  }
  // The order is classes, interfaces, delegators. The fixture owns the sets, so the pointers stay
  // valid for the whole test.
  projectintegration::BuildNames names() {
    return projectintegration::BuildNames{&lastClasses, &lastInterfaces, &lastDelegators};
  }
  bool exists(const std::string& name) const { return win32::fileExists(projectDir + name); }
  // Gives a file the content "old". With readOnly it is set to mode 0444, so deletion has to cope
  // with read-only files.
  void touch(const std::string& name, bool readOnly = false) {
    kavrin_test::writeFile(projectDir + name, "old");
    if (readOnly) chmod((projectDir + name).c_str(), 0444);
  }

  // Ends in "/", so file names are simply appended to it.
  std::string projectDir;
  std::shared_ptr<devstudio::Project> project;
  std::unique_ptr<devstudio::Host> host;
  IBuildProjectPtr buildProject;
  // They start empty in each test; tests set them to play a previous build or read them after
  // addClassFiles recorded the new one.
  ClassNameSet lastClasses, lastInterfaces, lastDelegators;
  // Collects the full names that addClassFiles and addSharedFilesAndToolSettings report as added
  // to the project.
  projectintegration::FileSet added;
};

// projectDirectory keeps everything up to and including the last slash, and gives "" when there is
// none. In outputStem the dots of "a.b.C" become underscores, giving "/p/a_b_CJNIProxy", while a
// '$' is kept, as in "a_B$CJNIImpl".
TEST_F(GenerateTest, NamesOfTheProjectsFiles) {
  EXPECT_EQ(projectintegration::projectDirectory("/work/App/App.dsp"), "/work/App/");
  EXPECT_EQ(projectintegration::projectDirectory("App.dsp"), "");
  EXPECT_EQ(projectintegration::outputStem("/p/", "a.b.C", proxySuffix), "/p/a_b_CJNIProxy");
  EXPECT_EQ(projectintegration::outputStem("/p/", "a.B$C", implSuffix), "/p/a_B$CJNIImpl");
}

// deletePreviousOutputs derives the names from the recorded sets: a proxy pair per class, an
// implementation pair per interface and a delegator pair per delegator, plus defproxies and
// KAVRIN.LOG. Files it does not derive stay, such as a_b_CJNIImpl.h, because a.b.C was recorded
// only as a class.
TEST_F(GenerateTest, ThePreviousBuildsOutputsGoReadOnlyOnesToo) {
  lastClasses = {"a.b.C"};
  lastInterfaces = {"i.Face"};
  lastDelegators = {"d.Gate"};
  for (const char* f : {"a_b_CJNIProxy.h", "a_b_CJNIProxy.cpp", "i_FaceJNIImpl.h", "i_FaceJNIImpl.cpp",
                        "d_GateJNIDelegator.h", "defproxies.h", "defproxies.cpp", "KAVRIN.LOG"}) {
    // The proxy header and defproxies.cpp are made read-only, so their removal is checked too.
    touch(f, std::string(f) == "a_b_CJNIProxy.h" || std::string(f) == "defproxies.cpp");
  }
  touch("a_b_CJNIImpl.h");  // not an output of the last build
  touch("keep.cpp");
  // An output that is a link to a read-only file elsewhere: the link goes, the file stays as it is.
  lastDelegators.insert("d.Linked");
  // The target lies outside the project folder. Being read-only, it would show any change of mode
  // that deletion made to it.
  const std::string elsewhere = path("elsewhere.h");
  kavrin_test::writeFile(elsewhere, "the user's");
  chmod(elsewhere.c_str(), 0444);
  ASSERT_EQ(symlink(elsewhere.c_str(), (projectDir + "d_LinkedJNIDelegator.h").c_str()), 0);
  // And one that is a hard link to it: the name goes, the file keeps its mode and text.
  ASSERT_EQ(link(elsewhere.c_str(), (projectDir + "d_LinkedJNIDelegator.cpp").c_str()), 0);
  // Only names in the project folder are unlinked. The hard link shares the target's inode, so
  // making it writable before removing it would also have changed the user's file.
  projectintegration::deletePreviousOutputs(projectDir, names());
  EXPECT_FALSE(exists("d_LinkedJNIDelegator.h"));
  EXPECT_FALSE(exists("d_LinkedJNIDelegator.cpp"));
  EXPECT_EQ(kavrin_test::readFile(elsewhere), "the user's");
  // After the hard link's name is gone, the link count is back to one and the mode is still 0444.
  struct stat st {};
  ASSERT_EQ(stat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(st.st_nlink, 1u);
  for (const char* f : {"a_b_CJNIProxy.h", "a_b_CJNIProxy.cpp", "i_FaceJNIImpl.h", "i_FaceJNIImpl.cpp",
                        "d_GateJNIDelegator.h", "defproxies.h", "defproxies.cpp", "KAVRIN.LOG"}) {
    EXPECT_FALSE(exists(f)) << f;
  }
  EXPECT_TRUE(exists("a_b_CJNIImpl.h"));
  EXPECT_TRUE(exists("keep.cpp"));
}

// Classes are visited in map order: a.b.C, d.Gate, i.Both. A plain class gets a proxy pair. A
// delegator class gets a proxy pair and then a delegator pair. A class that is both an interface
// implementation and a delegator gets an implementation pair and a delegator pair but no proxy.
// The shared defproxies pair is added last.
TEST_F(GenerateTest, FilesOfEveryClassAndTheToolOptionsJoinTheProject) {
  ClassSettings both;
  both.bIsInterfaceIml = true;
  both.bIsDelegatorIml = true;
  ClassSettings delegated;
  delegated.bIsDelegatorIml = true;
  const ClassSettingsMap classes{
      {CString("a.b.C"), ClassSettings()}, {CString("i.Both"), both}, {CString("d.Gate"), delegated}};
  // An earlier recorded name is kept: addClassFiles merges the new names into the sets rather than
  // replacing them.
  lastClasses = {"earlier.One"};
  projectintegration::addClassFiles(buildProject, projectDir, classes, names(), added);
  projectintegration::addSharedFilesAndToolSettings(buildProject, projectDir, added);

  const std::string d = projectDir;
  EXPECT_EQ(project->files, (std::vector<std::string>{
                                d + "a_b_CJNIProxy.h", d + "a_b_CJNIProxy.cpp", d + "d_GateJNIProxy.h",
                                d + "d_GateJNIProxy.cpp", d + "d_GateJNIDelegator.h", d + "d_GateJNIDelegator.cpp",
                                d + "i_BothJNIImpl.h", d + "i_BothJNIImpl.cpp", d + "i_BothJNIDelegator.h",
                                d + "i_BothJNIDelegator.cpp", d + "defproxies.h", d + "defproxies.cpp"}));
  EXPECT_EQ(lastClasses, (ClassNameSet{"a.b.C", "d.Gate", "earlier.One"}));
  EXPECT_EQ(lastInterfaces, ClassNameSet{"i.Both"});
  EXPECT_EQ(lastDelegators, (ClassNameSet{"d.Gate", "i.Both"}));
  // Every configuration gets the same three include paths for cl.exe and one library path for
  // link.exe, written with macros rather than expanded paths.
  for (const devstudio::Configuration& c : project->configurations) {
    EXPECT_EQ(c.settingsOf("cl.exe"),
              (std::vector<std::string>{"/I\"$(KAVRINVC6)/include\"", "/I\"$(JAVA_HOME)/include\"",
                                        "/I\"$(JAVA_HOME)/include/linux\""}))
        << c.name;
    EXPECT_EQ(c.settingsOf("link.exe"), std::vector<std::string>{"/libpath:\"$(KAVRINVC6)/lib/\""}) << c.name;
  }

  // A second Generate adds the same again; the host keeps one of each.
  projectintegration::addClassFiles(buildProject, projectDir, classes, names(), added);
  projectintegration::addSharedFilesAndToolSettings(buildProject, projectDir, added);
  // The file list and the settings are unchanged in size, so the second round added no duplicates.
  EXPECT_EQ(project->files.size(), 12u);
  EXPECT_EQ(project->configurations[0].settingsOf("cl.exe").size(), 3u);
  // Each refusal is a journal line containing "(already". There are 12 files, plus 8 settings: 3
  // for cl.exe and 1 for link.exe in each of the two configurations, giving 12 + 8 = 20.
  size_t refused = 0;
  for (const std::string& line : host->journal()) refused += line.find("(already") != std::string::npos;
  EXPECT_EQ(refused, 12u + 8u);
}

// A class name with a line break (which the host refuses in a file name) names its files as the
// generator writes them, with the break encoded.
TEST_F(GenerateTest, AClassNameWithALineBreakNamesTheFilesTheGeneratorWrites) {
  // In map order the odd name falls between "a.B" and "c.D". Its files keep that place in the
  // list, with the line break written as _u000a in the file name.
  const ClassSettingsMap classes{{CString("a.B"), ClassSettings()},
                                 {CString(std::string("bad\nname")), ClassSettings()},
                                 {CString("c.D"), ClassSettings()}};
  projectintegration::addClassFiles(buildProject, projectDir, classes, names(), added);
  EXPECT_EQ(project->files,
            (std::vector<std::string>{projectDir + "a_BJNIProxy.h", projectDir + "a_BJNIProxy.cpp",
                                      projectDir + "bad_u000anameJNIProxy.h", projectDir + "bad_u000anameJNIProxy.cpp",
                                      projectDir + "c_DJNIProxy.h", projectDir + "c_DJNIProxy.cpp"}));
}

// The host's project, refusing one file as a project under source control can.
class RefusingProject : public com::DispatchObject<RefusingProject, IBuildProject> {
 public:
  // Wraps the host's project and forwards every call to it, except AddFile for the one refused
  // name. That call fails with E_ACCESSDENIED and the reason text that the closing message is
  // expected to quote.
  RefusingProject(IBuildProject* inner, std::string refused) : inner_(inner), refused_(std::move(refused)) {}
  // The table holds only an all-null entry; this wrapper adds no dispatch methods of its own.
  static const com::DispatchMethod<RefusingProject>* dispatchMethods() {
    static const com::DispatchMethod<RefusingProject> none[] = {{nullptr, 0, nullptr}};
    return none;
  }
  HRESULT get_FullName(BSTR* name) override { return inner_->get_FullName(name); }
  HRESULT AddFile(BSTR file, VARIANT reserved) override {
    if (com::fromBstr(file) == refused_) return com::reportError(E_ACCESSDENIED, "The project is read-only");
    return inner_->AddFile(file, reserved);
  }
  HRESULT RemoveFile(BSTR file, VARIANT reserved) override { return inner_->RemoveFile(file, reserved); }
  HRESULT get_Configurations(IConfigurations** c) override { return inner_->get_Configurations(c); }
  HRESULT get_FileCount(LONG* count) override { return inner_->get_FileCount(count); }
  HRESULT FileName(LONG index, BSTR* file) override { return inner_->FileName(index, file); }
  HRESULT Save() override { return inner_->Save(); }

 private:
  // Holds the host's project for the wrapper's lifetime, so the forwarded calls always have a
  // target.
  IBuildProjectPtr inner_;
  std::string refused_;
};

// A file the project refuses is not counted added: the closing message names it and why.
TEST_F(GenerateTest, AFileTheProjectRefusesIsNamedWithItsReason) {
  // The refused name is the proxy source of a.B, given in full because AddFile compares the whole
  // string.
  const std::string refused = projectDir + "a_BJNIProxy.cpp";
  IBuildProjectPtr refusing(new RefusingProject(buildProject, refused));
  projectintegration::NotAdded notAdded;
  // The two nullptrs are left unused here; notAdded gathers each file the project refused, along
  // with the reason the project gave.
  projectintegration::addClassFiles(refusing, projectDir, {{CString("a.B"), ClassSettings()}}, names(), added, nullptr,
                                    nullptr, &notAdded);
  projectintegration::addSharedFilesAndToolSettings(refusing, projectDir, added, nullptr, nullptr, &notAdded);
  // Four files were attempted (a.B's proxy pair and the two shared files); the refused one is
  // missing, leaving 3, and it is also absent from added.
  EXPECT_EQ(project->files.size(), 3u);
  EXPECT_EQ(added.count(refused), 0u);
  // With one file the message uses the singular, then lists the refused file's full name with its
  // reason in brackets.
  EXPECT_EQ(projectintegration::notAddedMessage(notAdded),
            "1 generated file was written but the project refused to add it; Generate left out of the project:\n" +
                refused + " (The project is read-only)");
}

// The files of the last build that the new one does not write leave the project (the user's own files
// stay); with nothing generated the shared files go too.
TEST_F(GenerateTest, FilesTheNewBuildDoesNotWriteLeaveTheProject) {
  // The first build writes a.Kept's proxy, a.Dropped's proxy and delegator, and i.Face's proxy;
  // main.cpp is added by hand as the user's own file. The second build keeps a.Kept and turns
  // i.Face into an implementation only. So a.Dropped's files and i.Face's proxy are stale.
  const std::string d = projectDir;
  ClassSettings impl;
  impl.bIsInterfaceIml = true;
  ClassSettings delegated;
  delegated.bIsDelegatorIml = true;
  projectintegration::addClassFiles(
      buildProject, d,
      {{CString("a.Kept"), ClassSettings()}, {CString("a.Dropped"), delegated}, {CString("i.Face"), ClassSettings()}},
      names(), added);
  projectintegration::addSharedFilesAndToolSettings(buildProject, d, added);
  ASSERT_EQ(buildProject->AddFile(_bstr_t(d + "main.cpp"), vtMissing), S_OK);

  // The second build records its names into fresh sets, so the fixture's sets still describe the
  // first build when removeStaleFiles reads them.
  ClassNameSet classes, interfaces, delegators;
  const projectintegration::BuildNames next{&classes, &interfaces, &delegators};
  projectintegration::FileSet nextAdded;
  projectintegration::addClassFiles(buildProject, d, {{CString("a.Kept"), ClassSettings()}, {CString("i.Face"), impl}},
                                    next, nextAdded);
  projectintegration::addSharedFilesAndToolSettings(buildProject, d, nextAdded);
  projectintegration::removeStaleFiles(buildProject, d, names(), nextAdded);
  // Sorted before comparing, because removals and additions leave the project's list in an order
  // this test does not check.
  std::vector<std::string> files = project->files;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{d + "a_KeptJNIProxy.cpp", d + "a_KeptJNIProxy.h", d + "defproxies.cpp",
                                             d + "defproxies.h", d + "i_FaceJNIImpl.cpp", d + "i_FaceJNIImpl.h",
                                             d + "main.cpp"}));

  // Given an empty added set, everything the second build recorded leaves the project, the shared
  // files included; only main.cpp is left.
  projectintegration::removeStaleFiles(buildProject, d, next, projectintegration::FileSet());
  EXPECT_EQ(project->files, std::vector<std::string>{d + "main.cpp"});
}

// A session that ended before its project was saved left the project listing the files of a build
// that the settings no longer record: those that are gone leave the project with the next Generate.
TEST_F(GenerateTest, GeneratedFilesThatAreGoneLeaveTheProjectThoughNoBuildRecordsThem) {
  // No earlier build is recorded, so removeStaleFiles can only judge the listed names themselves.
  // Per the expected list, the Proxy, Impl and Delegator files that are missing from this folder
  // leave, and so does the one under /elsewhere/. These stay: the one still on disk, main.cpp, a
  // bare JNIProxy.h, the file under sub/, a .hpp, and defproxies.cpp, which this build writes
  // again.
  const std::string d = projectDir;
  for (const std::string& listed :
       {d + "old_GoneJNIProxy.cpp", d + "old_GoneJNIImpl.h", d + "old_GoneJNIDelegator.cpp", d + "old_KeptJNIProxy.h",
        d + "main.cpp", d + "JNIProxy.h", d + "sub/x_GoneJNIProxy.h", std::string("/elsewhere/y_GoneJNIProxy.cpp"),
        d + "old_GoneJNIProxy.hpp", d + "defproxies.cpp"}) {
    ASSERT_EQ(buildProject->AddFile(_bstr_t(listed), vtMissing), S_OK);
  }
  touch("old_KeptJNIProxy.h");  // still on disk: it builds
  projectintegration::addClassFiles(buildProject, d, {{CString("a.New"), ClassSettings()}}, names(), added);
  projectintegration::addSharedFilesAndToolSettings(buildProject, d, added);
  ClassNameSet none1, none2, none3;  // the settings record no earlier build
  projectintegration::removeStaleFiles(buildProject, d, {&none1, &none2, &none3}, added);
  // defproxies.cpp keeps the place it was already listed in. Only the new files, defproxies.h
  // among them, are appended at the end.
  EXPECT_EQ(project->files,
            (std::vector<std::string>{d + "old_KeptJNIProxy.h", d + "main.cpp", d + "JNIProxy.h",
                                      d + "sub/x_GoneJNIProxy.h", d + "old_GoneJNIProxy.hpp", d + "defproxies.cpp",
                                      d + "a_NewJNIProxy.h", d + "a_NewJNIProxy.cpp", d + "defproxies.h"}))
      << "the new build's files stay though the run has not written them yet; the user's own files stay; a gone "
         "generated file of another folder goes";
}

// A project copied from another folder (on Windows too, its names on a drive; or one whose file
// names its generated files relative to itself) holds each of its files once after Generate: the
// former folder's outputs go, a relative name is the file the generator adds by its full name, and
// files of the user's own stay.
TEST_F(GenerateTest, ACopiedProjectKeepsItsOwnOutputsOnceAndDropsTheFormerFoldersOnes) {
  // The project lists relative names, full names from a former folder, a missing output, and
  // drive-letter names. Afterwards the expected list shows the relative names under the project
  // folder, drive names with forward slashes, the recorded class's outputs from the former folder
  // and drive removed, and another class's existing output kept.
  const std::string d = projectDir;
  const std::string old = path("old") + "/";
  kavrin_test::writeFile(old + "a_b_CJNIProxy.cpp", "the original folder's");
  kavrin_test::writeFile(old + "x_OtherJNIProxy.cpp", "another generation's");
  for (const std::string& listed :
       {std::string("main.cpp"), std::string("defproxies.cpp"), std::string("./a_b_CJNIProxy.h"),
        old + "a_b_CJNIProxy.cpp", old + "defproxies.h", old + "x_OtherJNIProxy.cpp", old + "x_GoneJNIProxy.h",
        std::string("/lib/util.cpp"), std::string("C:\\old\\a_b_CJNIProxy.h"), std::string("C:\\src\\util.cpp")}) {
    ASSERT_EQ(buildProject->AddFile(_bstr_t(listed), vtMissing), S_OK);
  }
  // names() plays the previous build, which recorded a.b.C, while the new build records into the
  // local sets below.
  lastClasses = {"a.b.C"};  // the settings copied with the project
  ClassNameSet classes, interfaces, delegators;
  projectintegration::addClassFiles(buildProject, d, {{CString("a.b.C"), ClassSettings()}},
                                    {&classes, &interfaces, &delegators}, added);
  projectintegration::addSharedFilesAndToolSettings(buildProject, d, added);
  projectintegration::removeStaleFiles(buildProject, d, names(), added);
  // The new build's a_b_CJNIProxy.cpp and defproxies.h were listed only under the former folder,
  // so they are appended under the project folder; the relative ./a_b_CJNIProxy.h already counts
  // as the new header and keeps its place.
  EXPECT_EQ(project->files, (std::vector<std::string>{d + "main.cpp", d + "defproxies.cpp", d + "a_b_CJNIProxy.h",
                                                      old + "x_OtherJNIProxy.cpp", "/lib/util.cpp", "C:/src/util.cpp",
                                                      d + "a_b_CJNIProxy.cpp", d + "defproxies.h"}));
}

// --- The generation run -----------------------------------------------------------------------------
class GenerationRunTest : public GenerateTest {
 protected:
  // Each run test starts from a module list holding the JDK and the fixture classes; TearDown
  // resets it with an empty home so that later tests do not inherit it.
  void SetUp() override {
    GenerateTest::SetUp();
    ClassRepository::resetModules(kavrin_test::kJdkHome);
    ClassRepository::addModule(kavrin_test::kFixtureClasses);
  }
  void TearDown() override {
    ClassRepository::resetModules("");
    GenerateTest::TearDown();
  }
  // Gives "" both when there is no log file and when it is empty, so tests can expect "" in either
  // case.
  std::string log() const {
    return win32::fileExists(logFilePath(projectDir)) ? kavrin_test::readFile(logFilePath(projectDir)) : std::string();
  }
};

// One class of each kind: a proxy with an excluded member and a name substitution, an interface
// implementation, a delegator, native skeletons, and one whose bytecode is missing.
TEST_F(GenerationRunTest, ProxiesImplementationsDelegatorsAndTheSharedFilesAreWritten) {
  ClassSettings impl;
  impl.bIsInterfaceIml = true;
  ClassSettings delegator;
  delegator.bIsDelegatorIml = true;
  ClassSettings natives;
  natives.bIsMethodsIml = true;
  ClassSettings missing;
  missing.bMissingBytecode = true;
  ClassSettings members;
  members.members = {"publicMethod()I"};
  ClassSettingsMap classes{{CString("fixtures.Members"), members},
                           {CString("fixtures.impl.Everything"), impl},
                           {CString("fixtures.delegate.DelegateTarget"), delegator},
                           {CString("fixtures.natives.NativeMethods"), natives},
                           {CString("fixtures.Gone"), missing}};
  NameSubstitutionMap substitutions{{"Members", "Folks"}};
  std::vector<int> numbers;
  std::vector<const NameSubstitutionMap*> published;
  // The progress callback reads the global nameSubstitutions at each call. This checks that the
  // run publishes the map it was given while it works and clears it afterwards.
  const generationrun::Outcome outcome =
      generationrun::generateClasses(projectDir, classes, &substitutions, [&](int n) {
        numbers.push_back(n);
        published.push_back(nameSubstitutions);
      });
  // A class with missing bytecode makes the run fail without stopping it, and it still counts as
  // one progress step: five classes give steps 1 to 5.
  EXPECT_FALSE(outcome.success) << "a class had no bytecode";
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5}));
  for (const NameSubstitutionMap* p : published) EXPECT_EQ(p, &substitutions);
  EXPECT_EQ(nameSubstitutions, nullptr) << "withdrawn after the run";

  for (const char* f :
       {"fixtures_MembersJNIProxy.h", "fixtures_MembersJNIProxy.cpp", "fixtures_impl_EverythingJNIImpl.h",
        "fixtures_impl_EverythingJNIImpl.cpp", "fixtures_delegate_DelegateTargetJNIProxy.h",
        "fixtures_delegate_DelegateTargetJNIDelegator.h", "fixtures_delegate_DelegateTargetJNIDelegator.cpp",
        "fixtures_natives_NativeMethodsJNIProxy.cpp", "defproxies.h", "defproxies.cpp"}) {
    EXPECT_TRUE(exists(f)) << f;
  }
  // The missing class gets no files, only its log line; the implemented interface gets
  // implementation files but no proxy.
  EXPECT_FALSE(exists("fixtures_GoneJNIProxy.h"));
  EXPECT_FALSE(exists("fixtures_impl_EverythingJNIProxy.h")) << "an implemented interface gets no proxy";
  EXPECT_EQ(log(), "MISSING BYTECODE: fixtures.Gone\n");

  const std::string defproxies = kavrin_test::readFile(projectDir + "defproxies.h");
  for (const char* include :
       {"#include \"fixtures_MembersJNIProxy.h\"", "#include \"fixtures_impl_EverythingJNIImpl.h\"",
        "#include \"fixtures_delegate_DelegateTargetJNIDelegator.h\""}) {
    EXPECT_NE(defproxies.find(include), std::string::npos) << include;
  }
  const std::string header = kavrin_test::readFile(projectDir + "fixtures_MembersJNIProxy.h");
  // "Members" in the class's name is replaced by "Folks" in the output, while the excluded
  // signature "publicMethod()I" does not appear at all.
  EXPECT_NE(header.find("Folks"), std::string::npos) << "the substitutions were applied";
  EXPECT_EQ(header.find("publicMethod"), std::string::npos) << "an excluded member is left out";
  EXPECT_NE(kavrin_test::readFile(projectDir + "fixtures_natives_NativeMethodsJNIProxy.cpp").find("JNIEXPORT"),
            std::string::npos)
      << "native skeletons asked for";
}

// Base asks for an implementation but is not an interface, and FinalClass asks for a delegator;
// both are logged as unprocessable. The log follows map order, which is why Base comes before
// FinalClass.
TEST_F(GenerationRunTest, AClassThatFailsIsLoggedAndTheRunGoesOn) {
  ClassSettings notAnInterface;
  notAnInterface.bIsInterfaceIml = true;
  ClassSettings finalDelegator;
  finalDelegator.bIsDelegatorIml = true;
  ClassSettings implAndDelegator = notAnInterface;
  implAndDelegator.bIsDelegatorIml = true;
  ClassSettingsMap classes{{CString("fixtures.Base"), notAnInterface},
                           {CString("fixtures.Derived"), ClassSettings()},
                           {CString("fixtures.FinalClass"), finalDelegator},
                           {CString("fixtures.Middle"), implAndDelegator}};
  const generationrun::Outcome outcome = generationrun::generateClasses(projectDir, classes, nullptr);
  EXPECT_FALSE(outcome.success);
  const std::string text = log();
  EXPECT_NE(text.find("Cannot process Bytecode: fixtures.Base\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Cannot process Bytecode: fixtures.FinalClass\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("fixtures.Derived"), std::string::npos) << text;
  // Derived has no problem, so it appears nowhere in the log.
  EXPECT_LT(text.find("fixtures.Base"), text.find("fixtures.FinalClass"));
  // Only the implementation failed: one line for the class, and its delegator was written.
  const std::string middle = "Cannot process Bytecode: fixtures.Middle\n";
  ASSERT_NE(text.find(middle), std::string::npos) << text;
  // A second search, starting after the first hit, finds nothing: Middle has exactly one log line.
  EXPECT_EQ(text.find(middle, text.find(middle) + 1), std::string::npos) << text;
  EXPECT_TRUE(exists("fixtures_MiddleJNIDelegator.h"));
  EXPECT_TRUE(exists("fixtures_DerivedJNIProxy.h")) << "later classes still run";
  EXPECT_TRUE(exists("fixtures_FinalClassJNIProxy.h")) << "the proxy of a class whose delegator failed";
  EXPECT_TRUE(exists("defproxies.cpp"));
}

// An empty model succeeds with no progress calls, no shared files and no log file.
TEST_F(GenerationRunTest, AnEmptyModelWritesNothing) {
  int calls = 0;
  const generationrun::Outcome outcome =
      generationrun::generateClasses(projectDir, ClassSettingsMap(), nullptr, [&](int) { ++calls; });
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(exists("defproxies.h"));
  EXPECT_EQ(log(), "");
}

// A second run in the session, with a class taken out, names only its own classes; and the same
// model gives the same shared files as in a session of its own.
TEST_F(GenerationRunTest, EachRunsSharedFilesNameThatRunsClassesOnly) {
  const ClassSettingsMap both{{CString("fixtures.Base"), ClassSettings()},
                              {CString("fixtures.Named"), ClassSettings()}};
  const ClassSettingsMap one{{CString("fixtures.Named"), ClassSettings()}};
  EXPECT_TRUE(generationrun::generateClasses(projectDir, one, nullptr).success);
  const std::string alone = kavrin_test::readFile(projectDir + "defproxies.h");
  EXPECT_TRUE(generationrun::generateClasses(projectDir, both, nullptr).success);
  EXPECT_NE(kavrin_test::readFile(projectDir + "defproxies.h").find("fixtures_BaseJNIProxy.h"), std::string::npos);

  EXPECT_TRUE(generationrun::generateClasses(projectDir, one, nullptr).success);
  const std::string header = kavrin_test::readFile(projectDir + "defproxies.h");
  EXPECT_EQ(header.find("fixtures_BaseJNIProxy.h"), std::string::npos) << "the class taken out";
  EXPECT_EQ(header, alone);
}

// com.foo_bar.Baz and com.foo.bar_Baz would both write com_foo_bar_BazJNIProxy: the later class gets
// files of its own, under the same names in the run, the shared header, the project and the
// deletion of the build.
TEST_F(GenerationRunTest, TwoClassesOfOneFileNameEachGetTheirOwnFiles) {
  const ClassSettingsMap classes{{CString("names.coincide.a_Twin"), ClassSettings()},
                                 {CString("names.coincide_a.Twin"), ClassSettings()}};
  EXPECT_TRUE(generationrun::generateClasses(projectDir, classes, nullptr).success);
  const std::string first = "names_coincide_a_TwinJNIProxy";
  const std::string second = "names_coincide_a_Twin_2JNIProxy";
  EXPECT_EQ(log(), "FILE NAME TAKEN: " + first +
                       ".h/.cpp are names.coincide.a_Twin's; names.coincide_a.Twin is written to " + second +
                       ".h/.cpp\n");
  // fromCoincide and fromCoincideA appear in different files, which shows that each file holds its
  // own class's members.
  EXPECT_NE(kavrin_test::readFile(projectDir + first + ".h").find("fromCoincide("), std::string::npos);
  EXPECT_NE(kavrin_test::readFile(projectDir + second + ".h").find("fromCoincideA("), std::string::npos);
  EXPECT_NE(kavrin_test::readFile(projectDir + second + ".cpp").find("fromCoincideA"), std::string::npos);
  const std::string defproxies = kavrin_test::readFile(projectDir + "defproxies.h");
  EXPECT_NE(defproxies.find("#include \"" + first + ".h\"\n#include \"" + second + ".h\"\n"), std::string::npos)
      << defproxies;

  // The local set shadows the fixture's added. addClassFiles, reading the same map, arrives at the
  // same _2 name as the run, and deletePreviousOutputs, reading the recorded names, deletes all
  // four files.
  projectintegration::FileSet added;
  projectintegration::addClassFiles(buildProject, projectDir, classes, names(), added);
  EXPECT_EQ(project->files, (std::vector<std::string>{projectDir + first + ".h", projectDir + first + ".cpp",
                                                      projectDir + second + ".h", projectDir + second + ".cpp"}));
  projectintegration::deletePreviousOutputs(projectDir, names());
  for (const std::string& file : {first + ".h", first + ".cpp", second + ".h", second + ".cpp"})
    EXPECT_FALSE(exists(file)) << file;
}

// A class whose super class is gone, and one whose interface's class file is damaged, are written
// without what those would give; the log says what is missing, and the run has problems.
TEST_F(GenerationRunTest, AClassWithoutItsSuperTypesIsWrittenAndReported) {
  // The classes are copied to a test folder, Middle.class is removed, and Sized.class is
  // overwritten with four bytes that the log rejects as not a class file. The module list then
  // points at the copy.
  const std::string classes = path("classes");
  std::filesystem::copy(kavrin_test::kFixtureClasses, classes, std::filesystem::copy_options::recursive);
  std::filesystem::remove(classes + "/fixtures/Middle.class");
  kavrin_test::writeFile(classes + "/fixtures/Sized.class", std::string("\xCA\xFE\xBA\xBF", 4));
  ClassRepository::resetModules(kavrin_test::kJdkHome);
  ClassRepository::addModule(classes);

  // stderr is captured and must stay empty: these problems are reported only in the log.
  testing::internal::CaptureStderr();
  const generationrun::Outcome outcome =
      generationrun::generateClasses(projectDir, {{CString("fixtures.Derived"), ClassSettings()}}, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(outcome.success);
  // Sized gets two lines: first why its bytes could not be read, then that it is missing as a
  // super type of Derived.
  EXPECT_EQ(log(),
            "MISSING SUPER TYPE: fixtures.Middle (of fixtures.Derived)\n"
            "Cannot process Bytecode: fixtures.Sized: it is not a class file: it does not start with 0xCAFEBABE\n"
            "MISSING SUPER TYPE: fixtures.Sized (of fixtures.Derived)\n");
  const std::string header = kavrin_test::readFile(projectDir + "fixtures_DerivedJNIProxy.h");
  // The header is still written, with Derived's own members and those it reaches through Named,
  // but nothing from the missing Middle.
  EXPECT_NE(header.find(" level("), std::string::npos) << "its own members";
  EXPECT_NE(header.find(" hashCode("), std::string::npos) << "java.lang.Object's, through Named";
  EXPECT_EQ(header.find("middleOnly"), std::string::npos);
  EXPECT_NE(kavrin_test::readFile(projectDir + "defproxies.h").find("fixtures_DerivedJNIProxy.h"), std::string::npos);
}

TEST_F(GenerationRunTest, BarPositionsAndTheClosingMessage) {
  std::vector<int> positions;
  // Per the expected values, the position rises by 20 per class and stays at 100 from the fifth
  // on, so n = 6 also gives 100.
  for (int n = 1; n <= 6; ++n) positions.push_back(generationrun::barPosition(n));
  EXPECT_EQ(positions, (std::vector<int>{20, 40, 60, 80, 100, 100}));
  EXPECT_EQ(generationrun::problemMessage(), "There are problems in generating of JNI wrappers! See KAVRIN.LOG");
}

// A full disk, or a read-only folder: a log that lost its lines is not pointed at; the message
// says where and why it failed, and what it would have said first.
TEST_F(GenerationRunTest, ALogThatCouldNotBeWrittenIsToldOfInTheClosingMessage) {
  ClassSettings missing;
  missing.bMissingBytecode = true;
  const ClassSettingsMap classes{{CString("fixtures.Base"), ClassSettings()}, {CString("fixtures.Gone"), missing}};
  win32::injectWriteFailure("KAVRIN.LOG", ENOSPC);
  const generationrun::Outcome outcome = generationrun::generateClasses(projectDir, classes, nullptr);
  win32::clearWriteFailures();
  EXPECT_FALSE(outcome.success);
  EXPECT_FALSE(outcome.logWritten);
  EXPECT_EQ(log(), "") << "left empty by the full disk";
  const std::string d = projectDir;
  // written lists only what reached the disk: Base's proxy pair and the shared pair, and nothing
  // of Gone's.
  EXPECT_EQ(outcome.written, (std::set<std::string>{d + "defproxies.cpp", d + "defproxies.h",
                                                    d + "fixtures_BaseJNIProxy.cpp", d + "fixtures_BaseJNIProxy.h"}));
  // closingMessage also takes the files that were not written and other errors. The message keeps
  // the first log line from memory, counts the two unwritten files while naming only the first,
  // and sets the save error apart with a blank line.
  EXPECT_EQ(generationrun::closingMessage(d, outcome, {d + "fixtures_GoneJNIProxy.cpp", d + "fixtures_GoneJNIProxy.h"},
                                          {"Cannot save " + d + "App.dsp: No space left on device"}),
            "There are problems in generating of JNI wrappers! The log KAVRIN.LOG could not be written whole in the "
            "project folder " +
                d + ": No space left on device. Its first line: MISSING BYTECODE: fixtures.Gone\n\n" +
                "2 generated files were not written and are left out of the project, such as " + d +
                "fixtures_GoneJNIProxy.cpp.\n\nCannot save " + d + "App.dsp: No space left on device");

  // With the log written, the message points at it, and a save that failed follows, set apart.
  const generationrun::Outcome logged = generationrun::generateClasses(projectDir, classes, nullptr);
  EXPECT_TRUE(logged.logWritten);
  EXPECT_EQ(generationrun::closingMessage(d, logged, {d + "fixtures_GoneJNIProxy.h"}, {"Cannot save x"}),
            "There are problems in generating of JNI wrappers! See KAVRIN.LOG\nThe log " +
                win32::fullPathName(d + "KAVRIN.LOG") + " begins:\nMISSING BYTECODE: fixtures.Gone\n\nCannot save x");
  // A long log: its first lines, cut when long, and how many more it holds.
  generationrun::Outcome many;
  many.success = false;
  many.firstLogLines = {"A", "B", "C", "D", "E", "F", std::string(300, 'x')};
  many.logLineCount = 12;
  EXPECT_EQ(generationrun::closingMessage(d, many, {}, {}),
            "There are problems in generating of JNI wrappers! See KAVRIN.LOG\nThe log " +
                win32::fullPathName(d + "KAVRIN.LOG") + " begins:\nA\nB\nC\nD\nE\nand 7 more");
  // shownLines cuts a long line to 200 characters and adds "...".
  EXPECT_EQ(generationrun::shownLines({std::string(300, 'x')}, 1), std::string(200, 'x') + "...");
  // A default Outcome gives no message at all.
  EXPECT_EQ(generationrun::closingMessage(d, generationrun::Outcome(), {}, {}), "") << "all went well";
}

// The stop check returns true once the first progress call has been made. Base is written, but
// Derived and the shared files are not, so stopping also skips the shared files.
TEST_F(GenerationRunTest, ARunAskedToStopWritesNothingFurther) {
  ClassSettingsMap classes{{CString("fixtures.Base"), ClassSettings()}, {CString("fixtures.Derived"), ClassSettings()}};
  int calls = 0;
  const generationrun::Outcome outcome = generationrun::generateClasses(
      projectDir, classes, nullptr, [&](int) { ++calls; }, [&] { return calls == 1; });
  EXPECT_TRUE(outcome.stopped);
  EXPECT_TRUE(exists("fixtures_BaseJNIProxy.h"));
  EXPECT_FALSE(exists("fixtures_DerivedJNIProxy.h"));
  EXPECT_FALSE(exists("defproxies.h"));
}

// A folder or a FIFO at a generated file's name: the log names the file, and the closing message
// says why it was not written.
TEST_F(GenerationRunTest, SharedFilesThatCannotBeWrittenFailTheRun) {
  ClassSettingsMap classes{{CString("fixtures.Base"), ClassSettings()}, {CString("fixtures.Derived"), ClassSettings()}};
  mkdir((projectDir + "defproxies.h").c_str(), 0755);
  ASSERT_EQ(mkfifo((projectDir + "fixtures_DerivedJNIProxy.h").c_str(), 0644), 0);
  const generationrun::Outcome outcome = generationrun::generateClasses(projectDir, classes, nullptr);
  EXPECT_FALSE(outcome.success);
  const std::string& d = projectDir;
  EXPECT_EQ(log(), "FAILED TO WRITE:" + d + "fixtures_DerivedJNIProxy.h\nFAILED TO WRITE:" + d +
                       "fixtures_DerivedJNIProxy.cpp\nCannot process Bytecode: fixtures.Derived\nFAILED TO WRITE:" + d +
                       "defproxies.h\nFAILED TO WRITE:" + d + "defproxies.cpp\n");
  // refused holds only the two names that something else occupies, each with its reason. The
  // closing message lists them after a blank line, in map order.
  EXPECT_EQ(outcome.refused, (std::map<std::string, std::string>{{d + "defproxies.h", "it is a folder"},
                                                                 {d + "fixtures_DerivedJNIProxy.h", "it is a FIFO"}}));
  const std::string message = generationrun::closingMessage(d, outcome, {}, {});
  EXPECT_NE(message.find("\n\n" + d + "defproxies.h was not written: it is a folder\n" + d +
                         "fixtures_DerivedJNIProxy.h was not written: it is a FIFO"),
            std::string::npos)
      << message;
}

}  // namespace
