// Faults under the file helpers: while the object lives, the system calls of files::os are
// counted, the one a test names fails with the error it names, and reads and writes can be
// made to move only a few bytes at a time; every other call is the system's own.
#pragma once

#include <cstddef>
#include <vector>

class FileFaults {
 public:
  enum Call { kOpen, kRead, kWrite, kFsync, kRename, kClose, kCalls };

  // Puts the counting calls in; one object at a time.
  FileFaults();
  // Puts the system's calls back.
  ~FileFaults();
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  // The `at`-th call of `call` from now on (1 the next one) fails with `error`, without being
  // made; a failing close still releases the descriptor, as Linux's does. Earlier faults are
  // dropped.
  void Fail(Call call, int at, int error);
  // Each read and write from now on moves at most `bytes` (0: no limit).
  void Limit(std::size_t bytes) { limit_ = bytes; }
  // Forgets the faults, the limit and the calls made.
  void Clear();

  // A call made: its kind and its number among the calls of that kind (from 1).
  struct Made {
    Call call;
    int at;
  };
  // The calls made since the object came or was cleared, in order, and those of one kind.
  const std::vector<Made>& Calls() const { return made_; }
  int Count(Call call) const { return count_[call]; }
  // The place in Calls() of the first call of that kind; Calls().size() when none was made.
  std::size_t First(Call call) const;
  // The name of a call, for a trace.
  static const char* Name(Call call);

 private:
  struct Fault {
    Call call = kCalls;
    int at = 0;
    int error = 0;
  };
  // Counts a call of `call`; the error it is to fail with, 0 when it runs.
  int Next(Call call);

  std::vector<Made> made_;
  int count_[kCalls] = {};
  Fault fault_;
  std::size_t limit_ = 0;

  friend struct FaultyCalls;
};
