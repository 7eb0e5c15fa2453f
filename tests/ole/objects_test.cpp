// The OLE object streams, the package stream and the "BDOC" value: fixed fields, round trips
// and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ole/bdoc.h"
#include "ole/metafile_format.h"
#include "ole/objects.h"
#include "ole/package.h"
#include "ole/package_format.h"

namespace {

using ole::Bytes;
using ole::FormatError;
using namespace ole::package;   // the streams' fields
namespace wmf = ole::metafile;  // the picture's fields

uint32_t Get32(const Bytes& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}

const std::string kUserType =
    "Bal\xED\xE8"
    "ek";  // "Balíček" in windows-1250

TEST(OleStream, IsTheTwentyByteHeaderOfAnEmbeddedObject) {
  const Bytes s = ole::MakeOleStream();
  const Bytes want = {0x01, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(s, want);
  EXPECT_NO_THROW(ole::CheckOleStream(s));
  Bytes link = s;
  link[4] = 1;
  EXPECT_THROW(ole::CheckOleStream(link), FormatError);
  Bytes version = s;
  version[3] = 1;
  EXPECT_THROW(ole::CheckOleStream(version), FormatError);
  EXPECT_THROW(ole::CheckOleStream(Bytes(6, 0)), FormatError);
}

TEST(CompObj, PackageEntryIsEightyBytes) {
  const Bytes s = ole::MakeCompObj({ole::PackageClsid(), kUserType, "Package", "Package"});
  ASSERT_EQ(s.size(), 80u);
  EXPECT_EQ(Get32(s, kCompObjReservedAt), 0xFFFE0001u);
  EXPECT_EQ(Get32(s, kCompObjMarkerAt), 0xFFFFFFFFu);
  EXPECT_EQ(Bytes(s.begin() + kCompObjClsidAt, s.begin() + kCompObjUserTypeAt),
            Bytes(ole::PackageClsid().bytes.begin(), ole::PackageClsid().bytes.end()));
  EXPECT_EQ(Get32(s, kCompObjUserTypeAt), 8u);
  EXPECT_EQ(std::string(s.begin() + 32, s.begin() + 40), kUserType + '\0');
  EXPECT_EQ(Get32(s, 64), 0x71B239F4u);  // Unicode marker, then three empty strings

  const ole::CompObj c = ole::ParseCompObj(s);
  EXPECT_EQ(c.clsid, ole::PackageClsid());
  EXPECT_EQ(c.userType, kUserType);
  EXPECT_EQ(c.clipboardFormat, "Package");
  EXPECT_EQ(c.progId, "Package");
  EXPECT_THROW(ole::ParseCompObj(Bytes(s.begin(), s.begin() + 35)), FormatError);
}

TEST(Presentation, HoldsAMetafileThatWritesTheLabel) {
  ole::Presentation p;
  p.data = ole::MakeLabelMetafile("Help.hlp", "Tahoma", p.width, p.height);
  const Bytes s = ole::MakePresentation(p);
  EXPECT_EQ(s.size(), 298u);
  EXPECT_EQ(s.size(), kPresDataAt + p.data.size());
  EXPECT_EQ(Get32(s, kPresFormatAt), 3u);  // CF_METAFILEPICT
  EXPECT_EQ(Get32(s, kPresTargetAt), 4u);  // no target device
  EXPECT_EQ(Get32(s, kPresAspectAt), 1u);  // content aspect
  EXPECT_EQ(Get32(s, kPresSizeAt), p.data.size());
  // Metafile header: memory metafile, 9 words, version 3, size in words.
  EXPECT_EQ(Get32(p.data, 0), 0x00090001u);
  EXPECT_EQ(Get32(p.data, wmf::kSizeAt) * 2, p.data.size());

  const ole::Presentation back = ole::ParsePresentation(s);
  EXPECT_EQ(back.data, p.data);
  EXPECT_EQ(back.width, p.width);
  const ole::MetafileText text = ole::ReadMetafileText(back.data);
  EXPECT_EQ(text.text, "Help.hlp");
  EXPECT_EQ(text.face, "Tahoma");
  EXPECT_THROW(ole::ParsePresentation(Bytes(s.begin(), s.end() - 1)), FormatError);
}

// The label's metafile record by record, as a program that draws a label into a metafile
// leaves it: the player's state saved and restored, the mapping, the font created, selected,
// deselected (the device context's own font, recorded as a font of its own) and deleted.
TEST(Presentation, LabelMetafileRecords) {
  uint32_t width = 0, height = 0;
  const Bytes m = ole::MakeLabelMetafile("Help.hlp", "Tahoma", width, height);
  ASSERT_EQ(m.size(), 258u);
  EXPECT_EQ(Get32(m, wmf::kSizeAt) * 2, m.size());  // size in words
  // objects: the label's font and the context's own
  EXPECT_EQ(m[wmf::kObjectsAt] | m[wmf::kObjectsAt + 1] << 8, 2);
  struct Record {
    uint16_t function;
    Bytes params;
  };
  std::vector<Record> records;
  uint32_t largest = 0;
  for (size_t at = wmf::kHeaderSize; at + wmf::kRecordParamsAt <= m.size();) {
    const uint32_t words = Get32(m, at + wmf::kRecordSizeAt);
    ASSERT_GE(words, 3u);
    ASSERT_LE(at + words * 2, m.size());
    largest = std::max(largest, words);
    const size_t function = at + wmf::kRecordFunctionAt;
    records.push_back({static_cast<uint16_t>(m[function] | m[function + 1] << 8),
                       Bytes(m.begin() + at + wmf::kRecordParamsAt, m.begin() + at + words * 2)});
    at += words * 2;
  }
  EXPECT_EQ(Get32(m, wmf::kMaxRecordAt), largest);
  const std::vector<uint16_t> want = {
      wmf::kSaveDC,
      wmf::kSetMapMode,
      wmf::kSetWindowOrg,
      wmf::kSetWindowExt,
      wmf::kSetBkMode,
      wmf::kSetTextColor,
      wmf::kCreateFontIndirect,  // Tahoma
      wmf::kSelectObject,
      wmf::kExtTextOut,
      wmf::kCreateFontIndirect,  // the context's own font
      wmf::kSelectObject,
      wmf::kDeleteObject,  // Tahoma
      wmf::kRestoreDC,
      wmf::kEof,
  };
  std::vector<uint16_t> functions;
  for (const Record& r : records) functions.push_back(r.function);
  ASSERT_EQ(functions, want);
  EXPECT_EQ(records[1].params, (Bytes{8, 0}));  // MM_ANISOTROPIC
  EXPECT_EQ(std::string(records[6].params.begin() + wmf::kFontFaceAt,
                        records[6].params.begin() + wmf::kFontFaceAt + 7),
            std::string("Tahoma\0", 7));
  // ExtTextOut: y, x, length 8, no options, the text, one advance a character.
  const Bytes& text = records[8].params;
  ASSERT_EQ(text.size(), 8u + 8 + 16);
  EXPECT_EQ(text[4] | text[5] << 8, 8);
  EXPECT_EQ(text[6] | text[7] << 8, 0);
  EXPECT_EQ(std::string(text.begin() + 8, text.begin() + 16), "Help.hlp");
  int advance = 0;
  for (size_t i = 16; i < 32; i += 2) advance += text[i] | text[i + 1] << 8;
  EXPECT_LE(advance, records[3].params[2] | records[3].params[3] << 8)  // window width
      << "the text fits the picture";
  EXPECT_EQ(records[11].params, (Bytes{0, 0}));        // the label's font, object 0
  EXPECT_EQ(records[10].params, (Bytes{1, 0}));        // the context's font, object 1
  EXPECT_EQ(records[12].params, (Bytes{0xFF, 0xFF}));  // RestoreDC(-1)

  const ole::MetafileText read = ole::ReadMetafileText(m);
  EXPECT_EQ(read.text, "Help.hlp");
  EXPECT_EQ(read.face, "Tahoma");
}

ole::Package HelpPackage(size_t size) {
  ole::Package p;
  p.label = "Help.hlp";
  p.sourcePath = "C:\\DOCUME~1\\user\\PLOCHA\\HELP.HLP";
  p.tempPath = p.sourcePath;
  for (size_t i = 0; i < size; ++i) p.file.push_back(static_cast<uint8_t>(i * 13));
  return p;
}

TEST(Package, FieldsSitWhereTheLayoutPutsThem) {
  const ole::Package p = HelpPackage(1000);
  const Bytes s = ole::MakeOle10Native(p);
  ASSERT_EQ(s.size(), 95u + 1000);
  EXPECT_EQ(Get32(s, kNativeSizeAt), s.size() - 4);
  EXPECT_EQ(s[kNativeFlagAt] | s[kNativeFlagAt + 1] << 8, 2);
  EXPECT_EQ(std::string(s.begin() + kNativeLabelAt, s.begin() + 15),
            std::string("Help.hlp") + '\0');
  EXPECT_EQ(std::string(s.begin() + 15, s.begin() + 48), p.sourcePath + '\0');
  EXPECT_EQ(Get32(s, 48), 0x00030000u);
  EXPECT_EQ(Get32(s, 52), 33u);
  EXPECT_EQ(std::string(s.begin() + 56, s.begin() + 89), p.tempPath + '\0');
  EXPECT_EQ(Get32(s, 89), 1000u);
  EXPECT_EQ(Bytes(s.begin() + 93, s.begin() + 1093), p.file);
  EXPECT_EQ(s[1093] | s[1094] << 8, 0);
}

TEST(Package, RoundTripAndRefusals) {
  const ole::Package p = HelpPackage(5000);
  Bytes s = ole::MakeOle10Native(p);
  const ole::Package back = ole::ParseOle10Native(s);
  EXPECT_EQ(back.label, p.label);
  EXPECT_EQ(back.sourcePath, p.sourcePath);
  EXPECT_EQ(back.tempPath, p.tempPath);
  EXPECT_EQ(back.file, p.file);

  // Unicode paths that newer packagers append are skipped.
  Bytes longer = s;
  longer.insert(longer.end(), 40, 0x55);
  ole::Put32(longer, 0, static_cast<uint32_t>(longer.size() - 4));
  EXPECT_EQ(ole::ParseOle10Native(longer).file, p.file);

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"length_beyond_stream", [](Bytes& b) { ole::Put32(b, 0, static_cast<uint32_t>(b.size())); }},
      {"file_beyond_package", [](Bytes& b) { ole::Put32(b, 89, 6000); }},
      {"linked_file", [](Bytes& b) { ole::Put32(b, 48, 0x00010000); }},
      {"label_without_nul",
       [](Bytes& b) {
         b.resize(10);
         ole::Put32(b, 0, 6);
       }},
      {"temp_path_without_nul", [](Bytes& b) { ole::Put32(b, 52, 32); }},
      {"truncated_header", [](Bytes& b) { b.resize(3); }},
  };
  for (const Case& c : cases) {
    Bytes d = s;
    c.damage(d);
    EXPECT_THROW(ole::ParseOle10Native(d), FormatError) << c.name;
  }
}

TEST(PackageStorage, LoadsAndChecksTheObject) {
  const ole::Package p = HelpPackage(7000);
  const Bytes storage = ole::MakePackageStorage(p, kUserType, "Tahoma");
  const ole::cfb::File f(storage);
  EXPECT_EQ(f.RootClsid(), ole::PackageClsid());
  EXPECT_EQ(f.RootStreams().size(), 4u);
  EXPECT_EQ(f.ReadStream(kOleStream).size(), 20u);
  EXPECT_EQ(f.ReadStream(kCompObjStream).size(), 80u);
  EXPECT_EQ(f.ReadStream(kPresentationStream).size(), 298u);
  EXPECT_EQ(ole::LoadPackage(f).file, p.file);

  ole::cfb::Builder other;
  other.AddStream(kNativeStream, ole::MakeOle10Native(p));
  EXPECT_THROW(ole::LoadPackage(ole::cfb::File(other.Build())), FormatError);  // no package class

  ole::cfb::Builder empty;
  empty.SetRootClsid(ole::PackageClsid());
  empty.AddStream(kOleStream, ole::MakeOleStream());
  EXPECT_THROW(ole::LoadPackage(ole::cfb::File(empty.Build())), FormatError);  // no native stream
}

TEST(Bdoc, HeaderAndItsChecks) {
  const Bytes storage(1024, 0x5A);
  const Bytes v = ole::MakeBdoc(storage);
  ASSERT_EQ(v.size(), 12u + 1024);
  EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "BDOC");
  EXPECT_EQ(Get32(v, 4), 1u);
  EXPECT_EQ(Get32(v, 8), 1024u);
  const ole::Bdoc b = ole::ReadBdoc(v);
  EXPECT_EQ(b.aspect, 1u);
  EXPECT_EQ(Bytes(b.storage.begin(), b.storage.end()), storage);

  Bytes sig = v;
  sig[0] = 'X';
  EXPECT_THROW(ole::ReadBdoc(sig), ole::SignatureError);
  EXPECT_THROW(ole::ReadBdoc(Bytes(v.begin(), v.begin() + 11)), FormatError);
  Bytes longer = v;
  ole::Put32(longer, 8, 1025);
  EXPECT_THROW(ole::ReadBdoc(longer), FormatError);
  try {
    ole::ReadBdoc(Bytes(v.begin(), v.begin() + 2));
    ADD_FAILURE();
  } catch (const ole::SignatureError&) {
    ADD_FAILURE() << "a value too short for its signature is a truncated header";
  } catch (const FormatError&) {
  }
}

}  // namespace
