// Pictures: 24-bit bitmaps in every packing, palette bitmaps built by hand, pictures of
// several resolutions and short data, and refusals.
#include <gtest/gtest.h>

#include "help/hfs.h"
#include "help/lz77.h"
#include "help/picture.h"
#include "help/reader.h"
#include "help/writer.h"
#include "tests/help/helpfile.h"

namespace {

using winhelp::Bytes;
using winhelp::Packing;
using winhelp::Picture;

Picture Gradient(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      p.rgb.push_back(static_cast<uint8_t>(x * 4));
      p.rgb.push_back(static_cast<uint8_t>(y * 8));
      p.rgb.push_back(static_cast<uint8_t>(x < w / 2 ? 0 : 255));
    }
  return p;
}

TEST(Picture, TwentyFourBitRoundTripInEveryPacking) {
  const Picture p = Gradient(37, 11);  // rows padded to four bytes
  for (Packing k : {Packing::None, Packing::RunLength, Packing::Lz77, Packing::Both}) {
    const Picture back = winhelp::DecodePicture(winhelp::EncodePicture(p, k));
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.bitCount, 24);
    EXPECT_EQ(back.rgb, p.rgb) << static_cast<int>(k);
  }
  EXPECT_LE(winhelp::EncodePictureSmallest(p).size(),
            winhelp::EncodePicture(p, Packing::None).size());
}

// An SHG of one unpacked picture: its header bytes `head`, then `palette` and `pixels`.
Bytes OnePictureShg(const Bytes& head, const Bytes& palette, const Bytes& pixels) {
  Bytes b;
  winhelp::Writer w(b);
  w.U16(0x506C);
  w.U16(1);
  w.U32(8);
  w.Append(head);
  w.U32(static_cast<uint32_t>(head.size() + 8 + palette.size()));  // pixels after the palette
  w.U32(0);
  w.Append(palette);
  w.Append(pixels);
  return b;
}

// An SHG with one 2 x 2 DIB of 8 bits a pixel and a palette of two colours, bottom row first.
Bytes PaletteShg() {
  const Bytes head = {6,    0,          // DIB, unpacked
                      0xC0, 0,          // 96 dpi
                      0xC0, 0,          //
                      2,    16,         // planes 1, 8 bits
                      4,    0,  4, 0,   // 2 x 2
                      4,    0,  0, 0,   // two colours
                      16,   0,  0, 0};  // 8 bytes of pixels, no hotspots
  return OnePictureShg(head,
                       Bytes{0, 0, 255, 0, 0, 255, 0, 0},  // red, green (blue, green, red, 0)
                       Bytes{1, 0, 0, 0, 0, 1, 0, 0});  // bottom row: green red; top: red green
}

TEST(Picture, PaletteBitmapDecodes) {
  const Picture p = winhelp::DecodePicture(PaletteShg());
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.bitCount, 8);
  const Bytes want = {255, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0};
  EXPECT_EQ(p.rgb, want);
}

// A device-dependent bitmap of 2 x 1 pixels, 1 bit a pixel, that claims one colour: its grey
// ramp is the one level black, with no step between levels to compute.
TEST(Picture, DeviceDependentBitmapOfOneColour) {
  const Bytes head = {5,    0,         // DDB, unpacked
                      0xC0, 0,         // 96 dpi
                      0xC0, 0,         //
                      2,    2,         // planes 1, 1 bit
                      4,    0, 2, 0,   // 2 x 1
                      2,    0, 0, 0,   // one colour
                      4,    0, 0, 0};  // 2 bytes of pixels, no hotspots
  const Picture p = winhelp::DecodePicture(OnePictureShg(head, {}, Bytes{0x80, 0}));
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 1);
  EXPECT_EQ(p.rgb, Bytes(6, 0));
}

// One resolution of an MRB: a DIB of `bits` a pixel, 96 dpi, with a palette of black, red,
// green and blue, its rows `raw` (bottom row first) LZ77 packed.
Bytes Resolution(uint16_t bits, uint32_t width, uint32_t height, const Bytes& raw) {
  const Bytes packed = winhelp::lz77::Compress(raw);
  Bytes head;
  winhelp::Writer h(head);
  h.U8(6);  // DIB
  h.U8(2);  // LZ77
  h.CULong(96);
  h.CULong(96);
  h.CUShort(1);
  h.CUShort(bits);
  h.CULong(width);
  h.CULong(height);
  h.CULong(4);  // colours
  h.CULong(0);
  h.CULong(static_cast<uint32_t>(packed.size()));
  h.CULong(0);
  const Bytes palette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  h.U32(static_cast<uint32_t>(head.size() + 8 + palette.size()));
  h.U32(0);
  h.Append(palette);
  h.Append(packed);
  return head;
}

Bytes Mrb(const std::vector<Bytes>& resolutions) {
  Bytes b;
  winhelp::Writer w(b);
  w.U16(0x706C);
  w.U16(static_cast<uint16_t>(resolutions.size()));
  uint32_t at = static_cast<uint32_t>(4 + 4 * resolutions.size());
  for (const Bytes& r : resolutions) {
    w.U32(at);
    at += static_cast<uint32_t>(r.size());
  }
  for (const Bytes& r : resolutions) w.Append(r);
  return b;
}

// 5 x 3 pixels, 4 bits: rows of four bytes (three of pixels, one of padding), bottom first.
// Bottom row red, middle green, top blue; the top row's first pixel black.
const Bytes k4Bit = {0x11, 0x11, 0x10, 0, 0x22, 0x22, 0x20, 0, 0x03, 0x33, 0x30, 0};
// The same size, 8 bits: every pixel blue.
const Bytes k8Bit(3 * 8, 3);

constexpr winhelp::Color kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

winhelp::Color Pixel(const Picture& p, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * p.width + x) * 3;
  return {p.rgb.at(at), p.rgb.at(at + 1), p.rgb.at(at + 2)};
}

// A picture of several resolutions gives the first that unpacks whole; a short one, when no
// resolution is whole, is padded at its end (the top row of a bottom-up bitmap) with zeros.
TEST(Picture, SeveralResolutionsAndShortData) {
  const Bytes shortBy2(k4Bit.begin(), k4Bit.end() - 2);  // the top row's last two bytes missing
  const Bytes green4(12, 0x22);
  struct Case {
    const char* what;
    std::vector<Bytes> resolutions;
    int bits;
    winhelp::Color topLeft, topRight, bottom;
  } cases[] = {
      {"short first, whole second and third",
       {Resolution(4, 5, 3, shortBy2), Resolution(4, 5, 3, green4), Resolution(8, 5, 3, k8Bit)},
       4,
       kGreen,
       kGreen,
       kGreen},
      {"undecodable first, whole second",
       {Resolution(6, 5, 3, k4Bit), Resolution(8, 5, 3, k8Bit)},
       8,
       kBlue,
       kBlue,
       kBlue},
      {"one short resolution", {Resolution(4, 5, 3, shortBy2)}, 4, kBlack, kBlack, kRed},
      {"all short: the first, padded",
       {Resolution(4, 5, 3, shortBy2), Resolution(8, 5, 3, Bytes(k8Bit.begin(), k8Bit.end() - 1))},
       4,
       kBlack,
       kBlack,
       kRed},
      {"whole single resolution", {Resolution(4, 5, 3, k4Bit)}, 4, kBlack, kBlue, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture p = winhelp::DecodePicture(Mrb(c.resolutions));
    ASSERT_EQ(p.width, 5);
    ASSERT_EQ(p.height, 3);
    EXPECT_EQ(p.bitCount, c.bits);
    EXPECT_EQ(Pixel(p, 0, 0), c.topLeft);
    EXPECT_EQ(Pixel(p, 4, 0), c.topRight);
    EXPECT_EQ(Pixel(p, 2, 2), c.bottom);
  }
  EXPECT_THROW(winhelp::DecodePicture(Mrb({Resolution(6, 5, 3, k4Bit)})), winhelp::FormatError)
      << "no resolution that decodes";
}

// The same through a help file: the picture |bm0 of three resolutions, the first short, is
// in the document, not left out.
TEST(Picture, HelpFileWithAShortFirstResolution) {
  winhelp::Document d = testhelp::TwoTopics();
  winhelp::Run pic;
  pic.kind = winhelp::Run::Kind::Picture;
  pic.picture = 0;
  d.topics[1].paragraphs[0].runs.push_back(pic);
  Picture placeholder;
  placeholder.width = placeholder.height = 1;
  placeholder.rgb = {0, 0, 0};
  d.pictures = {placeholder};
  const Bytes written = winhelp::WriteHelpFile(d);
  const winhelp::Hfs hfs(written);
  winhelp::HfsWriter rebuilt;
  for (const std::string& name : hfs.Names()) {
    const auto f = hfs.File(name);
    rebuilt.Add(name, Bytes(f.begin(), f.end()));
  }
  rebuilt.Add("|bm0", Mrb({Resolution(4, 5, 3, Bytes(k4Bit.begin(), k4Bit.end() - 8)),
                           Resolution(4, 5, 3, k4Bit), Resolution(8, 5, 3, k8Bit)}));
  const winhelp::Document r = winhelp::ReadHelpFile(rebuilt.Build());
  ASSERT_EQ(r.pictures.size(), 1u);
  EXPECT_EQ(r.pictures[0].width, 5);
  EXPECT_EQ(r.pictures[0].bitCount, 4);
  EXPECT_EQ(Pixel(r.pictures[0], 4, 0), kBlue);
  ASSERT_EQ(r.topics[1].paragraphs[0].runs.back().kind, winhelp::Run::Kind::Picture);
}

TEST(Picture, BrokenPicturesAreRefused) {
  const Bytes good = PaletteShg();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"bad_magic", [](Bytes& b) { b[0] = 0; }},
      {"offset_beyond_end", [](Bytes& b) { b[4] = 0xFF; }},
      {"unknown_type", [](Bytes& b) { b[8] = 7; }},
      {"unknown_packing", [](Bytes& b) { b[9] = 9; }},
      {"bad_bit_count", [](Bytes& b) { b[15] = 6; }},
      {"huge_size",
       [](Bytes& b) {
         b[16] = 0xFF;
         b[17] = 0xFF;
         b[18] = 0xFF;
         b[19] = 0xFF;
       }},
      {"pixels_missing", [](Bytes& b) { b.resize(b.size() - 3); }},
      {"truncated", [](Bytes& b) { b.resize(12); }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    EXPECT_THROW(winhelp::DecodePicture(b), winhelp::FormatError) << c.name;
  }
}

}  // namespace
