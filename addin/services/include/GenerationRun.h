// The generation run over the project model: for every selected class in order, a proxy or an
// interface implementation and, where asked for, a delegator, written into the project
// directory; then the shared files "defproxies.h" and "defproxies.cpp". Problems are not thrown:
// each becomes a line of the log "KAVRIN.LOG" in the project directory ("MISSING BYTECODE: "
// for a class without a class file, "Cannot process Bytecode: " for a class whose class file
// cannot be read or whose files could not be written, "MISSING SUPER TYPE: " for a super type
// whose members a class's files lack), and the run's result tells whether there were any. Each
// class's files are named as generationFiles gives them; a class that does not get the name of
// its own is logged ("FILE NAME TAKEN: ").
#pragma once

#include "GenerationFiles.h"
#include "ProjectModel.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace generationrun {

// Called before each class with its number (1, 2, ...).
typedef std::function<void(int number)> ClassStarted;
// Polled between classes: true ends the run early (nothing further is written).
typedef std::function<bool()> StopRequested;

struct Outcome {
  bool success = true;                         // no class and no shared file failed
  bool stopped = false;                        // the run was asked to stop before its end
  std::set<std::string> written;               // the paths of the files written whole
  std::map<std::string, std::string> refused;  // files not written, by path: why, as the system told it
  bool logWritten = true;                      // every line of the log reached it
  std::string logFailure;                      // why not: the system's text of its first failure
  std::vector<std::string> firstLogLines;      // the first lines of the log (a few), written or not
  size_t logLineCount = 0;                     // how many lines the run logged
};

// `directory` ends with '/'. The user's name substitutions are published to the generator for
// the length of the run. The shared files are written when there is at least one class, also
// when classes failed.
Outcome generateClasses(const std::string& directory, const ClassSettingsMap& classes,
                        NameSubstitutionMap* substitutions, const ClassStarted& classStarted = nullptr,
                        const StopRequested& stopRequested = nullptr);

// The files of a generation of the classes: a proxy or an implementation for each, and a delegator
// where asked for, each class named after itself unless a class before it takes that name.
GenerationFiles generationFiles(const ClassSettingsMap& classes);

// The bar position of class `number`: 20 per class, at most 100.
int barPosition(int number);

// The text of the message that ends a run with problems:
// "There are problems in generating of JNI wrappers! See KAVRIN.LOG".
std::string problemMessage();

// The first lines of a list of `total` lines, one to a line: a few of `lines` (as many as a
// LogWatch keeps), each cut after `longest` characters (a line of the log names a class, and a
// hostile class file's name may be long), then "and N more" for the rest.
constexpr size_t kShownLength = 200;
std::string shownLines(const std::vector<std::string>& lines, size_t total, size_t longest = kShownLength);

// The one message that ends a generation into `directory`, empty when nothing went wrong, in
// paragraphs set apart by an empty line: the run's problems (problemMessage, then the log's full
// path and its first lines; where the log could not be written whole, it says so, with the
// folder, why, and the log's first line, in place of pointing at it, and how many generated files
// were not written and are left out of the project), then why files were not written (the log
// names them alone; the first few, one to a line), then each of `others`.
std::string closingMessage(const std::string& directory, const Outcome& outcome,
                           const std::set<std::string>& notWritten, const std::vector<std::string>& others);

}  // namespace generationrun

// Writes "defproxies.h" and "defproxies.cpp" into `directory`; true when both were written.
bool writeDefProxies(std::string directory, bool includeStdafx);
bool callGenDefProxies(std::string directory, bool includeStdafx);
