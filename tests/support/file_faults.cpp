// The file helpers' system calls with faults put in: see file_faults.h.
#include "tests/support/file_faults.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "base/files.h"

namespace {

FileFaults* active = nullptr;

}  // namespace

// The calls put into files::os: each counts itself and fails when its fault says so.
struct FaultyCalls {
  static std::size_t Limited(std::size_t count) {
    return active->limit_ ? std::min(count, active->limit_) : count;
  }
  static int Failed(int error) {
    errno = error;
    return -1;
  }
  static int Open(const char* path, int flags, mode_t mode) {
    const int error = active->Next(FileFaults::kOpen);
    return error ? Failed(error) : files::kRealCalls.open(path, flags, mode);
  }
  static ssize_t Read(int fd, void* buffer, std::size_t count) {
    const int error = active->Next(FileFaults::kRead);
    return error ? Failed(error) : files::kRealCalls.read(fd, buffer, Limited(count));
  }
  static ssize_t Write(int fd, const void* data, std::size_t count) {
    const int error = active->Next(FileFaults::kWrite);
    return error ? Failed(error) : files::kRealCalls.write(fd, data, Limited(count));
  }
  static int Fsync(int fd) {
    const int error = active->Next(FileFaults::kFsync);
    return error ? Failed(error) : files::kRealCalls.fsync(fd);
  }
  static int Rename(const char* from, const char* to) {
    const int error = active->Next(FileFaults::kRename);
    return error ? Failed(error) : files::kRealCalls.rename(from, to);
  }
  static int Close(int fd) {
    const int error = active->Next(FileFaults::kClose);
    const int result = files::kRealCalls.close(fd);
    return error ? Failed(error) : result;
  }
};

FileFaults::FileFaults() {
  if (active) throw std::logic_error("one FileFaults at a time");
  active = this;
  files::os = {FaultyCalls::Open,   FaultyCalls::Read,   FaultyCalls::Write,
               FaultyCalls::Fsync,  FaultyCalls::Rename, FaultyCalls::Close};
}

FileFaults::~FileFaults() {
  files::os = files::kRealCalls;
  active = nullptr;
}

void FileFaults::Fail(Call call, int at, int error) { fault_ = {call, count_[call] + at, error}; }

void FileFaults::Clear() {
  made_.clear();
  std::fill(std::begin(count_), std::end(count_), 0);
  fault_ = {};
  limit_ = 0;
}

std::size_t FileFaults::First(Call call) const {
  return std::find_if(made_.begin(), made_.end(), [call](const Made& m) { return m.call == call; }) -
         made_.begin();
}

const char* FileFaults::Name(Call call) {
  static const char* const names[kCalls] = {"open", "read", "write", "fsync", "rename", "close"};
  return names[call];
}

int FileFaults::Next(Call call) {
  made_.push_back({call, ++count_[call]});
  return fault_.call == call && fault_.at == count_[call] ? fault_.error : 0;
}
