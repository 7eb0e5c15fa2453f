// The read command taking a 1 MiB burst from a pseudo-terminal into the editor pane:
// (a) a CR LF every 20 bytes into an empty pane, (b) the same with 8 MiB already in the pane,
// (c) a burst without any line break. Reports the throughput (the final second of silence
// that ends the command left out), checks the pane against the byte-by-byte rule, and
// reports the memory the process holds with 8 MiB in the pane.
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/console_on_pty.h"
#include "toolkit/memo.h"

namespace {

// Adapter-like replies: "41 0C 1A F8 00 3E" with a CR LF after it (20 bytes a line) or a
// blank; or, the worst case for wrapping, letters without any blank.
std::string Burst(const char* unit) {
  std::string s;
  s.reserve((1u << 20) + 32);
  while (s.size() < (1u << 20)) s += unit;
  s.resize(1u << 20);
  return s;
}

// The pane's text as the command's steps give it: each CR and each LF a line break.
std::string Expected(const std::string& pane, const std::string& reply) {
  std::string out = pane;
  for (char c : reply) {
    if (c == '\r' || c == '\n') out += "\r\n";
    else if (c != '\0') out += c;
  }
  return out;
}

long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

double Run(TMainForm* form, testpty::PtyPair& port, const std::string& start, const std::string& reply,
           bool* equal) {
  form->Memo1->Lines().SetTextStr(start);
  const std::string before = form->Memo1->Lines().GetTextStr();
  std::thread writer([&] { port.WriteMaster(reply, std::chrono::milliseconds(60000)); });
  QElapsedTimer t;
  t.start();
  form->Button1->click();
  const double seconds = (t.nsecsElapsed() / 1e9) - 1.0;  // the second of silence that ends it
  writer.join();
  *equal = form->Memo1->Lines().GetTextStr() == Expected(before, reply);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ConsoleOnPty console;
  TMainForm* form = console.form;
  testpty::PtyPair& port = console.port;
  if (!form->SerialPort) {
    std::fprintf(stderr, "the port did not open\n");
    return 1;
  }
  if (!std::getenv("READ_BENCH_HIDDEN")) form->show();
  QApplication::processEvents();

  const std::string lines = Burst("41 0C 1A F8 00 3E\r\n"), flat = Burst("41 0C 1A F8 00 3E "),
                    letters = Burst("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const char* only = std::getenv("READ_BENCH_ONLY");
  std::string big;
  while (big.size() < (8u << 20)) big += "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n";
  big.resize(8u << 20);

  struct Case {
    const char* name;
    const std::string* start;
    const std::string* reply;
  } cases[] = {{"(a) CR LF every 20 bytes, empty pane", nullptr, &lines},
               {"(b) the same, 8 MiB in the pane", &big, &lines},
               {"(c) no line break", nullptr, &flat},
               {"(d) no line break and no blank", nullptr, &letters}};
  double rate[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (only && *only - 'a' != i) continue;
    bool equal = false;
    const std::string empty;
    const double s = Run(form, port, cases[i].start ? *cases[i].start : empty, *cases[i].reply, &equal);
    rate[i] = 1.0 / s;  // MiB per second
    std::printf("%-40s %8.0f KiB/s  (%.3f s)  text %s\n", cases[i].name, rate[i] * 1024, s,
                equal ? "as the byte-by-byte rule gives" : "DIFFERS");
    if (i == 1) {
      std::printf("%-40s %8ld MiB resident, %ld MiB peak\n", "memory with 8 MiB in the pane",
                  StatusKiB("VmRSS:") / 1024, StatusKiB("VmHWM:") / 1024);
    }
  }
  std::printf("(b)/(a) = %.2f\n", rate[1] / rate[0]);
  return 0;
}
