// A recording fake of the communications layer: a driver with a device control block,
// time-outs and an input stream that the test sets, and a log of every call in order with
// its values, for the port object's contract.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "serial/comm.h"

class FakeComm : public comm::Api {
 public:
  static constexpr comm::Handle kPort = 42;

  // The driver's state.
  comm::DCB dcb;
  comm::COMMTIMEOUTS timeouts;
  bool openFails = false;
  std::string input;   // bytes that reads deliver, in order
  std::string output;  // bytes written
  uint32_t queued = 0;
  // Runs before each GetCommState answers (a driver that changes between calls).
  std::function<void(comm::DCB&)> beforeGetState;

  // One line per call: "Open COM7", "GetCommState 42", "SetupComm 42 16000 50", ...
  std::vector<std::string> log;
  std::vector<comm::DCB> statesSet;
  std::vector<comm::COMMTIMEOUTS> timeoutsSet;

  comm::Handle Open(const std::string& name) override {
    log.push_back("Open " + name);
    return openFails ? comm::kInvalidHandle : kPort;
  }
  comm::Handle OpenProbe(const std::string& name) override {
    log.push_back("OpenProbe " + name);
    return openFails ? comm::kInvalidHandle : kPort + 1;
  }
  bool GetCommState(comm::Handle h, comm::DCB& out) override {
    Log("GetCommState", h);
    if (beforeGetState) beforeGetState(dcb);
    out = dcb;
    return true;
  }
  bool SetCommState(comm::Handle h, const comm::DCB& in) override {
    Log("SetCommState", h);
    statesSet.push_back(in);
    dcb = in;
    return true;
  }
  bool GetCommTimeouts(comm::Handle h, comm::COMMTIMEOUTS& out) override {
    Log("GetCommTimeouts", h);
    out = timeouts;
    return true;
  }
  bool SetCommTimeouts(comm::Handle h, const comm::COMMTIMEOUTS& in) override {
    Log("SetCommTimeouts", h);
    timeoutsSet.push_back(in);
    timeouts = in;
    return true;
  }
  bool SetupComm(comm::Handle h, uint32_t in, uint32_t out) override {
    Log("SetupComm", h, {in, out});
    return true;
  }
  bool EscapeCommFunction(comm::Handle h, uint32_t code) override {
    Log("EscapeCommFunction", h, {code});
    return true;
  }
  bool ReadFile(comm::Handle h, void* buffer, uint32_t count, uint32_t* read) override {
    Log("ReadFile", h, {count});
    const std::size_t n = std::min<std::size_t>(count, input.size());
    std::memcpy(buffer, input.data(), n);
    input.erase(0, n);
    *read = static_cast<uint32_t>(n);
    return true;
  }
  bool WriteFile(comm::Handle h, const void* data, uint32_t count, uint32_t* written) override {
    Log("WriteFile", h, {count});
    output.append(static_cast<const char*>(data), count);
    *written = count;
    return true;
  }
  uint32_t QueuedBytes(comm::Handle h) override {
    Log("QueuedBytes", h);
    return queued;
  }
  bool CloseHandle(comm::Handle h) override {
    Log("CloseHandle", h);
    return true;
  }

 private:
  void Log(const char* call, comm::Handle h, std::initializer_list<uint32_t> values = {}) {
    std::string line = std::string(call) + " " + std::to_string(h);
    for (uint32_t v : values) line += " " + std::to_string(v);
    log.push_back(line);
  }
};
