// What the fuzz targets share: a check that names the failed condition, and a scratch folder
// made once per process rather than once per input.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Aborts with the condition and its place when `cond` does not hold, so that libFuzzer keeps
// the input as a crash and the seed driver fails.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// The leak rules of the tests (system libraries' own leaks), built in so that a run needs
// no options.
#ifdef FUZZ_LEAK_RULES
extern "C" const char* __lsan_default_suppressions() { return FUZZ_LEAK_RULES; }
#endif

namespace fuzz {

// A folder of this process for the files a target writes: in /dev/shm when there is one, so
// that a write costs no disk, else in the temporary folder. Removed when the process ends.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "obd-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::string removed = tmpl;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removed, ignored);
    });
    return tmpl;
  }();
  return dir;
}

}  // namespace fuzz
