// Pictures: 24-bit bitmaps in every packing, palette bitmaps built by hand, and refusals.
#include <gtest/gtest.h>

#include "help/picture.h"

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

// An SHG with one 2 x 2 DIB of 8 bits a pixel and a palette of two colours, bottom row first.
Bytes PaletteShg() {
  Bytes b;
  winhelp::Writer w(b);
  w.U16(0x506C);
  w.U16(1);
  w.U32(8);
  const Bytes head = {6,    0,          // DIB, unpacked
                      0xC0, 0,          // 96 dpi
                      0xC0, 0,          //
                      2,    16,         // planes 1, 8 bits
                      4,    0,  4, 0,   // 2 x 2
                      4,    0,  0, 0,   // two colours
                      16,   0,  0, 0};  // 8 bytes of pixels, no hotspots
  w.Append(head);
  w.U32(static_cast<uint32_t>(head.size() + 8 + 8));  // pixels after the palette
  w.U32(0);
  w.Append(Bytes{0, 0, 255, 0, 0, 255, 0, 0});  // red, green (blue, green, red, 0)
  w.Append(Bytes{1, 0, 0, 0, 0, 1, 0, 0});      // bottom row: green red; top row: red green
  return b;
}

TEST(Picture, PaletteBitmapDecodes) {
  const Picture p = winhelp::DecodePicture(PaletteShg());
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.bitCount, 8);
  const Bytes want = {255, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0};
  EXPECT_EQ(p.rgb, want);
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
