// The set-up of the tests that open the generator dialog over a project: a folder of the test's
// own for the install folder, the registry file and the project, no JAVA_HOME, COM up, every
// template registered, and an empty project App.dsp with a Debug and a Release configuration
// held by the Developer Studio stand-in.
#pragma once

#include "ClassRepository.h"
#include "DevStudioHost.h"
#include "GeneratorDlg.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WizardTestSupport.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wizardtest {

class GeneratorProjectTest : public WizardUiTest {
 protected:
  explicit GeneratorProjectTest(const char* folder) : dir(folder) {}

  void SetUp() override {
    WizardUiTest::SetUp();
    registerWizardTemplates();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    mkdir(dir.file("install").c_str(), 0755);
    projectDir = dir.file("project") + "/";
    kavrin_test::writeFile(projectDir + "App.dsp", "");
    project = std::make_shared<devstudio::Project>();
    project->path = projectDir + "App.dsp";
    project->fullName = projectDir + "App.dsp";
    project->fullNameGiven = true;
    project->configurations = {{"App - Win32 Debug", {}}, {"App - Win32 Release", {}}};
    host = std::make_unique<devstudio::Host>(project);
  }
  void TearDown() override {
    host.reset();
    ClassRepository::resetModules("");
    CoUninitialize();
    WizardUiTest::TearDown();
  }

  // Imports the keys and values of `body` as a registry file holds them.
  void importReg(const std::string& body) {
    const std::string file = dir.file("import.reg");
    kavrin_test::writeFile(file, "Windows Registry Editor Version 5.00\n\n" + body);
    ASSERT_EQ(registry::importFile(file), ERROR_SUCCESS) << registry::lastFileError();
  }
  // JDK 17 registered as a development kit, with or without a runtime registration.
  void registerJdk(bool withRuntime) {
    const std::string home = kavrin_test::kJdkHome;
    std::string body =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit]\n\"CurrentVersion\"=\"17\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Development Kit\\17]\n\"JavaHome\"=\"" +
        home + "\"\n\n";
    if (withRuntime) {
      body +=
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment]\n\"CurrentVersion\"=\"17\"\n\n"
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\17]\n\"JavaHome\"=\"" +
          home + "\"\n";
    }
    importReg(body);
  }

  // The global settings: JDK 17 current, the fixture classes added.
  void writeGlobalSettings() {
    const std::string home = kavrin_test::kJdkHome;
    kavrin_test::writeFile(dir.file("install/kavringlobals.xml"),
                           "<Project><CurrentJVM Name=\"SUN17\" JREPath=\"" + home + "\" JDKPath=\"" + home +
                               "\"/><ExtraJVMs/><AddedPaths><![CDATA[" + kavrin_test::kFixtureClasses +
                               "]]></AddedPaths></Project>");
  }
  std::string settingsFile() const { return projectDir + "App.jniprj"; }
  // A project settings file with these classes (name, FILTER attributes, strClassPath '' unless
  // they give one) and last build.
  void writeProjectSettings(const std::vector<std::pair<std::string, std::string>>& classes,
                            const std::string& lastBuild, const std::string& modules = "") {
    std::string xml =
        "<KAVRIN><GLOBALFILTER fields_bAll='true' fields_bExcludeInherited='false' fields_bExcludeRegular='false'"
        " fields_bExcludeProtected='false' fields_bExcludePrivate='false' methods_bAll='true'"
        " methods_bExcludeInherited='false' methods_bExcludeRegular='false' methods_bExcludeProtected='false'"
        " methods_bExcludePrivate='false'/><NAMES_SUBSTITUTED FLDPX='false' MTHPX='false'/><MODULES>" +
        modules + "</MODULES><CLASSES>";
    for (const auto& c : classes) {
      const bool placed = c.second.find("strClassPath=") != std::string::npos;
      xml += "<CLASS NAME='" + c.first + "'><FILTER bUseGlobalFilter='true' " + c.second +
             (placed ? "" : " strClassPath=''") + "/></CLASS>";
    }
    xml += "</CLASSES><LAST_BUILD>" + lastBuild + "</LAST_BUILD></KAVRIN>";
    kavrin_test::writeFile(settingsFile(), xml);
  }
  static std::string flags(bool impl, bool delegator, bool natives = false, bool type = false) {
    auto b = [](bool v) { return v ? std::string("'true'") : std::string("'false'"); };
    return "bIsInterfaceIml=" + b(impl) + " bIsDelegatorIml=" + b(delegator) + " bIsMethodsIml=" + b(natives) +
           " TYPE=" + b(type);
  }

  kavrin_test::TempDir dir;
  kavrin_test::ScopedEnv installFolder{"KAVRINVC6", dir.file("install")};
  kavrin_test::ScopedEnv registryFile{"KAVRIN_REGISTRY", dir.file("registry.reg")};
  kavrin_test::ScopedEnv javaHome{"JAVA_HOME", std::nullopt};
  std::string projectDir;
  std::shared_ptr<devstudio::Project> project;
  std::unique_ptr<devstudio::Host> host;
  std::unique_ptr<CGeneratorDlg> dialog;
};

}  // namespace wizardtest
