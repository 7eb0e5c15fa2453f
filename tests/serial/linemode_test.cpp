// The device control block against termios, without a device: the flags each setting
// gives, the values refused, the raw mode, and the details that only the kept block knows.
#include <gtest/gtest.h>

#include <cstring>

#include "serial/linemode.h"
#include "tests/serial/odd_lines.h"

namespace {

using namespace comm;

// A port as a driver might leave it: cooked, 19200 baud, 7 data bits, even parity, two stop
// bits, RTS/CTS.
termios CookedLine() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | INLCR | IGNCR | ISTRIP | INPCK | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN | EXTPROC;
  t.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 5;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  cfsetispeed(&t, B19200);
  cfsetospeed(&t, B19200);
  return t;
}

DCB Line(uint32_t rate, uint8_t size, uint8_t parity, uint8_t stop) {
  DCB d;
  d.BaudRate = rate;
  d.ByteSize = size;
  d.Parity = parity;
  d.StopBits = stop;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  return d;
}

TEST(LineMode, RawModeKeepsTheLineAndDropsAllProcessing) {
  termios t = CookedLine();
  linemode::MakeRaw(t);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | INLCR | IGNCR | ISTRIP | INPCK | BRKINT), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_lflag & EXTPROC, tcflag_t{EXTPROC});
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS),
            tcflag_t{CS7 | PARENB | CSTOPB | CRTSCTS});
  EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(LineMode, SettingsGiveTheirFlags) {
  struct Case {
    const char* name;
    DCB dcb;
    speed_t speed;
    tcflag_t cflag;  // among CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS
  };
  const Case cases[] = {
      {"9600 8N1", Line(9600, 8, NOPARITY, ONESTOPBIT), B9600, CS8},
      {"110 7O2", Line(110, 7, ODDPARITY, TWOSTOPBITS), B110, CS7 | PARENB | PARODD | CSTOPB},
      {"115200 6E1", Line(115200, 6, EVENPARITY, ONESTOPBIT), B115200, CS6 | PARENB},
      {"mark", Line(38400, 8, MARKPARITY, ONESTOPBIT), B38400, CS8 | PARENB | PARODD | CMSPAR},
      {"space", Line(57600, 8, SPACEPARITY, ONESTOPBIT), B57600, CS8 | PARENB | CMSPAR},
      {"5 bits 1.5 stop", Line(300, 5, NOPARITY, ONE5STOPBITS), B300, CS5 | CSTOPB},
      {"4000000", Line(4000000, 8, NOPARITY, ONESTOPBIT), B4000000, CS8},
  };
  constexpr tcflag_t kLine = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    termios t = CookedLine();
    ASSERT_TRUE(linemode::WriteDcb(c.dcb, t));
    EXPECT_EQ(t.c_cflag & kLine, c.cflag);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & HUPCL, tcflag_t{HUPCL});  // other flags untouched

    DCB back = c.dcb;
    back.BaudRate = 0;
    linemode::ReadDcb(t, back);
    EXPECT_EQ(back, c.dcb);
  }
}

TEST(LineMode, FlowControlMapsBothWays) {
  struct Case {
    const char* name;
    bool cts;
    uint8_t rts;
    bool outX, inX;
    tcflag_t cflag, iflag;
  };
  const Case cases[] = {
      {"none", false, RTS_CONTROL_ENABLE, false, false, 0, 0},
      {"RTS/CTS", true, RTS_CONTROL_HANDSHAKE, false, false, CRTSCTS, 0},
      {"CTS only", true, RTS_CONTROL_ENABLE, false, false, CRTSCTS, 0},
      {"RTS handshake only", false, RTS_CONTROL_HANDSHAKE, false, false, CRTSCTS, 0},
      {"toggle", false, RTS_CONTROL_TOGGLE, false, false, 0, 0},
      {"XON/XOFF", false, RTS_CONTROL_DISABLE, true, true, 0, IXON | IXOFF},
      {"XON/XOFF out", false, RTS_CONTROL_DISABLE, true, false, 0, IXON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DCB d = Line(9600, 8, NOPARITY, ONESTOPBIT);
    d.fOutxCtsFlow = c.cts;
    d.fRtsControl = c.rts;
    d.fOutX = c.outX;
    d.fInX = c.inX;
    d.XonChar = 0x01;
    d.XoffChar = 0x02;
    termios t = CookedLine();
    ASSERT_TRUE(linemode::WriteDcb(d, t));
    EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflag);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflag);
    EXPECT_EQ(t.c_cc[VSTART], 0x01);
    EXPECT_EQ(t.c_cc[VSTOP], 0x02);
    DCB back = d;
    linemode::ReadDcb(t, back);
    EXPECT_EQ(back, d);
  }
}

TEST(LineMode, WhatTermiosSaysWinsOverTheKeptBlock) {
  // A pseudo-terminal forces 8 data bits and no parity; RTS/CTS switched on from outside.
  termios t = CookedLine();
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CRTSCTS;
  DCB kept = Line(9600, 7, EVENPARITY, TWOSTOPBITS);
  linemode::ReadDcb(t, kept);
  EXPECT_EQ(kept.BaudRate, 19200u);
  EXPECT_EQ(kept.ByteSize, 8);
  EXPECT_EQ(kept.Parity, NOPARITY);
  EXPECT_EQ(kept.StopBits, ONESTOPBIT);
  EXPECT_TRUE(kept.fOutxCtsFlow);
  EXPECT_EQ(kept.fRtsControl, RTS_CONTROL_HANDSHAKE);
}

TEST(LineMode, WhatALineReportsWritesBackAsItIs) {
  // The block is what a freshly opened port keeps.
  for (const OddLine& c : kOddLines) {
    SCOPED_TRACE(c.name);
    termios t = CookedLine();
    linemode::MakeRaw(t);
    c.change(t);
    DCB d;
    d.fBinary = true;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    linemode::ReadDcb(t, d);
    const termios before = t;
    EXPECT_TRUE(linemode::WriteDcb(d, t));
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);

    // And a change of one member goes through from there.
    d.BaudRate = 9600;
    EXPECT_TRUE(linemode::WriteDcb(d, t));
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
  }
}

TEST(LineMode, ValuesWithoutATermiosFormAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    void (*change)(DCB&);
  };
  const Case cases[] = {
      {"rate 0", [](DCB& d) { d.BaudRate = 0; }},
      {"rate 14400", [](DCB& d) { d.BaudRate = 14400; }},
      {"rate 12345", [](DCB& d) { d.BaudRate = 12345; }},
      {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
      {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"2 stop bits with 5 data bits",
       [](DCB& d) {
         d.ByteSize = 5;
         d.StopBits = TWOSTOPBITS;
       }},
      {"DTR control 3", [](DCB& d) { d.fDtrControl = 3; }},
      {"RTS control 4", [](DCB& d) { d.fRtsControl = 4; }},
      {"XON equals XOFF with XON/XOFF on output",
       [](DCB& d) {
         d.fOutX = true;
         d.XoffChar = d.XonChar;
       }},
      {"XON equals XOFF with XON/XOFF on input",
       [](DCB& d) {
         d.fInX = true;
         d.XoffChar = d.XonChar;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DCB d = Line(9600, 8, NOPARITY, ONESTOPBIT);
    c.change(d);
    termios t = CookedLine();
    const termios before = t;
    EXPECT_FALSE(linemode::WriteDcb(d, t));
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
  }
}

}  // namespace
