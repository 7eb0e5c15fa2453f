// Whole-file reads and writes for the program's few files, and paths as the user sees them.
// Paths are the file system's bytes; messages show them converted to the program's 8-bit text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/ansi.h"

namespace files {

// The process's current directory.
std::string GetCurrentDir();

// The path as 8-bit text of the program, for a message.
AnsiString ForDisplay(const std::string& path);

// The whole content of a regular file; false (errno set) when it cannot be read.
bool ReadAll(const std::string& path, std::string& content);

// Whether a file or folder counts as writable. Root ignores permission bits, but a file or
// folder without any write bit is treated as read-only for root too, as a user expects.
bool WriteAllowed(const std::string& path);

// Rewrites a regular file as a whole (creating it when missing) under an exclusive lock, so
// that writers in parallel take turns: `edit` gets its content ("" for a new file) and gives
// the new one, which replaces the file by a rename, keeping its mode; a symbolic link is
// followed to the file it names. Where the folder takes no new file, the file is written in
// place. False (errno set) when the system refuses a step; the file then keeps its bytes.
bool Rewrite(const std::string& path, const std::function<std::string(const std::string&)>& edit);

// The whole content of a regular file, opened for reading while no other program writes it:
// EFOpenError when it cannot be opened (missing, a folder or device, no right to read, or a
// lock of a program that writes it), EReadError when reading fails.
std::string LoadFile(const std::string& path);

// Replaces the file (or a link's target) as a whole with `content`, holding it meanwhile:
// EFCreateError when it cannot be created or opened for writing, EWriteError when not every
// byte was stored; in both cases the file keeps its old content. Where the folder takes no
// new file but the file may be written, it is cut and written in place instead.
void SaveFile(const std::string& path, std::string_view content);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

// The system calls that the helpers above make on descriptors, called through this table so
// that a test can put a failing call in the place of one, as SQLite's table of system calls
// serves its fault tests. Each entry has the POSIX call's contract (open always with a mode).
// The program never changes the table; the other calls the helpers make (stat, locks,
// truncation) go to the system directly.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*close)(int fd);
};

// The calls the helpers make: kRealCalls until a test puts others in.
extern SystemCalls os;
// The system's own calls.
extern const SystemCalls kRealCalls;

}  // namespace files

// The class library's name for the current directory.
inline std::string GetCurrentDir() { return files::GetCurrentDir(); }
