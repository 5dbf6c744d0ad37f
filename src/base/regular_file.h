#pragma once

// Files the engine opens by a name it is given: the book, the debug and search
// logs, the benchmark's position file. Only a regular file is used (or created
// for writing). A named pipe would block the open, or every read or write, until
// some other program comes; a device or a socket may never end or may hang; a
// directory holds nothing to read. The file is opened without waiting and its
// kind is checked on what was opened, not on the name beforehand, so a file
// swapped for a pipe in between cannot block either.

#include <memory>
#include <streambuf>
#include <string>

enum class FileAccess {
  ReadText,
  ReadBinary,  // raw bytes: no end-of-line translation where the system has one
  AppendText,  // created when missing, written at its end
};

struct OpenedFile {
  // Buffered reads and writes on the file, closed when destroyed; nullptr when
  // the name is not used. Seeking works on files opened for reading.
  std::unique_ptr<std::streambuf> buffer;
  // Why the name is not used ("it is a named pipe", "it does not exist", ...);
  // empty when the file is open.
  std::string refusal;
};

// Opens name for the access if it is (or, for appending, becomes) a regular
// file; never waits.
OpenedFile open_regular_file(const std::string& name, FileAccess access);
