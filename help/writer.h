// Writes a WinHelp 4 file from a document description: |SYSTEM, |FONT, |TOPIC (LZ77
// compressed blocks), |CONTEXT, |CTXOMAP, |TTLBTREE, the keyword index (|KWBTREE, |KWDATA,
// |KWMAP) and one |bmN per picture.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "help/document.h"

namespace winhelp {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

struct WriteOptions {
  bool compress = true;  // LZ77 topic blocks; plain 4 KB blocks otherwise
  uint32_t date = 0;     // creation time, seconds since 1980; 0 keeps builds reproducible
};

// The help file of `doc`. Jumps name their target by context string (Link::context) or by
// hash; every topic lists its context strings. Throws std::invalid_argument for a document
// that cannot be written: a font, link or picture index out of range, two context strings
// with one hash, a paragraph larger than a topic block.
Bytes WriteHelpFile(const Document& doc, const WriteOptions& options = {});

}  // namespace winhelp
