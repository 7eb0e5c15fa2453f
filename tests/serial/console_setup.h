// The set-up that the main window gives a freshly opened port: 9600 baud, 8N1, queues of 16000
// and 50 bytes, time-outs 0/0/1000/2/0, RTS on, DTR off.
#pragma once

#include "serial/serial.h"

inline void ApplyConsoleSetUp(TSerial& port) {
  port.SetBaudRate(9600);
  port.SetParity(0);
  port.SetStopBits(0);
  port.SetByteSize(8);
  port.SetQueueSizes(16000, 50);
  port.SetReadIntervalTimeout(0);
  port.SetReadTotalTimeoutMultiplier(0);
  port.SetReadTotalTimeoutConstant(1000);
  port.SetWriteTotalTimeoutMultiplier(2);
  port.SetWriteTotalTimeoutConstant(0);
  port.SetRTS(true);
  port.SetDTR(false);
}
