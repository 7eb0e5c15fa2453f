// Device names and device checks: see devices.h.
#include "serial/devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace comm::devices {
namespace {

// Device majors of Linux (Documentation/admin-guide/devices.txt).
constexpr unsigned kMajorBsdPtyMaster = 2;
constexpr unsigned kMajorTty = 4;  // minors 0-63 virtual consoles, 64-255 ttyS
constexpr unsigned kMinorFirstTtyS = 64;
constexpr unsigned kMajorAltTty = 5;  // /dev/tty, /dev/console, /dev/ptmx, ttyprintk
constexpr unsigned kMajorPtyMasterFirst = 128, kMajorPtyMasterLast = 135;
constexpr unsigned kMajorPtySlaveFirst = 136, kMajorPtySlaveLast = 143;

// The first word of a small sysfs file, or "" when it cannot be read.
std::string ReadSysfsFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// The "type" of a serial-core port: 0 is a UART slot without hardware.
bool IsPhantomType(const std::string& type) {
  return !type.empty() && std::strtol(type.c_str(), nullptr, 10) == 0;
}

// The ttys of the kernel console's list ("tty0 ttyS0") in the tty class folder.
std::vector<std::string> KernelConsoles(const std::string& sysClassTty) {
  std::istringstream list(ReadSysfsFile(sysClassTty + "/console/active"));
  std::vector<std::string> names;
  for (std::string name; list >> name;)
    if (name.find('/') == std::string::npos) names.push_back(name);
  return names;
}

// The device numbers named by the kernel console's list.
bool IsKernelConsole(dev_t rdev) {
  for (const std::string& name : KernelConsoles("/sys/class/tty")) {
    const std::string dev = ReadSysfsFile("/sys/class/tty/" + name + "/dev");
    unsigned maj = 0, min = 0;
    if (std::sscanf(dev.c_str(), "%u:%u", &maj, &min) == 2 && makedev(maj, min) == rdev)
      return true;
  }
  return false;
}

std::string CharDeviceSysfs(dev_t rdev) {
  return "/sys/dev/char/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
}

// A device that the kernel's tty class knows (real serial ports, USB, Bluetooth...).
bool IsTtyClassDevice(dev_t rdev) {
  std::array<char, 256> target{};
  const std::string link = CharDeviceSysfs(rdev) + "/subsystem";
  const ssize_t n = readlink(link.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return false;
  const std::string_view text(target.data(), static_cast<std::size_t>(n));
  return text.ends_with("/class/tty");
}

}  // namespace

std::optional<int> ParseName(std::string_view name) {
  constexpr std::string_view prefix = "COM";
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view number = name.substr(prefix.size());
  const std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
  if (digits.empty() || number.size() > 4) return std::nullopt;
  if (digits[0] == '0' && (digits.size() > 1 || digits.size() < number.size())) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (value < kMinPortNumber || value > kMaxPortNumber) return std::nullopt;
  return value;
}

std::string TableDevice(int number, const std::string& sysClassTty) {
  struct Range {
    int first;
    const char* prefix;
  };
  constexpr Range ranges[] = {{1, "ttyS"}, {33, "ttyUSB"}, {65, "ttyACM"}, {97, "rfcomm"}};
  for (const Range& range : ranges) {
    if (number < range.first || number >= range.first + 32) continue;
    const std::string name = range.prefix + std::to_string(number - range.first);
    if (range.first == 1) {
      const std::string type = ReadSysfsFile(sysClassTty + "/" + name + "/type");
      if (type.empty() || IsPhantomType(type)) return {};
      if (std::ranges::count(KernelConsoles(sysClassTty), name) > 0) return {};
    }
    return "/dev/" + name;
  }
  return {};
}

bool IsPtySlave(dev_t rdev) {
  return major(rdev) >= kMajorPtySlaveFirst && major(rdev) <= kMajorPtySlaveLast;
}

int PtySlaveIndex(dev_t rdev) {
  return static_cast<int>((major(rdev) - kMajorPtySlaveFirst) * 256 + minor(rdev));
}

std::optional<Device> CheckDevice(const std::string& path, bool viaLink) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
  if (maj == kMajorAltTty || maj == kMajorBsdPtyMaster) return std::nullopt;
  if (maj == kMajorTty && min < kMinorFirstTtyS) return std::nullopt;
  if (maj >= kMajorPtyMasterFirst && maj <= kMajorPtyMasterLast) return std::nullopt;
  const bool pty = IsPtySlave(st.st_rdev);
  if (pty && !viaLink) return std::nullopt;
  if (!pty) {
    // Pseudo-terminal slaves have no sysfs node; every other serial device has one.
    if (!IsTtyClassDevice(st.st_rdev)) return std::nullopt;
    if (IsPhantomType(ReadSysfsFile(CharDeviceSysfs(st.st_rdev) + "/type"))) return std::nullopt;
  }
  if (IsKernelConsole(st.st_rdev)) return std::nullopt;

  char* canonical = realpath(path.c_str(), nullptr);
  if (canonical == nullptr) return std::nullopt;
  Device device{canonical, st.st_rdev, st.st_dev, st.st_ino, pty};
  std::free(canonical);
  return device;
}

std::optional<Device> Resolve(std::string_view name, const std::vector<std::string>& linkFolders,
                              std::string* decided) {
  std::string ignored;
  std::string& path = decided != nullptr ? *decided : ignored;
  path.clear();
  const std::optional<int> number = ParseName(name);
  if (!number) return std::nullopt;
  const std::string entryName = "COM" + std::to_string(*number);
  std::string dangling;
  for (const std::string& folder : linkFolders) {
    const std::string entry = folder + "/" + entryName;
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0) continue;
    path = entry;
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    // A link that leads nowhere (an unplugged adapter's by-id link) gives way to the next
    // folder's link.
    if (stat(entry.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
      if (dangling.empty()) dangling = entry;
      continue;
    }
    return CheckDevice(entry, true);
  }
  // But not to the table: the table's device for that number may be another adapter.
  path = dangling;
  if (!dangling.empty()) return std::nullopt;
  path = TableDevice(*number);
  if (path.empty()) return std::nullopt;
  return CheckDevice(path, false);
}

}  // namespace comm::devices
