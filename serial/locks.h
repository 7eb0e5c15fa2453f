// Exclusive use of a serial device across processes, and finding out that a device is in use
// before opening it (any open of a real UART raises DTR). Three signs of use are honoured:
// UUCP lock files with a live PID under any of the names that the usual programs give a
// device (minicom, Qt's serial port, liblockdev and this program write them), a lock on the
// device's inode (picocom and pyserial flock the device), and another process that has the
// device open. None of them survives its holder.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace comm::locks {

inline constexpr const char* kLockFolder = "/run/lock";

// The lock file of a device under its simplest name: "LCK.." and the last part of its path,
// in lockFolder.
std::string LockFilePath(const std::string& devicePath,
                         const std::string& lockFolder = kLockFolder);

// Every lock file name that the usual programs use for the device, in lockFolder: for its
// path and for each link to it in /dev, /dev/serial/by-id and /dev/serial/by-path, "LCK.."
// with the last part of the path and "LCK.." with the path below /dev and "_" for "/"
// (minicom, Qt: /dev/pts/4 gives "LCK..pts_4"); and "LCK.<major>.<minor>" (liblockdev).
// Sorted, without repeats: every taker goes through them in the same order. Tests give
// link folders of their own.
std::vector<std::string> LockFilePaths(
    const std::string& devicePath, dev_t rdev, const std::string& lockFolder = kLockFolder,
    const std::vector<std::string>& linkFolders = {"/dev", "/dev/serial/by-id",
                                                   "/dev/serial/by-path"});

// Whether the lock file names a live process other than a zombie. Its PID may be ASCII
// (HDB, Qt) or 4 raw bytes (old UUCP). A lock file that names none is stale and is removed;
// an unreadable one only a moment old counts as being written.
bool LockFileHeld(const std::string& lockPath);

enum class LockResult { kTaken, kHeld, kUnavailable };

// Takes the lock file with this process's PID ("%10d\n"), atomically: of processes that try
// at the same time, also over a stale lock file, exactly one takes it. kHeld when a live
// process holds it, kUnavailable when the folder does not let us write or a stale lock file
// of another user cannot be removed (the other locks still guard the device then).
LockResult TakeLockFile(const std::string& lockPath);

// Takes every lock file of the list in its order; kHeld, with none kept, when any is held.
// `taken` gets those taken (kUnavailable when none could be written).
LockResult TakeLockFiles(const std::vector<std::string>& lockPaths,
                         std::vector<std::string>& taken);

// Removes the lock file when it is this process's own.
void ReleaseLockFile(const std::string& lockPath);

// Removes every lock file that this process holds, at once. Async-signal-safe: for the
// handler of a signal that ends the process.
void ReleaseAllForExit() noexcept;

// Whether /proc/locks lists a lock on the inode (any process, flock or POSIX lock).
bool InodeLocked(dev_t fsDev, ino_t ino);

// Whether a process other than this one that we can see uses the character device: has it
// open, apart from a process that also holds the master of that pseudo-terminal (the bridge
// or test that provides the terminal, not a user of it).
bool OpenElsewhere(dev_t rdev);

// The character devices that processes other than this one use, by the rule of
// OpenElsewhere (one scan of /proc, which costs milliseconds: callers that ask about many
// devices at once take this).
std::set<dev_t> DevicesOpenElsewhere();

}  // namespace comm::locks
