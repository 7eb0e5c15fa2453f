// The LZ77 and run-length codecs and the context hash, on known vectors and round trips.
#include <gtest/gtest.h>

#include <random>

#include "help/hash.h"
#include "help/lz77.h"
#include "help/picture.h"

namespace {

using winhelp::Bytes;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Lz77, KnownVectorsExpand) {
  struct Case {
    const char* name;
    Bytes in;
    std::string out;
  } cases[] = {
      {"literals", {0x00, 'a', 'b', 'c'}, "abc"},
      {"repeat_three", {0x08, 'A', 'B', 'C', 0x02, 0x30}, "ABCABCABC"},  // distance 3, length 6
      {"overlapping_run", {0x02, 'a', 0x00, 0x60}, "aaaaaaaaaa"},        // distance 1, length 9
      {"longest_match", {0x02, 'x', 0x00, 0xF0}, std::string(19, 'x')},  // length 18
      {"two_flag_bytes",
       {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, 0x07, 0x00},
       "12345678123"},
      {"cut_match_word_ends", {0x02, 'q', 0x00}, "q"},
  };
  for (const Case& c : cases) EXPECT_EQ(winhelp::lz77::Decompress(c.in), B(c.out)) << c.name;
}

TEST(Lz77, LimitAndBadMatches) {
  EXPECT_EQ(winhelp::lz77::Decompress(Bytes{0x02, 'a', 0x00, 0x60}, 4), B("aaaa"));
  EXPECT_THROW(winhelp::lz77::Decompress(Bytes{0x01, 0x00, 0x00}),
               winhelp::FormatError);  // before the start
  EXPECT_THROW(winhelp::lz77::Decompress(Bytes{0x02, 'a', 0x05, 0x00}), winhelp::FormatError);
}

TEST(Lz77, RoundTrips) {
  std::mt19937 rng(7);
  std::vector<Bytes> inputs = {
      {}, B("a"), B("abcabcabcabcabcabcabc"), Bytes(100000, 0), B(std::string(5000, 'z') + "end")};
  Bytes random(30000);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  inputs.push_back(random);
  Bytes text;
  const std::string words[] = {"port ", "data ", "OBD ", "závada ", "soubor ", "\r\n"};
  for (int i = 0; i < 20000; ++i) {
    const std::string& w = words[rng() % 6];
    text.insert(text.end(), w.begin(), w.end());
  }
  inputs.push_back(text);
  for (const Bytes& in : inputs) {
    const Bytes packed = winhelp::lz77::Compress(in);
    EXPECT_EQ(winhelp::lz77::Decompress(packed), in) << in.size();
    if (in.size() > 1000 && in != random) {
      EXPECT_LT(packed.size(), in.size() / 2);
    }
  }
}

TEST(RunLength, KnownVectorsAndRoundTrips) {
  EXPECT_EQ(winhelp::RunLengthDecode(Bytes{0x05, 'x', 0x83, 'a', 'b', 'c'}, 100), B("xxxxxabc"));
  EXPECT_EQ(winhelp::RunLengthDecode(Bytes{0x05, 'x'}, 3), B("xxx"));
  EXPECT_EQ(winhelp::RunLengthEncode(B("xxxxxabc")), (Bytes{0x05, 'x', 0x83, 'a', 'b', 'c'}));
  Bytes mixed;
  for (int i = 0; i < 3000; ++i) mixed.push_back(static_cast<uint8_t>(i % 7 < 4 ? 9 : i));
  for (const Bytes& in : {Bytes{}, Bytes(1000, 3), mixed}) {
    EXPECT_EQ(winhelp::RunLengthDecode(winhelp::RunLengthEncode(in), in.size()), in);
  }
}

TEST(ContextHash, KnownValues) {
  struct Case {
    const char* context;
    uint32_t hash;
  } cases[] = {
      {"", 1},
      {"a", 0x11},
      {"A", 0x11},
      {"A1", 0x11 * 43 + 1},
      {"0", 0x0A},
      {"_", 0x0D},
      {"Top", 0x00010959},  // as written by Debian's halibut
      {"TOP", 0x00010959},
      {"\xE9", 0xFFFFFFB9},  // values above 0x7F count as negative
  };
  for (const Case& c : cases) EXPECT_EQ(winhelp::ContextHash(c.context), c.hash) << c.context;
  EXPECT_NE(winhelp::ContextHash("obsah"), winhelp::ContextHash("nacitani"));
}

}  // namespace
