#include "GeneratedFile.h"

#include "GeneratedText.h"
#include "GenerationFiles.h"
#include "GenerationLog.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

// Kept buffers per thread; larger ones go back to the allocator.
constexpr std::size_t kKeptTextBuffers = 4;
constexpr std::size_t kLargestKeptTextBuffer = std::size_t(8) << 20;
thread_local std::vector<std::string> keptTextBuffers;

// The injected failure: bytes that may still be written, and the error after them.
std::mutex injectionMutex;
bool injectionActive = false;
std::size_t injectionBudget = 0;
int injectionError = 0;

// How many of `count` bytes a write may pass on under an injected failure (all without one);
// sets `error` when the write must fail after them.
std::size_t allowedBytes(std::size_t count, int& error) {
  std::lock_guard<std::mutex> lock(injectionMutex);
  error = 0;
  if (!injectionActive) return count;
  if (count <= injectionBudget) {
    injectionBudget -= count;
    return count;
  }
  const std::size_t allowed = injectionBudget;
  injectionBudget = 0;
  error = injectionError;
  return allowed;
}

}  // namespace

void injectGeneratedFileWriteFailure(std::size_t bytes, int error) {
  std::lock_guard<std::mutex> lock(injectionMutex);
  injectionActive = true;
  injectionBudget = bytes;
  injectionError = error ? error : EIO;
}

void clearGeneratedFileWriteFailure() {
  std::lock_guard<std::mutex> lock(injectionMutex);
  injectionActive = false;
}

TextBuffer::int_type TextBuffer::overflow(int_type c) {
  if (closed) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) text.push_back(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize TextBuffer::xsputn(const char* s, std::streamsize n) {
  if (closed) return 0;
  text.append(s, static_cast<std::size_t>(n));
  return n;
}

std::string takeTextBuffer(std::size_t capacity) {
  std::vector<std::string>& kept = keptTextBuffers;
  std::string text;
  if (!kept.empty()) {
    // The largest kept buffer: the texts of one generation are alike in size.
    auto largest = kept.begin();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->capacity() > largest->capacity()) largest = it;
    text.swap(*largest);
    kept.erase(largest);
  }
  text.reserve(capacity);
  return text;
}

void recycleTextBuffer(std::string&& text) {
  std::vector<std::string>& kept = keptTextBuffers;
  if (text.capacity() <= std::string().capacity() || text.capacity() > kLargestKeptTextBuffer ||
      kept.size() >= kKeptTextBuffers) {
    std::string().swap(text);
    return;
  }
  text.clear();
  kept.push_back(std::move(text));
}

GeneratedFile::GeneratedFile(const std::string& path, const std::string& logDirectory)
    : std::ostream(nullptr), m_strPath(path), m_strLogDirectory(logDirectory) {
  GenerationFiles* generation = publishedGeneration();
  // Never through a link: a symbolic link in the file's place (named like a generated file in a
  // checked-out tree, say) is replaced by the file, and what it points to is left as it is; so is
  // a file with other names (a hard link), whose other names keep their text.
  if (!generation || generation->claim(path)) {
    m_nError = m_oSave.begin(path, win32::TempName::Hidden, win32::LinkRule::Replace);
    // The log names the file alone: the generation keeps why it was refused (a folder or a FIFO
    // at its name, a read-only file) for the message that ends Generate.
    if (m_nError != 0 && generation) generation->recordRefused(path, win32::fileFailureText(path, m_nError));
  }
  if (m_oSave.begun()) {
    m_oBuffer.text = takeTextBuffer(0);
    rdbuf(&m_oBuffer);
  } else
    setstate(std::ios::badbit);
}

GeneratedFile::~GeneratedFile() { close(); }

void GeneratedFile::putText(std::string&& text) {
  if (!is_open() || m_oBuffer.closed || !good()) {
    setstate(std::ios::badbit);
    return;
  }
  if (m_oBuffer.text.empty()) {
    recycleTextBuffer(std::move(m_oBuffer.text));
    m_oBuffer.text = std::move(text);
  } else
    m_oBuffer.text.append(text);
}

bool GeneratedFile::close() { return finish(true); }

void GeneratedFile::discard() {
  if (!m_bClosed) {
    finish(false);
    return;
  }
  if (m_bWritten) {
    m_bWritten = false;
    if (GenerationFiles* generation = publishedGeneration()) generation->recordWritten(m_strPath, false);
    fail();
  }
}

void GeneratedFile::fail() {
  ::unlink(m_strPath.c_str());
  setstate(std::ios::badbit);
  appendLogLine(m_strLogDirectory, kLogFailedToWrite + m_strPath);
}

bool GeneratedFile::finish(bool write) {
  if (m_bClosed) return m_bWritten;
  m_bClosed = true;
  if (!m_oSave.begun()) return false;
  // A stream that failed took only part of the text put into it.
  bool written = write && good();
  if (written) {
    std::string& text = m_oBuffer.text;
    if (text.find('\xED') != std::string::npos) text = standardUtf8(text);
    // Not flushed to the disk file by file: what a kill leaves is whole all the same, and a
    // generation is made again at will.
    allowedBytes(text.size(), m_nError);
    if (m_nError == 0) m_nError = m_oSave.commit(text, false);
    written = m_nError == 0;
  }
  m_oSave.abandon();
  recycleTextBuffer(std::move(m_oBuffer.text));
  m_oBuffer.text.clear();
  m_oBuffer.closed = true;
  if (!written) fail();
  m_bWritten = written;
  if (GenerationFiles* generation = publishedGeneration()) {
    generation->recordWritten(m_strPath, written);
    if (m_nError != 0) generation->recordRefused(m_strPath, win32::fileFailureText(m_strPath, m_nError));
  }
  return written;
}

bool closeTogether(GeneratedFile& header, GeneratedFile& source) {
  if (!header.close()) {
    source.discard();
    return false;
  }
  if (!source.close()) {
    header.discard();
    return false;
  }
  return true;
}
