// The thin communications layer under the port object and the port dialog's probe: the
// Windows communications calls (open, device control block, time-outs, queue sizes, escape
// functions, synchronous read and write, close) with their documented semantics, carried
// out on Linux termios. The records and constants are our own definitions of the Windows
// ones. Everything above this layer calls the abstract `comm::Api`, so tests can put a
// recording fake in its place; `comm::System()` is the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace comm {

// A port or probe handle; kInvalidHandle when an open or probe failed.
using Handle = int;
inline constexpr Handle kInvalidHandle = -1;

inline constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

// Parity codes of DCB::Parity.
inline constexpr uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3,
                         SPACEPARITY = 4;
// Stop-bit codes of DCB::StopBits.
inline constexpr uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
// DCB::fDtrControl and DCB::fRtsControl.
inline constexpr uint8_t DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr uint8_t RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                         RTS_CONTROL_TOGGLE = 3;

// Codes of EscapeCommFunction.
inline constexpr uint32_t SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6,
                          SETBREAK = 8, CLRBREAK = 9;

// The device control block: line settings, flow control and special characters. The flag
// bits of the Windows record are bool members here (the two line controls a small number).
struct DCB {
  uint32_t BaudRate = 0;  // bits per second
  bool fBinary = false;
  bool fParity = false;  // parity checking
  bool fOutxCtsFlow = false;
  bool fOutxDsrFlow = false;
  uint8_t fDtrControl = 0;  // DTR_CONTROL_*
  bool fDsrSensitivity = false;
  bool fTXContinueOnXoff = false;
  bool fOutX = false;  // XON/XOFF on output
  bool fInX = false;   // XON/XOFF on input
  bool fErrorChar = false;
  bool fNull = false;
  uint8_t fRtsControl = 0;  // RTS_CONTROL_*
  bool fAbortOnError = false;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 0;  // data bits
  uint8_t Parity = 0;    // *PARITY
  uint8_t StopBits = 0;  // *STOPBIT*
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;

  bool operator==(const DCB&) const = default;
};

// The five time-outs, in milliseconds (the multipliers in milliseconds per byte).
struct COMMTIMEOUTS {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;

  bool operator==(const COMMTIMEOUTS&) const = default;
};

class Api {
 public:
  virtual ~Api();

  // Opens the device named deviceName ("COM" and a decimal number) for exclusive reading and
  // writing, in raw binary mode with the driver's line settings; kInvalidHandle when there is
  // no such device or it cannot be had now (held by another program, no permission, ...).
  virtual Handle Open(const std::string& deviceName) = 0;

  // Answers whether Open would succeed now, without opening the device: a handle that holds
  // no device (close it with CloseHandle), or kInvalidHandle.
  virtual Handle OpenProbe(const std::string& deviceName) = 0;

  // Reads the port's device control block; false when the handle is no open port.
  virtual bool GetCommState(Handle handle, DCB& dcb) = 0;
  // Writes the device control block; false, with nothing changed, when a value cannot be set.
  virtual bool SetCommState(Handle handle, const DCB& dcb) = 0;

  virtual bool GetCommTimeouts(Handle handle, COMMTIMEOUTS& timeouts) = 0;
  virtual bool SetCommTimeouts(Handle handle, const COMMTIMEOUTS& timeouts) = 0;

  // Sets the sizes of the driver's input and output queues in bytes.
  virtual bool SetupComm(Handle handle, uint32_t inQueue, uint32_t outQueue) = 0;

  // One of the escape codes above (modem lines, break, XON/XOFF state).
  virtual bool EscapeCommFunction(Handle handle, uint32_t code) = 0;

  // Synchronous read of up to count bytes under the port's read time-outs; *read gets the
  // number of bytes placed in buffer, also when the call fails.
  virtual bool ReadFile(Handle handle, void* buffer, uint32_t count, uint32_t* read) = 0;
  // Synchronous write of count bytes under the port's write time-outs; *written gets the
  // number of bytes that went out, also when the call fails.
  virtual bool WriteFile(Handle handle, const void* data, uint32_t count, uint32_t* written) = 0;

  // The number of bytes that a read can take at once without waiting (bytes that have come
  // are taken into the input queue first, without waiting, when it is half empty or more).
  virtual uint32_t QueuedBytes(Handle handle) = 0;

  // Closes a port or releases a probe handle; false for a handle that is neither.
  virtual bool CloseHandle(Handle handle) = 0;

  // The system error (an errno value) of the last call on the port that failed, 0 while none
  // has; EBADF for a handle that is no open port. For kInvalidHandle: the error of the last
  // Open or OpenProbe that failed (ENOENT no such device, ENODEV not a serial device, EBUSY in
  // use, EACCES no permission, ...). A layer that keeps no errors answers 0.
  virtual int LastError(Handle handle);
};

// The real implementation on termios; one per process. It serves one thread: the program's
// GUI thread makes every call, and nothing in it locks. An Open that fails writes one line to
// standard error naming the port, its device and the reason; a probe stays silent.
Api& System();

// The folders in which System() looks for a link named "COM<n>" before its fixed table, in
// order. Tests point it at folders of their own; the default is DefaultLinkFolders().
void SetLinkFolders(std::vector<std::string> folders);

// The user's folder ~/.config/obdii-diagnostika/ports (home from the password database),
// then /etc/obdii-diagnostika/ports.
std::vector<std::string> DefaultLinkFolders();

}  // namespace comm
