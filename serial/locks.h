// Exclusive use of a serial device across processes, and finding out that a device is in use
// before opening it (any open of a real UART raises DTR). Three signs of use are honoured:
// a UUCP lock file "LCK..<name>" with a live PID (minicom, Qt's serial port and this
// program write them), a lock on the device's inode (picocom and pyserial flock the device),
// and another process that has the device open. None of them survives its holder.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

namespace comm::locks {

inline constexpr const char* kLockFolder = "/run/lock";

// The lock file of a device: "LCK.." and the last part of its path, in lockFolder.
std::string LockFilePath(const std::string& devicePath,
                         const std::string& lockFolder = kLockFolder);

// Whether the lock file names a live process other than a zombie. A lock file that names
// none is stale and is removed; an unreadable one only a moment old counts as being written.
bool LockFileHeld(const std::string& lockPath);

enum class LockResult { kTaken, kHeld, kUnavailable };

// Takes the lock file with this process's PID ("%10d\n"), atomically: kHeld when a live
// process holds it, kUnavailable when the folder does not let us write or a stale lock file
// of another user cannot be removed (the other locks still guard the device then).
LockResult TakeLockFile(const std::string& lockPath);

// Removes the lock file when it is this process's own.
void ReleaseLockFile(const std::string& lockPath);

// Whether /proc/locks lists a lock on the inode (any process, flock or POSIX lock).
bool InodeLocked(dev_t fsDev, ino_t ino);

// Whether a process other than this one has the character device open.
bool OpenElsewhere(dev_t rdev);

// The character devices that processes other than this one have open (one scan of /proc,
// which costs milliseconds: callers that ask about many devices at once take this).
std::set<dev_t> DevicesOpenElsewhere();

}  // namespace comm::locks
