// A second program on the same ports, for the tests of exclusive use: another process with
// the communications layer of its own.
//   serial_peer open FOLDER NAME   prints "open" and holds the port until its input ends,
//                                  or prints "refused"
//   serial_peer probe FOLDER NAME  prints "free" or "refused"
//   serial_peer race LOCKFILE ROUNDS WORKERS
//                                  WORKERS processes take LOCKFILE at the same instant, each
//                                  round over a stale lock file; prints "rounds R winners
//                                  W0 W1 W2..." (how many rounds had 0, 1, 2... winners) and
//                                  "foreign F" (rounds whose lock file named no winner)
// FOLDER is the link folder that names the ports.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "serial/comm.h"
#include "serial/locks.h"

namespace {

namespace locks = comm::locks;

constexpr int kMaxWorkers = 16;

// What the race's processes share: a barrier for each step of a round, and each worker's
// result and PID.
struct Race {
  pthread_barrier_t step;
  int taken[kMaxWorkers];
  pid_t pid[kMaxWorkers];
};

// A PID that names no process: a child that has ended and been reaped.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

int RunRace(const std::string& lockPath, int rounds, int workers) {
  if (workers < 2 || workers > kMaxWorkers) return 2;
  void* memory =
      mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 2;
  Race* race = new (memory) Race{};
  pthread_barrierattr_t shared;
  pthread_barrierattr_init(&shared);
  pthread_barrierattr_setpshared(&shared, PTHREAD_PROCESS_SHARED);
  pthread_barrier_init(&race->step, &shared, static_cast<unsigned>(workers + 1));

  for (int w = 0; w < workers; ++w) {
    const pid_t child = fork();
    if (child == 0) {
      for (int round = 0; round < rounds; ++round) {
        pthread_barrier_wait(&race->step);  // the stale lock file is in place
        const bool taken = locks::TakeLockFile(lockPath) == locks::LockResult::kTaken;
        race->taken[w] = taken;
        pthread_barrier_wait(&race->step);  // everybody has an answer
        pthread_barrier_wait(&race->step);  // the answers have been counted
        if (taken) locks::ReleaseLockFile(lockPath);
        pthread_barrier_wait(&race->step);
      }
      _exit(0);
    }
    race->pid[w] = child;
  }

  const pid_t dead = DeadPid();
  std::vector<int> winners(static_cast<std::size_t>(workers) + 1);
  int foreign = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      std::ofstream stale(lockPath, std::ios::trunc);
      stale << std::string(10 - std::to_string(dead).size(), ' ') << dead << '\n';
    }
    pthread_barrier_wait(&race->step);
    pthread_barrier_wait(&race->step);
    int count = 0;
    bool named = false;
    std::ifstream lock(lockPath);
    long holder = 0;
    lock >> holder;
    for (int w = 0; w < workers; ++w) {
      count += race->taken[w];
      named = named || (race->taken[w] && holder == race->pid[w]);
    }
    ++winners[static_cast<std::size_t>(count)];
    if (count > 0 && !named) ++foreign;
    pthread_barrier_wait(&race->step);
    pthread_barrier_wait(&race->step);
  }
  for (int w = 0; w < workers; ++w) waitpid(race->pid[w], nullptr, 0);
  unlink(lockPath.c_str());
  std::printf("rounds %d winners", rounds);
  for (int n : winners) std::printf(" %d", n);
  std::printf("\nforeign %d\n", foreign);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "race")
    return RunRace(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (argc != 4) {
    std::fprintf(stderr, "usage: serial_peer open|probe FOLDER NAME\n");
    return 2;
  }
  const std::string mode = argv[1];
  comm::SetLinkFolders({argv[2]});
  comm::Api& api = comm::System();
  if (mode == "probe") {
    const comm::Handle probe = api.OpenProbe(argv[3]);
    std::puts(probe != comm::kInvalidHandle ? "free" : "refused");
    if (probe != comm::kInvalidHandle) api.CloseHandle(probe);
    return 0;
  }
  const comm::Handle port = api.Open(argv[3]);
  std::puts(port != comm::kInvalidHandle ? "open" : "refused");
  std::fflush(stdout);
  if (port == comm::kInvalidHandle) return 0;
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  api.CloseHandle(port);
  return 0;
}
