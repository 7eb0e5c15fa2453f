// A comm layer whose probe answers from a set of port names, and that checks that no probe
// handle outlives the step that made it.
#pragma once

#include <set>
#include <string>

#include "serial/comm.h"

class FakeProbe : public comm::Api {
 public:
  std::set<std::string> openable;
  int probes = 0;
  int open = 0;         // probe handles not closed yet
  int maxOpen = 0;      // the most that were open at once

  comm::Handle Open(const std::string&) override { return comm::kInvalidHandle; }
  comm::Handle OpenProbe(const std::string& name) override {
    ++probes;
    if (!openable.count(name)) return comm::kInvalidHandle;
    ++open;
    if (open > maxOpen) maxOpen = open;
    return 1000 + probes;
  }
  bool CloseHandle(comm::Handle) override {
    --open;
    return true;
  }
  bool GetCommState(comm::Handle, comm::DCB&) override { return false; }
  bool SetCommState(comm::Handle, const comm::DCB&) override { return false; }
  bool GetCommTimeouts(comm::Handle, comm::COMMTIMEOUTS&) override { return false; }
  bool SetCommTimeouts(comm::Handle, const comm::COMMTIMEOUTS&) override { return false; }
  bool SetupComm(comm::Handle, uint32_t, uint32_t) override { return false; }
  bool EscapeCommFunction(comm::Handle, uint32_t) override { return false; }
  bool ReadFile(comm::Handle, void*, uint32_t, uint32_t* read) override {
    *read = 0;
    return false;
  }
  bool WriteFile(comm::Handle, const void*, uint32_t, uint32_t* written) override {
    *written = 0;
    return false;
  }
  uint32_t QueuedBytes(comm::Handle) override { return 0; }
};
