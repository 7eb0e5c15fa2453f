// The recording fake of the communications layer: see recording_comm.h.
#include "tests/support/recording_comm.h"

#include <algorithm>
#include <cstring>

comm::DCB RecordingComm::DriverDcb() {
  comm::DCB d;
  d.BaudRate = 115200;
  d.fBinary = true;
  d.fParity = true;
  d.fOutxCtsFlow = true;
  d.fDtrControl = comm::DTR_CONTROL_ENABLE;
  d.fRtsControl = comm::RTS_CONTROL_HANDSHAKE;
  d.fTXContinueOnXoff = true;
  d.fAbortOnError = true;
  d.XonLim = 2048;
  d.XoffLim = 512;
  d.ByteSize = 7;
  d.Parity = comm::EVENPARITY;
  d.StopBits = comm::TWOSTOPBITS;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.EofChar = 0x1A;
  return d;
}

comm::Handle RecordingComm::Open(const std::string& name) {
  log.push_back("Open " + name);
  return openFails ? comm::kInvalidHandle : kPort;
}

comm::Handle RecordingComm::OpenProbe(const std::string& name) {
  log.push_back("OpenProbe " + name);
  ++probes;
  if (!openable.count(name)) return comm::kInvalidHandle;
  maxProbesOpen = std::max(maxProbesOpen, ++probesOpen);
  return kFirstProbe + probes;
}

bool RecordingComm::GetCommState(comm::Handle h, comm::DCB& out) {
  Log("GetCommState", h);
  if (beforeGetState) beforeGetState(dcb);
  out = dcb;
  return true;
}

bool RecordingComm::SetCommState(comm::Handle h, const comm::DCB& in) {
  Log("SetCommState", h);
  statesSet.push_back(in);
  dcb = in;
  return true;
}

bool RecordingComm::GetCommTimeouts(comm::Handle h, comm::COMMTIMEOUTS& out) {
  Log("GetCommTimeouts", h);
  out = timeouts;
  return true;
}

bool RecordingComm::SetCommTimeouts(comm::Handle h, const comm::COMMTIMEOUTS& in) {
  Log("SetCommTimeouts", h);
  timeoutsSet.push_back(in);
  timeouts = in;
  return true;
}

bool RecordingComm::SetupComm(comm::Handle h, uint32_t in, uint32_t out) {
  Log("SetupComm", h, {in, out});
  return true;
}

bool RecordingComm::EscapeCommFunction(comm::Handle h, uint32_t code) {
  Log("EscapeCommFunction", h, {code});
  return true;
}

bool RecordingComm::ReadFile(comm::Handle h, void* buffer, uint32_t count, uint32_t* read) {
  Log("ReadFile", h, {count});
  const std::size_t n = std::min<std::size_t>(count, input.size());
  std::memcpy(buffer, input.data(), n);
  input.erase(0, n);
  *read = static_cast<uint32_t>(n);
  return true;
}

bool RecordingComm::WriteFile(comm::Handle h, const void* data, uint32_t count, uint32_t* written) {
  Log("WriteFile", h, {count});
  output.append(static_cast<const char*>(data), count);
  *written = count;
  return true;
}

uint32_t RecordingComm::QueuedBytes(comm::Handle h) {
  Log("QueuedBytes", h);
  return queued;
}

bool RecordingComm::CloseHandle(comm::Handle h) {
  Log("CloseHandle", h);
  if (h != kPort) --probesOpen;  // any other handle counts as a probe's, so a stray close shows
  return true;
}

void RecordingComm::Log(const char* call, comm::Handle h, std::initializer_list<uint32_t> values) {
  std::string line = std::string(call) + " " + std::to_string(h);
  for (uint32_t v : values) line += " " + std::to_string(v);
  log.push_back(line);
}
