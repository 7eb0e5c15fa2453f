// Whole-file reads and writes for the program's few files, and paths as the user sees them.
// Paths are the file system's bytes; messages show them converted to the program's 8-bit text.
#pragma once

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

// Replaces the content of a regular file (creating it when missing) in place, keeping its
// inode, owner, mode and links; false when the system refuses any step.
bool WriteInPlace(const std::string& path, std::string_view content);

// The whole content of a regular file, opened for reading while no other program writes it:
// EFOpenError when it cannot be opened (missing, a folder or device, no right to read, or a
// lock of a program that writes it), EReadError when reading fails.
std::string LoadFile(const std::string& path);

// Creates the file or cuts it to length 0 and writes `content` in one piece, holding it for
// itself meanwhile: EFCreateError when it cannot be created or opened for writing (nothing is
// written then), EWriteError when not every byte was stored (the file keeps what was).
void SaveFile(const std::string& path, std::string_view content);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace files

// The class library's name for the current directory.
inline std::string GetCurrentDir() { return files::GetCurrentDir(); }
