// A comm layer that records every call of the port object in order, with its values, and
// answers like a willing driver: the main window's start-up sequence is checked against it.
#pragma once

#include <string>
#include <vector>

#include "serial/comm.h"

class RecordingComm : public comm::Api {
 public:
  bool openFails = false;
  std::vector<std::string> calls;
  comm::DCB dcb;  // what the driver holds
  comm::COMMTIMEOUTS timeouts;
  bool closed = false;

  RecordingComm() {
    dcb.BaudRate = 115200;
    dcb.ByteSize = 7;
    dcb.Parity = 2;
    dcb.StopBits = 2;
    dcb.fAbortOnError = true;
    dcb.fOutxCtsFlow = true;
    dcb.XonChar = 0x11;
    timeouts = {5, 6, 7, 8, 9};
  }

  comm::Handle Open(const std::string& name) override {
    calls.push_back("Open " + name);
    return openFails ? comm::kInvalidHandle : 42;
  }
  comm::Handle OpenProbe(const std::string&) override { return comm::kInvalidHandle; }
  bool GetCommState(comm::Handle, comm::DCB& out) override {
    calls.push_back("GetCommState");
    out = dcb;
    return true;
  }
  bool SetCommState(comm::Handle, const comm::DCB& in) override {
    calls.push_back("SetCommState baud=" + std::to_string(in.BaudRate) + " parity=" + std::to_string(in.Parity) +
                    " stop=" + std::to_string(in.StopBits) + " bits=" + std::to_string(in.ByteSize) +
                    " abort=" + std::to_string(in.fAbortOnError));
    dcb = in;
    return true;
  }
  bool GetCommTimeouts(comm::Handle, comm::COMMTIMEOUTS& out) override {
    calls.push_back("GetCommTimeouts");
    out = timeouts;
    return true;
  }
  bool SetCommTimeouts(comm::Handle, const comm::COMMTIMEOUTS& in) override {
    calls.push_back("SetCommTimeouts " + std::to_string(in.ReadIntervalTimeout) + " " +
                    std::to_string(in.ReadTotalTimeoutMultiplier) + " " +
                    std::to_string(in.ReadTotalTimeoutConstant) + " " +
                    std::to_string(in.WriteTotalTimeoutMultiplier) + " " +
                    std::to_string(in.WriteTotalTimeoutConstant));
    timeouts = in;
    return true;
  }
  bool SetupComm(comm::Handle, uint32_t in, uint32_t out) override {
    calls.push_back("SetupComm " + std::to_string(in) + " " + std::to_string(out));
    return true;
  }
  bool EscapeCommFunction(comm::Handle, uint32_t code) override {
    calls.push_back("Escape " + std::to_string(code));
    return true;
  }
  bool ReadFile(comm::Handle, void*, uint32_t, uint32_t* read) override {
    *read = 0;
    return true;
  }
  bool WriteFile(comm::Handle, const void*, uint32_t count, uint32_t* written) override {
    calls.push_back("WriteFile " + std::to_string(count));
    *written = count;
    return true;
  }
  uint32_t QueuedBytes(comm::Handle) override { return 0; }
  bool CloseHandle(comm::Handle) override {
    calls.push_back("CloseHandle");
    closed = true;
    return true;
  }
};
