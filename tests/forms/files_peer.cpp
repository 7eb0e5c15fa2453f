// Runs one file operation of the program as the user running this program and prints what
// came of it; the tests run it as an unprivileged user where root would ignore permissions.
//   files_peer load PATH      -> "ok <bytes>" or the exception class
//   files_peer save PATH TEXT -> "ok" or the exception class
// Calls of getppid() stand just before and after the file operation, as marks in a trace.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/exceptions.h"
#include "base/files.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  try {
    if (std::strcmp(argv[1], "load") == 0) {
      std::printf("ok %zu\n", files::LoadFile(argv[2]).size());
    } else if (std::strcmp(argv[1], "save") == 0 && argc == 4) {
      ::getppid();
      files::SaveFile(argv[2], argv[3]);
      ::getppid();
      std::printf("ok\n");
    } else {
      return 2;
    }
  } catch (const EFOpenError&) {
    std::printf("EFOpenError\n");
  } catch (const EFCreateError&) {
    std::printf("EFCreateError\n");
  } catch (const EWriteError&) {
    std::printf("EWriteError\n");
  } catch (const Exception& e) {
    std::printf("Exception %s\n", e.what());
  }
  return 0;
}
