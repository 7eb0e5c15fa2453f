// Pure helpers between the device control block and termios, testable without a device:
// the raw binary mode a port is opened in, and the DCB members that termios carries (speed,
// data bits, parity, stop bits, hardware and software flow control, XON/XOFF characters).
// The other members have no termios form; the caller keeps them.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

#include "serial/comm.h"

namespace comm::linemode {

// The termios speed of a rate in bits per second, for the rates that termios names.
std::optional<speed_t> SpeedOf(uint32_t rate);
// The rate of a termios speed, or 0 when it is none of the named ones.
uint32_t RateOf(speed_t speed);

// Raw binary mode: no byte converted or swallowed, no echo, no signals, no software flow
// control, the receiver on and modem status ignored, reads that never wait (VMIN = VTIME =
// 0). Speed, data bits, parity, stop bits and hardware flow control stay as they were.
void MakeRaw(termios& t);

// Overwrites the members of dcb that termios carries with what t says. dcb comes in with the
// values last set, so that details termios cannot tell apart (one-way RTS/CTS flow control, a
// rate without a termios name) come back as they were set. For any line without XON/XOFF
// flow control (an opened port's line has none), WriteDcb takes the block back unchanged.
void ReadDcb(const termios& t, DCB& dcb);

// Applies dcb to t. False, with t unchanged, when a value has no termios form or is invalid
// for the device control block (1.5 stop bits except with 5 data bits, 2 with 5, equal XON
// and XOFF characters with XON/XOFF flow control on, line controls out of range). Rate 0
// keeps the speed of a line whose speed has no rate (B0 and unnamed speeds), as ReadDcb
// reports such a line.
bool WriteDcb(const DCB& dcb, termios& t);

}  // namespace comm::linemode
