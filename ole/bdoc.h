// The value that holds an OLE container's object in a window layout: the signature "BDOC",
// the draw aspect and the length of the storage image that follows.
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace ole {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

constexpr size_t kBdocHeaderSize = 12;
constexpr uint32_t kContentAspect = 1;

// The first four bytes are not "BDOC".
class SignatureError : public FormatError {
 public:
  using FormatError::FormatError;
};

struct Bdoc {
  uint32_t aspect = kContentAspect;
  ByteView storage;  // points into the value it was read from
};

// Header and storage image.
Bytes MakeBdoc(ByteView storage, uint32_t aspect = kContentAspect);

// Splits a value into its header and storage image. The length may exceed the storage
// image's own size (a writer took it from its memory block), but not the value. Throws
// SignatureError for a wrong signature, FormatError for a value shorter than its header or
// than its length.
Bdoc ReadBdoc(ByteView value);

}  // namespace ole
