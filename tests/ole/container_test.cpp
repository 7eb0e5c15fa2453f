// The OLE container widget on the program's real help object, and its failures.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/exceptions.h"
#include "help/reader.h"
#include "helpdoc/helpdoc.h"
#include "ole/bdoc.h"
#include "ole/cfb.h"
#include "ole/container.h"
#include "ole/package_format.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}

TEST(HelpObject, ValueHasTheFixedFields) {
  const std::vector<uint8_t>& v = helpdoc::Data();
  EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "BDOC");
  EXPECT_EQ(Get32(v, 4), 1u);
  EXPECT_EQ(Get32(v, 8), v.size() - 12);
  const ole::cfb::File f(ole::ByteView(v).subspan(12));
  EXPECT_EQ(f.MajorVersion(), 3);
  EXPECT_EQ(f.RootClsid().ToString(), "{0003000C-0000-0000-C000-000000000046}");
  using namespace ole::package;
  const std::vector<std::u16string> streams = {kOleStream, kCompObjStream, kPresentationStream,
                                               kNativeStream};
  EXPECT_EQ(f.RootStreams(), streams);
  EXPECT_EQ(f.ReadStream(kOleStream).size(), 20u);
  const auto compObj = f.ReadStream(kCompObjStream);
  EXPECT_EQ(compObj.size(), 80u);
  EXPECT_EQ(std::string(compObj.begin() + 32, compObj.begin() + 40), std::string("Bal\xED\xE8"
                                                                                 "ek") +
                                                                         '\0');

  const std::vector<uint8_t> hlp = ReadFile(HELPDOC_HLP);
  const auto native = f.ReadStream(kNativeStream);
  EXPECT_EQ(native.size(), 95 + hlp.size());
  const std::string source(native.begin() + 15, native.begin() + 47);
  EXPECT_EQ(source.size(), 32u);
  EXPECT_EQ(source.substr(0, 3), "C:\\");
  EXPECT_EQ(source.substr(24), "HELP.HLP");
  EXPECT_EQ(native[47], 0);
}

TEST(OleContainer, LoadsTheHelpPackage) {
  TOleContainer c;
  EXPECT_FALSE(c.isVisibleTo(nullptr));
  EXPECT_EQ(c.focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(c.HasObject());
  c.LoadFromData(helpdoc::Data());
  ASSERT_TRUE(c.HasObject());
  EXPECT_EQ(c.ObjectLabel(), "Help.hlp");
  EXPECT_EQ(c.DrawAspect(), 1u);
  EXPECT_EQ(c.ObjectFile(), ReadFile(HELPDOC_HLP));
  EXPECT_EQ(winhelp::ReadHelpFile(c.ObjectFile()).topics.front().title, "Obsah");
}

template <class E>
void ExpectLoadFails(const std::vector<uint8_t>& value, const std::string& message,
                     bool prefix = false) {
  TOleContainer c;
  c.LoadFromData(helpdoc::Data());
  try {
    c.LoadFromData(value);
    ADD_FAILURE() << "accepted";
  } catch (const E& e) {
    if (prefix) {
      EXPECT_EQ(e.Message().substr(0, message.size()), message) << e.Message();
    } else {
      EXPECT_EQ(e.Message(), message);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong exception: " << e.what();
  }
  EXPECT_FALSE(c.HasObject());
}

TEST(OleContainer, RefusesBrokenValues) {
  const std::vector<uint8_t>& good = helpdoc::Data();
  std::vector<uint8_t> v = good;
  v[3] = 'X';
  ExpectLoadFails<EOleError>(v, "Invalid stream format");
  ExpectLoadFails<EReadError>(std::vector<uint8_t>(good.begin(), good.begin() + 4),
                              "Stream read error");
  ExpectLoadFails<EReadError>(std::vector<uint8_t>(good.begin(), good.begin() + 7),
                              "Stream read error");
  ExpectLoadFails<EReadError>(std::vector<uint8_t>(good.begin(), good.end() - 1),
                              "Stream read error");

  v = good;
  v[12] ^= 0xFF;  // compound file signature
  ExpectLoadFails<EOleSysError>(v, "Invalid compound file: ", true);

  ole::cfb::Builder noPackage;
  noPackage.AddStream(ole::package::kOleStream, {1, 0, 0, 2, 0, 0, 0, 0});
  ExpectLoadFails<EOleSysError>(ole::MakeBdoc(noPackage.Build()), "Invalid OLE package: ", true);
}

TEST(OleContainer, TrailingBytesAfterTheStorageAreAccepted) {
  // The length may come from a memory block larger than the storage image.
  std::vector<uint8_t> v = helpdoc::Data();
  v.insert(v.end(), 300, 0);
  ole::Put32(v, 8, static_cast<uint32_t>(v.size() - 12));
  TOleContainer c;
  c.LoadFromData(v);
  EXPECT_TRUE(c.HasObject());
}

TEST(OleContainer, VerbsNeedAnObjectAndAHandler) {
  TOleContainer c;
  try {
    c.DoVerb(0);
    ADD_FAILURE();
  } catch (const EOleSysError&) {
    ADD_FAILURE() << "an empty container is no system error";
  } catch (const EOleError& e) {
    EXPECT_EQ(e.Message(), "Operation not allowed on an empty OLE container");
  }

  c.LoadFromData(helpdoc::Data());
  try {
    c.DoVerb(0);
    ADD_FAILURE();
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.Message(), "OLE error 800401f5");
  }

  std::vector<std::string> opened;
  c.SetVerbHandler([&](const ole::Package& p) { opened.push_back(p.label); });
  c.DoVerb(0);
  EXPECT_EQ(opened, std::vector<std::string>{"Help.hlp"});
  EXPECT_THROW(c.DoVerb(1), EOleSysError);
  EXPECT_EQ(opened.size(), 1u);

  c.DestroyObject();
  EXPECT_THROW(c.DoVerb(0), EOleError);
}

}  // namespace
