// Line settings as other programs leave a port behind (`stty start undef stop undef`, a
// program that zeroed its settings, a modem hung up with B0...), for tests that the port
// still takes the console's set-up from there.
#pragma once

#include <termios.h>

struct OddLine {
  const char* name;
  void (*change)(termios&);
};

inline constexpr OddLine kOddLines[] = {
    {"start and stop undefined", [](termios& t) { t.c_cc[VSTART] = t.c_cc[VSTOP] = 0; }},
    {"start and stop both 0x13", [](termios& t) { t.c_cc[VSTART] = t.c_cc[VSTOP] = 0x13; }},
    {"hung up (B0)",
     [](termios& t) {
       cfsetispeed(&t, B0);
       cfsetospeed(&t, B0);
     }},
    {"7 data bits, odd parity, two stop bits",
     [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CSTOPB; }},
    {"5 data bits, one and a half stop bits",
     [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS5 | CSTOPB; }},
    {"all zero", [](termios& t) { t = termios{}; }},
};
