// Opening a zip archive (a jar, a jmod) for minizip.
#pragma once

#include <unzip.h>

#include <string>

// The archive at `path`, or null: only a regular file is opened (win32::openRegularFile), so a FIFO
// or a device listed as a module is neither waited on nor read without end. `refused` is the errno
// value of a file that was not opened (ENOENT, EISDIR, EINVAL...), 0 for one that minizip could
// not read as an archive.
unzFile openArchiveFile(const std::string& path, int& refused);
