// Help file system.
#include "help/hfs.h"

#include "help/btree.h"

namespace winhelp {
namespace {

constexpr uint32_t kMagic = 0x00035F3F;
constexpr size_t kHeaderSize = 16;
constexpr size_t kFileHeaderSize = 9;
constexpr uint8_t kFileFlags = 4;

// The used bytes of the internal file whose header is at `offset`.
ByteView FileAt(ByteView data, uint32_t offset, const std::string& name) {
  Reader r(data.subspan(offset), "internal file \"" + name + "\"");
  r.U32();
  const uint32_t used = r.U32();
  r.U8();
  return r.Take(used);
}

void FileHeader(Writer& w, size_t used) {
  w.U32(static_cast<uint32_t>(used + kFileHeaderSize));  // reserved space, header included
  w.U32(static_cast<uint32_t>(used));
  w.U8(kFileFlags);
}

}  // namespace

Bytes HfsWriter::Build() const {
  Bytes out;
  Writer w(out);
  w.U32(kMagic);
  w.U32(0);           // directory start, patched below
  w.U32(0xFFFFFFFF);  // no free list
  w.U32(0);           // file size, patched below
  std::vector<BTreeEntry> dir;
  for (const auto& [name, data] : files_) {
    BTreeEntry e;
    e.key.assign(name.begin(), name.end());
    e.key.push_back(0);
    Writer v(e.value);
    v.U32(static_cast<uint32_t>(out.size()));
    dir.push_back(std::move(e));
    FileHeader(w, data.size());
    w.Append(data);
  }
  const Bytes tree = BuildBTree({0x0402, 0x0400, "z4"}, dir);
  const uint32_t dirStart = static_cast<uint32_t>(out.size());
  FileHeader(w, tree.size());
  w.Append(tree);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(dirStart >> (8 * i));
    out[12 + i] = static_cast<uint8_t>(out.size() >> (8 * i));
  }
  return out;
}

Hfs::Hfs(ByteView data) : data_(data) {
  Reader h(data, "help file header");
  if (h.U32() != kMagic) h.Fail("not a help file");
  const uint32_t dirStart = h.U32();
  h.U32();
  h.U32();  // the stored size; some writers leave it stale, so it is not checked
  if (dirStart < kHeaderSize || dirStart >= data.size()) h.Fail("directory outside the file");
  ReadBTree(FileAt(data, dirStart, "directory"), "help file directory", [&](Reader& r) {
    std::string name = r.CString(256);
    const uint32_t offset = r.U32();
    if (offset < kHeaderSize || offset >= data.size())
      r.Fail("internal file \"" + name + "\" outside the file");
    offsets_[name] = offset;
  });
}

ByteView Hfs::File(const std::string& name) const {
  auto it = offsets_.find(name);
  if (it == offsets_.end()) throw FormatError("help file: no internal file \"" + name + "\"");
  return FileAt(data_, it->second, name);
}

std::vector<std::string> Hfs::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, offset] : offsets_) names.push_back(name);
  return names;
}

}  // namespace winhelp
