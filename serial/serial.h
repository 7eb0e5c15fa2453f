// The serial port object: owns one open port "COM<n>" and offers what the console needs on
// it - line settings, queue sizes, the five time-outs, RTS and DTR, writing a text and
// reading bytes into a text. Each operation is a short sequence of communications calls on
// the caller's thread; none looks at their results after the open, and no byte is converted.
#pragma once

#include <cstdint>

#include "base/ansi.h"
#include "base/exceptions.h"
#include "base/object.h"
#include "serial/comm.h"

class TSerial : public TObject {
 public:
  // Opens the device "COM<portNumber>" and writes its device control block back with
  // abort-on-error off. Throws Exception "Sériový port COM<n> nelze otevřít" when the port
  // cannot be opened, or when its name does not fit the seven characters of a device name.
  explicit TSerial(int portNumber, comm::Api& api = comm::System());
  // Closes the port.
  ~TSerial() override;
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  // Line settings: each reads the device control block, changes its one member, clears
  // abort-on-error and writes the block back. Values pass unchecked, as Windows codes them.
  void SetBaudRate(uint32_t rate);
  void SetParity(uint8_t parity);      // 0 none, 1 odd, 2 even, 3 mark, 4 space
  void SetStopBits(uint8_t stopBits);  // 0 one, 1 one and a half, 2 two
  void SetByteSize(uint8_t byteSize);  // data bits

  // The driver's input and output queue sizes in bytes.
  void SetQueueSizes(uint32_t inQueue, uint32_t outQueue);

  // Time-outs: each reads the five, changes its one and writes them back (milliseconds; the
  // multipliers in milliseconds per byte).
  void SetReadIntervalTimeout(uint32_t ms);
  void SetReadTotalTimeoutMultiplier(uint32_t ms);
  void SetReadTotalTimeoutConstant(uint32_t ms);
  void SetWriteTotalTimeoutMultiplier(uint32_t ms);
  void SetWriteTotalTimeoutConstant(uint32_t ms);

  void SetRTS(bool on);
  void SetDTR(bool on);

  // Writes exactly the text's bytes in one call; returns the number written.
  int Write(const AnsiString& text);

  // One read of up to count bytes under the time-outs. text becomes the bytes read up to the
  // first NUL (empty when none came); returns the number of bytes read, NUL bytes included.
  int Read(AnsiString& text, int count);

  // The same read, every byte read kept (NUL bytes included).
  int ReadBytes(AnsiString& bytes, int count);

  // The same read, but waiting at most `ms` (at least 1) in all: the total read time-out is
  // cut to `ms` for this one call and restored after it.
  int ReadWithin(AnsiString& text, int count, uint32_t ms);

  // The number of bytes that a read can take at once without waiting.
  uint32_t QueuedBytes();

 private:
  void GetState();  // the driver's device control block into Dcb
  void SetState();  // Dcb back to the driver, abort-on-error cleared
  // Reads the time-outs, changes the one member and writes them back.
  void SetTimeout(uint32_t comm::COMMTIMEOUTS::*member, uint32_t ms);

  comm::Handle Handle;

 public:
  const int PortNumber;

 private:
  comm::DCB Dcb{};
  comm::COMMTIMEOUTS Timeouts{};
  comm::Api& api_;
};
