// The port dialog's list rebuild: OpenProbe and CloseHandle for COM1 to COM256, as the
// dialog does on every show and drop-down; and the scan for other processes that have a
// device open, which a probe of each present real serial device makes.
// Run: <build>/bench/serial/serial_bench
#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "serial/comm.h"
#include "serial/locks.h"

namespace {

int Rebuild() {
  comm::Api& api = comm::System();
  int listed = 0;
  for (int number = 1; number <= 256; ++number) {
    char name[8];
    std::snprintf(name, sizeof name, "COM%i", number);
    const comm::Handle probe = api.OpenProbe(name);
    if (probe != comm::kInvalidHandle) {
      ++listed;
      api.CloseHandle(probe);
    }
  }
  return listed;
}

// Pseudo-terminals linked as ports in a temporary folder.
struct PtyPorts {
  explicit PtyPorts(const std::vector<int>& numbers) {
    std::string pattern = (std::filesystem::temp_directory_path() / "obd-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    for (int number : numbers) {
      int master = -1, slave = -1;
      char name[64];
      if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
      fds.insert(fds.end(), {master, slave});
      slaves.push_back(name);
      symlink(name, (folder + "/COM" + std::to_string(number)).c_str());
    }
  }
  ~PtyPorts() {
    for (int fd : fds) close(fd);
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  std::vector<std::string> slaves;
  std::vector<int> fds;
};

// This machine's own link folders and fixed table.
void BM_RebuildDefault(benchmark::State& state) {
  comm::SetLinkFolders(comm::DefaultLinkFolders());
  int listed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(listed = Rebuild());
  state.counters["listed"] = listed;
}
BENCHMARK(BM_RebuildDefault)->Unit(benchmark::kMillisecond);

// Eight linked ports that can be opened, one of them held by us.
void BM_RebuildWithLinks(benchmark::State& state) {
  PtyPorts ports({1, 31, 61, 91, 121, 151, 181, 211});
  comm::SetLinkFolders({ports.folder});
  const comm::Handle held = comm::System().Open("COM31");
  int listed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(listed = Rebuild());
  state.counters["listed"] = listed;
  comm::System().CloseHandle(held);
  comm::SetLinkFolders(comm::DefaultLinkFolders());
}
BENCHMARK(BM_RebuildWithLinks)->Unit(benchmark::kMillisecond);

// One full scan of /proc/*/fd for a device that no other process has open.
void BM_OpenElsewhereScan(benchmark::State& state) {
  PtyPorts ports({1});
  struct stat st {};
  stat(ports.slaves[0].c_str(), &st);
  for (auto _ : state) benchmark::DoNotOptimize(comm::locks::OpenElsewhere(st.st_rdev));
}
BENCHMARK(BM_OpenElsewhereScan)->Unit(benchmark::kMillisecond);

// The console's read loop on a burst: one-byte reads, and after each a look at what is
// queued (to batch screen updates), while the adapter writes 1 MiB.
void BM_ByteReadsOfABurst(benchmark::State& state) {
  constexpr std::size_t kBurst = 1 << 20;
  PtyPorts ports({1});
  comm::SetLinkFolders({ports.folder});
  comm::Api& api = comm::System();
  const comm::Handle port = api.Open("COM1");
  api.SetupComm(port, 16000, 50);
  api.SetCommTimeouts(port, {0, 0, 1000, 2, 0});
  const std::string burst(kBurst, 'x');
  for (auto _ : state) {
    std::thread adapter([&] {
      std::size_t done = 0;
      while (done < burst.size()) {
        const ssize_t n = write(ports.fds[0], burst.data() + done, burst.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
      }
    });
    std::size_t got = 0;
    uint32_t queued = 0;
    while (got < kBurst) {
      char byte;
      uint32_t n = 0;
      api.ReadFile(port, &byte, 1, &n);
      if (n == 0) break;
      got += n;
      queued += api.QueuedBytes(port) == 0;
    }
    adapter.join();
    benchmark::DoNotOptimize(queued);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
  api.CloseHandle(port);
  comm::SetLinkFolders(comm::DefaultLinkFolders());
}
BENCHMARK(BM_ByteReadsOfABurst)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
