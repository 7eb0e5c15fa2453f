// Which other processes hold a file or device open, from /proc/<pid>/fd and fdinfo of the
// processes that we may look into: our own user's (root sees all). Other users' processes
// stay unseen. Standard library only: the serial layer and the file helpers share it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <vector>

namespace openfiles {

// One open file of another process, valid during the visit that hands it over.
class OpenFile {
 public:
  OpenFile(int fdinfoFolder, int fd, const struct stat& target)
      : fdinfoFolder_(fdinfoFolder), fd_(fd), stat_(target) {}

  // The open file's node as stat() gives it.
  const struct stat& Stat() const { return stat_; }
  // The access mode it was opened with (O_RDONLY, O_WRONLY, O_RDWR), -1 when unknown.
  int AccessMode() const;
  // For the master side of a pseudo-terminal (/dev/ptmx): the number of its slave
  // /dev/pts/<n>; -1 for anything else or when unknown.
  int PtyIndex() const;

 private:
  int fdinfoFolder_;
  int fd_;
  struct stat stat_;
};

// Calls visit with each process other than this one whose open files we may read, and its
// open files, until visit returns true. Processes that end meanwhile or that we may not look
// into are skipped. One pass costs a few milliseconds: callers look only when they open.
void ForEachProcess(const std::function<bool(pid_t, const std::vector<OpenFile>&)>& visit);

enum class Use { kAny, kWriting };

// Whether another process that we can see holds the file (st_dev and st_ino of `file`) open:
// in any way, or with write access.
bool HeldElsewhere(const struct stat& file, Use use);

}  // namespace openfiles
