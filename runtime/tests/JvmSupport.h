// Tests against JDK 17's VM: the VM is found through a temporary registry file and runs with
// -Xcheck:jni; everything the process writes while a case runs is captured, shown afterwards,
// and the case fails on any warning of the JNI checks about a call the project made.
#pragma once

#include "JNIHelpers.h"
#include "RuntimeTexts.h"
#include "TestRegistry.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

// Sends file descriptors 1 and 2 into a temporary file until stop().
class OutputCapture {
 public:
  void start() {
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/kavrin-runtime-output-XXXXXX";
    m_fd = mkstemp(name);
    ASSERT_GE(m_fd, 0);
    m_path = name;
    m_savedOut = dup(1);
    m_savedErr = dup(2);
    dup2(m_fd, 1);
    dup2(m_fd, 2);
  }
  std::string stop() {
    if (m_fd < 0) return std::string();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(m_savedOut, 1);
    dup2(m_savedErr, 2);
    close(m_savedOut);
    close(m_savedErr);
    close(m_fd);
    m_fd = -1;
    std::string text = kavrin_test::readFile(m_path);
    unlink(m_path.c_str());
    return text;
  }

 private:
  int m_fd = -1;
  int m_savedOut = -1;
  int m_savedErr = -1;
  std::string m_path;
};

class JvmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // JDK 17 registered as the JavaSoft runtime, as its installer does on Windows.
    reg.runtime("SOFTWARE\\JavaSoft\\Java Runtime Environment", "17", {{"17", kavrin_test::kLibJvm}});
    m_capture.start();
  }
  void TearDown() override {
    const std::string output = m_capture.stop();
    std::cout << output << std::flush;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string lower = lines[i];
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower.find("warning") == std::string::npos) continue;
      if (i + 1 < lines.size() && insideJdkNative(lines[i + 1])) continue;
      ADD_FAILURE() << "the VM warned: " << lines[i];
    }
  }

  // The JNI checks name the Java frame a warning arose under. A native method of the JDK's own
  // modules on top (AWT's toolkit thread syncing with the X server, say) means the JDK's C code
  // made the call, not this project's.
  static bool insideJdkNative(const std::string& frame) {
    const std::size_t at = frame.find("at ");
    if (at == std::string::npos || frame.find("/Native Method)") == std::string::npos) return false;
    const std::size_t open = frame.find('(', at);
    if (open == std::string::npos) return false;
    const std::string module = frame.substr(open + 1);
    return module.rfind("java.", 0) == 0 || module.rfind("jdk.", 0) == 0;
  }

  // Loads the VM through the registry with the test classes and the JNI checks.
  void startVm() {
    jni_helpers::JVM::addOption("-Xcheck:jni");
    jni_helpers::JVM::initClassPath(RUNTIME_TEST_CLASSES);
    jni_helpers::JVM::load();
  }

  TempRegistry reg;
  kavrin_test::ScopedEnv m_classPath{"CLASSPATH", std::nullopt};

 private:
  OutputCapture m_capture;
};

// Ends the process with status 3 and a line naming `what` unless it is destroyed within
// `seconds`: for a call that would otherwise hang the test.
class Watchdog {
 public:
  Watchdog(const char* what, int seconds)
      : m_thread([this, what, seconds] {
          std::unique_lock<std::mutex> lock(m_lock);
          if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
            std::fprintf(stderr, "%s did not return within %d seconds\n", what, seconds);
            std::_Exit(3);
          }
        }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

// One thread waits until another opens the gate.
class Gate {
 public:
  void open() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_open = true;
    }
    m_opened.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_opened.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_opened;
  bool m_open = false;
};

// Deletes the local references `refs`, one after the other.
template <typename... Refs>
void deleteLocalRefs(Refs... refs) {
  (jni_helpers::JNIEnvHelper::DeleteLocalRef(refs), ...);
}

// The text of a Java string (a local reference, deleted here).
inline std::string javaText(jobject str) {
  if (str == nullptr) return "<null>";
  std::string result = text(jni_helpers::JStringHelper(str));
  JNIEnvHelper::DeleteLocalRef(str);
  return result;
}
