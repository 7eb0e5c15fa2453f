// Little-endian reading and writing of byte buffers for the binary formats of the help
// document and its embedded object, with the help format's compressed integers. Every read is
// checked against the end of its buffer and fails with FormatError, never by reading past it.
// Standard library only: the format readers that use it stay free of Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace bytes {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Bytes that do not form what they should; the message says what and where.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A cursor over a buffer. `what` names the structure in error messages.
class Reader {
 public:
  Reader(ByteView data, std::string what) : data_(data), what_(std::move(what)) {}

  size_t Offset() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t U16() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    const uint32_t v =
        static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
        static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  uint64_t U64() {
    const uint64_t lo = U32();
    return lo | static_cast<uint64_t>(U32()) << 32;
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  int32_t S32() { return static_cast<int32_t>(U32()); }

  // Compressed integers: one byte (or two) for small values, the low bit telling which.
  uint16_t CUShort() {
    Need(1);
    if (!(data_[pos_] & 1)) return U8() >> 1;
    return U16() >> 1;
  }
  int16_t CShort() {
    Need(1);
    if (!(data_[pos_] & 1)) return static_cast<int16_t>((U8() >> 1) - 0x40);
    return static_cast<int16_t>((U16() >> 1) - 0x4000);
  }
  uint32_t CULong() {
    Need(2);
    if (!(data_[pos_] & 1)) return U16() >> 1;
    return U32() >> 1;
  }
  int32_t CLong() {
    Need(2);
    if (!(data_[pos_] & 1)) return static_cast<int32_t>(U16() >> 1) - 0x4000;
    return static_cast<int32_t>(U32() >> 1) - 0x40000000;
  }

  ByteView Take(size_t n) {
    Need(n);
    ByteView v = data_.subspan(pos_, n);
    pos_ += n;
    return v;
  }
  void Skip(size_t n) { Take(n); }

  // A string of exactly `n` bytes whose last byte is NUL; returns it without the NUL.
  std::string Terminated(size_t n) {
    if (n == 0) Fail("empty string field");
    ByteView v = Take(n);
    if (v[n - 1] != 0) Fail("string without its NUL");
    return std::string(v.begin(), v.end() - 1);
  }
  // A NUL-terminated string of at most `max` bytes, the NUL included.
  std::string CString(size_t max) {
    for (size_t i = pos_; i < data_.size() && i - pos_ < max; ++i) {
      if (data_[i] == 0) return Terminated(i - pos_ + 1);
    }
    Fail("string without its NUL");
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw FormatError(what_ + ": " + why + " at offset " + std::to_string(pos_));
  }

 private:
  void Need(size_t n) const {
    if (n > data_.size() - pos_) Fail("truncated (" + std::to_string(n) + " bytes needed)");
  }

  ByteView data_;
  std::string what_;
  size_t pos_ = 0;
};

// Appends little-endian values to a buffer.
class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  // Compressed integers; each takes the shortest form its value allows.
  void CUShort(uint16_t v) {
    if (v < 0x80) {
      U8(static_cast<uint8_t>(v << 1));
    } else {
      U16(static_cast<uint16_t>(v << 1 | 1));
    }
  }
  void CShort(int16_t v) {
    if (v >= -0x40 && v < 0x40) {
      U8(static_cast<uint8_t>((v + 0x40) << 1));
    } else {
      U16(static_cast<uint16_t>((v + 0x4000) << 1 | 1));
    }
  }
  void CULong(uint32_t v) {
    if (v < 0x8000) {
      U16(static_cast<uint16_t>(v << 1));
    } else {
      U32(v << 1 | 1);
    }
  }
  void CLong(int32_t v) {
    if (v >= -0x4000 && v < 0x4000) {
      U16(static_cast<uint16_t>((v + 0x4000) << 1));
    } else {
      U32(static_cast<uint32_t>(v + 0x40000000) << 1 | 1);
    }
  }
  void Append(ByteView v) { out_.insert(out_.end(), v.begin(), v.end()); }
  void Append(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
  // The string and its NUL.
  void CString(const std::string& s) {
    Append(s);
    U8(0);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  size_t Size() const { return out_.size(); }

 private:
  Bytes& out_;
};

// Patches a 32-bit value into a buffer that already holds the place for it.
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace bytes
