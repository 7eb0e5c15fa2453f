// Child processes for tests: see run.h.
#include "tests/support/run.h"

#include <array>
#include <cstdio>
#include <memory>

namespace testrun {

std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::array<char, 4096> buffer{};
  std::string out;
  std::size_t n = 0;
  while (pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string OnSmallFileSystem(const std::string& folder, int kib, const std::string& script) {
  const std::string inner = "mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs " + Quote(folder) +
                            " && cd " + Quote(folder) + " && " + script;
  return Output("unshare -Urm sh -c " + Quote(inner) + " 2>&1");
}

}  // namespace testrun
