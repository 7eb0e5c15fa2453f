// libFuzzer target: the WinHelp reader, and the picture and LZ77 decoders on their own.
#include <cstddef>
#include <cstdint>

#include "help/lz77.h"
#include "help/picture.h"
#include "help/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const winhelp::ByteView in(data, size);
  try {
    winhelp::ReadHelpFile(in);
  } catch (const winhelp::FormatError&) {
  }
  try {
    winhelp::DecodePicture(in);
  } catch (const winhelp::FormatError&) {
  }
  try {
    winhelp::lz77::Decompress(in, 1 << 16);
  } catch (const winhelp::FormatError&) {
  }
  return 0;
}
