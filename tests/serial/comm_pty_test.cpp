// The real communications layer and the port object on pseudo-terminals: line settings as
// the master sees them, raw bytes both ways, the read and write time-outs, the input queue,
// and a device that goes away. Time checks are loose ranges: behaviours, not speeds.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "console/startup.h"
#include "serial/comm.h"
#include "serial/serial.h"
#include "tests/serial/odd_lines.h"
#include "tests/support/pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using comm::kMaxDword;
using std::chrono::milliseconds;

constexpr int kPortNumber = 5;

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

class PortOnPty : public ::testing::Test {
 protected:
  PortOnPty() : links(kPortNumber, pty.SlavePath()) { comm::SetLinkFolders({links.Path()}); }
  ~PortOnPty() override {
    if (handle != comm::kInvalidHandle) api.CloseHandle(handle);
    comm::SetLinkFolders(comm::DefaultLinkFolders());
  }

  comm::Handle OpenPort() {
    handle = api.Open("COM" + std::to_string(kPortNumber));
    return handle;
  }
  void SetTimeouts(comm::COMMTIMEOUTS t) { ASSERT_TRUE(api.SetCommTimeouts(handle, t)); }
  // Waits until the layer's queue holds count bytes (the pty passes bytes on asynchronously).
  bool WaitQueued(uint32_t count) {
    const auto deadline = Clock::now() + milliseconds(3000);
    while (api.QueuedBytes(handle) < count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
  }
  std::string Read(uint32_t count, bool* ok = nullptr) {
    std::string buffer(count, '\0');
    uint32_t got = 12345;
    const bool result = api.ReadFile(handle, buffer.data(), count, &got);
    if (ok) *ok = result;
    buffer.resize(got);
    return buffer;
  }

  testpty::PtyPair pty;
  testpty::LinkFolder links;
  comm::Api& api = comm::System();
  comm::Handle handle = comm::kInvalidHandle;
};

TEST_F(PortOnPty, ConsoleSetUpReachesTheLine) {
  // The line as the pseudo-terminal comes, and as other programs may leave it.
  std::vector<OddLine> cases = {{"as it comes", [](termios&) {}}};
  cases.insert(cases.end(), std::begin(kOddLines), std::end(kOddLines));
  const termios fresh = pty.SlaveTermios();
  for (const OddLine& c : cases) {
    SCOPED_TRACE(c.name);
    const auto leave = [&] {
      termios t = fresh;
      cfsetispeed(&t, B19200);
      cfsetospeed(&t, B19200);
      c.change(t);
      ASSERT_EQ(tcsetattr(pty.Slave(), TCSANOW, &t), 0);
    };
    // What the layer reports for the line, it takes back.
    leave();
    ASSERT_NE(OpenPort(), comm::kInvalidHandle);
    comm::DCB d;
    ASSERT_TRUE(api.GetCommState(handle, d));
    EXPECT_TRUE(api.SetCommState(handle, d));
    api.CloseHandle(handle);
    handle = comm::kInvalidHandle;

    leave();
    {
      TSerial port(kPortNumber);
      SetUpPort(port);
    }
    const termios t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B9600});
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | INPCK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST_F(PortOnPty, LineSettingsReachTheMasterAndReadBack) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  comm::DCB d;
  ASSERT_TRUE(api.GetCommState(handle, d));
  EXPECT_TRUE(d.fBinary);
  EXPECT_FALSE(d.fAbortOnError);
  EXPECT_EQ(d.XonChar, 0x11);
  EXPECT_EQ(d.XoffChar, 0x13);

  struct Case {
    uint32_t rate;
    uint8_t stopBits;
    speed_t speed;
    tcflag_t cstopb;
  };
  for (const Case& c :
       {Case{19200, comm::TWOSTOPBITS, B19200, CSTOPB}, Case{115200, comm::ONESTOPBIT, B115200, 0},
        Case{1200, comm::TWOSTOPBITS, B1200, CSTOPB}}) {
    SCOPED_TRACE(c.rate);
    d.BaudRate = c.rate;
    d.StopBits = c.stopBits;
    ASSERT_TRUE(api.SetCommState(handle, d));
    const termios t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSTOPB, c.cstopb);
    comm::DCB back;
    ASSERT_TRUE(api.GetCommState(handle, back));
    EXPECT_EQ(back.BaudRate, c.rate);
    EXPECT_EQ(back.StopBits, c.stopBits);
  }

  // Members that termios does not carry come back as they were set.
  d.fAbortOnError = true;
  d.fDtrControl = comm::DTR_CONTROL_HANDSHAKE;
  d.fOutxDsrFlow = true;
  d.fNull = true;
  d.XonLim = 1234;
  d.XoffLim = 99;
  d.EofChar = 0x1A;
  d.EvtChar = '\r';
  ASSERT_TRUE(api.SetCommState(handle, d));
  comm::DCB back;
  ASSERT_TRUE(api.GetCommState(handle, back));
  EXPECT_EQ(back, d);

  // A value without a termios form fails and changes nothing.
  const termios before = pty.SlaveTermios();
  comm::DCB bad = d;
  bad.BaudRate = 12345;
  bad.StopBits = comm::ONESTOPBIT;
  EXPECT_FALSE(api.SetCommState(handle, bad));
  const termios after = pty.SlaveTermios();
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  ASSERT_TRUE(api.GetCommState(handle, back));
  EXPECT_EQ(back, d);
}

TEST_F(PortOnPty, EveryByteValuePassesUnchangedBothWays) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  SetTimeouts({0, 0, 3000, 0, 3000});
  const std::string bytes = AllBytes() + "\r\n\n\r\x11\x13";

  uint32_t written = 0;
  EXPECT_TRUE(api.WriteFile(handle, bytes.data(), bytes.size(), &written));
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(pty.ReadMaster(bytes.size(), milliseconds(3000)), bytes);
  EXPECT_EQ(pty.DrainMaster(milliseconds(50)), "");

  ASSERT_EQ(pty.WriteMaster(bytes), bytes.size());
  EXPECT_EQ(Read(bytes.size()), bytes);
  EXPECT_EQ(pty.DrainMaster(milliseconds(50)), "");  // no echo
}

TEST_F(PortOnPty, WriteSendsExactlyTheTextAndReadObeysTheNulRule) {
  TSerial port(kPortNumber);
  port.SetReadTotalTimeoutConstant(1000);
  EXPECT_EQ(port.Write("ATZ\r"), 4);
  EXPECT_EQ(port.Write(""), 0);
  EXPECT_EQ(pty.DrainMaster(), "ATZ\r");

  AnsiString text;
  pty.WriteMaster(std::string("AB\0CD", 5));
  EXPECT_EQ(port.Read(text, 5), 5);
  EXPECT_EQ(text, "AB");
  pty.WriteMaster(std::string(1, '\0'));
  text = "old";
  EXPECT_EQ(port.Read(text, 1), 1);
  EXPECT_EQ(text, "");
}

TEST_F(PortOnPty, ReadTimeoutsEndTheReadAsWindowsDoes) {
  struct Case {
    const char* name;
    comm::COMMTIMEOUTS timeouts;
    uint32_t count;
    std::string waiting;  // queued before the read
    std::size_t got;
    int minMs, maxMs;
  };
  const Case cases[] = {
      {"constant, nothing comes", {0, 0, 1000, 0, 0}, 1, "", 0, 900, 3000},
      {"constant, enough queued", {0, 0, 5000, 0, 0}, 4, "0123456789", 4, 0, 2500},
      {"multiplier times count", {0, 100, 0, 0, 0}, 3, "", 0, 250, 2000},
      {"interval after the last byte", {100, 0, 0, 0, 0}, 10, "abc", 3, 80, 900},
      {"interval within a total", {100, 0, 2000, 0, 0}, 10, "abc", 3, 80, 900},
      {"MAXDWORD interval: at once, empty", {kMaxDword, 0, 0, 0, 0}, 10, "", 0, 0, 2000},
      {"MAXDWORD interval: at once, what is there", {kMaxDword, 0, 0, 0, 0}, 10, "abc", 3, 0, 2000},
      {"first byte rule, nothing comes", {kMaxDword, kMaxDword, 300, 0, 0}, 10, "", 0, 250, 2000},
      {"first byte rule, bytes there", {kMaxDword, kMaxDword, 5000, 0, 0}, 10, "ab", 2, 0, 2500},
  };
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTimeouts(c.timeouts);
    ASSERT_EQ(pty.WriteMaster(c.waiting), c.waiting.size());
    ASSERT_TRUE(WaitQueued(c.waiting.size()));
    const auto start = Clock::now();
    const std::string got = Read(c.count);
    const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(got, c.waiting.substr(0, c.got));
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    SetTimeouts({kMaxDword, 0, 0, 0, 0});  // empty the queue for the next case, at once
    Read(64);
  }
}

TEST_F(PortOnPty, ReadReturnsWhenTheCountHasCome) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  SetTimeouts({0, 0, 5000, 0, 0});
  std::thread adapter([&] {
    std::this_thread::sleep_for(milliseconds(100));
    pty.WriteMaster("OK");
  });
  const auto start = Clock::now();
  const std::string got = Read(2);
  adapter.join();
  EXPECT_EQ(got, "OK");
  EXPECT_LT(Clock::now() - start, milliseconds(3000));
}

TEST_F(PortOnPty, WriteStopsAtItsTimeoutWhenNobodyReads) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  SetTimeouts({0, 0, 0, 0, 200});
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  uint32_t written = 0;
  const auto start = Clock::now();
  EXPECT_TRUE(api.WriteFile(handle, data.data(), data.size(), &written));
  const auto elapsed = Clock::now() - start;
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  EXPECT_GE(elapsed, milliseconds(150));
  EXPECT_LT(elapsed, milliseconds(2000));
  EXPECT_EQ(pty.DrainMaster(), data.substr(0, written));
}

TEST_F(PortOnPty, QueueServesBytesInOrderAndLeavesTheRestInTheKernel) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  ASSERT_TRUE(api.SetupComm(handle, 1000, 50));
  SetTimeouts({0, 0, 1000, 0, 0});
  std::string data(5000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
  ASSERT_EQ(pty.WriteMaster(data), data.size());
  ASSERT_TRUE(WaitQueued(1000));
  EXPECT_EQ(api.QueuedBytes(handle), 1000u);

  std::string got;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::string byte = Read(1);
    if (byte.empty()) break;
    got += byte;
  }
  EXPECT_EQ(got, data);
}

TEST_F(PortOnPty, QueueResizeKeepsWhatIsQueued) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  SetTimeouts({kMaxDword, 0, 0, 0, 0});
  ASSERT_EQ(pty.WriteMaster("0123456789"), 10u);
  ASSERT_TRUE(WaitQueued(10));
  EXPECT_EQ(Read(3), "012");
  ASSERT_TRUE(api.SetupComm(handle, 4, 0));  // smaller than what is queued
  EXPECT_EQ(api.QueuedBytes(handle), 7u);
  EXPECT_EQ(Read(100), "3456789");
}

TEST_F(PortOnPty, DeviceThatGoesAwayEndsEveryWait) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  SetTimeouts({0, 0, 0, 0, 0});  // no time-outs at all
  ASSERT_EQ(pty.WriteMaster("abc"), 3u);
  ASSERT_TRUE(WaitQueued(3));
  std::thread unplug([&] {
    std::this_thread::sleep_for(milliseconds(100));
    pty.CloseMaster();
  });
  const auto start = Clock::now();
  bool ok = true;
  const std::string got = Read(10, &ok);
  unplug.join();
  EXPECT_EQ(got, "abc");  // what was queued is not lost
  EXPECT_FALSE(ok);
  EXPECT_LT(Clock::now() - start, milliseconds(3000));

  EXPECT_EQ(Read(10, &ok), "");
  EXPECT_FALSE(ok);
  uint32_t written = 1;
  EXPECT_FALSE(api.WriteFile(handle, "x", 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(api.LastError(handle), EIO);
}

TEST_F(PortOnPty, FailedCallsKeepTheirSystemErrorPerHandle) {
  ASSERT_NE(OpenPort(), comm::kInvalidHandle);
  testpty::PtyPair other;
  testpty::LinkFolder otherLinks(kPortNumber + 1, other.SlavePath());
  comm::SetLinkFolders({links.Path(), otherLinks.Path()});
  const comm::Handle second = api.Open("COM" + std::to_string(kPortNumber + 1));
  ASSERT_NE(second, comm::kInvalidHandle);
  EXPECT_EQ(api.LastError(handle), 0);

  comm::DCB d;
  ASSERT_TRUE(api.GetCommState(handle, d));
  struct Case {
    const char* name;
    std::function<bool()> call;
    int error;
  };
  const Case cases[] = {
      {"rate without a termios form",
       [&] {
         comm::DCB bad = d;
         bad.BaudRate = 12345;
         return api.SetCommState(handle, bad);
       },
       EINVAL},
      {"RTS on a pseudo-terminal", [&] { return api.EscapeCommFunction(handle, comm::SETRTS); },
       ENOTTY},
      {"unknown escape code", [&] { return api.EscapeCommFunction(handle, 99); }, EINVAL},
      {"time-outs all MAXDWORD",
       [&] {
         return api.SetCommTimeouts(handle, {kMaxDword, kMaxDword, kMaxDword, 0, 0});
       },
       EINVAL},
      {"input queue of 0", [&] { return api.SetupComm(handle, 0, 0); }, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(api.LastError(handle), c.error);
    // A call that succeeds keeps the last failure's error; the other port has its own.
    EXPECT_TRUE(api.GetCommState(handle, d));
    EXPECT_EQ(api.LastError(handle), c.error);
    EXPECT_EQ(api.LastError(second), 0);
  }
  api.CloseHandle(second);
  EXPECT_EQ(api.LastError(second), EBADF);
}

TEST_F(PortOnPty, HandlesThatAreNoPortFail) {
  comm::DCB d;
  comm::COMMTIMEOUTS t;
  uint32_t n = 7;
  char byte = 0;
  EXPECT_FALSE(api.GetCommState(12345, d));
  EXPECT_FALSE(api.SetCommTimeouts(12345, t));
  EXPECT_FALSE(api.ReadFile(12345, &byte, 1, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(api.CloseHandle(12345));
  EXPECT_FALSE(api.CloseHandle(comm::kInvalidHandle));
  EXPECT_EQ(api.LastError(12345), EBADF);

  const comm::Handle probe = api.OpenProbe("COM5");
  ASSERT_NE(probe, comm::kInvalidHandle);
  EXPECT_FALSE(api.GetCommState(probe, d));
  EXPECT_FALSE(api.WriteFile(probe, "x", 1, &n));
  EXPECT_EQ(api.LastError(probe), EBADF);
  EXPECT_TRUE(api.CloseHandle(probe));
  EXPECT_FALSE(api.CloseHandle(probe));
}

}  // namespace
