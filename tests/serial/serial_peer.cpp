// A second program on the same ports, for the tests of exclusive use: another process with
// the communications layer of its own.
//   serial_peer open FOLDER NAME   prints "open" and holds the port until its input ends,
//                                  or prints "refused"
//   serial_peer probe FOLDER NAME  prints "free" or "refused"
// FOLDER is the link folder that names the ports.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "serial/comm.h"

int main(int argc, char** argv) {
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
