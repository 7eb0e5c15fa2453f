// The serial port object: see serial.h.
#include "serial/serial.h"

#include <algorithm>
#include <cstdio>
#include <string>

TSerial::TSerial(int portNumber, comm::Api& api)
    : Handle(comm::kInvalidHandle), PortNumber(portNumber), api_(api) {
  char name[8];
  const int length = std::snprintf(name, sizeof name, "COM%i", portNumber);
  // A cut name would open another port ("COM1000" for 10000): such a number has no port.
  const bool fits = length > 0 && length < static_cast<int>(sizeof name);
  if (fits) Handle = api_.Open(name);
  if (Handle == comm::kInvalidHandle) {
    const std::string shown = fits ? std::string(name) : "COM" + std::to_string(portNumber);
    throw Exception(ansi::FromUtf8("Sériový port ") + shown + ansi::FromUtf8(" nelze otevřít"));
  }
  GetState();
  SetState();
}

TSerial::~TSerial() { api_.CloseHandle(Handle); }

void TSerial::GetState() { api_.GetCommState(Handle, Dcb); }

void TSerial::SetState() {
  Dcb.fAbortOnError = false;
  api_.SetCommState(Handle, Dcb);
}

void TSerial::SetBaudRate(uint32_t rate) {
  GetState();
  Dcb.BaudRate = rate;
  SetState();
}

void TSerial::SetParity(uint8_t parity) {
  GetState();
  Dcb.Parity = parity;
  SetState();
}

void TSerial::SetStopBits(uint8_t stopBits) {
  GetState();
  Dcb.StopBits = stopBits;
  SetState();
}

void TSerial::SetByteSize(uint8_t byteSize) {
  GetState();
  Dcb.ByteSize = byteSize;
  SetState();
}

void TSerial::SetTimeout(uint32_t comm::COMMTIMEOUTS::*member, uint32_t ms) {
  api_.GetCommTimeouts(Handle, Timeouts);
  Timeouts.*member = ms;
  api_.SetCommTimeouts(Handle, Timeouts);
}

void TSerial::SetQueueSizes(uint32_t inQueue, uint32_t outQueue) {
  api_.SetupComm(Handle, inQueue, outQueue);
}

void TSerial::SetReadIntervalTimeout(uint32_t ms) { SetTimeout(&comm::COMMTIMEOUTS::ReadIntervalTimeout, ms); }

void TSerial::SetReadTotalTimeoutMultiplier(uint32_t ms) { SetTimeout(&comm::COMMTIMEOUTS::ReadTotalTimeoutMultiplier, ms); }

void TSerial::SetReadTotalTimeoutConstant(uint32_t ms) { SetTimeout(&comm::COMMTIMEOUTS::ReadTotalTimeoutConstant, ms); }

void TSerial::SetWriteTotalTimeoutMultiplier(uint32_t ms) { SetTimeout(&comm::COMMTIMEOUTS::WriteTotalTimeoutMultiplier, ms); }

void TSerial::SetWriteTotalTimeoutConstant(uint32_t ms) { SetTimeout(&comm::COMMTIMEOUTS::WriteTotalTimeoutConstant, ms); }

void TSerial::SetRTS(bool on) { api_.EscapeCommFunction(Handle, on ? comm::SETRTS : comm::CLRRTS); }

void TSerial::SetDTR(bool on) { api_.EscapeCommFunction(Handle, on ? comm::SETDTR : comm::CLRDTR); }

int TSerial::Write(const AnsiString& text) {
  uint32_t written = 0;
  api_.WriteFile(Handle, text.c_str(), static_cast<uint32_t>(text.size()), &written);
  return static_cast<int>(written);
}

int TSerial::Read(AnsiString& text, int count) {
  const int got = ReadBytes(text, count);
  text.resize(std::min(text.find('\0'), text.size()));  // up to the first NUL
  return got;
}

int TSerial::ReadBytes(AnsiString& bytes, int count) {
  const uint32_t asked = count > 0 ? static_cast<uint32_t>(count) : 0;
  bytes.resize(asked);
  uint32_t got = 0;
  api_.ReadFile(Handle, bytes.data(), asked, &got);
  bytes.resize(std::min(got, asked));
  return static_cast<int>(bytes.size());
}

int TSerial::ReadWithin(AnsiString& text, int count, uint32_t ms) {
  comm::COMMTIMEOUTS saved{};
  api_.GetCommTimeouts(Handle, saved);
  comm::COMMTIMEOUTS shorter = saved;
  shorter.ReadTotalTimeoutConstant = std::max<uint32_t>(1, std::min(ms, saved.ReadTotalTimeoutConstant));
  api_.SetCommTimeouts(Handle, shorter);
  const int got = Read(text, count);
  api_.SetCommTimeouts(Handle, saved);
  return got;
}

uint32_t TSerial::QueuedBytes() { return api_.QueuedBytes(Handle); }
