// libFuzzer target: the stream parsers of the package object and the "BDOC" value.
#include <cstddef>
#include <cstdint>

#include "ole/bdoc.h"
#include "ole/objects.h"
#include "ole/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ole::ByteView in(data, size);
  auto attempt = [](auto&& parse) {
    try {
      parse();
    } catch (const ole::FormatError&) {
    }
  };
  attempt([&] { ole::ParseOle10Native(in); });
  attempt([&] { ole::ParseCompObj(in); });
  attempt([&] { ole::CheckOleStream(in); });
  attempt([&] { ole::ReadMetafileText(ole::ParsePresentation(in).data); });
  attempt([&] { ole::ReadMetafileText(in); });
  attempt([&] { ole::ReadBdoc(in); });
  return 0;
}
