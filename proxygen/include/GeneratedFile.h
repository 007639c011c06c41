// A generated C++ file being written.
//
// The file is written whole or not at all: when the object is made, a temporary file is made in
// the file's folder; the text put into the stream is kept in memory, and close() writes it into the
// temporary in one go, in standard UTF-8 (GeneratedText.h: standardUtf8), and renames the temporary
// over the file's name (win32::FileSave). At every moment the file on disk is the former one or
// the whole new one, also when the process is killed; no file is read back and rewritten. A
// symbolic link in the file's place is replaced by the file and what it points to is left alone;
// a hard link's other names keep their text; a folder, a FIFO, a device or a read-only file there
// is not written (and is not opened). A file that cannot be written whole (a full disk, an I/O
// error) is a failure: close() removes the file of that name, so that no older text of it stays
// behind as if it were this one, writes "FAILED TO WRITE:" with its path to the log of the
// directory given, and answers false; the stream's state then is bad. While a generation is
// published on the thread (GenerationFiles.h), a path that it has written already is not opened
// again, and the generation records the files written whole, and why a file was not (the log
// line names the file alone).
#pragma once

#include "Win32.h"

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

// A stream buffer that collects the text written through it in a string; once closed it takes no
// more.
class TextBuffer : public std::streambuf {
 public:
  std::string text;
  bool closed = false;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
};

class GeneratedFile : public std::ostream {
 public:
  // Makes ready to write the file at the path, unless the generation published on the thread
  // has written it already or the path cannot be written; failures of close() are logged in the
  // log of logDirectory (GenerationLog.h).
  GeneratedFile(const std::string& path, const std::string& logDirectory);
  // Closes the file if that has not been done.
  ~GeneratedFile() override;
  GeneratedFile(const GeneratedFile&) = delete;
  GeneratedFile& operator=(const GeneratedFile&) = delete;

  // Whether the file can be written; a stream whose file is not open takes no text.
  bool is_open() const { return m_oSave.begun(); }
  // Puts in a whole text at once, as << would; the first text put in is taken over as it is,
  // without a copy.
  void putText(std::string&& text);
  // Writes the text, closes the file and answers whether all of it was written; a later call
  // answers the same without doing anything. Text put in afterwards fails the stream.
  bool close();
  // Takes the file away, whether it was written or not: removes it and logs it as not written,
  // unless it never opened. close() answers false afterwards.
  void discard();
  const std::string& path() const { return m_strPath; }

 private:
  bool finish(bool write);
  void fail();

  TextBuffer m_oBuffer;
  std::string m_strPath;
  std::string m_strLogDirectory;
  win32::FileSave m_oSave;
  bool m_bClosed = false;
  bool m_bWritten = false;
  // The errno value of the failure that kept the file from being written (0: none the system
  // gave).
  int m_nError = 0;
};

// Closes the header and the source of one class, which only make sense together: when either
// cannot be written whole the other is taken away too (discard), so that no class keeps half of
// its files. True when both were written.
bool closeTogether(GeneratedFile& header, GeneratedFile& source);

// Whole generated texts reuse the memory of earlier ones on the same thread: giving back and
// taking anew a buffer of hundreds of kilobytes for every file makes the allocator sweep its free
// lists each time. takeTextBuffer answers an empty string that can hold at least `capacity`
// characters; recycleTextBuffer keeps a finished text's memory for a later take.
std::string takeTextBuffer(std::size_t capacity);
void recycleTextBuffer(std::string&& text);

// For tests of a machine that fails: the writes of generated files fail with `error` (an errno
// value such as ENOSPC) once `bytes` more bytes have been written in all, as on a disk that fills
// up; the file whose text reaches the limit is not written.
void injectGeneratedFileWriteFailure(std::size_t bytes, int error);
void clearGeneratedFileWriteFailure();
