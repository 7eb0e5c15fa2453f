// Lock files, inode locks and open-device scans: see locks.h.
#include "serial/locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/openfiles.h"
#include "serial/devices.h"

namespace comm::locks {
namespace {

// A lock file that cannot be parsed yet may be one that its writer has only just created.
constexpr time_t kFreshSeconds = 2;
// How long a breaker of a stale lock file waits for another one: 200 x 1 ms.
constexpr int kBreakerWaits = 200;
constexpr useconds_t kBreakerWaitMicroseconds = 1000;

// The pseudo-terminal multiplexer /dev/ptmx (Documentation/admin-guide/devices.txt).
const dev_t kPtmx = makedev(5, 2);

// The PID in a lock file's text: ASCII (HDB, Qt: blanks, digits, a line end and maybe more
// lines), or 4 raw bytes (old UUCP); 0 when there is none.
pid_t ParsePid(const char* text, ssize_t n) {
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  const bool ascii = end != text && (end == text + n || *end == '\n' || *end == ' ');
  if (!ascii && n == 4) {
    int32_t raw = 0;
    std::memcpy(&raw, text, sizeof raw);
    return raw > 0 ? static_cast<pid_t>(raw) : 0;
  }
  if (!ascii || pid <= 0 || pid > INT32_MAX) return 0;
  return static_cast<pid_t>(pid);
}

pid_t ReadPid(int fd) {
  char text[64] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  return ParsePid(text, n);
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

bool Fresh(const struct stat& st) { return time(nullptr) - st.st_mtime < kFreshSeconds; }

// Whether the open lock file names a live holder (or is being written).
bool Held(int fd) {
  const pid_t pid = ReadPid(fd);
  if (pid != 0) return ProcessAlive(pid);
  struct stat st {};
  return fstat(fd, &st) == 0 && Fresh(st);
}

enum class State { kFree, kHeld, kRemoved, kNotRemovable };

// Looks at the lock file and removes it when it is stale. Removal happens under a lock on the
// stale file itself and only while the name still leads to it: of several processes that
// found the same stale file, one removes it, and none removes a new lock file that took the
// name meanwhile.
State Inspect(const std::string& lockPath) {
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return State::kFree;
    // Unreadable: only its age can tell.
    struct stat st {};
    if (lstat(lockPath.c_str(), &st) != 0) return State::kFree;
    if (Fresh(st)) return State::kHeld;
    return unlink(lockPath.c_str()) == 0 || errno == ENOENT ? State::kRemoved
                                                            : State::kNotRemovable;
  }
  State state = State::kHeld;
  if (!Held(fd)) {
    // Another breaker holds the file's lock for a moment only; a lock that stays belongs to
    // a holder that we cannot see (another PID namespace) and that locks its file.
    bool busy = false;
    for (int wait = 0; wait < kBreakerWaits; ++wait) {
      busy = false;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      busy = errno == EWOULDBLOCK;
      if (!busy && errno != EINTR) break;  // a file system without locks: on without one
      usleep(kBreakerWaitMicroseconds);
    }
    struct stat mine {}, now {};
    if (busy) {
      state = State::kHeld;
    } else if (Held(fd)) {
      state = State::kHeld;  // rewritten in place by its new holder
    } else if (fstat(fd, &mine) != 0 || lstat(lockPath.c_str(), &now) != 0 ||
               mine.st_dev != now.st_dev || mine.st_ino != now.st_ino) {
      state = State::kFree;  // another process removed it first
    } else {
      state = unlink(lockPath.c_str()) == 0 || errno == ENOENT ? State::kRemoved
                                                               : State::kNotRemovable;
    }
  }
  close(fd);  // releases the lock
  return state;
}

// The lock files that a terminating signal removes: paths written into free slots, then
// marked active; the handler reads only active slots.
constexpr int kExitSlots = 64;
constexpr std::size_t kExitPathMax = 1024;
struct ExitSlot {
  std::atomic<int> state{0};  // 0 free, 1 being written, 2 active
  char path[kExitPathMax];
};
ExitSlot exitSlots[kExitSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void RememberForExit(const std::string& path) {
  if (path.size() >= kExitPathMax) return;
  for (ExitSlot& slot : exitSlots) {
    int expected = 0;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
    return;
  }
}

void ForgetForExit(const std::string& path) {
  for (ExitSlot& slot : exitSlots) {
    if (slot.state.load() != 2 || path != slot.path) continue;
    int expected = 2;
    if (slot.state.compare_exchange_strong(expected, 1)) slot.state.store(0);
    return;
  }
}

// Calls seen() with the character devices that one process uses, until it returns true.
bool DevicesUsedBy(const std::vector<openfiles::OpenFile>& files,
                   const std::function<bool(dev_t)>& seen) {
  std::set<int> masters;
  for (const openfiles::OpenFile& file : files)
    if (S_ISCHR(file.Stat().st_mode) && file.Stat().st_rdev == kPtmx)
      masters.insert(file.PtyIndex());
  for (const openfiles::OpenFile& file : files) {
    const dev_t rdev = file.Stat().st_rdev;
    if (!S_ISCHR(file.Stat().st_mode)) continue;
    if (devices::IsPtySlave(rdev) && masters.count(devices::PtySlaveIndex(rdev))) continue;
    if (seen(rdev)) return true;
  }
  return false;
}

}  // namespace

std::string LockFilePath(const std::string& devicePath, const std::string& lockFolder) {
  const auto slash = devicePath.rfind('/');
  const std::string base = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
  return lockFolder + "/LCK.." + base;
}

std::vector<std::string> LockFilePaths(const std::string& devicePath, dev_t rdev,
                                       const std::string& lockFolder,
                                       const std::vector<std::string>& linkFolders) {
  std::vector<std::string> paths = {devicePath};
  for (const std::string& folder : linkFolders) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    for (const dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
      if (entry->d_type != DT_LNK) continue;
      const std::string link = folder + "/" + entry->d_name;
      char target[16] = {};
      // /dev/stdin and its kind lead to this process's own files.
      if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
          std::strncmp(target, "/proc/", 6) == 0)
        continue;
      struct stat st {};
      if (stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev)
        paths.push_back(link);
    }
    closedir(dir);
  }
  std::vector<std::string> locks;
  for (const std::string& path : paths) {
    locks.push_back(LockFilePath(path, lockFolder));
    constexpr std::string_view dev = "/dev/";
    if (path.starts_with(dev)) {
      std::string below = path.substr(dev.size());
      std::replace(below.begin(), below.end(), '/', '_');
      locks.push_back(lockFolder + "/LCK.." + below);
    }
  }
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "/LCK.%03u.%03u", major(rdev), minor(rdev));
  locks.push_back(lockFolder + numbers);
  std::sort(locks.begin(), locks.end());
  locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
  return locks;
}

bool LockFileHeld(const std::string& lockPath) { return Inspect(lockPath) == State::kHeld; }

LockResult TakeLockFile(const std::string& lockPath) {
  // Written under a name of our own, then linked into place: the lock file never exists
  // without its PID, and link() fails when another holder got there first.
  const std::string temp = lockPath + ".tmp" + std::to_string(getpid());
  RememberForExit(temp);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    ForgetForExit(temp);
    return LockResult::kUnavailable;
  }
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
  close(fd);
  LockResult result = written ? LockResult::kHeld : LockResult::kUnavailable;
  // Each round removes one stale file or meets a holder; a few rounds lost to other takers
  // mean the lock is in busy use.
  for (int attempt = 0; written && attempt < 8; ++attempt) {
    if (link(temp.c_str(), lockPath.c_str()) == 0) {
      RememberForExit(lockPath);
      result = LockResult::kTaken;
      break;
    }
    if (errno != EEXIST) {
      result = LockResult::kUnavailable;
      break;
    }
    const State state = Inspect(lockPath);
    if (state == State::kHeld) {
      result = LockResult::kHeld;
      break;
    }
    // A stale lock file of another user in the sticky lock folder, which we may not remove,
    // guards nothing: we go on without a lock file.
    if (state == State::kNotRemovable) {
      result = LockResult::kUnavailable;
      break;
    }
  }
  unlink(temp.c_str());
  ForgetForExit(temp);
  return result;
}

LockResult TakeLockFiles(const std::vector<std::string>& lockPaths,
                         std::vector<std::string>& taken) {
  taken.clear();
  for (const std::string& path : lockPaths) {
    switch (TakeLockFile(path)) {
      case LockResult::kTaken:
        taken.push_back(path);
        break;
      case LockResult::kHeld:
        for (const std::string& mine : taken) ReleaseLockFile(mine);
        taken.clear();
        return LockResult::kHeld;
      case LockResult::kUnavailable:
        break;
    }
  }
  return taken.empty() ? LockResult::kUnavailable : LockResult::kTaken;
}

void ReleaseLockFile(const std::string& lockPath) {
  ForgetForExit(lockPath);
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  const bool ours = ReadPid(fd) == getpid();
  close(fd);
  if (ours) unlink(lockPath.c_str());
}

void ReleaseAllForExit() noexcept {
  for (ExitSlot& slot : exitSlots)
    if (slot.state.load() == 2) unlink(slot.path);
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

bool OpenElsewhere(dev_t rdev) {
  bool found = false;
  openfiles::ForEachProcess([&](pid_t, const std::vector<openfiles::OpenFile>& files) {
    return found = DevicesUsedBy(files, [&](dev_t used) { return used == rdev; });
  });
  return found;
}

std::set<dev_t> DevicesOpenElsewhere() {
  std::set<dev_t> devices;
  openfiles::ForEachProcess([&](pid_t, const std::vector<openfiles::OpenFile>& files) {
    DevicesUsedBy(files, [&](dev_t used) {
      devices.insert(used);
      return false;
    });
    return false;
  });
  return devices;
}

}  // namespace comm::locks
