// B+ trees and the help file system: round trips over several levels and refusal of broken
// trees.
#include <gtest/gtest.h>

#include "help/btree.h"
#include "help/hfs.h"

namespace {

using winhelp::BTreeEntry;
using winhelp::Bytes;
using winhelp::FormatError;

std::vector<BTreeEntry> Entries(int n) {
  std::vector<BTreeEntry> e;
  for (int i = 0; i < n; ++i) {
    const std::string key = "key" + std::to_string(100000 + i);
    BTreeEntry x;
    x.key.assign(key.begin(), key.end());
    x.key.push_back(0);
    winhelp::Writer(x.value).U32(static_cast<uint32_t>(i));
    e.push_back(std::move(x));
  }
  return e;
}

std::vector<uint32_t> ReadValues(const Bytes& tree) {
  std::vector<uint32_t> values;
  winhelp::ReadBTree(tree, "test tree", [&](winhelp::Reader& r) {
    r.CString(64);
    values.push_back(r.U32());
  });
  return values;
}

TEST(BTree, EntriesComeBackInOrderOverSeveralLevels) {
  for (int n : {0, 1, 10, 3000}) {
    const Bytes tree = winhelp::BuildBTree({0x0002, 256, "z4"}, Entries(n));
    const std::vector<uint32_t> values = ReadValues(tree);
    ASSERT_EQ(values.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(values[i], static_cast<uint32_t>(i));
    if (n == 3000) {
      EXPECT_GE(tree[32] | tree[33] << 8, 3);  // levels
    }
  }
  const auto starts = winhelp::BTreeLeafStarts({0x0002, 256, "z4"}, Entries(3000));
  EXPECT_EQ(starts.front(), 0u);
  EXPECT_GT(starts.size(), 100u);
}

TEST(BTree, BrokenTreesAreRefused) {
  const Bytes good = winhelp::BuildBTree({0x0002, 256, "z4"}, Entries(100));
  const size_t pages = 38;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"bad_magic", [](Bytes& t) { t[0] = 0; }},
      {"root_out_of_range", [](Bytes& t) { t[26] = 0xFF; }},
      {"pages_beyond_end", [](Bytes& t) { t.resize(t.size() - 10); }},
      {"leaf_cycle",
       [&](Bytes& t) {
         t[pages + 6] = 0;
         t[pages + 7] = 0;
       }},  // first leaf's next is itself
      {"entry_crossing_page_end", [&](Bytes& t) { t[pages + 2] = 200; }},
      {"no_levels", [](Bytes& t) { t[32] = 0; }},
  };
  for (const Case& c : cases) {
    Bytes t = good;
    c.damage(t);
    EXPECT_THROW(ReadValues(t), FormatError) << c.name;
  }
}

TEST(HelpFileSystem, DirectoryInByteOrder) {
  winhelp::HfsWriter w;
  for (const char* name : {"|bm0", "|TTLBTREE", "|SYSTEM", "|CONTEXT"}) w.Add(name, Bytes(5, 'x'));
  const Bytes file = w.Build();
  const winhelp::Hfs hfs(file);
  const std::vector<std::string> want = {"|CONTEXT", "|SYSTEM", "|TTLBTREE", "|bm0"};
  EXPECT_EQ(hfs.Names(), want);
  const auto bm = hfs.File("|bm0");
  EXPECT_EQ(Bytes(bm.begin(), bm.end()), Bytes(5, 'x'));
  EXPECT_THROW(hfs.File("|FONT"), FormatError);

  Bytes bad = file;
  bad[0] = 0;
  EXPECT_THROW(winhelp::Hfs{bad}, FormatError);
  bad = file;
  bad[4] = 0xFF;
  bad[5] = 0xFF;
  bad[6] = 0xFF;
  EXPECT_THROW(winhelp::Hfs{bad}, FormatError);  // directory outside the file
}

}  // namespace
