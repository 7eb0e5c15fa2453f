// The read command taking bursts from a pseudo-terminal into the editor pane, against the
// floor of Qt itself: one insertText of the same text into a plain QPlainTextEdit of the
// pane's font, size and wrap mode, measured in the same run.
//   (a) a CR LF every 19 bytes ("41 0C 1A F8 00 3E" and CR LF), empty pane
//   (b) the same with 8 MiB already in the pane
//   (c) no line break, words with blanks; (d) no blank at all; C, D: the same, 4 MiB
//   (e) a short reply: how long after its arrival each byte is on screen (painted)
//   (f) 960 bytes a second (9600 baud) onto a line already 1 MiB long: CPU share
// Times are the GUI thread's CPU time (getrusage), so the second of silence that ends the
// command and the load of other processes on the machine count for nothing. Every case checks
// the pane against the byte-by-byte rule. The memory the process holds with 8 MiB in the
// pane, after a burst onto it, and after an empty load.txt, is reported first.
//
// READ_BENCH_ONLY: the letters of the cases to run (default "abcdCDef"); READ_BENCH_RUNS:
// runs of each case after one run not counted (default 3); READ_BENCH_SLOW_SECONDS: length of (f)
// (default 60); READ_BENCH_SLOW_RUNS: runs of (f) (default 1).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/console_on_pty.h"
#include "tests/support/boxes.h"
#include "toolkit/memo.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeat(const char* unit, std::size_t size) {
  std::string s;
  s.reserve(size + 64);
  while (s.size() < size) s += unit;
  s.resize(size);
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

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Spread {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  std::string Text(const char* format) const {
    if (values.empty()) return "-";
    char buffer[128];
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(buffer, sizeof buffer, f.c_str(), *lo, Median(), *hi);
    return buffer;
  }
};

// Records when the pane was painted and how much text it held then.
class PaintLog : public QObject {
 public:
  explicit PaintLog(TMemo* pane) : pane_(pane) { pane->viewport()->installEventFilter(this); }
  ~PaintLog() override { pane_->viewport()->removeEventFilter(this); }
  std::vector<std::pair<Clock::time_point, std::size_t>> paints;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) paints.emplace_back(Clock::now(), pane_->Lines().TextLength());
    return false;
  }

 private:
  TMemo* pane_;
};

class Bench {
 public:
  Bench(TMainForm* form, testpty::PtyPair& port) : form_(form), port_(port) {}

  // One read command over `reply` (written at once) onto `start`: GUI thread CPU seconds.
  double Ours(const std::string& start, const std::string& reply, bool* equal) {
    TMemoStrings& lines = form_->Memo1->Lines();
    lines.SetTextStr(start);
    lines.GetCount();
    QApplication::processEvents();
    const std::string before = lines.GetTextStr();
    std::thread writer([&] { port_.WriteMaster(reply, std::chrono::milliseconds(120000)); });
    const double cpu = ThreadCpuSeconds();
    form_->Button1->click();
    const double used = ThreadCpuSeconds() - cpu;
    writer.join();
    *equal = lines.GetTextStr() == Expected(before, reply);
    return used;
  }

  // One read command over `reply` (written at once) onto what the pane holds, nothing else.
  void Read(const std::string& reply) {
    std::thread writer([&] { port_.WriteMaster(reply, std::chrono::milliseconds(120000)); });
    form_->Button1->click();
    writer.join();
  }

  // One insertText of the reply's text at the end of a plain QPlainTextEdit holding `start`,
  // of the pane's font, size and wrap mode, and the repaint that shows its end.
  double Floor(const std::string& start, const std::string& reply) {
    TMemo* pane = form_->Memo1;
    QPlainTextEdit edit;
    edit.setWindowFlag(Qt::FramelessWindowHint);
    edit.setFont(pane->font());
    edit.setFixedSize(pane->size());
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setWordWrapMode(pane->wordWrapMode());
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setUndoRedoEnabled(false);
    edit.show();
    edit.setPlainText(ansi::Decode(Expected("", start)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QApplication::processEvents();
    const QString text = ansi::Decode(Expected("", reply)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const double cpu = ThreadCpuSeconds();
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    edit.repaint();
    return ThreadCpuSeconds() - cpu;
  }

  // A short reply written in three pieces a few milliseconds apart, after the command has
  // started: the longest time from a byte's arrival to the first paint that shows it, and
  // the time from the last byte to the end of the command.
  void Latency(double* worstMs, double* endMs, bool* equal) {
    TMemoStrings& lines = form_->Memo1->Lines();
    lines.SetTextStr("");
    QApplication::processEvents();
    const std::string pieces[] = {"41 0C 1A", " F8 00 3E\r", "\r>"};
    std::string reply;
    for (const std::string& p : pieces) reply += p;
    std::vector<std::pair<Clock::time_point, std::size_t>> written;  // time, shown length due
    std::mutex mutex;
    PaintLog log(form_->Memo1);
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::size_t due = 0;
      for (const std::string& p : pieces) {
        port_.WriteMaster(p);
        due += Expected("", p).size();
        std::lock_guard lock(mutex);
        written.emplace_back(Clock::now(), due);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
    form_->Button1->click();
    const Clock::time_point ended = Clock::now();
    writer.join();
    *equal = lines.GetTextStr() == Expected("", reply);
    *worstMs = 0;
    for (const auto& [at, due] : written) {
      double ms = 1e6;  // not shown before the command ended
      for (const auto& [paintedAt, shown] : log.paints)
        if (shown >= due && paintedAt >= at) {
          ms = std::chrono::duration<double, std::milli>(paintedAt - at).count();
          break;
        }
      *worstMs = std::max(*worstMs, ms);
    }
    *endMs = std::chrono::duration<double, std::milli>(ended - written.back().first).count();
  }

  // `seconds` of 960 bytes a second onto a line of 1 MiB: the GUI thread's CPU share.
  double Slow(int seconds, bool* equal) {
    TMemoStrings& lines = form_->Memo1->Lines();
    const std::string start = Repeat("41 0C 1A F8 00 3E ", 1u << 20);
    lines.SetTextStr(start);
    lines.GetCount();
    QApplication::processEvents();
    const std::string reply = Repeat("41 0C 1A F8 00 3E ", static_cast<std::size_t>(960 * seconds));
    std::thread writer([&] {
      const Clock::time_point begin = Clock::now();
      for (std::size_t i = 0; i < reply.size(); ++i) {
        std::this_thread::sleep_until(begin + std::chrono::microseconds(i * 1000000 / 960));
        port_.WriteMaster(std::string_view(reply).substr(i, 1));
      }
    });
    QElapsedTimer wall;
    wall.start();
    const double cpu = ThreadCpuSeconds();
    form_->Button1->click();
    const double used = ThreadCpuSeconds() - cpu;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9 - 1.0;
    writer.join();
    *equal = lines.GetTextStr() == Expected(start, reply);
    return used / elapsed;
  }

 private:
  TMainForm* form_;
  testpty::PtyPair& port_;
};

const char* Verdict(bool equal) { return equal ? "as the byte-by-byte rule gives" : "DIFFERS"; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  ConsoleOnPty console;
  TMainForm* form = console.form;
  if (!form->SerialPort) {
    std::fprintf(stderr, "the port did not open\n");
    return 1;
  }
  form->show();
  QApplication::processEvents();
  BoxRecorder boxes;  // the load command's message box
  Bench bench(form, console.port);

  const std::string selected = std::getenv("READ_BENCH_ONLY") ? std::getenv("READ_BENCH_ONLY") : "abcdCDef";
  const int runs = std::getenv("READ_BENCH_RUNS") ? std::atoi(std::getenv("READ_BENCH_RUNS")) : 3;
  const int slowSeconds =
      std::getenv("READ_BENCH_SLOW_SECONDS") ? std::atoi(std::getenv("READ_BENCH_SLOW_SECONDS")) : 60;
  const int slowRuns = std::getenv("READ_BENCH_SLOW_RUNS") ? std::atoi(std::getenv("READ_BENCH_SLOW_RUNS")) : 1;
  const bool any = selected.find_first_of("abcdCD") != std::string::npos;

  const std::size_t MiB = 1u << 20;
  const std::string big = Repeat("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n", 8 * MiB);
  const std::string lines19 = Repeat("41 0C 1A F8 00 3E\r\n", MiB);
  if (any) {
    // Memory: 8 MiB in the pane, then 1 MiB more read in a burst, then an empty load.txt.
    const long empty = StatusKiB("VmRSS:");
    TMemoStrings& lines = form->Memo1->Lines();
    lines.SetTextStr(big);
    lines.GetCount();
    form->Memo1->repaint();
    const long full = StatusKiB("VmRSS:");
    bench.Read(lines19);  // no copy of the text made before the figure is taken
    const long read = StatusKiB("VmRSS:");
    const bool equal = lines.GetTextStr() == Expected(big, lines19);
    std::ofstream("load.txt").close();
    form->Button3->click();
    QApplication::processEvents();
    const long emptied = StatusKiB("VmRSS:");
    const auto perMiB = [&](long kib, double text) {
      char buffer[96];
      std::snprintf(buffer, sizeof buffer, "%.1f MiB per MiB of text, %.1f above the empty pane", kib / 1024.0 / text,
                    (kib - empty) / 1024.0 / text);
      return std::string(buffer);
    };
    std::printf("memory (target at most 8 MiB per MiB of text, most handed back): %ld MiB resident with an "
                "empty pane; %ld MiB with 8 MiB in it (%s); %ld MiB after a 1 MiB burst onto it (%s, text %s); "
                "%ld MiB after loading an empty load.txt (%.0f %% above the empty pane handed back; %s)\n",
                empty / 1024, full / 1024, perMiB(full, 8).c_str(), read / 1024, perMiB(read, 9).c_str(),
                Verdict(equal), emptied / 1024, 100.0 * (read - emptied) / std::max(1L, read - empty),
                boxes.texts().empty() ? "no message" : boxes.texts().back().c_str());
    std::fflush(stdout);
  }

  struct Case {
    char letter;
    const char* name;
    std::string start, reply;
    double target;  // the most the ratio to the floor may be
  };
  std::vector<Case> cases;
  cases.push_back({'a', "(a) CR LF every 19 bytes, empty pane", "", lines19, 1.3});
  cases.push_back({'b', "(b) the same, 8 MiB in the pane", big, lines19, 1.3});
  cases.push_back({'c', "(c) no line break, words with blanks", "", Repeat("41 0C 1A F8 00 3E ", MiB), 1.5});
  cases.push_back({'d', "(d) no line break, no blank", "", Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ", MiB), 1.5});
  cases.push_back({'C', "(c) grown to 4 MiB", "", Repeat("41 0C 1A F8 00 3E ", 4 * MiB), 1.5});
  cases.push_back({'D', "(d) grown to 4 MiB", "", Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4 * MiB), 1.5});

  std::map<char, Spread> ours, floors, ratios;
  std::printf("%-40s %-26s %-26s %s\n", "CPU seconds, min / median / max", "read command", "Qt floor",
              "ratio to the floor (target)");
  for (const Case& c : cases) {
    if (selected.find(c.letter) == std::string::npos) continue;
    bool allEqual = true;
    bool warm = false;
    bench.Ours(c.start, c.reply, &warm);  // caches and allocator warmed up, not counted
    bench.Floor(c.start, c.reply);
    for (int r = 0; r < runs; ++r) {
      bool equal = false;
      const double mine = bench.Ours(c.start, c.reply, &equal);
      allEqual = allEqual && equal;
      const double floor = bench.Floor(c.start, c.reply);
      ours[c.letter].Add(mine);
      floors[c.letter].Add(floor);
      ratios[c.letter].Add(mine / floor);
    }
    std::printf("%-40s %-26s %-26s %-18s (%.1f)  text %s\n", c.name, ours[c.letter].Text("%.3f").c_str(),
                floors[c.letter].Text("%.3f").c_str(), ratios[c.letter].Text("%.2f").c_str(), c.target,
                Verdict(allEqual));
    std::fflush(stdout);
  }
  // Of the medians, and of the minima, which a busy machine disturbs least; the floor's own
  // beside ours, for what Qt itself does.
  const auto both = [&](char x, char y) { return ours.count(x) && ours.count(y); };
  const auto quotient = [](std::map<char, Spread>& m, char x, char y) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f (minima %.2f)", m[x].Median() / m[y].Median(),
                  m[x].Min() / m[y].Min());
    return std::string(buffer);
  };
  if (both('a', 'b'))
    std::printf("(b)/(a) throughput = %s, target at least 0.9; the Qt floor's own %s\n",
                quotient(ours, 'a', 'b').c_str(), quotient(floors, 'a', 'b').c_str());
  if (both('c', 'C'))
    std::printf("(c) 4 MiB / 1 MiB = %s, target at most 4.5; the Qt floor's own %s\n",
                quotient(ours, 'C', 'c').c_str(), quotient(floors, 'C', 'c').c_str());
  if (both('d', 'D'))
    std::printf("(d) 4 MiB / 1 MiB = %s, target at most 4.5; the Qt floor's own %s\n",
                quotient(ours, 'D', 'd').c_str(), quotient(floors, 'D', 'd').c_str());

  if (selected.find('e') != std::string::npos) {
    Spread worst, end;
    bool allEqual = true;
    for (int r = 0; r < std::max(runs, 5); ++r) {
      double w = 0, e = 0;
      bool equal = false;
      bench.Latency(&w, &e, &equal);
      worst.Add(w);
      end.Add(e);
      allEqual = allEqual && equal;
    }
    std::printf("(e) short reply: a byte on screen at most %s ms after its arrival (target 100); the command ends "
                "%s ms after the last byte; text %s\n",
                worst.Text("%.1f").c_str(), end.Text("%.0f").c_str(), Verdict(allEqual));
  }
  if (selected.find('f') != std::string::npos) {
    Spread share;
    bool allEqual = true;
    for (int r = 0; r < slowRuns; ++r) {
      bool equal = false;
      share.Add(bench.Slow(slowSeconds, &equal) * 100);
      allEqual = allEqual && equal;
    }
    std::printf("(f) 960 B/s for %d s onto a 1 MiB line: %s %% of a core (target under 10); text %s\n",
                slowSeconds, share.Text("%.1f").c_str(), Verdict(allEqual));
  }
  return 0;
}
