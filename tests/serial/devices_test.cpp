// Device names to devices: the names taken, the fixed table (on a made-up sysfs), the link
// folders and their order, and the devices refused. Nothing here opens a device.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "serial/devices.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"

namespace {

using comm::devices::CheckDevice;
using comm::devices::ParseName;
using comm::devices::Resolve;
using comm::devices::TableDevice;

TEST(DeviceNames, OnlyNamesAsComPrintsThemAreTaken) {
  struct Case {
    const char* name;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"COM1", 1},         {"COM256", 256},   {"COM9999", 9999},     {"COM0", 0},
      {"COM-1", -1},       {"COM-999", -999}, {"COM-1000", {}},      {"COM-0", {}},
      {"COM-01", {}},      {"COM--1", {}},    {"COM-", {}},          {"COM10000", {}},
      {"COM01", {}},       {"COM00", {}},     {"COM+1", {}},         {"com1", {}},
      {"COM", {}},         {"COM1 ", {}},     {" COM1", {}},         {"COM1/../2", {}},
      {"COM1a", {}},       {"COMx", {}},      {"COM2147483648", {}}, {"/dev/ttyS0", {}},
      {"\\\\.\\COM1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseName(c.name), c.number) << c.name;
  EXPECT_EQ(ParseName(std::string("COM1\0", 5)), std::nullopt);
}

// A sysfs tty folder with ttyS0 a UART, ttyS1 a slot without one, ttyS2 the kernel console,
// ttyS31 a UART, and no entry for ttyS3.
class FixedTable : public ::testing::Test {
 protected:
  FixedTable() {
    for (const auto& [name, type] :
         {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS2", "4"}, {"ttyS31", "16"}}) {
      mkdir((sys.path() + "/" + name).c_str(), 0755);
      sys.write(std::string(name) + "/type", std::string(type) + "\n");
    }
    mkdir((sys.path() + "/console").c_str(), 0755);
    sys.write("console/active", "tty0 ttyS2\n");
  }
  TempDir sys;
};

TEST_F(FixedTable, NumbersMapToTheirDevices) {
  struct Case {
    int number;
    const char* device;
  };
  const Case cases[] = {
      {1, "/dev/ttyS0"},
      {2, ""},  // no UART behind ttyS1
      {3, ""},  // ttyS2 is the console
      {4, ""},  // no ttyS3 at all
      {32, "/dev/ttyS31"},
      {33, "/dev/ttyUSB0"},
      {64, "/dev/ttyUSB31"},
      {65, "/dev/ttyACM0"},
      {96, "/dev/ttyACM31"},
      {97, "/dev/rfcomm0"},
      {128, "/dev/rfcomm31"},
      {129, ""},
      {256, ""},
      {0, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TableDevice(c.number, sys.path()), c.device) << c.number;
}

TEST(DeviceChecks, OnlySerialCharacterDevicesPass) {
  testpty::PtyPair pty;
  TempDir dir;
  dir.write("file", "x");
  struct Case {
    std::string path;
    bool viaLink;
  };
  std::vector<Case> refused = {
      {dir.path() + "/file", true},
      {dir.path(), true},
      {"/dev/null", true},
      {"/dev/tty", true},
      {"/dev/ptmx", true},
      {"/dev/pts/ptmx", true},
      {"/dev/console", true},
      {"/dev/tty1", true},
      {"/dev/tty0", true},
      {pty.SlavePath(), false},  // a pseudo-terminal only through a link
      {"/dev/does-not-exist", true},
  };
  // The kernel console's own device, whatever it is on this machine.
  std::istringstream active([] {
    std::ifstream in("/sys/class/tty/console/active");
    std::string line;
    std::getline(in, line);
    return line;
  }());
  for (std::string name; active >> name;) refused.push_back({"/dev/" + name, true});

  for (const Case& c : refused) EXPECT_FALSE(CheckDevice(c.path, c.viaLink)) << c.path;

  const auto slave = CheckDevice(pty.SlavePath(), true);
  ASSERT_TRUE(slave);
  EXPECT_EQ(slave->path, pty.SlavePath());
  EXPECT_TRUE(slave->pty);
}

class LinkFolders : public ::testing::Test {
 protected:
  testpty::PtyPair first, second;
  testpty::LinkFolder user, system;
  std::vector<std::string> Folders() const { return {user.Path(), system.Path()}; }
};

TEST_F(LinkFolders, TheFirstFolderWithTheNameDecides) {
  user.Add(5, first.SlavePath());
  system.Add(5, second.SlavePath());
  system.Add(6, second.SlavePath());
  user.Add(129, first.SlavePath());  // past the table, a link still names a device
  user.Add(9999, second.SlavePath());
  // Every number that "COM%i" prints into a device name can be linked.
  user.Add(0, first.SlavePath());
  system.Add(-1, second.SlavePath());
  user.Add(-999, first.SlavePath());

  EXPECT_EQ(Resolve("COM5", Folders())->path, first.SlavePath());
  EXPECT_EQ(Resolve("COM6", Folders())->path, second.SlavePath());
  EXPECT_EQ(Resolve("COM129", Folders())->path, first.SlavePath());
  EXPECT_EQ(Resolve("COM9999", Folders())->path, second.SlavePath());
  EXPECT_EQ(Resolve("COM0", Folders())->path, first.SlavePath());
  EXPECT_EQ(Resolve("COM-1", Folders())->path, second.SlavePath());
  EXPECT_EQ(Resolve("COM-999", Folders())->path, first.SlavePath());
  EXPECT_FALSE(Resolve("COM130", Folders()));
}

TEST_F(LinkFolders, LinkThatLeadsNowhereIsNoLink) {
  // An unplugged adapter's link, a link to such a link, a link through a file, a loop: the
  // next place is looked at, as if the link were not there.
  TempDir elsewhere;
  elsewhere.write("file", "x");
  struct Case {
    int number;
    std::string userTarget;
    std::string systemTarget;  // "" for no link
    std::string device;        // "" for none
  };
  const std::string missing = elsewhere.path() + "/missing";
  const Case cases[] = {
      {5, missing, second.SlavePath(), second.SlavePath()},
      {6, user.Path() + "/COM5", second.SlavePath(), second.SlavePath()},
      {7, elsewhere.path() + "/file/tty", second.SlavePath(), second.SlavePath()},
      {8, user.Path() + "/COM8", second.SlavePath(), second.SlavePath()},
      {0, missing, second.SlavePath(), second.SlavePath()},
      {200, missing, missing, ""},  // no link leads anywhere, and the table has no COM200
      {201, missing, "", ""},
      {202, second.SlavePath(), missing, second.SlavePath()},
      // A link to something that is there but no serial device still decides.
      {9, elsewhere.path() + "/file", second.SlavePath(), ""},
      // With no live link the table is not looked at: its device may be another adapter.
      {33, missing, "", ""},
      {65, missing, missing, ""},
  };
  for (const Case& c : cases) {
    user.Add(c.number, c.userTarget);
    if (!c.systemTarget.empty()) system.Add(c.number, c.systemTarget);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::string decided;
    const auto device = Resolve("COM" + std::to_string(c.number), Folders(), &decided);
    EXPECT_EQ(device ? device->path : "", c.device);
    if (!device) {
      EXPECT_EQ(decided.rfind("/dev/", 0), std::string::npos) << decided;
    }
  }
}

TEST_F(LinkFolders, EntriesThatLeadNowhereUsableAreRefused) {
  TempDir elsewhere;
  elsewhere.write("file", "x");
  user.AddEntry("COM01", first.SlavePath());  // not a name "COM%i" prints
  user.AddEntry("COM10000", first.SlavePath());
  user.AddEntry("COM00", first.SlavePath());
  user.AddEntry("COM-0", first.SlavePath());
  user.Add(7, elsewhere.path() + "/file");
  user.Add(8, elsewhere.path());
  user.Add(9, "/dev/ptmx");
  user.Add(10, "/dev/tty");
  // An entry that is no link decides too: the system folder's link is not taken.
  std::ofstream(user.Path() + "/COM12") << "x";
  system.Add(12, second.SlavePath());

  for (const char* name :
       {"COM01", "COM10000", "COM00", "COM-0", "COM7", "COM8", "COM9", "COM10", "COM12"})
    EXPECT_FALSE(Resolve(name, Folders())) << name;
}

}  // namespace
