// Lock files, inode locks and open-file scans: see locks.h.
#include "serial/locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

namespace comm::locks {
namespace {

// A lock file that cannot be parsed yet may be one that its writer has only just created.
constexpr time_t kFreshSeconds = 2;

// The PID at the start of a lock file (ASCII, as minicom, Qt and this program write it), or
// 0 when there is none.
pid_t ReadLockPid(const std::string& lockPath, bool* exists) {
  *exists = false;
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *exists = errno != ENOENT;
    return 0;
  }
  *exists = true;
  char text[64] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || pid <= 0 || pid > INT32_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessAlive(pid_t pid) {
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie has ended already; only its parent has not reaped it yet.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

bool Fresh(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && time(nullptr) - st.st_mtime < kFreshSeconds;
}

}  // namespace

std::string LockFilePath(const std::string& devicePath, const std::string& lockFolder) {
  const auto slash = devicePath.rfind('/');
  const std::string base = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
  return lockFolder + "/LCK.." + base;
}

bool LockFileHeld(const std::string& lockPath) {
  bool exists = false;
  const pid_t pid = ReadLockPid(lockPath, &exists);
  if (!exists) return false;
  if (pid == 0) {
    if (Fresh(lockPath)) return true;
  } else if (ProcessAlive(pid)) {
    return true;
  }
  unlink(lockPath.c_str());
  return false;
}

LockResult TakeLockFile(const std::string& lockPath) {
  // Written under a name of our own, then linked into place: the lock file never exists
  // without its PID, and link() fails when another holder got there first.
  const std::string temp = lockPath + ".tmp" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return LockResult::kUnavailable;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool written = write(fd, text, length) == length;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    return LockResult::kUnavailable;
  }
  LockResult result = LockResult::kUnavailable;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (link(temp.c_str(), lockPath.c_str()) == 0) {
      result = LockResult::kTaken;
      break;
    }
    if (errno != EEXIST) break;
    result = LockResult::kHeld;
    if (LockFileHeld(lockPath)) break;
    // Stale: removed now, and we try again; unless it is another user's in the sticky lock
    // folder, which we may not remove. It guards nothing, so we go on without a lock file.
    if (access(lockPath.c_str(), F_OK) == 0) {
      result = LockResult::kUnavailable;
      break;
    }
  }
  unlink(temp.c_str());
  return result;
}

void ReleaseLockFile(const std::string& lockPath) {
  bool exists = false;
  if (ReadLockPid(lockPath, &exists) == getpid()) unlink(lockPath.c_str());
}

bool InodeLocked(dev_t fsDev, ino_t ino) {
  // Lines read "1: FLOCK  ADVISORY  WRITE 9057 00:1b:3 0 EOF"; waiters carry "->".
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos) continue;
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    if (!(fields >> number >> kind >> mode >> access >> pid >> where)) continue;
    unsigned maj = 0, min = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &inode) != 3) continue;
    if (makedev(maj, min) == fsDev && inode == ino) return true;
  }
  return false;
}

namespace {

// Calls seen() with the device number of every character device that another process has
// open, until it returns true.
void ScanOpenDevices(const std::function<bool(dev_t)>& seen) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  const std::string self = std::to_string(getpid());
  bool done = false;
  while (!done) {
    const dirent* process = readdir(proc);
    if (process == nullptr) break;
    const char* name = process->d_name;
    if (name[0] < '1' || name[0] > '9' || self == name) continue;
    const int fdFolder = openat(dirfd(proc), (std::string(name) + "/fd").c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) continue;  // gone meanwhile, or not ours to see
    DIR* fds = fdopendir(fdFolder);
    if (fds == nullptr) {
      close(fdFolder);
      continue;
    }
    while (!done) {
      const dirent* fd = readdir(fds);
      if (fd == nullptr) break;
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (fstatat(fdFolder, fd->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode))
        done = seen(st.st_rdev);
    }
    closedir(fds);
  }
  closedir(proc);
}

}  // namespace

bool OpenElsewhere(dev_t rdev) {
  bool found = false;
  ScanOpenDevices([&](dev_t open) { return found = open == rdev; });
  return found;
}

std::set<dev_t> DevicesOpenElsewhere() {
  std::set<dev_t> devices;
  ScanOpenDevices([&](dev_t open) {
    devices.insert(open);
    return false;
  });
  return devices;
}

}  // namespace comm::locks
