// The file system inside a help file: a 16-byte header, named internal files each behind a
// 9-byte header, and a directory B+ tree of names and offsets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace winhelp {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

// Collects internal files and writes the help file around them; the directory is sorted in
// plain byte order of the names.
class HfsWriter {
 public:
  void Add(const std::string& name, Bytes data) { files_[name] = std::move(data); }
  Bytes Build() const;

 private:
  std::map<std::string, Bytes> files_;  // std::string orders bytes as unsigned char
};

// The internal files of a help file read from bytes. The constructor checks the header and
// the directory; File checks each file's own header. Throws FormatError.
class Hfs {
 public:
  explicit Hfs(ByteView data);
  bool Has(const std::string& name) const { return offsets_.count(name) != 0; }
  // The used bytes of an internal file.
  ByteView File(const std::string& name) const;
  std::vector<std::string> Names() const;

 private:
  ByteView data_;
  std::map<std::string, uint32_t> offsets_;
};

}  // namespace winhelp
