// libFuzzer target: the WinHelp reader with the help viewer's model built from what it
// read, and the picture and LZ77 decoders on their own.
#include <cstddef>
#include <cstdint>

#include "help/lz77.h"
#include "help/picture.h"
#include "help/reader.h"
#include "help/viewer_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const winhelp::ByteView in(data, size);
  try {
    const helpview::Model m = helpview::BuildModel(winhelp::ReadHelpFile(in));
    // What the viewer relies on: every reference of the model leads somewhere.
    const int pages = static_cast<int>(m.pages.size());
    if (pages == 0 || m.styles.empty() || m.contents < 0 || m.contents >= pages) __builtin_trap();
    for (const helpview::Page& p : m.pages)
      for (const helpview::Block& b : p.blocks) {
        if (b.style < 0 || static_cast<size_t>(b.style) >= m.styles.size()) __builtin_trap();
        for (const helpview::Piece& piece : b.pieces) {
          if (piece.style < 0 || static_cast<size_t>(piece.style) >= m.styles.size())
            __builtin_trap();
          if (piece.target != helpview::Target::None && (piece.page < 0 || piece.page >= pages))
            __builtin_trap();
          if (piece.kind == helpview::Piece::Kind::Picture &&
              (piece.picture < 0 || static_cast<size_t>(piece.picture) >= m.pictures.size()))
            __builtin_trap();
        }
      }
    for (const helpview::Entry& e : m.index)
      for (int p : e.pages)
        if (p < 0 || p >= pages) __builtin_trap();
    for (const winhelp::Picture& p : m.pictures)
      if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) __builtin_trap();
    m.PageOfContext(static_cast<int32_t>(size));
    helpview::Place(m.frame, 1280, 1024);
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
