#include "GenerationRun.h"

#include "ClassRepository.h"
#include "GeneratedClassSets.h"
#include "GenerationFiles.h"
#include "GenerationLog.h"
#include "ProxyGenerator.h"
#include "TypeMapping.h"
#include "Win32.h"

#include <algorithm>

namespace generationrun {

namespace {

// Publishes the substitutions while it lives.
class PublishedSubstitutions {
 public:
  explicit PublishedSubstitutions(NameSubstitutionMap* substitutions) { nameSubstitutions = substitutions; }
  ~PublishedSubstitutions() { nameSubstitutions = nullptr; }
  PublishedSubstitutions(const PublishedSubstitutions&) = delete;
  PublishedSubstitutions& operator=(const PublishedSubstitutions&) = delete;
};

// Writes the files of one class; false when any of its writers failed or logged that its files
// lack something.
bool generateClass(const std::string& directory, const std::string& name, const ClassSettings& entry) {
  ClassSettings settings = entry;
  ProxyGenerator generator(name);
  generator.m_bUseGlobalFilter = settings.bUseGlobalFilter;
  generator.m_pMemberSelection = &settings.members;
  generator.setImplementNatives(settings.bIsMethodsIml);
  bool written =
      settings.bIsInterfaceIml ? generator.genInterfaceImpl(directory, true) : generator.genProxy(directory, true);
  if (settings.bIsDelegatorIml) written = generator.genDelegator(directory, true) && written;
  if (!written) {
    const std::string& problem = generator.m_strLoadProblem;
    appendLogLine(directory, kLogCannotProcess + generator.getClassName() + (problem.empty() ? "" : ": " + problem));
  }
  return written && !generator.m_bIncomplete;
}

// A class without bytecode: its class file is missing, or it is there and cannot be read.
std::string noBytecodeLine(const std::string& name) {
  const std::string unreadable = ClassRepository::unreadableReason(name);
  return unreadable.empty() ? kLogMissingBytecode + name : kLogCannotProcess + name + ": " + unreadable;
}

}  // namespace

Outcome generateClasses(const std::string& directory, const ClassSettingsMap& classes,
                        NameSubstitutionMap* substitutions, const ClassStarted& classStarted,
                        const StopRequested& stopRequested) {
  Outcome outcome;
  PublishedSubstitutions published(substitutions);
  // The shared files name this run's classes only: what an earlier run in this session wrote or
  // referenced is forgotten (a class taken out since would leave an include of a deleted file).
  clearGeneratedClassSets();
  GenerationFiles files = generationFiles(classes);
  PublishedGeneration publishedFiles(files);
  LogWatch log;
  const auto finished = [&] {
    outcome.written = files.writtenPaths();
    outcome.refused = files.refusedPaths();
    outcome.logWritten = log.allWritten();
    outcome.logFailure = log.failure();
    outcome.firstLogLines = log.firstLines();
    outcome.logLineCount = log.lineCount();
    return outcome;
  };
  appendLogLines(directory, files.renamedLines());
  int number = 0;
  for (const auto& entry : classes) {
    if (stopRequested && stopRequested()) {
      outcome.stopped = true;
      return finished();
    }
    ++number;
    if (classStarted) classStarted(number);
    const std::string& name = entry.first.str();
    if (entry.second.bMissingBytecode) {
      appendLogLine(directory, noBytecodeLine(name));
      outcome.success = false;
      continue;
    }
    outcome.success = generateClass(directory, name, entry.second) && outcome.success;
  }
  if (!classes.empty()) outcome.success = writeDefProxies(directory, true) && outcome.success;
  return finished();
}

GenerationFiles generationFiles(const ClassSettingsMap& classes) {
  std::set<std::string> proxies, impls, delegators;
  for (const auto& entry : classes) {
    (entry.second.bIsInterfaceIml ? impls : proxies).insert(entry.first.str());
    if (entry.second.bIsDelegatorIml) delegators.insert(entry.first.str());
  }
  return GenerationFiles(proxies, impls, delegators);
}

int barPosition(int number) { return std::min(20 * number, 100); }

std::string problemMessage() {
  return "There are problems in generating of JNI wrappers! See " + getLogFileName().substr(1);
}

std::string shownLines(const std::vector<std::string>& lines, size_t total, size_t longest) {
  const size_t shown = std::min(lines.size(), LogWatch::kKeptLines);
  std::string text;
  for (size_t i = 0; i < shown; ++i) {
    const std::string& line = lines[i];
    text += (i == 0 ? "" : "\n") + (line.size() > longest ? line.substr(0, longest) + "..." : line);
  }
  if (total > shown) text += (text.empty() ? "" : "\n") + ("and " + std::to_string(total - shown) + " more");
  return text;
}

std::string closingMessage(const std::string& directory, const Outcome& outcome,
                           const std::set<std::string>& notWritten, const std::vector<std::string>& others) {
  std::vector<std::string> paragraphs;
  if (!outcome.logWritten) {
    // Pointing at a log that holds nothing, or not all, would send the user nowhere.
    std::string text = outcome.success ? std::string() : "There are problems in generating of JNI wrappers! ";
    text += "The log " + getLogFileName().substr(1) + " could not be written whole in the project folder " + directory +
            ": " + outcome.logFailure + ".";
    if (!outcome.firstLogLines.empty()) text += " Its first line: " + shownLines({outcome.firstLogLines.front()}, 1);
    paragraphs.push_back(text);
  } else if (!outcome.success) {
    // The sentence the user knows, then what the log says, so that it need not be opened.
    const std::string log = win32::fullPathName(logFilePath(directory));
    paragraphs.push_back(problemMessage() + "\n" +
                         (outcome.logLineCount == 0 ? "The log is " + log + "."
                                                    : "The log " + log + " begins:\n" +
                                                          shownLines(outcome.firstLogLines, outcome.logLineCount)));
  }
  // Where the log could not tell of them.
  if (!outcome.logWritten && !notWritten.empty()) {
    paragraphs.push_back(std::to_string(notWritten.size()) + " generated file" +
                         (notWritten.size() == 1 ? " was" : "s were") + " not written and " +
                         (notWritten.size() == 1 ? "is" : "are") + " left out of the project, such as " +
                         *notWritten.begin() + ".");
  }
  if (!outcome.refused.empty()) {
    std::vector<std::string> reasons;
    for (const auto& refused : outcome.refused) {
      if (reasons.size() == LogWatch::kKeptLines) break;
      // The path may be long (a hostile class's name), the reason is the system's short text.
      reasons.push_back(win32::excerpt(refused.first, kShownLength) + " was not written: " + refused.second);
    }
    paragraphs.push_back(shownLines(reasons, outcome.refused.size(), std::string::npos));
  }
  paragraphs.insert(paragraphs.end(), others.begin(), others.end());
  std::string message;
  for (const std::string& paragraph : paragraphs) message += (message.empty() ? "" : "\n\n") + paragraph;
  return message;
}

}  // namespace generationrun

bool writeDefProxies(std::string directory, bool includeStdafx) { return callGenDefProxies(directory, includeStdafx); }

bool callGenDefProxies(std::string directory, bool includeStdafx) { return genDefProxies(directory, includeStdafx); }
