#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ios>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string kind_text(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "it is a directory";
    case fs::file_type::fifo:
      return "it is a named pipe";
    case fs::file_type::character:
    case fs::file_type::block:
      return "it is a device";
    case fs::file_type::socket:
      return "it is a socket";
    default:
      return "it is not a regular file";
  }
}

// Why an open failed with the system's error: what the name names, when that is
// no regular file (a pipe without a reader cannot be opened for writing without
// waiting, a directory not at all), else the system's reason. Reading the
// name's status here only words the reason; nothing is opened by it.
std::string failure_text(const std::string& name, FileAccess access, int error) {
  std::error_code ignored;
  const fs::file_type type = fs::status(name, ignored).type();
  if (type != fs::file_type::regular && type != fs::file_type::not_found && type != fs::file_type::none)
    return kind_text(type);
  if (error == ENOENT)
    return access == FileAccess::AppendText ? "its folder does not exist" : "it does not exist";
  if (error == EISDIR) return kind_text(fs::file_type::directory);
  return "it cannot be opened (" + std::generic_category().message(error) + ")";
}

#if defined(_WIN32)

// Windows has no pipes in its file system that an open would wait on, but a
// name may still reach a device (CON, NUL, COM1) or a pipe (\\.\pipe\...), whose
// kind the descriptor's status tells.
fs::file_type kind_of(const struct _stat64& st) {
  switch (st.st_mode & _S_IFMT) {
    case _S_IFREG:
      return fs::file_type::regular;
    case _S_IFDIR:
      return fs::file_type::directory;
    case _S_IFIFO:
      return fs::file_type::fifo;
    case _S_IFCHR:
      return fs::file_type::character;
    default:
      return fs::file_type::unknown;
  }
}

int system_open(const std::string& name, FileAccess access) {
  const int flags = access == FileAccess::AppendText   ? _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT
                    : access == FileAccess::ReadBinary ? _O_RDONLY | _O_BINARY
                                                       : _O_RDONLY | _O_TEXT;
  return ::_open(name.c_str(), flags | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

fs::file_type descriptor_kind(int fd) {
  struct _stat64 st;
  return ::_fstat64(fd, &st) == 0 ? kind_of(st) : fs::file_type::unknown;
}

void end_non_blocking(int) {}

std::string refusal_before_open(const std::string&) { return {}; }

long long read_some(int fd, char* to, int bytes) { return ::_read(fd, to, unsigned(bytes)); }
long long write_some(int fd, const char* from, int bytes) { return ::_write(fd, from, unsigned(bytes)); }
long long seek_descriptor(int fd, long long offset, int whence) { return ::_lseeki64(fd, offset, whence); }
void close_descriptor(int fd) { ::_close(fd); }

#else

fs::file_type kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return fs::file_type::regular;
  if (S_ISDIR(st.st_mode)) return fs::file_type::directory;
  if (S_ISFIFO(st.st_mode)) return fs::file_type::fifo;
  if (S_ISCHR(st.st_mode)) return fs::file_type::character;
  if (S_ISBLK(st.st_mode)) return fs::file_type::block;
  if (S_ISSOCK(st.st_mode)) return fs::file_type::socket;
  return fs::file_type::unknown;
}

// Without O_NONBLOCK the open of a named pipe waits for a program at its other
// end; O_NOCTTY keeps a terminal from becoming the engine's controlling
// terminal before it is refused.
int system_open(const std::string& name, FileAccess access) {
  const int flags = access == FileAccess::AppendText ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY;
  return ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
}

fs::file_type descriptor_kind(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? kind_of(st) : fs::file_type::unknown;
}

// A regular file never makes a read or write wait on another program; the flag
// goes so that the file behaves as one opened the ordinary way.
void end_non_blocking(int fd) {
  if (const int status = ::fcntl(fd, F_GETFL); status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
}

#if defined(__EMSCRIPTEN__)
// The JavaScript host's file system ignores O_NONBLOCK and cannot represent a
// pipe, a device or a socket on the host: looking such a name up fails, and an
// open that may create the file then creates it by opening it on the host,
// which waits for a pipe's reader. So the name is looked at first, and only a
// regular file or no file at all is opened (a pipe swapped in right between
// could still make the host wait: nothing smaller is within reach here).
std::string refusal_before_open(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : kind_text(fs::file_type::unknown);
  return S_ISREG(st.st_mode) ? std::string() : kind_text(kind_of(st));
}
#else
std::string refusal_before_open(const std::string&) { return {}; }
#endif

long long read_some(int fd, char* to, int bytes) {
  ssize_t n;
  do n = ::read(fd, to, std::size_t(bytes));
  while (n < 0 && errno == EINTR);
  return n;
}

long long write_some(int fd, const char* from, int bytes) {
  ssize_t n;
  do n = ::write(fd, from, std::size_t(bytes));
  while (n < 0 && errno == EINTR);
  return n;
}

long long seek_descriptor(int fd, long long offset, int whence) { return ::lseek(fd, off_t(offset), whence); }
void close_descriptor(int fd) { ::close(fd); }

#endif

// The descriptor of a regular file, or -1 with the refusal set. The kind is
// that of what was opened, so a name changed since cannot slip through.
int open_descriptor(const std::string& name, FileAccess access, std::string& refusal) {
  refusal = refusal_before_open(name);
  if (!refusal.empty()) return -1;
  const int fd = system_open(name, access);
  if (fd < 0) {
    refusal = failure_text(name, access, errno);
    return -1;
  }
  if (const fs::file_type kind = descriptor_kind(fd); kind != fs::file_type::regular) {
    close_descriptor(fd);
    refusal = kind_text(kind);
    return -1;
  }
  end_non_blocking(fd);
  return fd;
}

// A buffered stream buffer on an open descriptor, which it closes.
class FileBuffer final : public std::streambuf {
 public:
  explicit FileBuffer(int fd) : fd_(fd) { setp(out_, out_ + BufferSize); }
  ~FileBuffer() override {
    flush_output();
    close_descriptor(fd_);
  }
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!flush_output()) return traits_type::eof();
    const long long n = read_some(fd_, in_, BufferSize);
    if (n <= 0) return traits_type::eof();
    setg(in_, in_, in_ + n);
    return traits_type::to_int_type(*gptr());
  }

  int_type overflow(int_type c) override {
    if (!flush_output()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override { return flush_output() ? 0 : -1; }

  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (!flush_output()) return pos_type(off_type(-1));
    // The descriptor stands past the bytes read ahead and not yet taken.
    if (dir == std::ios_base::cur) offset -= egptr() - gptr();
    setg(in_, in_, in_);
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const long long at = seek_descriptor(fd_, offset, whence);
    return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at));
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

 private:
  static constexpr int BufferSize = 4096;

  // Writes what the put area holds; false when the file refuses it.
  bool flush_output() {
    for (const char* from = pbase(); from < pptr();) {
      const long long n = write_some(fd_, from, int(pptr() - from));
      if (n <= 0) {
        setp(out_, out_ + BufferSize);
        return false;
      }
      from += n;
    }
    setp(out_, out_ + BufferSize);
    return true;
  }

  int fd_;
  char in_[BufferSize];
  char out_[BufferSize];
};

}  // namespace

OpenedFile open_regular_file(const std::string& name, FileAccess access) {
  OpenedFile file;
  if (name.empty()) {
    file.refusal = "no file is named";
    return file;
  }
  const int fd = open_descriptor(name, access, file.refusal);
  if (fd >= 0) file.buffer = std::make_unique<FileBuffer>(fd);
  return file;
}
