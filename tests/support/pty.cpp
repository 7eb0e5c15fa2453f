// Pseudo-terminal pairs and port link folders for tests: see pty.h.
#include "tests/support/pty.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/locks.h"

namespace testpty {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyPair::PtyPair() {
  char name[64] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  slavePath_ = name;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  RemoveLockFiles();
}

PtyPair::~PtyPair() {
  RemoveLockFiles();  // while the number is still ours
  CloseSlave();
  CloseMaster();
}

// A holder that was killed (a test's child, a test process past its time) leaves its lock
// files, and with PIDs reused within minutes one may name a live process again: the next
// pair with the same number would find its port held. A number that is ours has no other
// holder, so whatever lies under its names is stale.
void PtyPair::RemoveLockFiles() const {
  struct stat st {};
  if (stat(slavePath_.c_str(), &st) != 0) return;
  const std::vector<std::string> locks = comm::locks::LockFilePaths(slavePath_, st.st_rdev);
  for (const std::string& path : locks) unlink(path.c_str());
  // A taker killed before it linked its lock file into place leaves "<lock>.tmp<pid>".
  DIR* folder = opendir(comm::locks::kLockFolder);
  if (folder == nullptr) return;
  for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    const std::string path = std::string(comm::locks::kLockFolder) + "/" + entry->d_name;
    for (const std::string& lock : locks)
      if (path.starts_with(lock + ".tmp")) unlink(path.c_str());
  }
  closedir(folder);
}

std::string PtyPair::ReadMaster(std::size_t count, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) break;
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, left);
  }
  return got;
}

std::string PtyPair::DrainMaster(milliseconds quiet) {
  std::string got;
  for (;;) {
    const std::string more = ReadMaster(65536, quiet);
    if (more.empty()) return got;
    got += more;
  }
}

std::size_t PtyPair::WriteMaster(std::string_view bytes, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) break;
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, std::min(left, 10));
  }
  return done;
}

termios PtyPair::SlaveTermios() const {
  termios t{};
  if (tcgetattr(master_, &t) != 0) throw std::runtime_error("tcgetattr on the master failed");
  return t;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyPair::CloseSlave() {
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
}

LinkFolder::LinkFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "obd-ports-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

LinkFolder::LinkFolder(int number, const std::string& target) : LinkFolder() {
  Add(number, target);
}

LinkFolder::~LinkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void LinkFolder::AddEntry(const std::string& name, const std::string& target) {
  const std::string entry = path_ + "/" + name;
  if (symlink(target.c_str(), entry.c_str()) != 0)
    throw std::runtime_error("symlink " + entry + " failed");
}

}  // namespace testpty
