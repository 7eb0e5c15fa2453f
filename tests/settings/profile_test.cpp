// The settings file: the integer reading rule, finding a value, and the in-place write.
#include "settings/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/exceptions.h"
#include "tests/support/file_faults.h"
#include "tests/support/tempdir.h"

namespace {

struct IntegerCase {
  const char* text;
  int expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class ReadingRule : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ReadingRule, GivesValueOrDefault) {
  EXPECT_EQ(profile::ParseInteger(GetParam().text, 1), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadingRule,
    ::testing::Values(IntegerCase{"5", 5}, IntegerCase{"+5", 5}, IntegerCase{"   5", 5},
                      IntegerCase{"007", 7}, IntegerCase{"0x0A", 10}, IntegerCase{"0x1F", 31},
                      IntegerCase{"0X1f", 31}, IntegerCase{"$1F", 31}, IntegerCase{"x1F", 31},
                      IntegerCase{"X1f", 31}, IntegerCase{"  0x1F", 31}, IntegerCase{"-7", -7},
                      IntegerCase{"0xFFFFFFFF", -1}, IntegerCase{"$80000000", INT32_MIN},
                      IntegerCase{"$000000001", 1}, IntegerCase{"2147483647", 2147483647},
                      IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"256", 256}));

INSTANTIATE_TEST_SUITE_P(
    Defaults, ReadingRule,
    ::testing::Values(IntegerCase{"", 1}, IntegerCase{"abc", 1}, IntegerCase{"5a", 1},
                      IntegerCase{"-0x1F", 1}, IntegerCase{"+$1F", 1}, IntegerCase{"0x", 1},
                      IntegerCase{"$", 1}, IntegerCase{"2147483648", 1},
                      IntegerCase{"-2147483649", 1}, IntegerCase{"99999999999999999999", 1},
                      IntegerCase{"$123456789", 1}, IntegerCase{"0x1G", 1}, IntegerCase{"+", 1},
                      IntegerCase{"-", 1}, IntegerCase{"   ", 1}, IntegerCase{"\t5", 1},
                      IntegerCase{"5 6", 1}, IntegerCase{"1.0", 1}));

struct FindCase {
  const char* ini;
  const char* expected;  // null: not found
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.ini)); }

class FindValue : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindValue, InSectionPortKeyPort) {
  const auto value = profile::Find(GetParam().ini, "PORT", "Port");
  if (!GetParam().expected) {
    EXPECT_FALSE(value.has_value());
  } else {
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ini, FindValue,
    ::testing::Values(FindCase{"[PORT]\r\nPort=7\r\n", "7"}, FindCase{"[port]\nPORT=7", "7"},
                      FindCase{"  [ PORT ]  \nPort = 7 \n", "7"}, FindCase{"[PORT]\nPort=\"7\"\n", "7"},
                      FindCase{"[OTHER]\nPort=3\n[PORT]\nPort=9\n", "9"},
                      FindCase{"[PORT]\nSpeed=1\n[OTHER]\nPort=3\n", nullptr},
                      FindCase{"[PORT]\n;Port=3\nPort=4\n", "4"}, FindCase{"Port=5\n", nullptr},
                      FindCase{"[PORT]\nPort=\n", ""}, FindCase{"", nullptr},
                      FindCase{"[PORT]\nPort=1\nPort=2\n", "1"},
                      FindCase{"[PORT]\nPortX=1\n", nullptr}, FindCase{"[PORT]\rPort=5\r", "5"},
                      FindCase{"[A]\rPort=3\r[PORT]\rPort=5", "5"},
                      FindCase{"[PORT]\n\rPort=5\n\r", "5"}, FindCase{"[A]\rx=1\rPort=5\r", nullptr}));

struct ReplaceCase {
  const char* before;
  const char* after;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.before)); }

class ReplaceValue : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceValue, ChangesOnlyTheOneValue) {
  EXPECT_EQ(profile::Replace(GetParam().before, "PORT", "Port", "12"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Ini, ReplaceValue,
    ::testing::Values(
        ReplaceCase{"", "[PORT]\nPort=12\n"},
        ReplaceCase{"[PORT]\r\nPort=3\r\n", "[PORT]\r\nPort=12\r\n"},
        ReplaceCase{"; my ports\n[A]\nx=1\n[port]\nport = 3\nSpeed=9\n[B]\ny=2\n",
                    "; my ports\n[A]\nx=1\n[port]\nport = 12\nSpeed=9\n[B]\ny=2\n"},
        ReplaceCase{"[PORT]\nSpeed=9\n\n[B]\ny=2\n", "[PORT]\nSpeed=9\nPort=12\n\n[B]\ny=2\n"},
        ReplaceCase{"[A]\r\nx=1", "[A]\r\nx=1\r\n[PORT]\r\nPort=12\r\n"},
        ReplaceCase{"[PORT]", "[PORT]\nPort=12\n"},
        ReplaceCase{"[PORT]\nPort=3", "[PORT]\nPort=12"},
        ReplaceCase{"[PORT]\rPort=5\r", "[PORT]\rPort=12\r"},
        ReplaceCase{"[PORT]\rSpeed=9\r\r[B]\ry=2\r", "[PORT]\rSpeed=9\rPort=12\r\r[B]\ry=2\r"},
        ReplaceCase{"[A]\rx=1", "[A]\rx=1\r[PORT]\rPort=12\r"},
        ReplaceCase{"[A]\rx=1\r", "[A]\rx=1\r[PORT]\rPort=12\r"}));

TEST(IniFile, MissingFileGivesDefaultAndWriteCreatesIt) {
  TempDir dir;
  TIniFile ini(dir.path() + "/QUORL.INI");
  EXPECT_EQ(ini.ReadInteger("PORT", "Port", 1), 1);
  ini.WriteInteger("PORT", "Port", 12);
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=12\n");
  EXPECT_EQ(ini.ReadInteger("PORT", "Port", 1), 12);
}

TEST(IniFile, WriteKeepsTheRestOfTheFile) {
  TempDir dir;
  const std::string before = "# comment\r\n[Other]\r\nKey=Value\r\n\r\n[PORT]\r\nPort=3\r\nBaud=9600\r\n";
  dir.write("QUORL.INI", before);
  TIniFile(dir.path() + "/QUORL.INI").WriteInteger("PORT", "Port", 256);
  EXPECT_EQ(dir.read("QUORL.INI"),
            "# comment\r\n[Other]\r\nKey=Value\r\n\r\n[PORT]\r\nPort=256\r\nBaud=9600\r\n");
}

// Root ignores permission bits; the file counts as read-only all the same.
TEST(IniFile, RefusedWriteRaisesAndKeepsTheFile) {
  TempDir dir;
  dir.write("QUORL.INI", "[PORT]\nPort=3\n");
  const std::string path = dir.path() + "/QUORL.INI";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TIniFile ini(path);
  try {
    ini.WriteInteger("PORT", "Port", 5);
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + path);
  }
  EXPECT_EQ(dir.read("QUORL.INI"), "[PORT]\nPort=3\n");
}

TEST(IniFile, ReadOnlyFolderRefusesTheNewFile) {
  TempDir dir;
  const std::string folder = dir.path() + "/ro";
  ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
  TIniFile ini(folder + "/QUORL.INI");
  EXPECT_THROW(ini.WriteInteger("PORT", "Port", 5), EIniFileException);
  struct stat st {};
  EXPECT_NE(::stat((folder + "/QUORL.INI").c_str(), &st), 0);
}

// The new file takes the old one's place: a link stays a link and its target gets the text,
// and the file keeps its mode. In a folder that takes no new file, the file is written in place.
TEST(IniFile, WriteThroughALinkAndInAReadOnlyFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/real").c_str(), 0755), 0);
  dir.write("real/settings.ini", "[PORT]\rPort=5\r");
  const std::string real = dir.path() + "/real/settings.ini";
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  ASSERT_EQ(::symlink("real/settings.ini", (dir.path() + "/QUORL.INI").c_str()), 0);
  TIniFile ini(dir.path() + "/QUORL.INI");
  EXPECT_EQ(ini.ReadInteger("PORT", "Port", 1), 5);
  ini.WriteInteger("PORT", "Port", 12);
  struct stat st {};
  ASSERT_EQ(::lstat((dir.path() + "/QUORL.INI").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(dir.read("real/settings.ini"), "[PORT]\rPort=12\r");
  const ino_t inode = st.st_ino;
  ASSERT_EQ(::chmod((dir.path() + "/real").c_str(), 0555), 0);
  ini.WriteInteger("PORT", "Port", 7);
  EXPECT_EQ(dir.read("real/settings.ini"), "[PORT]\rPort=7\r");
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
}

TEST(IniFile, FolderInPlaceOfTheFileGivesDefault) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "/QUORL.INI").c_str(), 0755), 0);
  EXPECT_EQ(TIniFile(dir.path() + "/QUORL.INI").ReadInteger("PORT", "Port", 1), 1);
}

// A read of the settings file that fails gives the default, as a missing file does.
TEST(IniFile, ReadThatFailsGivesDefault) {
  TempDir dir;
  dir.write("QUORL.INI", "[PORT]\nPort=7\n");
  const TIniFile ini(dir.path() + "/QUORL.INI");
  FileFaults faults;
  EXPECT_EQ(ini.ReadInteger("PORT", "Port", 1), 7);
  const int reads = faults.Count(FileFaults::kRead);
  ASSERT_GE(reads, 2);  // the content, then the end
  for (int at = 1; at <= reads; ++at) {
    SCOPED_TRACE(at);
    faults.Fail(FileFaults::kRead, at, EIO);
    EXPECT_EQ(ini.ReadInteger("PORT", "Port", 1), 1);
    faults.Fail(FileFaults::kRead, at, EINTR);
    EXPECT_EQ(ini.ReadInteger("PORT", "Port", 1), 7);
  }
}

// Each system call of a port write in turn fails: until the new file has the old one's name,
// the write raises the settings file's error and the file keeps every byte; after that (the
// folder's flush) it may pass, with the new file whole. No new file is left beside it.
TEST(IniFile, WriteThatFailsAtAnyCallKeepsTheFileOrWritesItWhole) {
  TempDir dir;
  const std::string path = dir.path() + "/QUORL.INI";
  const std::string before = "[Other]\r\nKey=" + std::string(100000, 'v') + "\r\n[PORT]\r\nPort=3\r\n";
  const std::string after = "[Other]\r\nKey=" + std::string(100000, 'v') + "\r\n[PORT]\r\nPort=12\r\n";
  dir.write("QUORL.INI", before);
  TIniFile ini(path);
  FileFaults faults;
  faults.Limit(65536);  // the file in several reads and writes
  ini.WriteInteger("PORT", "Port", 12);
  ASSERT_EQ(dir.read("QUORL.INI"), after);
  const std::vector<FileFaults::Made> calls = faults.Calls();
  const std::size_t renamed = faults.First(FileFaults::kRename);
  ASSERT_LT(renamed, calls.size());
  ASSERT_GE(faults.Count(FileFaults::kRead), 2);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto [kind, at] = calls[i];
    SCOPED_TRACE(std::string(FileFaults::Name(kind)) + " " + std::to_string(at));
    dir.write("QUORL.INI", before);
    faults.Fail(kind, at, EIO);
    bool raised = false;
    try {
      ini.WriteInteger("PORT", "Port", 12);
    } catch (const EIniFileException& e) {
      raised = true;
      EXPECT_EQ(e.Message(), "Unable to write to " + path);
    }
    EXPECT_EQ(dir.read("QUORL.INI"), raised ? before : after);
    EXPECT_TRUE(raised || i > renamed);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().filename().string().rfind(".QUORL.INI.", 0), 0u) << entry.path();
  }
}

}  // namespace
