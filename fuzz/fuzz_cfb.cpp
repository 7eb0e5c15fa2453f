// libFuzzer target: the compound file reader, then the package object on whatever it read.
#include <cstddef>
#include <cstdint>

#include "ole/cfb.h"
#include "ole/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const ole::cfb::File f(ole::ByteView(data, size));
    for (const std::u16string& name : f.RootStreams()) f.ReadStream(name);
    ole::LoadPackage(f);
  } catch (const ole::FormatError&) {
  }
  return 0;
}
