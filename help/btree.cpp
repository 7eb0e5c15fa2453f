// B+ trees.
#include "help/btree.h"

#include <stdexcept>

namespace winhelp {
namespace {

constexpr uint16_t kMagic = 0x293B;
constexpr size_t kHeaderSize = 38;
constexpr size_t kLeafHeader = 8;   // unused, entries, previous, next
constexpr size_t kIndexHeader = 6;  // unused, entries, previous (first child)
constexpr int kMaxLevels = 16;

struct Page {
  std::vector<size_t> entries;  // indices into the entry or child list
};

std::vector<Page> Fill(size_t pageSize, size_t header, const std::vector<size_t>& sizes) {
  std::vector<Page> pages;
  size_t used = pageSize;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (header + sizes[i] > pageSize)
      throw std::invalid_argument("B+ tree entry larger than a page");
    if (used + sizes[i] > pageSize) {
      pages.emplace_back();
      used = header;
    }
    pages.back().entries.push_back(i);
    used += sizes[i];
  }
  return pages;
}

}  // namespace

std::vector<size_t> BTreeLeafStarts(const BTreeFormat& format,
                                    const std::vector<BTreeEntry>& entries) {
  std::vector<size_t> sizes;
  for (const auto& e : entries) sizes.push_back(e.key.size() + e.value.size());
  std::vector<size_t> starts;
  for (const Page& p : Fill(format.pageSize, kLeafHeader, sizes))
    starts.push_back(p.entries.front());
  return starts;
}

Bytes BuildBTree(const BTreeFormat& format, const std::vector<BTreeEntry>& entries) {
  const size_t ps = format.pageSize;
  std::vector<size_t> sizes;
  for (const auto& e : entries) sizes.push_back(e.key.size() + e.value.size());
  std::vector<Page> leaves = Fill(ps, kLeafHeader, sizes);
  if (leaves.empty()) leaves.emplace_back();  // an empty tree still has its root page

  std::vector<Bytes> pages;
  for (size_t p = 0; p < leaves.size(); ++p) {
    Bytes page;
    Writer w(page);
    w.U16(0);
    w.U16(static_cast<uint16_t>(leaves[p].entries.size()));
    w.U16(p == 0 ? 0xFFFF : static_cast<uint16_t>(p - 1));
    w.U16(p + 1 == leaves.size() ? 0xFFFF : static_cast<uint16_t>(p + 1));
    for (size_t i : leaves[p].entries) {
      w.Append(entries[i].key);
      w.Append(entries[i].value);
    }
    pages.push_back(std::move(page));
  }

  // Index levels: each page's first key leads to it, except the first child of each index
  // page, which is its "previous" link.
  struct Child {
    uint16_t page;
    Bytes key;
  };
  std::vector<Child> level;
  for (size_t p = 0; p < leaves.size(); ++p)
    level.push_back({static_cast<uint16_t>(p),
                     leaves[p].entries.empty() ? Bytes{} : entries[leaves[p].entries.front()].key});
  int levels = 1;
  while (level.size() > 1) {
    std::vector<size_t> childSizes;
    for (const Child& c : level) childSizes.push_back(c.key.size() + 2);
    // The first child of a page costs no entry; filling by size over-counts it, which only
    // leaves a little room unused.
    std::vector<Page> index = Fill(ps, kIndexHeader, childSizes);
    std::vector<Child> up;
    for (const Page& ip : index) {
      Bytes page;
      Writer w(page);
      w.U16(0);
      w.U16(static_cast<uint16_t>(ip.entries.size() - 1));
      w.U16(level[ip.entries.front()].page);
      for (size_t k = 1; k < ip.entries.size(); ++k) {
        w.Append(level[ip.entries[k]].key);
        w.U16(level[ip.entries[k]].page);
      }
      up.push_back({static_cast<uint16_t>(pages.size()), level[ip.entries.front()].key});
      pages.push_back(std::move(page));
    }
    level = std::move(up);
    ++levels;
  }

  Bytes out;
  Writer w(out);
  w.U16(kMagic);
  w.U16(format.flags);
  w.U16(format.pageSize);
  Bytes structure(16, 0);
  std::copy_n(format.structure.begin(), std::min<size_t>(format.structure.size(), 15),
              structure.begin());
  w.Append(structure);
  w.U16(0);  // must be zero
  w.U16(0);  // page splits
  w.U16(level.front().page);
  w.U16(0xFFFF);
  w.U16(static_cast<uint16_t>(pages.size()));
  w.U16(static_cast<uint16_t>(levels));
  w.U32(static_cast<uint32_t>(entries.size()));
  for (Bytes& page : pages) {
    const uint16_t unused = static_cast<uint16_t>(ps - page.size());
    page[0] = static_cast<uint8_t>(unused);
    page[1] = static_cast<uint8_t>(unused >> 8);
    page.resize(ps, 0);
    w.Append(page);
  }
  return out;
}

void ReadBTree(ByteView tree, const std::string& what, const std::function<void(Reader&)>& entry) {
  Reader h(tree, what);
  if (h.U16() != kMagic) h.Fail("not a B+ tree");
  h.U16();
  const uint16_t pageSize = h.U16();
  h.Skip(16 + 2 + 2);
  const uint16_t root = h.U16();
  h.U16();
  const uint16_t totalPages = h.U16();
  const uint16_t levels = h.U16();
  h.U32();
  if (pageSize < kLeafHeader + 1) h.Fail("page size too small");
  if (levels < 1 || levels > kMaxLevels) h.Fail("bad number of levels");
  if (root >= totalPages) h.Fail("root page out of range");
  if (static_cast<size_t>(totalPages) * pageSize > tree.size() - kHeaderSize)
    h.Fail("pages beyond the end");
  auto page = [&](uint16_t n) {
    return tree.subspan(kHeaderSize + static_cast<size_t>(n) * pageSize, pageSize);
  };

  uint16_t cur = root;
  for (int l = 1; l < levels; ++l) {
    Reader r(page(cur), what + " index page");
    r.Skip(4);
    const uint16_t first = r.U16();
    if (first >= totalPages) r.Fail("page link out of range");
    cur = first;
  }
  std::vector<bool> seen(totalPages, false);
  while (cur != 0xFFFF) {
    if (cur >= totalPages) throw FormatError(what + ": leaf link out of range");
    if (seen[cur]) throw FormatError(what + ": leaf pages form a cycle");
    seen[cur] = true;
    Reader r(page(cur), what + " leaf page");
    r.U16();
    const int16_t count = r.S16();
    r.U16();
    const uint16_t next = r.U16();
    if (count < 0) r.Fail("negative entry count");
    for (int i = 0; i < count; ++i) entry(r);
    cur = next;
  }
}

}  // namespace winhelp
