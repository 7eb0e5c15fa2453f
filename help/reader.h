// Reads WinHelp 3.1 and 4 files (compressed or not, with or without phrase compression) into
// the document model. The file is untrusted: every length, position and chain is checked.
#pragma once

#include "base/bytes.h"
#include "help/document.h"

namespace winhelp {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

// The document of a help file. Throws FormatError, saying what is wrong, for a file that
// cannot be read: not a help file, a WinHelp 3.0 file, no |SYSTEM or |TOPIC, broken topic
// links or trees. What it cannot render (unknown formatting commands, embedded windows,
// pictures it cannot decode) it leaves out.
Document ReadHelpFile(ByteView data);

}  // namespace winhelp
