// Writes the port number to a settings file as the dialog's OK does, from a process of its
// own, and prints what came of it; tests race copies of it and kill it at chosen calls.
//   profile_peer write PATH VALUE [ROUNDS] -> "ok" or "EIniFileException <message>"
// Calls of getppid() stand just before and after the writes, as marks in a trace.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/profile.h"
#include "base/exceptions.h"

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "write") != 0) return 2;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
  try {
    TIniFile ini(argv[2]);
    ::getppid();
    for (int i = 0; i < rounds; ++i) ini.WriteInteger("PORT", "Port", std::atoi(argv[3]));
    ::getppid();
    std::printf("ok\n");
  } catch (const EIniFileException& e) {
    std::printf("EIniFileException %s\n", e.Message().c_str());
  }
  return 0;
}
