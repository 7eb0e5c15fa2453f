// OLE object streams.
#include "ole/objects.h"

#include <algorithm>

#include "ole/metafile_format.h"
#include "ole/package_format.h"

namespace ole {
namespace {

using namespace package;   // the streams' fields
namespace wmf = metafile;  // the picture's fields

void PrefixedString(Writer& w, const std::string& s) {
  if (s.empty()) {
    w.U32(0);
    return;
  }
  w.U32(static_cast<uint32_t>(s.size() + 1));
  w.CString(s);
}

std::string ReadPrefixedString(Reader& r, uint32_t max) {
  const uint32_t n = r.U32();
  if (n == 0) return {};
  if (n > max) r.Fail("string length " + std::to_string(n) + " too large");
  return r.Terminated(n);
}

}  // namespace

Bytes MakeOleStream() {
  Bytes b;
  Writer w(b);
  w.U32(kOleVersion);
  w.U32(0);  // embedded
  w.U32(0);  // link update option
  w.U32(0);  // reserved
  w.U32(0);  // no moniker
  return b;
}

void CheckOleStream(ByteView stream) {
  Reader r(stream, "\\1Ole stream");
  if (r.U32() != kOleVersion) r.Fail("unknown version");
  if (r.U32() & kOleLinked) r.Fail("a linked object, not an embedded one");
}

Bytes MakeCompObj(const CompObj& c) {
  Bytes b;
  Writer w(b);
  w.U32(kCompObjReserved1);
  w.U32(kCompObjVersion);
  w.U32(kClipboardStandard);
  w.Append(c.clsid.bytes);
  PrefixedString(w, c.userType);
  PrefixedString(w, c.clipboardFormat);
  PrefixedString(w, c.progId);
  w.U32(kUnicodeMarker);
  w.U32(0);  // Unicode user type
  w.U32(0);  // Unicode clipboard format
  w.U32(0);  // reserved Unicode string
  return b;
}

CompObj ParseCompObj(ByteView stream) {
  Reader r(stream, "\\1CompObj stream");
  CompObj c;
  r.Skip(kCompObjClsidAt);
  std::copy_n(r.Take(16).begin(), 16, c.clsid.bytes.begin());
  c.userType = ReadPrefixedString(r, kMaxUserType);
  // Clipboard format: a standard format number after its marker, or a name.
  const uint32_t marker = r.U32();
  if (marker == kClipboardStandard || marker == kClipboardStandardMac) {
    r.U32();
  } else if (marker != 0) {
    if (marker > kMaxClipboardName) r.Fail("clipboard format name too long");
    c.clipboardFormat = r.Terminated(marker);
  }
  if (!r.AtEnd()) c.progId = ReadPrefixedString(r, kMaxProgId);
  return c;
}

Bytes MakeLabelMetafile(const std::string& label, const std::string& face, uint32_t& width,
                        uint32_t& height) {
  // Logical units are pixels at 96 dpi; the label is measured with a rough average
  // character width, enough for a picture that nobody sees.
  constexpr int16_t kAdvance = 6;
  const int16_t w = static_cast<int16_t>(kAdvance * label.size() + 4), h = 14;
  width = static_cast<uint32_t>(w * 2540 / 96);
  height = static_cast<uint32_t>(h * 2540 / 96);

  Bytes body;
  Writer rec(body);
  uint32_t maxRecord = 0;
  auto record = [&](uint16_t function, const Bytes& params) {
    const uint32_t words = wmf::kRecordHeaderWords + static_cast<uint32_t>(params.size() / 2);
    maxRecord = std::max(maxRecord, words);
    rec.U32(words);
    rec.U16(function);
    rec.Append(params);
  };
  auto words = [](std::initializer_list<uint16_t> v) {
    Bytes p;
    Writer pw(p);
    for (uint16_t x : v) pw.U16(x);
    return p;
  };
  // A LOGFONT of 16-bit fields and a 32-byte face name.
  auto font = [&](int16_t fontHeight, int16_t fontWidth, uint16_t weight, uint8_t charset,
                  uint8_t pitchAndFamily, const std::string& name) {
    Bytes f;
    Writer fw(f);
    fw.U16(static_cast<uint16_t>(fontHeight));
    fw.U16(static_cast<uint16_t>(fontWidth));
    fw.U16(0);  // escapement
    fw.U16(0);  // orientation
    fw.U16(weight);
    fw.U8(0);  // italic
    fw.U8(0);  // underline
    fw.U8(0);  // strike-out
    fw.U8(charset);
    fw.U8(0);  // output precision
    fw.U8(0);  // clip precision
    fw.U8(0);  // quality
    fw.U8(pitchAndFamily);
    Bytes n(wmf::kFontFaceSize, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), wmf::kFontFaceSize - 1), n.begin());
    fw.Append(n);
    record(wmf::kCreateFontIndirect, f);
  };

  // The player's state is saved first and restored last, so drawing the label leaves it as
  // it was.
  record(wmf::kSaveDC, {});
  record(wmf::kSetMapMode, words({wmf::kMapAnisotropic}));
  record(wmf::kSetWindowOrg, words({0, 0}));
  record(wmf::kSetWindowExt, words({static_cast<uint16_t>(h), static_cast<uint16_t>(w)}));
  record(wmf::kSetBkMode, words({wmf::kBkTransparent}));
  record(wmf::kSetTextColor, words({0, 0}));  // black
  // Object 0: 8 points at 96 dpi, character height; any character set.
  font(-11, 0, 400, 1, 0, face);
  record(wmf::kSelectObject, words({0}));
  {
    Bytes text;
    Writer t(text);
    t.U16(1);  // y
    t.U16(2);  // x
    t.U16(static_cast<uint16_t>(label.size()));
    t.U16(0);  // no options, no rectangle
    t.Append(label);
    if (label.size() % 2) t.U8(0);
    for (size_t i = 0; i < label.size(); ++i) t.U16(kAdvance);
    record(wmf::kExtTextOut, text);
  }
  // Selecting the context's own font back, to free the label's font, records it as object 1:
  // the bold "System" font of a Central European system.
  font(16, 7, 700, 238, 0x22, "System");
  record(wmf::kSelectObject, words({1}));
  record(wmf::kDeleteObject, words({0}));
  record(wmf::kRestoreDC, words({0xFFFF}));  // the state saved last
  record(wmf::kEof, {});

  Bytes out;
  Writer m(out);
  m.U16(wmf::kMemory);
  m.U16(wmf::kHeaderWords);
  m.U16(wmf::kVersion);
  m.U32(static_cast<uint32_t>(wmf::kHeaderWords + body.size() / 2));
  m.U16(2);  // objects
  m.U32(maxRecord);
  m.U16(0);
  m.Append(body);
  return out;
}

Bytes MakePresentation(const Presentation& p) {
  Bytes b;
  Writer w(b);
  w.U32(kClipboardStandard);  // a standard clipboard format follows
  w.U32(p.clipboardFormat);
  w.U32(kNoTargetDevice);
  w.U32(p.aspect);
  w.U32(kLindexAll);
  w.U32(kAdvfPrimeFirst);
  w.U32(0);
  w.U32(p.width);
  w.U32(p.height);
  w.U32(static_cast<uint32_t>(p.data.size()));
  w.Append(p.data);
  return b;
}

Presentation ParsePresentation(ByteView stream) {
  Reader r(stream, "\\2OlePres stream");
  Presentation p;
  const uint32_t marker = r.U32();
  if (marker != kClipboardStandard && marker != kClipboardStandardMac)
    r.Fail("not a standard clipboard format");
  p.clipboardFormat = r.U32();
  const uint32_t target = r.U32();
  if (target < kNoTargetDevice) r.Fail("bad target device size");
  r.Skip(target - kNoTargetDevice);
  p.aspect = r.U32();
  r.Skip(kPresWidthAt - kPresLindexAt);  // lindex, advf, reserved
  p.width = r.U32();
  p.height = r.U32();
  const uint32_t size = r.U32();
  ByteView data = r.Take(size);
  p.data.assign(data.begin(), data.end());
  return p;
}

MetafileText ReadMetafileText(ByteView metafile) {
  Reader r(metafile, "metafile");
  MetafileText out;
  r.U16();
  const uint16_t headerWords = r.U16();
  if (headerWords < wmf::kHeaderWords) r.Fail("short header");
  r.Skip(headerWords * 2 - wmf::kVersionAt);
  while (!r.AtEnd()) {
    const uint32_t words = r.U32();
    if (words < wmf::kRecordHeaderWords ||
        (uint64_t{words} - wmf::kRecordHeaderWords) * 2 > r.Remaining())
      r.Fail("bad record size");
    const uint16_t function = r.U16();
    ByteView params = r.Take((words - wmf::kRecordHeaderWords) * 2);
    if (function == wmf::kEof) break;
    Reader p(params, "metafile record");
    if (function == wmf::kTextOut && out.text.empty()) {
      const uint16_t n = p.U16();
      ByteView t = p.Take(n);
      out.text.assign(t.begin(), t.end());
    } else if (function == wmf::kExtTextOut && out.text.empty()) {
      p.Skip(4);  // y, x
      const uint16_t n = p.U16();
      const uint16_t options = p.U16();
      if (options & (wmf::kEtoOpaque | wmf::kEtoClipped)) p.Skip(8);  // the rectangle
      ByteView t = p.Take(n);
      out.text.assign(t.begin(), t.end());
    } else if (function == wmf::kCreateFontIndirect && out.face.empty()) {
      p.Skip(wmf::kFontFaceAt);
      ByteView name = p.Take(std::min<size_t>(wmf::kFontFaceSize, p.Remaining()));
      out.face.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    }
  }
  return out;
}

}  // namespace ole
