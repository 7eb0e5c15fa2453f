// Whole-file reads and writes on POSIX descriptors: see files.h.
#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "base/exceptions.h"

namespace files {

std::string GetCurrentDir() {
  std::vector<char> buffer(PATH_MAX);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

AnsiString ForDisplay(const std::string& path) { return ansi::FromUtf8(path); }

namespace {

// Closes a descriptor on every path out of a scope.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Appends everything left to read from `fd`; false (errno set) when a read fails.
bool ReadRest(int fd, std::string& content) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(chunk, static_cast<std::size_t>(n));
  }
}

// Writes all of `content` to `fd`; false when a write stores nothing or fails.
bool WriteWhole(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadAll(const std::string& path, std::string& content) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (ok) {
    content.reserve(static_cast<std::size_t>(st.st_size));
    ok = ReadRest(fd, content);
    err = errno;
  }
  ::close(fd);
  if (!ok) errno = err;
  return ok;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAllowed(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

bool WriteInPlace(const std::string& path, std::string_view content) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || !WriteAllowed(path)) return false;
  } else if (errno != ENOENT || !WriteAllowed(FolderOf(path))) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  bool ok = WriteWhole(fd, content);
  ok = ok && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

namespace {

// Whether another process holds a POSIX lock on the file that conflicts with `type`.
bool LockedByOther(int fd, short type) {
  struct flock probe {};
  probe.l_type = type;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd, F_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

AnsiString Quoted(const std::string& path) { return "\"" + ForDisplay(path) + "\""; }

}  // namespace

std::string LoadFile(const std::string& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  struct stat st {};
  // Readers share the file; a program that writes it under a lock keeps it to itself.
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::flock(f.fd, LOCK_SH | LOCK_NB) != 0 || LockedByOther(f.fd, F_RDLCK))
    throw EFOpenError("Cannot open file " + Quoted(path));
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  if (!ReadRest(f.fd, content)) throw EReadError("Stream read error");
  return content;
}

void SaveFile(const std::string& path, std::string_view content) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const bool allowed = exists ? S_ISREG(st.st_mode) && WriteAllowed(path)
                              : errno == ENOENT && WriteAllowed(FolderOf(path));
  if (!allowed) throw EFCreateError("Cannot create file " + Quoted(path));
  // Not cut on opening: only once the file is ours may its old content go.
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666)};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::flock(f.fd, LOCK_EX | LOCK_NB) != 0 || LockedByOther(f.fd, F_WRLCK) ||
      ::ftruncate(f.fd, 0) != 0)
    throw EFCreateError("Cannot create file " + Quoted(path));
  if (!WriteWhole(f.fd, content)) throw EWriteError("Stream write error");
  if (::fsync(f.fd) != 0) throw EWriteError("Stream write error");
  const int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) throw EWriteError("Stream write error");
}

}  // namespace files
