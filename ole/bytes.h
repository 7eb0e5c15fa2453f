// The byte cursor and writer of the OLE formats: the shared ones (toolkit/bytes.h).
#pragma once

#include "toolkit/bytes.h"

namespace ole {

using bytes::Bytes;
using bytes::ByteView;
using bytes::FormatError;
using bytes::Put32;
using bytes::Reader;
using bytes::Writer;

}  // namespace ole
