// Runs helper processes for tests: a shell command with its output, and a command on a small
// file system of its own (a tmpfs mounted in a private user and mount namespace), so that a
// test can fill a disk without touching the machine's.
#pragma once

#include <string>

namespace testrun {

// The standard output of `command` run by the shell, without a final line break.
std::string Output(const std::string& command);

// The output of the shell `script` run with a tmpfs of `kib` KiB mounted on `folder` (which
// must exist), the script's current directory; the tmpfs and all on it go when it ends.
std::string OnSmallFileSystem(const std::string& folder, int kib, const std::string& script);

// The shell's quoting of `text` as one word.
std::string Quote(const std::string& text);

}  // namespace testrun
