// Phrase compression of topic text: a table of phrases (|Phrases of WinHelp 3.1 and later, or
// |PhrIndex and |PhrImage, the "Hall" form of WinHelp 4) and the expansion of text that
// refers to them.
#pragma once

#include <vector>

#include "base/bytes.h"

namespace winhelp {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

class Phrases {
 public:
  bool Empty() const { return phrases_.empty(); }
  size_t Size() const { return phrases_.size(); }

  // |Phrases: count, 0x0100, the size of the characters, count + 1 offsets (counted from the
  // offset table), then the characters, LZ77 compressed. Another layout leaves the table
  // empty. Throws FormatError.
  void LoadOld(ByteView file);
  // |PhrIndex (bit-coded phrase lengths) and |PhrImage (the characters, LZ77 compressed when
  // its two sizes differ). Throws FormatError.
  void LoadHall(ByteView index, ByteView image);

  // Expands phrase references in `in`, producing at most `limit` bytes. Old form: a byte 1-15
  // and the next make a phrase number times two, plus one for a following blank. Hall form:
  // even bytes are phrases 0-127, xxxxxx01 and the next byte phrases from 128, xxxxx011
  // copies n literal bytes, xxxx0111 and xxxx1111 give n blanks or NULs. Unknown phrase
  // numbers give nothing.
  Bytes Expand(ByteView in, size_t limit) const;

 private:
  std::vector<Bytes> phrases_;
  bool hall_ = false;
};

}  // namespace winhelp
