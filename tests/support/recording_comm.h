// A recording fake of the communications layer: a willing driver with a device control
// block, time-outs and an input stream that the test sets, a probe that answers from a set
// of port names, and a log of every call in order with its values, for the port object's
// contract, the main window's start-up and the port dialog's probe.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "serial/comm.h"

class RecordingComm : public comm::Api {
 public:
  // The handle of the open port; probe handles are kFirstProbe and up, one per probe.
  static constexpr comm::Handle kPort = 42;
  static constexpr comm::Handle kFirstProbe = 1000;

  // What a driver might report: everything set to something, abort-on-error on.
  static comm::DCB DriverDcb();

  // The driver's state.
  comm::DCB dcb = DriverDcb();
  comm::COMMTIMEOUTS timeouts = {5, 6, 7, 8, 9};
  bool openFails = false;
  std::string input;   // bytes that reads deliver, in order
  std::string output;  // bytes written
  uint32_t queued = 0;
  // Runs before each GetCommState answers (a driver that changes between calls).
  std::function<void(comm::DCB&)> beforeGetState;
  // The port names that a probe finds openable.
  std::set<std::string> openable;

  // One line per call: "Open COM7", "GetCommState 42", "SetupComm 42 16000 50", ...
  std::vector<std::string> log;
  // Every device control block and every set of time-outs written, in order.
  std::vector<comm::DCB> statesSet;
  std::vector<comm::COMMTIMEOUTS> timeoutsSet;
  // Probes made, probe handles not closed yet, and the most that were open at once.
  int probes = 0;
  int probesOpen = 0;
  int maxProbesOpen = 0;

  comm::Handle Open(const std::string& name) override;
  comm::Handle OpenProbe(const std::string& name) override;
  bool GetCommState(comm::Handle h, comm::DCB& out) override;
  bool SetCommState(comm::Handle h, const comm::DCB& in) override;
  bool GetCommTimeouts(comm::Handle h, comm::COMMTIMEOUTS& out) override;
  bool SetCommTimeouts(comm::Handle h, const comm::COMMTIMEOUTS& in) override;
  bool SetupComm(comm::Handle h, uint32_t in, uint32_t out) override;
  bool EscapeCommFunction(comm::Handle h, uint32_t code) override;
  bool ReadFile(comm::Handle h, void* buffer, uint32_t count, uint32_t* read) override;
  bool WriteFile(comm::Handle h, const void* data, uint32_t count, uint32_t* written) override;
  uint32_t QueuedBytes(comm::Handle h) override;
  bool CloseHandle(comm::Handle h) override;

 private:
  void Log(const char* call, comm::Handle h, std::initializer_list<uint32_t> values = {});
};
