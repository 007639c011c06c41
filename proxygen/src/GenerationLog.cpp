#include "GenerationLog.h"

#include "Win32.h"

#include <atomic>
#include <cstdlib>
#include <new>

const char* const kLogMissingBytecode = "MISSING BYTECODE: ";
const char* const kLogCannotProcess = "Cannot process Bytecode: ";
const char* const kLogFailedToWrite = "FAILED TO WRITE:";
const char* const kLogMissingSuperType = "MISSING SUPER TYPE: ";
const char* const kLogFileNameTaken = "FILE NAME TAKEN: ";
const char* const kLogCppNameTaken = "C++ NAME TAKEN: ";
const char* const kLogSuperTypeCycle = "SUPER TYPE CYCLE: ";
const char* const kLogNameRefused = "CLASS NAME REFUSED: ";

namespace {
const char kLogFileNameText[] = "/KAVRIN.LOG";

// The name lives in static storage from initLogFileName to destroyLogFileName; the pointer is set
// while it does.
alignas(std::string) unsigned char logFileNameStorage[sizeof(std::string)];
std::atomic<std::string*> logFileName{nullptr};
std::atomic<bool> logFileNameDestroyerRegistered{false};
}  // namespace

void constructLogFileName() {
  if (logFileName.load()) return;
  logFileName.store(new (logFileNameStorage) std::string(kLogFileNameText));
}

void destroyLogFileName() {
  if (std::string* name = logFileName.exchange(nullptr)) name->~basic_string();
}

void registerLogFileNameDestroyer() {
  // Registered from a shared library, the function runs when that library is unloaded.
  if (!logFileNameDestroyerRegistered.exchange(true)) std::atexit(destroyLogFileName);
}

void initLogFileName() {
  constructLogFileName();
  registerLogFileNameDestroyer();
}

namespace {
// Builds the name when the library is loaded.
const bool logFileNameInitialised = (initLogFileName(), true);
}  // namespace

std::string getLogFileName() {
  // A log line written while the library is being unloaded still names the right file.
  const std::string* name = logFileName.load();
  return name ? *name : std::string(kLogFileNameText);
}

std::string logFilePath(const std::string& directory) { return directory + getLogFileName(); }

namespace {
thread_local LogWatch* currentLogWatch = nullptr;
}  // namespace

LogWatch::LogWatch() : m_pPrevious(currentLogWatch) { currentLogWatch = this; }

LogWatch::~LogWatch() { currentLogWatch = m_pPrevious; }

std::string LogWatch::failure() const {
  return m_nError == 0 ? std::string() : win32::fileFailureText(m_strFailedPath, m_nError);
}

bool appendLogLines(const std::string& directory, const std::vector<std::string>& lines) {
  // No lines make no log file.
  if (lines.empty()) return true;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string path = logFilePath(directory);
  const int error = win32::appendToFile(path, text);
  if (LogWatch* watch = currentLogWatch) {
    for (const std::string& line : lines) {
      if (watch->m_firstLines.size() < LogWatch::kKeptLines) watch->m_firstLines.push_back(line);
    }
    watch->m_nLines += lines.size();
    if (watch->m_nError == 0) {
      watch->m_nError = error;
      watch->m_strFailedPath = path;
    }
  }
  return error == 0;
}

bool appendLogLine(const std::string& directory, const std::string& line) { return appendLogLines(directory, {line}); }
