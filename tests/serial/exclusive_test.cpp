// Exclusive use of a port across processes, on pseudo-terminals: another copy of the layer,
// picocom, pyserial (exclusive) and minicom-style lock files keep us out and we keep them
// out; no lock outlives its holder, kill -9 included; and the probe answers without opening
// the device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "serial/comm.h"
#include "serial/locks.h"
#include "serial/serial.h"
#include "tests/support/pty.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPortNumber = 5;
const std::string kName = "COM5";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A child process with its standard input and output on pipes (or on given fds).
class Child {
 public:
  // withStderr: the child's error output comes through ReadLine too, before what it prints
  // after it.
  explicit Child(const std::vector<std::string>& argv, int terminal = -1, bool withStderr = false) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : out[1], 1);
    if (terminal >= 0) posix_spawn_file_actions_adddup2(&actions, terminal, 2);
    if (withStderr && terminal < 0) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  // Ends the child's input and gives it a moment to end by itself (a peer closes its port
  // then), before it is killed.
  ~Child() {
    CloseInput();
    const auto deadline = Clock::now() + milliseconds(2000);
    while (pid_ > 0 && Clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_)
        pid_ = -1;
      else
        std::this_thread::sleep_for(milliseconds(5));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (output_ >= 0) close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }

  // One line of output without its line end, "" when none came within timeout.
  std::string ReadLine(milliseconds timeout = milliseconds(5000)) {
    const auto deadline = Clock::now() + timeout;
    std::string line;
    char c;
    while (Clock::now() < deadline) {
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if (read(output_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void Kill9() { kill(pid_, SIGKILL); }
  int Wait() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

class Exclusive : public ::testing::Test {
 protected:
  Exclusive() : links(kPortNumber, pty.SlavePath()) {
    links.Add(kPortNumber + 1, pty.SlavePath());  // a second name for the same device
    comm::SetLinkFolders({links.Path()});
  }
  ~Exclusive() override { comm::SetLinkFolders(comm::DefaultLinkFolders()); }

  std::vector<std::string> Peer(const std::string& mode) {
    return {SERIAL_PEER, mode, links.Path(), kName};
  }
  bool CanOpen() {
    const comm::Handle h = api.Open(kName);
    if (h == comm::kInvalidHandle) return false;
    api.CloseHandle(h);
    return true;
  }
  bool ProbeFree() {
    const comm::Handle h = api.OpenProbe(kName);
    if (h == comm::kInvalidHandle) return false;
    api.CloseHandle(h);
    return true;
  }
  // Waits until another program has taken the port, as the probe sees it.
  bool WaitTaken() {
    const auto deadline = Clock::now() + milliseconds(5000);
    while (ProbeFree())
      if (Clock::now() > deadline)
        return false;
      else
        std::this_thread::sleep_for(milliseconds(20));
    return true;
  }
  std::string LockFile() const { return comm::locks::LockFilePath(pty.SlavePath()); }

  testpty::PtyPair pty;
  testpty::LinkFolder links;
  comm::Api& api = comm::System();
};

TEST_F(Exclusive, SecondOpenInThisProcessIsRefusedUntilTheFirstCloses) {
  const comm::Handle first = api.Open(kName);
  ASSERT_NE(first, comm::kInvalidHandle);
  EXPECT_EQ(api.Open(kName), comm::kInvalidHandle);
  EXPECT_EQ(api.Open("COM6"), comm::kInvalidHandle);  // same device, other name
  EXPECT_EQ(api.OpenProbe(kName), comm::kInvalidHandle);
  EXPECT_THROW(TSerial port(kPortNumber), Exception);
  EXPECT_TRUE(api.CloseHandle(first));
  { TSerial again(kPortNumber); }
  EXPECT_TRUE(CanOpen());
  EXPECT_FALSE(Exists(LockFile()));
}

TEST_F(Exclusive, AnotherProcessIsRefusedWhileWeHoldThePort) {
  const comm::Handle port = api.Open(kName);
  ASSERT_NE(port, comm::kInvalidHandle);
  EXPECT_TRUE(Exists(LockFile()));
  {
    Child peer(Peer("open"));
    EXPECT_EQ(peer.ReadLine(), "refused");
  }
  {
    Child probe(Peer("probe"));
    EXPECT_EQ(probe.ReadLine(), "refused");
  }
  api.CloseHandle(port);
  Child peer(Peer("open"));
  EXPECT_EQ(peer.ReadLine(), "open");
}

TEST_F(Exclusive, PortHeldByAnotherProcessIsRefusedAndFreeAfterItCloses) {
  Child peer(Peer("open"));
  ASSERT_EQ(peer.ReadLine(), "open");
  EXPECT_FALSE(ProbeFree());
  EXPECT_FALSE(CanOpen());
  EXPECT_THROW(TSerial port(kPortNumber), Exception);
  peer.CloseInput();
  peer.Wait();
  EXPECT_TRUE(ProbeFree());
  EXPECT_TRUE(CanOpen());
}

TEST_F(Exclusive, NoLockSurvivesKill9) {
  Child peer(Peer("open"));
  ASSERT_EQ(peer.ReadLine(), "open");
  ASSERT_TRUE(Exists(LockFile()));
  peer.Kill9();
  peer.Wait();
  EXPECT_TRUE(ProbeFree());
  EXPECT_TRUE(CanOpen());
  EXPECT_FALSE(Exists(LockFile()));
}

TEST_F(Exclusive, NoLockSurvivesKill9ForAnotherUserEither) {
  if (!Exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  chmod(links.Path().c_str(), 0755);
  chmod(pty.SlavePath().c_str(), 0666);
  Child peer(Peer("open"));
  ASSERT_EQ(peer.ReadLine(), "open");
  peer.Kill9();
  peer.Wait();
  // The pseudo-terminal outlives its killed user, and nobody may not remove root's stale
  // lock file from the sticky lock folder: neither may keep nobody out.
  {
    Child nobody({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  SERIAL_PEER, "open", links.Path(), kName});
    EXPECT_EQ(nobody.ReadLine(), "open");
  }
}

TEST_F(Exclusive, PortHeldByPicocomIsRefused) {
  if (!Exists("/usr/bin/picocom")) GTEST_SKIP() << "picocom is not installed";
  testpty::PtyPair terminal;  // picocom wants a terminal of its own
  {
    Child picocom({"/usr/bin/picocom", "-q", pty.SlavePath()}, terminal.Slave());
    ASSERT_TRUE(WaitTaken());
    EXPECT_FALSE(CanOpen());
    picocom.Kill9();
  }
  EXPECT_TRUE(CanOpen());
}

// minicom locks a pseudo-terminal as "LCK..pts_<n>" and sets its own speed.
TEST_F(Exclusive, PortHeldByMinicomIsRefusedAndKeepsItsLine) {
  if (!Exists("/usr/bin/minicom")) GTEST_SKIP() << "minicom is not installed";
  testpty::PtyPair terminal;
  {
    Child minicom({"/usr/bin/env", "TERM=vt100", "HOME=/tmp", "/usr/bin/minicom", "-D",
                   pty.SlavePath(), "-b", "19200"},
                  terminal.Slave());
    ASSERT_TRUE(WaitTaken());
    termios before = pty.SlaveTermios();  // minicom sets its speed after opening
    const auto deadline = Clock::now() + milliseconds(5000);
    while (cfgetospeed(&before) != B19200 && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
      before = pty.SlaveTermios();
    }
    ASSERT_EQ(cfgetospeed(&before), B19200);
    EXPECT_FALSE(CanOpen());
    EXPECT_THROW(TSerial port(kPortNumber), Exception);
    const termios after = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&after), B19200);
    minicom.Kill9();
  }
  std::this_thread::sleep_for(milliseconds(150));  // past the probes' shared scan
  EXPECT_TRUE(CanOpen());
}

TEST_F(Exclusive, MinicomIsRefusedWhileWeHoldThePort) {
  if (!Exists("/usr/bin/minicom")) GTEST_SKIP() << "minicom is not installed";
  const comm::Handle port = api.Open(kName);
  ASSERT_NE(port, comm::kInvalidHandle);
  testpty::PtyPair terminal;
  Child minicom({"/usr/bin/env", "TERM=vt100", "HOME=/tmp", "/usr/bin/minicom", "-D",
                 pty.SlavePath(), "-b", "19200"},
                terminal.Slave());
  std::string said;
  const auto deadline = Clock::now() + milliseconds(5000);
  while (said.find("is locked") == std::string::npos && Clock::now() < deadline)
    said += terminal.ReadMaster(1, milliseconds(100));
  EXPECT_NE(said.find("is locked"), std::string::npos) << said;
  api.CloseHandle(port);
}

TEST_F(Exclusive, PortHeldByPyserialExclusiveIsRefused) {
  if (system("/usr/bin/python3 -c 'import serial' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-serial is not installed";
  {
    Child python({"/usr/bin/python3", "-c",
                  "import serial, sys\n"
                  "s = serial.Serial(sys.argv[1], 9600, timeout=1.0, exclusive=True)\n"
                  "print('ready', flush=True)\n"
                  "sys.stdin.read()\n",
                  pty.SlavePath()});
    ASSERT_EQ(python.ReadLine(), "ready");
    EXPECT_FALSE(ProbeFree());
    EXPECT_FALSE(CanOpen());
  }
  EXPECT_TRUE(CanOpen());
}

TEST_F(Exclusive, PyserialExclusiveIsRefusedWhileWeHoldThePort) {
  if (system("/usr/bin/python3 -c 'import serial' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-serial is not installed";
  const comm::Handle port = api.Open(kName);
  ASSERT_NE(port, comm::kInvalidHandle);
  Child python({"/usr/bin/python3", "-c",
                "import serial, sys\n"
                "try:\n"
                "    serial.Serial(sys.argv[1], 9600, exclusive=True)\n"
                "    print('open', flush=True)\n"
                "except serial.SerialException:\n"
                "    print('refused', flush=True)\n",
                pty.SlavePath()});
  EXPECT_EQ(python.ReadLine(), "refused");
  api.CloseHandle(port);
}

TEST_F(Exclusive, LockFilesOfLiveProcessesKeepUsOutAndStaleOnesGo) {
  Child sleeper({"/bin/sleep", "30"});
  Child zombie({"/bin/true"});
  Child ended({"/bin/true"});
  const pid_t endedPid = ended.Pid();
  ended.Wait();
  siginfo_t exited {};  // the zombie has exited, not been reaped
  ASSERT_EQ(waitid(P_PID, zombie.Pid(), &exited, WEXITED | WNOWAIT), 0);

  const auto pid = [](pid_t p) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(p));
    return std::string(text);
  };
  // The holder's PID as 4 raw bytes, as old UUCP programs wrote it.
  const auto binary = [](pid_t p) {
    const int32_t raw = p;
    return std::string(reinterpret_cast<const char*>(&raw), sizeof raw);
  };
  struct Case {
    const char* name;
    std::string content;
    bool old;  // written long ago
    bool refused;
    bool flocked = false;  // its holder, whose PID we cannot see, keeps it locked
  };
  const Case cases[] = {
      {"minicom style, live", pid(sleeper.Pid()), false, true},
      {"Qt style, live", std::to_string(sleeper.Pid()) + "\nqtapp\nhost\n", false, true},
      {"ended process", pid(endedPid), false, false},
      {"zombie", pid(zombie.Pid()), false, false},
      {"no PID, just written", "", false, true},
      {"no PID, old", "garbage", true, false},
      {"old binary form, live", binary(sleeper.Pid()), true, true},
      {"old binary form, ended", binary(endedPid), true, false},
      {"no live PID, kept locked", pid(endedPid), false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream lock(LockFile(), std::ios::binary | std::ios::trunc);
      lock << c.content;
    }
    if (c.old) {
      const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
      utimensat(AT_FDCWD, LockFile().c_str(), times, 0);
    }
    const int locked = c.flocked ? open(LockFile().c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.flocked) {
      ASSERT_EQ(flock(locked, LOCK_EX), 0);
    }
    EXPECT_EQ(ProbeFree(), !c.refused);
    EXPECT_EQ(CanOpen(), !c.refused);
    EXPECT_EQ(Exists(LockFile()), c.refused);
    if (locked >= 0) close(locked);
    unlink(LockFile().c_str());
  }
  sleeper.Kill9();
}

TEST_F(Exclusive, ForeignLockFilesOfEveryNameFormKeepUsOut) {
  Child sleeper({"/bin/sleep", "30"});
  const std::string index = pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1);
  struct stat st {};
  ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
  char svr4[32];
  std::snprintf(svr4, sizeof svr4, "LCK.%03u.%03u", major(st.st_rdev), minor(st.st_rdev));
  // minicom and Qt write the path below /dev with "_" for "/"; others the last part of the
  // path; liblockdev also the device number.
  for (const std::string& name : {"LCK..pts_" + index, "LCK.." + index, std::string(svr4)}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(comm::locks::kLockFolder) + "/" + name;
    {
      std::ofstream lock(path, std::ios::trunc);
      lock << std::to_string(sleeper.Pid()) << "\n";
    }
    EXPECT_FALSE(ProbeFree());
    EXPECT_FALSE(CanOpen());
    EXPECT_TRUE(Exists(path));
    unlink(path.c_str());
  }
  sleeper.Kill9();
}

TEST_F(Exclusive, OurLockIsWrittenUnderEveryNameFormAndGoesWithThePort) {
  const std::string index = pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1);
  const std::string folder = comm::locks::kLockFolder;
  const std::vector<std::string> names = {folder + "/LCK..pts_" + index, folder + "/LCK.." + index};
  const comm::Handle port = api.Open(kName);
  ASSERT_NE(port, comm::kInvalidHandle);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream lock(name);
    long pid = 0;
    EXPECT_TRUE(lock >> pid);
    EXPECT_EQ(pid, getpid());
  }
  api.CloseHandle(port);
  for (const std::string& name : names) EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(Exclusive, PseudoTerminalThatAnotherProgramHoldsOpenIsRefusedAndNotTouched) {
  // A terminal program with the slave open and no lock at all; the line as it left it.
  termios before = pty.SlaveTermios();
  cfsetspeed(&before, B19200);
  ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &before), 0);
  {
    const int held = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    Child holder({"/bin/sleep", "30"}, held);
    close(held);
    ASSERT_TRUE(WaitTaken());
    EXPECT_FALSE(CanOpen());
    EXPECT_THROW(TSerial port(kPortNumber), Exception);
    const termios after = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&after), B19200);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    holder.Kill9();
  }
  std::this_thread::sleep_for(milliseconds(150));  // past the probes' shared scan
  // The test itself holds the slave beside the master, as a bridge to an adapter does: no user.
  EXPECT_TRUE(ProbeFree());
  EXPECT_TRUE(CanOpen());
}

TEST_F(Exclusive, ProbeAnswersWithoutOpeningTheDevice) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, pty.SlavePath().c_str(), IN_OPEN), 0);
  char events[4096];

  const comm::Handle probe = api.OpenProbe(kName);
  EXPECT_NE(probe, comm::kInvalidHandle);
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the probe opened the device";
  EXPECT_TRUE(api.CloseHandle(probe));

  const comm::Handle port = api.Open(kName);  // the watch does see an open
  EXPECT_GT(read(watch, events, sizeof events), 0);
  api.CloseHandle(port);
  close(watch);
}

TEST_F(Exclusive, ProbeAndOpenNeedReadAndWritePermission) {
  if (!Exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  chmod(links.Path().c_str(), 0755);
  const auto asNobody = [&](const std::string& mode) {
    return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534",
                                    "--regid=65534",    "--clear-groups",
                                    SERIAL_PEER,        mode,
                                    links.Path(),       kName};
  };
  struct Case {
    mode_t mode;
    const char* probe;
    const char* open;
  };
  for (const Case& c : {Case{0600, "refused", "refused"}, Case{0666, "free", "open"}}) {
    SCOPED_TRACE(c.mode);
    chmod(pty.SlavePath().c_str(), c.mode);
    Child probe(asNobody("probe"));
    EXPECT_EQ(probe.ReadLine(), c.probe);
    Child peer(asNobody("open"));
    EXPECT_EQ(peer.ReadLine(), c.open);
  }
}

TEST_F(Exclusive, OpenThatFailsSaysWhyOnStandardErrorInOneLine) {
  TempDir elsewhere;
  elsewhere.write("file", "x");
  links.Add(7, elsewhere.path() + "/file");
  const std::string prefix = std::string(program_invocation_short_name) + ": ";
  const comm::Handle held = api.Open(kName);
  ASSERT_NE(held, comm::kInvalidHandle);
  struct Case {
    std::string name;
    int error;
    std::string line;
  };
  const Case cases[] = {
      {"COM300", ENOENT,
       "COM300 (no link, no device in the table): " + std::string(strerror(ENOENT))},
      {kName, EBUSY,
       kName + " (" + pty.SlavePath() + "): " + strerror(EBUSY) + " — the port is in use"},
      {"COM7", ENODEV,
       "COM7 (" + links.Path() + "/COM7): " + strerror(ENODEV) + " — not a serial port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(api.Open(c.name), comm::kInvalidHandle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix + c.line + "\n");
    EXPECT_EQ(api.LastError(comm::kInvalidHandle), c.error);

    // The probe of the dialog's list says nothing, but keeps the error too.
    testing::internal::CaptureStderr();
    EXPECT_EQ(api.OpenProbe(c.name), comm::kInvalidHandle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(api.LastError(comm::kInvalidHandle), c.error);
  }
  api.CloseHandle(held);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(CanOpen());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A user without the permission is told what to check.
  if (!Exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  chmod(links.Path().c_str(), 0755);
  chmod(pty.SlavePath().c_str(), 0600);
  Child nobody({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", SERIAL_PEER,
                "open", links.Path(), kName},
               -1, true);
  EXPECT_EQ(nobody.ReadLine(), "serial_peer: " + kName + " (" + pty.SlavePath() + "): " +
                                   strerror(EACCES) + " — is the user in the dialout group?");
  EXPECT_EQ(nobody.ReadLine(), "refused");
}

TEST(Locks, OpenElsewhereSeesOtherProcessesOnly) {
  testpty::PtyPair pty;
  struct stat st {};
  ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
  EXPECT_FALSE(comm::locks::OpenElsewhere(st.st_rdev));  // our own fds do not count

  const pid_t child = fork();
  if (child == 0) {
    close(pty.Master());  // a terminal's user, not its provider
    pause();              // holds the slave fd it inherited
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const auto deadline = Clock::now() + milliseconds(3000);
  bool seen = false;
  while (!seen && Clock::now() < deadline) {
    seen = comm::locks::OpenElsewhere(st.st_rdev);
    if (!seen) std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(comm::locks::DevicesOpenElsewhere().count(st.st_rdev), 1u);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(comm::locks::OpenElsewhere(st.st_rdev));
  EXPECT_EQ(comm::locks::DevicesOpenElsewhere().count(st.st_rdev), 0u);
}

TEST(Locks, LockNamesComeFromTheDeviceAndEachLinkToIt) {
  testpty::PtyPair pty, other;
  testpty::LinkFolder links;
  links.AddEntry("obd-adapter", pty.SlavePath());     // a link of ours: its own names
  links.AddEntry("other-adapter", other.SlavePath());  // another device's: none
  links.AddEntry("stdin", "/proc/self/fd/0");          // a link into /proc: none
  struct stat st {};
  ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
  const std::string index = pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1);
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "/L/LCK.%03u.%03u", major(st.st_rdev), minor(st.st_rdev));
  std::vector<std::string> expected = {"/L/LCK..obd-adapter", "/L/LCK.." + index,
                                       "/L/LCK..pts_" + index, numbers};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(comm::locks::LockFilePaths(pty.SlavePath(), st.st_rdev, "/L", {links.Path()}),
            expected);
}

TEST(Locks, ExactlyOneOfProcessesRacingOverAStaleLockTakesIt) {
  char folder[] = "/tmp/obd-race-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string lock = std::string(folder) + "/LCK..race";
  FILE* peer = popen((std::string(SERIAL_PEER) + " race " + lock + " 3000 4").c_str(), "r");
  ASSERT_NE(peer, nullptr);
  char line[256] = {};
  std::string output;
  while (std::fgets(line, sizeof line, peer) != nullptr) output += line;
  EXPECT_EQ(pclose(peer), 0);
  rmdir(folder);
  // Every round one winner, whose PID the lock file holds.
  EXPECT_EQ(output, "rounds 3000 winners 0 3000 0 0 0\nforeign 0\n");
}

TEST(Locks, InodeLockIsSeenAndGoesWithIt) {
  char path[] = "/tmp/obd-lock-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  struct stat st {};
  fstat(fd, &st);
  EXPECT_FALSE(comm::locks::InodeLocked(st.st_dev, st.st_ino));
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(comm::locks::InodeLocked(st.st_dev, st.st_ino));
  flock(fd, LOCK_UN);
  EXPECT_FALSE(comm::locks::InodeLocked(st.st_dev, st.st_ino));
  close(fd);
  unlink(path);
}

}  // namespace
