// Open-file scans of /proc: see openfiles.h.
#include "base/openfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace openfiles {
namespace {

// The value of a "name:\t<value>" line of an fdinfo file, or -1.
long FdinfoField(int fdinfoFolder, int fd, const char* name, int base) {
  char path[16];
  std::snprintf(path, sizeof path, "%d", fd);
  const int file = openat(fdinfoFolder, path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  char text[1024];
  const ssize_t n = read(file, text, sizeof text - 1);
  close(file);
  if (n <= 0) return -1;
  text[n] = '\0';
  const std::size_t length = std::strlen(name);
  for (const char* line = text; line != nullptr && *line != '\0';) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      char* end = nullptr;
      const long value = std::strtol(line + length + 1, &end, base);
      return end == line + length + 1 ? -1 : value;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return -1;
}

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

}  // namespace

int OpenFile::AccessMode() const {
  const long flags = FdinfoField(fdinfoFolder_, fd_, "flags", 8);
  return flags < 0 ? -1 : static_cast<int>(flags & O_ACCMODE);
}

int OpenFile::PtyIndex() const {
  return static_cast<int>(FdinfoField(fdinfoFolder_, fd_, "tty-index", 10));
}

void ForEachProcess(const std::function<bool(pid_t, const std::vector<OpenFile>&)>& visit) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  const pid_t self = getpid();
  std::vector<OpenFile> files;
  for (const dirent* process = readdir(proc); process != nullptr; process = readdir(proc)) {
    if (!IsNumber(process->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(process->d_name));
    if (pid == self) continue;
    const std::string folder = process->d_name;
    // Gone meanwhile, or not ours to see.
    const int fdFolder =
        openat(dirfd(proc), (folder + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder < 0) continue;
    const int fdinfoFolder =
        openat(dirfd(proc), (folder + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* fds = fdopendir(fdFolder);
    if (fds == nullptr) {
      close(fdFolder);
      if (fdinfoFolder >= 0) close(fdinfoFolder);
      continue;
    }
    files.clear();
    for (const dirent* fd = readdir(fds); fd != nullptr; fd = readdir(fds)) {
      if (!IsNumber(fd->d_name)) continue;
      struct stat st {};
      if (fstatat(fdFolder, fd->d_name, &st, 0) == 0)
        files.emplace_back(fdinfoFolder, std::atoi(fd->d_name), st);
    }
    const bool done = visit(pid, files);
    closedir(fds);
    if (fdinfoFolder >= 0) close(fdinfoFolder);
    if (done) break;
  }
  closedir(proc);
}

bool HeldElsewhere(const struct stat& file, Use use) {
  bool held = false;
  ForEachProcess([&](pid_t, const std::vector<OpenFile>& files) {
    for (const OpenFile& open : files) {
      if (open.Stat().st_dev != file.st_dev || open.Stat().st_ino != file.st_ino) continue;
      // An access mode that cannot be read counts as writing: refusing is the safe side.
      if (use == Use::kAny || open.AccessMode() != O_RDONLY) return held = true;
    }
    return false;
  });
  return held;
}

}  // namespace openfiles
