// The LZ77 variant of help files (topic blocks, phrase tables, pictures): a flag byte, least
// significant bit first, says for each of the next eight items whether it is a literal byte
// or a 16-bit match (12 bits distance - 1, 4 bits length - 3) into the last 4096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/bytes.h"

namespace winhelp::lz77 {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

// Expands `in`, producing at most `limit` bytes. A match that reaches before the start of the
// output throws FormatError; a match word cut off by the end of `in` ends the output.
Bytes Decompress(ByteView in, size_t limit = std::numeric_limits<size_t>::max());

// Compresses `in` so that Decompress gives it back; unused flag bits of the last flag byte
// are 0.
Bytes Compress(ByteView in);

}  // namespace winhelp::lz77
