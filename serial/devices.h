// From a device name "COM<n>" to a Linux serial device: a link "COM<n>" in one of the link
// folders, else the fixed table (COM1-32 ttyS, COM33-64 ttyUSB, COM65-96 ttyACM, COM97-128
// rfcomm). Only the number of the name reaches a path. The target must be a serial character
// device; consoles, /dev/tty, /dev/ptmx and folders or files are refused, and a
// pseudo-terminal is taken only through a link. Nothing here opens a device.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comm::devices {

// The port numbers that a device name of seven characters can carry: "COM" and four
// characters, a minus sign included.
inline constexpr int kMinPortNumber = -999, kMaxPortNumber = 9999;

// The number of a name exactly as "COM%i" prints it (a minus sign only when negative, no
// plus sign, no leading zero, no blank), when it lies within kMinPortNumber to kMaxPortNumber.
std::optional<int> ParseName(std::string_view name);

// The fixed table's device for a number, or "" when the number has none. COM1-32 map to
// ttyS0-31 only for real UARTs (a "type" other than 0 under sysClassTty) that are not the
// kernel console.
std::string TableDevice(int number, const std::string& sysClassTty = "/sys/class/tty");

// A device that passed the checks.
struct Device {
  std::string path;  // canonical path (links resolved)
  dev_t rdev = 0;    // the device number
  dev_t fsDev = 0;   // the node's file system and inode, as /proc/locks names them
  ino_t ino = 0;
  bool pty = false;  // a pseudo-terminal slave
};

// Whether the device number is a pseudo-terminal slave's (/dev/pts/<n>), and its n.
bool IsPtySlave(dev_t rdev);
int PtySlaveIndex(dev_t rdev);

// Checks that path leads to a serial character device that may be used; viaLink tells
// whether it came from a link folder (the only way to a pseudo-terminal).
std::optional<Device> CheckDevice(const std::string& path, bool viaLink);

// The device for a name: the first link folder that holds an entry "COM<n>" decides (an
// entry that is not a symbolic link is refused), otherwise the fixed table. A link whose
// target does not exist gives way to the next folder's entry, but never to the table: with
// no live link it decides, as a missing device. decided, when given, gets the path that
// decided (the link or the table's device), "" when nothing did.
std::optional<Device> Resolve(std::string_view name, const std::vector<std::string>& linkFolders,
                              std::string* decided = nullptr);

}  // namespace comm::devices
