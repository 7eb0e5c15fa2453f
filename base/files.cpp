// Whole-file reads and writes on POSIX descriptors: see files.h.
#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/exceptions.h"
#include "base/openfiles.h"

namespace files {

namespace {

int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

// Both set before any code runs (constant initialization), so no start-up order matters.
constexpr SystemCalls kRealCalls = {OpenFile, ::read, ::write, ::fsync, ::rename, ::close};
SystemCalls os = kRealCalls;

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
    if (fd >= 0) os.close(fd);
  }
};

// Appends everything left to read from `fd`; false (errno set) when a read fails.
bool ReadRest(int fd, std::string& content) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = os.read(fd, chunk, sizeof chunk);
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
    const ssize_t n = os.write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadAll(const std::string& path, std::string& content) {
  content.clear();
  const int fd = os.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (ok) {
    content.reserve(static_cast<std::size_t>(st.st_size));
    ok = ReadRest(fd, content);
    err = errno;
  }
  os.close(fd);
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
  Fd f{os.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0)};
  struct stat st {};
  // Readers share the file; a program that writes it, under a lock or one of ours that we can
  // see without, keeps it to itself.
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::flock(f.fd, LOCK_SH | LOCK_NB) != 0 || LockedByOther(f.fd, F_RDLCK) ||
      openfiles::HeldElsewhere(st, openfiles::Use::kWriting))
    throw EFOpenError("Cannot open file " + Quoted(path));
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  if (!ReadRest(f.fd, content)) throw EReadError("Stream read error");
  return content;
}

namespace {

// Follows symbolic links from `path` to the path of the file itself, which need not exist
// yet (a dangling link names the file to create); false (errno set) on a loop or a bad link.
bool FinalPath(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return false;
    }
    std::string next(link.data(), static_cast<std::size_t>(n));
    target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// A new, empty file beside `target` with a name of its own, made for writing by us alone.
int CreateBeside(const std::string& target, std::string& name) {
  const std::size_t slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = FolderOf(target) + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    const int fd = os.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

enum class Replaced { kDone, kRefused, kFailed };

// Whether the folder refused a new name in it (as opposed to a write that failed).
bool Refusal(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Writes `content` to a new file beside `target`, flushes it, gives it the old file's owner
// and mode, renames it over `target` and flushes the folder: at every moment the path holds
// either the old file or the new one. On failure the new file is removed and `target` is
// untouched; kRefused when the folder allows no new file there, with errno set.
Replaced ReplaceByRename(const std::string& target, std::string_view content, const struct stat* old) {
  std::string name;
  const int fd = CreateBeside(target, name);
  if (fd < 0) return Refusal(errno) ? Replaced::kRefused : Replaced::kFailed;
  bool ok = WriteWhole(fd, content);
  if (ok && old) {
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
      (void)!::fchown(fd, old->st_uid, old->st_gid);  // kept where we may; the mode below
    ok = ::fchmod(fd, old->st_mode & 07777) == 0;
  }
  ok = ok && os.fsync(fd) == 0;
  ok = (os.close(fd) == 0) && ok;
  int err = errno;
  if (ok && os.rename(name.c_str(), target.c_str()) == 0) {
    // The new name is on disk only once the folder is; the content is in place already.
    const int folder = os.open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder >= 0) {
      os.fsync(folder);
      os.close(folder);
    }
    return Replaced::kDone;
  }
  if (ok) err = errno;
  ::unlink(name.c_str());
  errno = err;
  return ok && Refusal(err) ? Replaced::kRefused : Replaced::kFailed;
}

// Cuts the open file to `content` and flushes it, for a folder that takes no new file.
bool WriteOver(int fd, std::string_view content) {
  return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteWhole(fd, content) &&
         os.fsync(fd) == 0;
}

// Takes an exclusive lock on the open file, waiting a few seconds at most for its holder.
bool LockWithin(int fd) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(5000);
  }
  errno = EWOULDBLOCK;
  return false;
}

}  // namespace

bool Rewrite(const std::string& path, const std::function<std::string(const std::string&)>& edit) {
  std::string target;
  if (!FinalPath(path, target)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    Fd f{os.open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0)};
    if (f.fd < 0) {
      // A new file: nothing to lock, and of two writers the later rename stands.
      if (errno != ENOENT || !WriteAllowed(FolderOf(target))) return false;
      return ReplaceByRename(target, edit(""), nullptr) == Replaced::kDone;
    }
    struct stat held {}, now {};
    if (::fstat(f.fd, &held) != 0) return false;
    if (!S_ISREG(held.st_mode)) {
      errno = EINVAL;
      return false;
    }
    if (!WriteAllowed(target) || !LockWithin(f.fd)) return false;
    // A writer before us may have put a new file in its place while we waited.
    if (::stat(target.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev)
      continue;
    std::string content;
    if (!ReadRest(f.fd, content)) return false;
    const std::string text = edit(content);
    const Replaced result =
        WriteAllowed(FolderOf(target)) ? ReplaceByRename(target, text, &held) : Replaced::kRefused;
    if (result != Replaced::kRefused) return result == Replaced::kDone;
    // The folder takes no new file: written in place, still under the lock.
    Fd w{os.open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0)};
    return w.fd >= 0 && WriteOver(w.fd, text);
  }
  errno = EAGAIN;
  return false;
}

void SaveFile(const std::string& path, std::string_view content) {
  std::string target;
  struct stat st {};
  if (!FinalPath(path, target)) throw EFCreateError("Cannot create file " + Quoted(path));
  const bool exists = ::stat(target.c_str(), &st) == 0;
  const bool allowed = exists ? S_ISREG(st.st_mode) && WriteAllowed(target)
                              : errno == ENOENT && WriteAllowed(FolderOf(target));
  if (!allowed) throw EFCreateError("Cannot create file " + Quoted(path));
  // Held, and not cut, while the new file is made: a program that has it to itself keeps it,
  // as does any other process of ours that we see holding it open.
  Fd f{exists ? os.open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0) : -1};
  if (exists && (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                 ::flock(f.fd, LOCK_EX | LOCK_NB) != 0 || LockedByOther(f.fd, F_WRLCK) ||
                 openfiles::HeldElsewhere(st, openfiles::Use::kAny)))
    throw EFCreateError("Cannot create file " + Quoted(path));
  if (!exists || WriteAllowed(FolderOf(target))) {
    const Replaced result = ReplaceByRename(target, content, exists ? &st : nullptr);
    if (result == Replaced::kDone) return;
    if (result == Replaced::kFailed) throw EWriteError("Stream write error");
    if (!exists) throw EFCreateError("Cannot create file " + Quoted(path));
  }
  // The folder takes no new file, but the file may be written: the old way, in place.
  if (!WriteOver(f.fd, content)) throw EWriteError("Stream write error");
  const int fd = f.fd;
  f.fd = -1;
  if (os.close(fd) != 0) throw EWriteError("Stream write error");
}

}  // namespace files
