// File permissions as a user meets them: a file without read permission cannot be loaded,
// a read-only file or folder cannot be saved into, for root too where the program decides.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/run.h"
#include "tests/support/tempdir.h"

namespace {

// The peer's answer, run as the unprivileged user "nobody" when the tests run as root.
std::string Peer(const std::string& args) {
  std::string command = std::string(FILES_PEER) + " " + args;
  if (::geteuid() == 0) command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  return testrun::Output(command);
}

class Permissions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0); }
  std::string Path(const char* name) { return dir.path() + "/" + name; }
  TempDir dir;
};

TEST_F(Permissions, UnreadableFileCannotBeOpened) {
  dir.write("load.txt", "secret");
  ASSERT_EQ(::chmod(Path("load.txt").c_str(), 0000), 0);
  EXPECT_EQ(Peer("load " + Path("load.txt")), "EFOpenError");
  ASSERT_EQ(::chmod(Path("load.txt").c_str(), 0644), 0);
  EXPECT_EQ(Peer("load " + Path("load.txt")), "ok 6");
}

TEST_F(Permissions, ReadOnlyFileAndFolderCannotBeSavedInto) {
  dir.write("save.txt", "old");
  ASSERT_EQ(::chmod(Path("save.txt").c_str(), 0444), 0);
  EXPECT_EQ(Peer("save " + Path("save.txt") + " new"), "EFCreateError");
  EXPECT_EQ(dir.read("save.txt"), "old");
  ASSERT_EQ(::mkdir(Path("ro").c_str(), 0555), 0);
  EXPECT_EQ(Peer("save " + Path("ro") + "/save.txt new"), "EFCreateError");
  // A folder that takes no new file, with a save.txt in it that may be written: in place.
  ASSERT_EQ(::chmod(Path("ro").c_str(), 0777), 0);
  dir.write("ro/save.txt", "old");
  ASSERT_EQ(::chmod(Path("ro/save.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(Path("ro").c_str(), 0555), 0);
  EXPECT_EQ(Peer("save " + Path("ro") + "/save.txt new"), "ok");
  EXPECT_EQ(dir.read("ro/save.txt"), "new");
  ASSERT_EQ(::mkdir(Path("rw").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(Path("rw").c_str(), 0777), 0);  // past the umask
  EXPECT_EQ(Peer("save " + Path("rw") + "/save.txt new"), "ok");
}

}  // namespace
