// The editor pane's files: "load.txt" replaces the pane, "save.txt" takes it byte for byte;
// the failures and their messages, sharing while a file is open, and the round trip.
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "tests/console/fixture.h"
#include "tests/support/file_faults.h"
#include "toolkit/memo.h"

namespace {

const char* const kLoaded = "Data načtena ze souboru load.txt";
const char* const kSaved = "Data uložena do souboru save.txt";
const char* const kCannotOpen = "Nepodarilo se otevrit soubor";
const char* const kReadError = "Nastala chyba pri cteni ze souboru";
const char* const kWriteError = "Nastala chyba pri zapisu do souboru";

// About `size` bytes of numbered CR LF lines, in which a byte lost, doubled or moved shows.
std::string NumberedLines(std::size_t size) {
  std::string text;
  char line[16];
  for (int n = 0; text.size() < size; ++n) {
    std::snprintf(line, sizeof line, "%07d\r\n", n);
    text += line;
  }
  return text;
}

class PaneFiles : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    TMainForm::CommLayer = &rec;
    Start();
  }
  std::vector<std::string> LoadFile(const std::string& content) {
    dir.write("load.txt", content);
    boxes.clear();
    form->Button3->click();
    return boxes.texts();
  }
  std::vector<std::string> Save() {
    boxes.clear();
    form->Button4->click();
    return boxes.texts();
  }
};

struct LoadCase {
  std::string file;
  std::string pane;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.file); }

class LoadText : public PaneFiles, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadText, ReplacesThePaneAndSavesWithCrLf) {
  form->Memo1->Lines().SetTextStr("old text\r\n");
  EXPECT_EQ(LoadFile(GetParam().file), std::vector<std::string>{kLoaded});
  EXPECT_EQ(Pane(), GetParam().pane);
  EXPECT_EQ(Save(), std::vector<std::string>{kSaved});
  EXPECT_EQ(dir.read("save.txt"), GetParam().pane);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadText,
    ::testing::Values(LoadCase{"", ""}, LoadCase{"A\r\nB", "A\r\nB"}, LoadCase{"A\nB\n", "A\r\nB\r\n"},
                      LoadCase{"A\rB\r", "A\r\nB\r\n"}, LoadCase{"A\n\rB", "A\r\n\r\nB"},
                      LoadCase{std::string("AB\0CD", 5), "AB"}, LoadCase{std::string("\0AB", 3), ""},
                      LoadCase{"\xEF\xBB\xBFline", "\xEF\xBB\xBFline"},
                      LoadCase{"\xFF\xFE" "A", "\xFF\xFE" "A"},
                      LoadCase{std::string(5000, 'x') + "\r\n", std::string(5000, 'x') + "\r\n"}));

TEST_F(PaneFiles, EveryByteComesBackUnchanged) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  const std::string file = all + "\r\n" + all + "\n" + all;
  LoadFile(file);
  Save();
  EXPECT_EQ(dir.read("save.txt"), all + "\r\n" + all + "\r\n" + all);
}

TEST_F(PaneFiles, LoadFailuresKeepThePane) {
  form->Memo1->Lines().SetTextStr("kept");
  form->Button3->click();  // no load.txt
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kCannotOpen});
  ASSERT_EQ(::mkdir((dir.path() + "/load.txt").c_str(), 0755), 0);
  boxes.clear();
  form->Button3->click();  // a folder of that name
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kCannotOpen});
  EXPECT_EQ(Pane(), "kept");
}

TEST_F(PaneFiles, LoadTwiceReplacesAndNeverReadsSaveTxt) {
  dir.write("save.txt", "not this");
  LoadFile("first");
  LoadFile("second");
  EXPECT_EQ(Pane(), "second");
  Save();
  EXPECT_EQ(dir.read("load.txt"), "second") << "saving never touches load.txt";
}

TEST_F(PaneFiles, SaveOfAnEmptyPaneAndOverALongerFile) {
  dir.write("save.txt", std::string(1000, 'z'));
  EXPECT_EQ(Save(), std::vector<std::string>{kSaved});
  EXPECT_EQ(dir.read("save.txt"), "");
  form->Memo1->Lines().SetTextStr("short");
  Save();
  EXPECT_EQ(dir.read("save.txt"), "short");
}

TEST_F(PaneFiles, ReadOnlySaveTxtIsRefusedAndKept) {
  dir.write("save.txt", "old content");
  ASSERT_EQ(::chmod((dir.path() + "/save.txt").c_str(), 0444), 0);
  form->Memo1->Lines().SetTextStr("new");
  EXPECT_EQ(Save(), std::vector<std::string>{kCannotOpen});
  EXPECT_EQ(dir.read("save.txt"), "old content");
  ::chmod((dir.path() + "/save.txt").c_str(), 0644);
  ASSERT_EQ(::unlink((dir.path() + "/save.txt").c_str()), 0);
  ASSERT_EQ(::mkdir((dir.path() + "/save.txt").c_str(), 0755), 0);
  EXPECT_EQ(Save(), std::vector<std::string>{kCannotOpen});
}

// While another program holds a file under a lock, the commands leave it alone.
TEST_F(PaneFiles, LockedFilesAreNotOpened) {
  dir.write("load.txt", "locked");
  dir.write("save.txt", "theirs");
  const int load = ::open((dir.path() + "/load.txt").c_str(), O_RDWR);
  const int save = ::open((dir.path() + "/save.txt").c_str(), O_RDWR);
  ASSERT_EQ(::flock(load, LOCK_EX), 0);
  ASSERT_EQ(::flock(save, LOCK_SH), 0);
  form->Memo1->Lines().SetTextStr("mine");
  form->Button3->click();
  form->Button4->click();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{kCannotOpen, kCannotOpen}));
  EXPECT_EQ(Pane(), "mine");
  EXPECT_EQ(dir.read("save.txt"), "theirs");
  ::close(load);
  ::close(save);
  // A reader's shared lock does not keep the load out.
  const int reader = ::open((dir.path() + "/load.txt").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  EXPECT_EQ(LoadFile("shared"), std::vector<std::string>{kLoaded});
  ::close(reader);
}

// Another process of ours that has a file open, without any lock: a writer keeps the load and
// the table's load out, any user keeps the save out.
TEST_F(PaneFiles, FilesThatAnotherProcessHoldsOpenAreNotOpened) {
  struct Case {
    const char* file;
    int flags;
    void (*click)(TMainForm*);
    bool refused;
  };
  const Case cases[] = {
      {"load.txt", O_WRONLY, [](TMainForm* f) { f->Button3->click(); }, true},
      {"load.txt", O_RDWR, [](TMainForm* f) { f->Button3->click(); }, true},
      {"load.txt", O_RDONLY, [](TMainForm* f) { f->Button3->click(); }, false},
      {"ConvertTable.txt", O_WRONLY, [](TMainForm* f) { f->Button6->click(); }, true},
      {"ConvertTable.txt", O_RDONLY, [](TMainForm* f) { f->Button6->click(); }, false},
      {"save.txt", O_RDONLY, [](TMainForm* f) { f->Button4->click(); }, true},
      {"save.txt", O_WRONLY, [](TMainForm* f) { f->Button4->click(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.flags));
    const std::string path = dir.path() + "/" + c.file;
    dir.write(c.file, "theirs=1");
    form->Memo1->Lines().SetTextStr("mine");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), c.flags, 0);
    char sleep[] = "/bin/sleep", seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t holder = -1;
    ASSERT_EQ(posix_spawn(&holder, sleep, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    boxes.clear();
    c.click(form);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0] == kCannotOpen, c.refused) << boxes.texts()[0];
    if (c.refused) {
      EXPECT_EQ(Pane(), "mine");
      EXPECT_EQ(dir.read(c.file), "theirs=1");
    }
  }
}

// A write that stores fewer bytes than the text has (here: the file-size limit) is told
// apart from a file that cannot be created; the file keeps its old content.
TEST_F(PaneFiles, ShortWriteGivesTheWriteMessageAndKeepsTheOldFile) {
  dir.write("save.txt", "old content");
  form->Memo1->Lines().SetTextStr(std::string(100, 'w'));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto messages = Save();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(messages, std::vector<std::string>{"Nastala chyba pri zapisu do souboru"});
  EXPECT_EQ(dir.read("save.txt"), "old content");
}

// The new file takes the old one's place: a link stays a link and its target gets the text,
// and the file keeps its mode.
TEST_F(PaneFiles, SaveThroughALinkKeepsTheLinkAndTheMode) {
  ASSERT_EQ(::mkdir((dir.path() + "/elsewhere").c_str(), 0755), 0);
  dir.write("elsewhere/kept.txt", "old");
  ASSERT_EQ(::chmod((dir.path() + "/elsewhere/kept.txt").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("elsewhere/kept.txt", (dir.path() + "/save.txt").c_str()), 0);
  form->Memo1->Lines().SetTextStr("new");
  EXPECT_EQ(Save(), std::vector<std::string>{kSaved});
  struct stat st {};
  ASSERT_EQ(::lstat((dir.path() + "/save.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir.path() + "/save.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("elsewhere/kept.txt"), "new");
}

TEST_F(PaneFiles, RefusedLoadGivesTheReadMessage) {
  std::string big(TMemoStrings::kCapacity + 1, 'a');
  dir.write("load.txt", big);
  form->Memo1->Lines().SetTextStr("kept");
  boxes.clear();
  form->Button3->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Nastala chyba pri cteni ze souboru"});
}

// Each read of "load.txt" in turn fails: the read message, and the pane keeps its text. A
// read that a signal interrupts is made again, and one that brings only a few bytes is
// followed by the next: the pane gets every byte.
TEST_F(PaneFiles, LoadThatFailsAtAnyReadKeepsThePane) {
  const std::string file = NumberedLines(200000);  // several reads, then the one at the end
  dir.write("load.txt", file);
  FileFaults faults;
  EXPECT_EQ(LoadFile(file), std::vector<std::string>{kLoaded});
  const int reads = faults.Count(FileFaults::kRead);
  ASSERT_GE(reads, 3);
  for (int at = 1; at <= reads; ++at) {
    SCOPED_TRACE("read " + std::to_string(at));
    form->Memo1->Lines().SetTextStr("kept");
    faults.Fail(FileFaults::kRead, at, EIO);
    EXPECT_EQ(LoadFile(file), std::vector<std::string>{kReadError});
    EXPECT_EQ(Pane(), "kept");
    faults.Fail(FileFaults::kRead, at, EINTR);
    EXPECT_EQ(LoadFile(file), std::vector<std::string>{kLoaded});
    EXPECT_EQ(Pane(), file);
  }
  form->Memo1->Lines().SetTextStr("kept");
  faults.Fail(FileFaults::kOpen, 1, EMFILE);
  EXPECT_EQ(LoadFile(file), std::vector<std::string>{kCannotOpen});
  EXPECT_EQ(Pane(), "kept");
  faults.Clear();
  faults.Limit(1000);
  EXPECT_EQ(LoadFile(file), std::vector<std::string>{kLoaded});
  EXPECT_EQ(Pane(), file);
  EXPECT_GT(faults.Count(FileFaults::kRead), 200);
}

// Each system call of a save in turn fails, over an old "save.txt" and where there is none.
// Until the new file has taken the old one's name, the save is told to have failed and the
// old file is there as it was (or still none); a failing flush of the folder after that may
// pass, but then the new text is there whole. A write that a signal interrupts is made
// again. No new file is left beside the old one.
TEST_F(PaneFiles, SaveThatFailsAtAnyCallKeepsTheOldFileOrStoresTheNewWhole) {
  const std::string text = NumberedLines(200000);
  form->Memo1->Lines().SetTextStr(text);
  FileFaults faults;
  for (const bool old : {true, false}) {
    const auto prepare = [&] {
      if (old) dir.write("save.txt", "old content");
      else ::unlink((dir.path() + "/save.txt").c_str());
    };
    prepare();
    faults.Clear();
    faults.Limit(65536);  // the text in several writes
    ASSERT_EQ(Save(), std::vector<std::string>{kSaved});
    const std::vector<FileFaults::Made> calls = faults.Calls();
    ASSERT_GE(faults.Count(FileFaults::kWrite), 3);
    const std::size_t renamed = faults.First(FileFaults::kRename);
    ASSERT_LT(renamed, calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto [kind, at] = calls[i];
      for (const int error : {EIO, EINTR}) {
        SCOPED_TRACE(std::string(old ? "over the old file, " : "new file, ") + FileFaults::Name(kind) + " " +
                     std::to_string(at) + (error == EINTR ? " interrupted" : " failing"));
        prepare();
        faults.Fail(kind, at, error);
        const std::vector<std::string> messages = Save();
        ASSERT_EQ(messages.size(), 1u);
        const bool madeAgain = error == EINTR && kind == FileFaults::kWrite;
        if (i <= renamed && !madeAgain) {
          // The file's own open refuses it; any later step is a failed write.
          EXPECT_EQ(messages[0], old && i == 0 ? kCannotOpen : kWriteError);
        } else if (madeAgain) {
          EXPECT_EQ(messages[0], kSaved);
        }
        if (messages[0] == kSaved) {
          EXPECT_EQ(dir.read("save.txt"), text);
        } else if (old) {
          EXPECT_EQ(dir.read("save.txt"), "old content");
        } else {
          EXPECT_FALSE(dir.exists("save.txt"));
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
          EXPECT_NE(entry.path().filename().string().rfind(".save.txt.", 0), 0u) << entry.path();
      }
    }
  }
}

}  // namespace
