// The settings file and save.txt are replaced as a whole or not at all: on a full disk, when
// the writer is killed at any of its system calls, and (the settings file) when two copies
// write at the same time. Each case runs the real write in a process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "settings/profile.h"
#include "tests/support/run.h"
#include "tests/support/tempdir.h"

namespace {

using testrun::Quote;

struct WriteCase {
  const char* name;     // the file's name in its folder
  std::string before;   // its content before the write
  std::string command;  // the writer, with %s for the file's path
  std::string after;    // its content after a write that succeeds
};

std::string Command(const WriteCase& c, const std::string& path) {
  std::string out = c.command;
  out.replace(out.find("%s"), 2, Quote(path));
  return out;
}

// A settings file of a few sections whose port text gets shorter, and save.txt getting a
// shorter and a longer text.
std::vector<WriteCase> Cases(std::size_t size) {
  std::string settings = "[PORT]\r\nPort=123\r\n[Other]\r\nLastKey=";
  const std::string tail = "\r\n";
  settings += std::string(size - settings.size() - tail.size(), 'V') + tail;
  const std::string save(size, 's');
  return {
      {"QUORL.INI", settings, std::string(PROFILE_PEER) + " write %s 1",
       profile::Replace(settings, "PORT", "Port", "1")},
      {"save.txt", save, std::string(FILES_PEER) + " save %s short", "short"},
      {"save.txt", save, std::string(FILES_PEER) + " save %s " + std::string(2 * size, 'n'),
       std::string(2 * size, 'n')},
  };
}

// The old file fills the last page of a small file system: a write that needs one byte more
// finds no room. The old bytes stay, the failure is reported, and no new file is left.
TEST(WholeOrNothing, FullFileSystemKeepsTheOldBytes) {
  const std::map<std::string, std::string> reported = {
      {"QUORL.INI", "EIniFileException Unable to write to "}, {"save.txt", "EWriteError"}};
  for (WriteCase c : Cases(4096)) {
    if (c.after == "short") continue;  // fits in the old file's place
    if (c.name == std::string("QUORL.INI")) c.command = std::string(PROFILE_PEER) + " write %s 1234";
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("old", c.before);
    ASSERT_EQ(::mkdir((dir.path() + "/fs").c_str(), 0755), 0);
    const std::string folder = dir.path() + "/fs";
    const std::string out = testrun::OnSmallFileSystem(
        folder, 16,
        "cp ../old " + std::string(c.name) + " && (dd if=/dev/zero of=filler bs=1k 2>/dev/null; true) && " +
            Command(c, folder + "/" + c.name) + "; cmp -s ../old " + c.name +
            " && echo same || echo changed; LC_ALL=C ls -A");
    std::istringstream lines(out);
    std::string result, compared, listing;
    std::getline(lines, result);
    std::getline(lines, compared);
    std::getline(lines, listing, '\0');
    EXPECT_EQ(result.substr(0, reported.at(c.name).size()), reported.at(c.name)) << out;
    EXPECT_EQ(compared, "same") << out;
    const std::string name = c.name;
    EXPECT_EQ(listing, name < "filler" ? name + "\nfiller" : "filler\n" + name) << out;
  }
}

// A trace of the writer's system calls between its marks; each is then the point at which
// a copy of the writer is killed, and the file must hold either the old or the new content.
// (The leak checker of a sanitizer build cannot run under a tracer.)
TEST(WholeOrNothing, KillAtAnySystemCallLeavesTheOldOrTheNewFile) {
  const std::string strace = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -qq ";
  for (const WriteCase& c : Cases(5000)) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.path() + "/" + c.name;
    dir.write(c.name, c.before);
    const std::string log = dir.path() + "/trace";
    ASSERT_EQ(testrun::Output(strace + "-o " + Quote(log) + " -e trace=all " + Command(c, path)), "ok");
    ASSERT_EQ(dir.read(c.name), c.after);

    // Each call between the marks, as its name and its count among the calls of that name.
    // The look through /proc for other holders of the file only reads, with thousands of
    // calls: its first and last stand for it.
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    std::istringstream trace(dir.read("trace"));
    int marks = 0;
    std::string scanClose;  // the call that ends the look through /proc, while in it
    for (std::string line; std::getline(trace, line);) {
      const std::size_t paren = line.find('(');
      if (line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0 || paren == std::string::npos) continue;
      const std::string name = line.substr(0, paren);
      const int count = ++seen[name];
      if (name == "getppid") {
        ++marks;
      } else if (marks == 1) {
        if (!scanClose.empty() && line.rfind(scanClose, 0) != 0) continue;
        if (line.rfind("openat(AT_FDCWD, \"/proc\", ", 0) == 0 && line.find("= ") != std::string::npos)
          scanClose = "close(" + line.substr(line.rfind("= ") + 2) + ")";
        else
          scanClose.clear();
        calls.emplace_back(name, count);
      }
    }
    ASSERT_EQ(marks, 2);
    ASSERT_GE(calls.size(), 3u);
    for (const auto& [name, count] : calls) {
      dir.write(c.name, c.before);
      testrun::Output(strace + "-o /dev/null -e trace=" + name + " -e inject=" + name +
                      ":signal=KILL:when=" + std::to_string(count) + " " + Command(c, path) + " 2>/dev/null");
      const std::string now = dir.read(c.name);
      EXPECT_TRUE(now == c.before || now == c.after)
          << "killed at " << name << " #" << count << ": " << now.size() << " bytes";
    }
  }
}

// Two copies write the port many times at once, each reading the file and writing it back;
// a reader meanwhile and the file at the end see one writer's complete file every time.
TEST(WholeOrNothing, TwoCopiesWritingAtOnceLeaveOneCompleteFile) {
  TempDir dir;
  std::string before;
  for (int i = 0; i < 40; ++i)
    before += "[Section" + std::to_string(i) + "]\nKey=Value" + std::to_string(i) + "\n";
  before += "[PORT]\nPort=3\n[Last]\nLastKey=ImportantValue\n";
  dir.write("QUORL.INI", before);
  const std::string path = dir.path() + "/QUORL.INI";
  const std::string one = profile::Replace(before, "PORT", "Port", "1");
  const std::string other = profile::Replace(before, "PORT", "Port", "256");

  std::atomic<bool> done{false};
  int reads = 0, wrong = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string now = dir.read("QUORL.INI");
      ++reads;
      if (now != before && now != one && now != other) ++wrong;
    }
  });
  const std::string rounds = "300";
  const std::string out =
      testrun::Output("(" + std::string(PROFILE_PEER) + " write " + Quote(path) + " 1 " + rounds + " & " +
                      std::string(PROFILE_PEER) + " write " + Quote(path) + " 256 " + rounds + " & wait)");
  done = true;
  reader.join();
  EXPECT_EQ(out, "ok\nok");
  EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
  const std::string after = dir.read("QUORL.INI");
  EXPECT_TRUE(after == one || after == other) << after.substr(after.size() > 80 ? after.size() - 80 : 0);
}

}  // namespace
