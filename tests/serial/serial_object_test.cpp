// The port object's contract against a recording fake of the communications layer: the
// calls it makes, in order, with their values, and what it makes of their answers.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "console/startup.h"
#include "serial/serial.h"
#include "tests/support/recording_comm.h"

namespace {

using Log = std::vector<std::string>;
const std::string kPort = std::to_string(RecordingComm::kPort);

class SerialObject : public ::testing::Test {
 protected:
  SerialObject() { fake.timeouts = {11, 22, 33, 44, 55}; }
  std::unique_ptr<TSerial> OpenPort(int number = 7) {
    auto port = std::make_unique<TSerial>(number, fake);
    fake.log.clear();
    fake.statesSet.clear();
    return port;
  }
  RecordingComm fake;
};

TEST_F(SerialObject, OpeningWritesTheDriversBlockBackWithAbortOnErrorOff) {
  TSerial port(7, fake);
  EXPECT_EQ(fake.log, (Log{"Open COM7", "GetCommState " + kPort, "SetCommState " + kPort}));
  comm::DCB expected = RecordingComm::DriverDcb();
  expected.fAbortOnError = false;
  ASSERT_EQ(fake.statesSet.size(), 1u);
  EXPECT_EQ(fake.statesSet[0], expected);
  EXPECT_EQ(port.PortNumber, 7);
}

TEST_F(SerialObject, DestructionClosesTheHandle) {
  { TSerial port(7, fake); }
  EXPECT_EQ(fake.log.back(), "CloseHandle " + kPort);
}

TEST_F(SerialObject, PortThatDoesNotOpenThrowsNamingTheDeviceAndClosesNothing) {
  struct Case {
    int number;
    const char* name;
  };
  for (const Case& c : {Case{7, "COM7"}, Case{0, "COM0"}, Case{-1, "COM-1"}, Case{-999, "COM-999"},
                        Case{9999, "COM9999"}}) {
    SCOPED_TRACE(c.name);
    fake.log.clear();
    fake.openFails = true;
    try {
      TSerial port(c.number, fake);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // windows-1250: é = E9, ý = FD, ř = F8, í = ED
      EXPECT_EQ(e.Message(), std::string("S\xE9riov\xFD port ") + c.name + " nelze otev\xF8\xEDt");
    }
    EXPECT_EQ(fake.log, Log{std::string("Open ") + c.name});
  }
}

TEST_F(SerialObject, NumberWhoseNameDoesNotFitOpensNothing) {
  // "COM%i" of 10000 cut to seven characters would be COM1000, another port.
  for (int number : {10000, -1000, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(number);
    fake.log.clear();
    try {
      TSerial port(number, fake);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "S\xE9riov\xFD port COM" + std::to_string(number) + " nelze otev\xF8\xEDt");
    }
    EXPECT_TRUE(fake.log.empty());
  }
}

TEST_F(SerialObject, EachLineSetterChangesOnlyItsMemberAndClearsAbortOnError) {
  struct Case {
    const char* name;
    std::function<void(TSerial&)> set;
    std::function<void(comm::DCB&)> expect;
  };
  const Case cases[] = {
      {"BaudRate", [](TSerial& s) { s.SetBaudRate(9600); },
       [](comm::DCB& d) { d.BaudRate = 9600; }},
      {"Parity", [](TSerial& s) { s.SetParity(3); }, [](comm::DCB& d) { d.Parity = 3; }},
      {"StopBits", [](TSerial& s) { s.SetStopBits(1); }, [](comm::DCB& d) { d.StopBits = 1; }},
      {"ByteSize", [](TSerial& s) { s.SetByteSize(5); }, [](comm::DCB& d) { d.ByteSize = 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = OpenPort();
    // The driver changes between the calls: the setter must work on what it reports now.
    fake.dcb.XonLim = 100;
    fake.dcb.fAbortOnError = true;
    c.set(*port);
    EXPECT_EQ(fake.log, (Log{"GetCommState " + kPort, "SetCommState " + kPort}));
    comm::DCB expected = RecordingComm::DriverDcb();
    expected.XonLim = 100;
    expected.fAbortOnError = false;
    c.expect(expected);
    ASSERT_EQ(fake.statesSet.size(), 1u);
    EXPECT_EQ(fake.statesSet[0], expected);
    fake.dcb = RecordingComm::DriverDcb();
  }
}

TEST_F(SerialObject, EachTimeoutSetterChangesOnlyItsMember) {
  struct Case {
    const char* name;
    void (TSerial::*set)(uint32_t);
    comm::COMMTIMEOUTS expected;
  };
  const Case cases[] = {
      {"ReadInterval", &TSerial::SetReadIntervalTimeout, {9, 22, 33, 44, 55}},
      {"ReadMultiplier", &TSerial::SetReadTotalTimeoutMultiplier, {11, 9, 33, 44, 55}},
      {"ReadConstant", &TSerial::SetReadTotalTimeoutConstant, {11, 22, 9, 44, 55}},
      {"WriteMultiplier", &TSerial::SetWriteTotalTimeoutMultiplier, {11, 22, 33, 9, 55}},
      {"WriteConstant", &TSerial::SetWriteTotalTimeoutConstant, {11, 22, 33, 44, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = OpenPort();
    fake.timeouts = {11, 22, 33, 44, 55};
    fake.timeoutsSet.clear();
    ((*port).*c.set)(9);
    EXPECT_EQ(fake.log, (Log{"GetCommTimeouts " + kPort, "SetCommTimeouts " + kPort}));
    ASSERT_EQ(fake.timeoutsSet.size(), 1u);
    EXPECT_EQ(fake.timeoutsSet[0], c.expected);
  }
}

TEST_F(SerialObject, ModemLinesAndQueuesPassTheirCodes) {
  auto port = OpenPort();
  port->SetRTS(true);
  port->SetRTS(false);
  port->SetDTR(true);
  port->SetDTR(false);
  port->SetQueueSizes(16000, 50);
  EXPECT_EQ(fake.log,
            (Log{"EscapeCommFunction " + kPort + " 3", "EscapeCommFunction " + kPort + " 4",
                 "EscapeCommFunction " + kPort + " 5", "EscapeCommFunction " + kPort + " 6",
                 "SetupComm " + kPort + " 16000 50"}));
}

TEST_F(SerialObject, WriteSendsExactlyTheTextsBytesInOneCall) {
  auto port = OpenPort();
  EXPECT_EQ(port->Write(""), 0);
  const std::string text("01 00\r\0\xFF", 8);
  EXPECT_EQ(port->Write(text), 8);
  EXPECT_EQ(fake.log, (Log{"WriteFile " + kPort + " 0", "WriteFile " + kPort + " 8"}));
  EXPECT_EQ(fake.output, text);
}

TEST_F(SerialObject, ReadKeepsTheTextUpToTheFirstNulAndCountsEveryByte) {
  struct Case {
    const char* name;
    std::string input;
    int count;
    int result;
    std::string text;
  };
  const Case cases[] = {
      {"nothing came", "", 1, 0, ""},
      {"one byte", "A", 1, 1, "A"},
      {"a NUL byte", std::string(1, '\0'), 1, 1, ""},
      {"NUL among several", std::string("AB\0CD", 5), 5, 5, "AB"},
      {"fewer than asked", "xyz", 10, 3, "xyz"},
      {"more than asked", "abcdef", 4, 4, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = OpenPort();
    fake.input = c.input;
    AnsiString text = "held before";
    EXPECT_EQ(port->Read(text, c.count), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(fake.log, Log{"ReadFile " + kPort + " " + std::to_string(c.count)});
  }
}

TEST_F(SerialObject, QueuedBytesAsksTheLayer) {
  auto port = OpenPort();
  fake.queued = 17;
  EXPECT_EQ(port->QueuedBytes(), 17u);
}

// The console's set-up right after opening: line 9600 8N1, queues, time-outs, RTS on, DTR off.
TEST_F(SerialObject, ConsoleSetUpSequence) {
  fake.dcb.fAbortOnError = false;
  TSerial port(3, fake);
  SetUpPort(port);

  const std::string h = " " + kPort;
  Log expected = {"Open COM3", "GetCommState" + h, "SetCommState" + h};
  for (int i = 0; i < 4; ++i)
    expected.insert(expected.end(), {"GetCommState" + h, "SetCommState" + h});
  expected.push_back("SetupComm" + h + " 16000 50");
  for (int i = 0; i < 5; ++i)
    expected.insert(expected.end(), {"GetCommTimeouts" + h, "SetCommTimeouts" + h});
  expected.insert(expected.end(),
                  {"EscapeCommFunction" + h + " 3", "EscapeCommFunction" + h + " 6"});
  EXPECT_EQ(fake.log, expected);

  comm::DCB line = RecordingComm::DriverDcb();
  line.fAbortOnError = false;
  line.BaudRate = 9600;
  line.Parity = 0;
  line.StopBits = 0;
  line.ByteSize = 8;
  EXPECT_EQ(fake.dcb, line);
  EXPECT_EQ(fake.timeouts, (comm::COMMTIMEOUTS{0, 0, 1000, 2, 0}));
}

}  // namespace
