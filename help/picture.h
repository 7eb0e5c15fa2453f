// Pictures of help files in the SHG/MRB layout: a header listing one or more pictures, each a
// device-independent bitmap, device-dependent bitmap or metafile, stored plain, run-length
// coded, LZ77 compressed or both.
#pragma once

#include "base/bytes.h"
#include "help/document.h"

namespace winhelp {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

enum class Packing : uint8_t { None = 0, RunLength = 1, Lz77 = 2, Both = 3 };

// An SHG holding `p` (rgb, top row first) as a 24-bit DIB at 96 dpi, packed as asked.
Bytes EncodePicture(const Picture& p, Packing packing);
// The same, with whichever packing gives the fewest bytes.
Bytes EncodePictureSmallest(const Picture& p);

// The picture of an SHG/MRB, bitmaps decoded to RGB (palettes of 1, 4 and 8 bits and 16, 24
// and 32 bits a pixel), metafiles returned as their bytes. Of several resolutions it takes
// the first whose data unpacks whole; when none does, the first that decodes, with the
// missing end of its bitmap as zero bytes. A bitmap of more than `maxPixels` pixels (16 M at
// most) is refused before anything is allocated for it. Throws FormatError when no
// resolution decodes.
Picture DecodePicture(ByteView shg, uint64_t maxPixels = uint64_t{16} << 20);

// Run-length code of pictures: a count byte below 0x80 repeats the next byte that often, a
// count byte with 0x80 set copies the next (count & 0x7F) bytes.
Bytes RunLengthDecode(ByteView in, size_t limit);
Bytes RunLengthEncode(ByteView in);

}  // namespace winhelp
