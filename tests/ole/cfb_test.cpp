// Compound files: writer and reader round trips, the name order, and the reader's refusal of
// files whose header, allocation chains or directory are broken.
#include <gtest/gtest.h>

#include <numeric>

#include "ole/cfb.h"

namespace {

using ole::Bytes;
using ole::FormatError;
using ole::cfb::Builder;
using ole::cfb::CompareNames;
using ole::cfb::File;
using namespace ole::cfb;  // the format's field offsets and sizes

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return b;
}

TEST(CompoundFile, StreamsOfEverySizeComeBack) {
  const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000};
  Builder b;
  b.SetRootClsid(ole::PackageClsid());
  for (size_t i = 0; i < sizes.size(); ++i)
    b.AddStream(u"s" + std::u16string(i + 1, u'x'), Pattern(sizes[i], static_cast<uint8_t>(i)));
  const Bytes data = b.Build();
  EXPECT_EQ(data.size() % 512, 0u);

  const File f(data);
  EXPECT_EQ(f.MajorVersion(), 3);
  EXPECT_EQ(f.RootClsid(), ole::PackageClsid());
  for (size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(f.ReadStream(u"s" + std::u16string(i + 1, u'x')),
              Pattern(sizes[i], static_cast<uint8_t>(i)))
        << sizes[i];
  EXPECT_THROW(f.ReadStream(u"missing"), FormatError);
}

TEST(CompoundFile, RootStreamsInSiblingOrder) {
  Builder b;
  for (const char16_t* n : {u"\x01Ole10Native", u"\x01Ole", u"\x02OlePres000",
                            u"\x01"
                            u"CompObj"})
    b.AddStream(n, Bytes(10, 1));
  const File f(b.Build());
  const std::vector<std::u16string> want = {u"\x01Ole",
                                            u"\x01"
                                            u"CompObj",
                                            u"\x02OlePres000", u"\x01Ole10Native"};
  EXPECT_EQ(f.RootStreams(), want);
}

TEST(CompoundFile, LargeFileUsesDifatSectors) {
  // More than 109 FAT sectors: the header alone cannot list them.
  Builder b;
  const Bytes big = Pattern(7'400'000, 3);
  b.AddStream(u"big", big);
  const Bytes data = b.Build();
  const uint32_t difatSectors = data[kOffDifatSectors] | data[kOffDifatSectors + 1] << 8;
  EXPECT_GE(difatSectors, 1u);
  EXPECT_EQ(File(data).ReadStream(u"big"), big);
}

TEST(CompoundFile, NamesCompareByLengthThenUpperCase) {
  struct Case {
    std::u16string a, b;
    int sign;
  } cases[] = {
      {u"b", u"aa", -1},
      {u"abc", u"ABC", 0},
      {u"abc", u"ABD", -1},
      {u"\x01Ole", u"\x01OLE", 0},
      {u"\u00e9", u"\u00c9", 0},
      {u"\u010d", u"\u010c", 0},
      {u"Z", u"a", 1},
      {u"\x01Ole",
       u"\x01"
       u"CompObj",
       -1},
  };
  for (const Case& c : cases) {
    const int r = CompareNames(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  EXPECT_THROW(Builder().AddStream(u"", {}), std::invalid_argument);
  Builder dup;
  dup.AddStream(u"abc", {});
  EXPECT_THROW(dup.AddStream(u"ABC", {}), std::invalid_argument);
}

// A small file whose layout the fault cases rely on: FAT in sector 0, the directory in 1,
// the mini FAT in 2, the mini stream in 3 and "big" in sectors 4 to 13. Directory entries:
// 0 root, 1 "\1Ole" (the tree's root), 2 "\1CompObj" (right of 1), 3 "big" (left of 1).
class BrokenFile : public ::testing::Test {
 public:
  void SetUp() override {
    Builder b;
    b.AddStream(u"\x01Ole", Bytes(20, 0x11));
    b.AddStream(
        u"\x01"
        u"CompObj",
        Bytes(80, 0x22));
    b.AddStream(u"big", Pattern(5000, 9));
    data = b.Build();
    ASSERT_EQ(data.size(), 15u * 512);
    ASSERT_EQ(Get(Entry(1) + kEntLeft), 3u);   // "\1Ole".left is "big"
    ASSERT_EQ(Get(Entry(1) + kEntRight), 2u);  // "\1Ole".right is "\1CompObj"
    ASSERT_EQ(Get(Entry(3) + kEntStart), 4u);  // "big" starts in sector 4
  }
  static size_t Sector(uint32_t s) { return kSectorSize3 * (s + 1); }
  static size_t Fat(uint32_t s) { return Sector(0) + 4u * s; }
  static size_t MiniFat(uint32_t s) { return Sector(2) + 4u * s; }
  static size_t Entry(uint32_t e) { return Sector(1) + kEntrySize * e; }
  uint32_t Get(size_t at) const {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
  }
  void Set(size_t at, uint32_t v) { ole::Put32(data, at, v); }
  void Set16(size_t at, uint16_t v) {
    data[at] = static_cast<uint8_t>(v);
    data[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  Bytes data;
};

TEST_F(BrokenFile, IntactFileReads) { EXPECT_NO_THROW(File{data}); }

TEST_F(BrokenFile, FaultsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::function<void(BrokenFile&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"bad_signature", [](BrokenFile& t) { t.data[0] = 0; }, "bad signature"},
      {"truncated_header", [](BrokenFile& t) { t.data.resize(100); }, "shorter than its header"},
      {"bad_byte_order", [](BrokenFile& t) { t.Set16(kOffByteOrder, 0xFEFF); }, "byte order"},
      {"bad_sector_shift", [](BrokenFile& t) { t.Set16(kOffSectorShift, 10); }, "sector shift"},
      {"bad_mini_cutoff", [](BrokenFile& t) { t.Set(kOffCutoff, 2048); }, "cutoff"},
      {"fat_cycle", [](BrokenFile& t) { t.Set(Fat(13), 4); }, "cycle"},
      {"fat_self_loop", [](BrokenFile& t) { t.Set(Fat(6), 6); }, "cycle"},
      {"chain_too_long", [](BrokenFile& t) { t.Set(Entry(3) + kEntSize, 4096); },
       "longer than its size"},
      {"chain_too_short", [](BrokenFile& t) { t.Set(Entry(3) + kEntSize, 6000); },
       "shorter than its size"},
      {"chain_out_of_range", [](BrokenFile& t) { t.Set(Fat(5), 500); }, "leaves the file"},
      {"chain_into_free_sector", [](BrokenFile& t) { t.Set(Fat(5), kFreeSect); },
       "reserved sector"},
      {"file_cut_short", [](BrokenFile& t) { t.data.resize(14 * 512); }, "leaves the file"},
      {"mini_chain_cycle", [](BrokenFile& t) { t.Set(MiniFat(2), 1); }, "cycle"},
      {"mini_chain_beyond_mini_stream",
       [](BrokenFile& t) {
         t.Set(MiniFat(1), 5);
         t.Set(MiniFat(5), kEndOfChain);
       },
       "past the end of the mini stream"},
      {"fat_sector_not_marked", [](BrokenFile& t) { t.Set(Fat(0), kEndOfChain); }, "not marked"},
      {"fat_count_too_large", [](BrokenFile& t) { t.Set(kOffFatSectors, 2); }, "out of range"},
      {"directory_cycle", [](BrokenFile& t) { t.Set(Entry(3) + kEntLeft, 1); }, "reached twice"},
      {"directory_link_out_of_range", [](BrokenFile& t) { t.Set(Entry(1) + kEntRight, 99); },
       "out of range"},
      {"siblings_out_of_order",
       [](BrokenFile& t) {
         t.Set(Entry(1) + kEntLeft, 2);
         t.Set(Entry(1) + kEntRight, 3);
       },
       "out of order"},
      {"duplicate_names",
       [](BrokenFile& t) {
         // "\1CompObj" renamed "\1OLE": equal to "\1Ole" in the name order.
         const char16_t name[] = u"\x01OLE";
         for (size_t k = 0; k < 5; ++k) t.Set16(Entry(2) + 2 * k, name[k]);
         t.Set16(Entry(2) + kEntNameBytes, 10);
       },
       "out of order"},
      {"stream_with_children", [](BrokenFile& t) { t.Set(Entry(3) + kEntChild, 2); },
       "has children"},
      {"bad_name_length", [](BrokenFile& t) { t.Set16(Entry(1) + kEntNameBytes, 3); },
       "name length"},
      {"unknown_entry_type", [](BrokenFile& t) { t.data[Entry(2) + kEntType] = 7; }, "entry type"},
      {"root_not_first", [](BrokenFile& t) { t.data[Entry(0) + kEntType] = 1; }, "not the root"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.damage(*this);
    try {
      File f(data);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(CompoundFile, TrailingBytesAfterTheFileAreIgnored) {
  Builder b;
  b.AddStream(u"x", Pattern(300, 1));
  Bytes data = b.Build();
  data.resize(data.size() + 1000, 0);
  EXPECT_EQ(File(data).ReadStream(u"x"), Pattern(300, 1));
}

TEST(Clsid, ParsesAndPrintsTheRegistryForm) {
  const ole::Clsid id = ole::Clsid::Parse("{0003000C-0000-0000-C000-000000000046}");
  const Bytes disk = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  EXPECT_EQ(Bytes(id.bytes.begin(), id.bytes.end()), disk);
  EXPECT_EQ(id.ToString(), "{0003000C-0000-0000-C000-000000000046}");
  for (const char* bad :
       {"", "{0003000C-0000-0000-C000-00000000004}", "{0003000C-0000-0000-C000-00000000004G}",
        "0003000C-0000-0000-C000-000000000046--"})
    EXPECT_THROW(ole::Clsid::Parse(bad), std::invalid_argument) << bad;
}

}  // namespace
