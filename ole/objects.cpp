// OLE object streams.
#include "ole/objects.h"

#include <algorithm>

namespace ole {
namespace {

constexpr uint32_t kOleVersion = 0x02000001;
constexpr uint32_t kUnicodeMarker = 0x71B239F4;
constexpr uint32_t kCompObjReserved1 = 0xFFFE0001;
constexpr uint32_t kCompObjVersion = 0x00000A03;

// Windows metafile record functions.
constexpr uint16_t kMetaEof = 0x0000;
constexpr uint16_t kMetaSaveDC = 0x001E;
constexpr uint16_t kMetaSetBkMode = 0x0102;
constexpr uint16_t kMetaSetMapMode = 0x0103;
constexpr uint16_t kMetaRestoreDC = 0x0127;
constexpr uint16_t kMetaSelectObject = 0x012D;
constexpr uint16_t kMetaDeleteObject = 0x01F0;
constexpr uint16_t kMetaSetTextColor = 0x0209;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr uint16_t kMetaCreateFontIndirect = 0x02FB;
constexpr uint16_t kMetaTextOut = 0x0521;
constexpr uint16_t kMetaExtTextOut = 0x0A32;
// Metafile header: a memory metafile of version 3, nine words long.
constexpr uint16_t kMetaMemory = 1;
constexpr uint16_t kMetaHeaderWords = 9;
constexpr uint16_t kMetaVersion = 0x0300;
constexpr uint16_t kMapAnisotropic = 8;
constexpr uint16_t kBkTransparent = 1;
constexpr uint16_t kEtoOpaque = 0x0002;
constexpr uint16_t kEtoClipped = 0x0004;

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
  if (r.U32() & 1) r.Fail("a linked object, not an embedded one");
}

Bytes MakeCompObj(const CompObj& c) {
  Bytes b;
  Writer w(b);
  w.U32(kCompObjReserved1);
  w.U32(kCompObjVersion);
  w.U32(0xFFFFFFFF);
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
  r.Skip(12);
  std::copy_n(r.Take(16).begin(), 16, c.clsid.bytes.begin());
  c.userType = ReadPrefixedString(r, 0x10000);
  // Clipboard format: a standard format number (marker 0xFFFFFFFF or 0xFFFFFFFE) or a name.
  const uint32_t marker = r.U32();
  if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
    r.U32();
  } else if (marker != 0) {
    if (marker > 0x190) r.Fail("clipboard format name too long");
    c.clipboardFormat = r.Terminated(marker);
  }
  if (!r.AtEnd()) c.progId = ReadPrefixedString(r, 0x28);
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
    const uint32_t words = 3 + static_cast<uint32_t>(params.size() / 2);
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
    Bytes n(32, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), n.begin());
    fw.Append(n);
    record(kMetaCreateFontIndirect, f);
  };

  // The player's state is saved first and restored last, so drawing the label leaves it as
  // it was.
  record(kMetaSaveDC, {});
  record(kMetaSetMapMode, words({kMapAnisotropic}));
  record(kMetaSetWindowOrg, words({0, 0}));
  record(kMetaSetWindowExt, words({static_cast<uint16_t>(h), static_cast<uint16_t>(w)}));
  record(kMetaSetBkMode, words({kBkTransparent}));
  record(kMetaSetTextColor, words({0, 0}));  // black
  // Object 0: 8 points at 96 dpi, character height; any character set.
  font(-11, 0, 400, 1, 0, face);
  record(kMetaSelectObject, words({0}));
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
    record(kMetaExtTextOut, text);
  }
  // Selecting the context's own font back, to free the label's font, records it as object 1:
  // the bold "System" font of a Central European system.
  font(16, 7, 700, 238, 0x22, "System");
  record(kMetaSelectObject, words({1}));
  record(kMetaDeleteObject, words({0}));
  record(kMetaRestoreDC, words({0xFFFF}));  // the state saved last
  record(kMetaEof, {});

  Bytes out;
  Writer m(out);
  m.U16(kMetaMemory);
  m.U16(kMetaHeaderWords);
  m.U16(kMetaVersion);
  m.U32(static_cast<uint32_t>(kMetaHeaderWords + body.size() / 2));
  m.U16(2);  // objects
  m.U32(maxRecord);
  m.U16(0);
  m.Append(body);
  return out;
}

Bytes MakePresentation(const Presentation& p) {
  Bytes b;
  Writer w(b);
  w.U32(0xFFFFFFFF);  // a standard clipboard format follows
  w.U32(p.clipboardFormat);
  w.U32(4);  // no target device
  w.U32(p.aspect);
  w.U32(0xFFFFFFFF);  // lindex
  w.U32(2);           // ADVF_PRIMEFIRST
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
  if (marker != 0xFFFFFFFF && marker != 0xFFFFFFFE) r.Fail("not a standard clipboard format");
  p.clipboardFormat = r.U32();
  const uint32_t target = r.U32();
  if (target < 4) r.Fail("bad target device size");
  r.Skip(target - 4);
  p.aspect = r.U32();
  r.Skip(12);  // lindex, advf, reserved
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
  if (headerWords < 9) r.Fail("short header");
  r.Skip(headerWords * 2 - 4);
  while (!r.AtEnd()) {
    const uint32_t words = r.U32();
    if (words < 3 || (uint64_t{words} - 3) * 2 > r.Remaining()) r.Fail("bad record size");
    const uint16_t function = r.U16();
    ByteView params = r.Take((words - 3) * 2);
    if (function == kMetaEof) break;
    Reader p(params, "metafile record");
    if (function == kMetaTextOut && out.text.empty()) {
      const uint16_t n = p.U16();
      ByteView t = p.Take(n);
      out.text.assign(t.begin(), t.end());
    } else if (function == kMetaExtTextOut && out.text.empty()) {
      p.Skip(4);  // y, x
      const uint16_t n = p.U16();
      const uint16_t options = p.U16();
      if (options & (kEtoOpaque | kEtoClipped)) p.Skip(8);  // the rectangle
      ByteView t = p.Take(n);
      out.text.assign(t.begin(), t.end());
    } else if (function == kMetaCreateFontIndirect && out.face.empty()) {
      p.Skip(18);
      ByteView name = p.Take(std::min<size_t>(32, p.Remaining()));
      out.face.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    }
  }
  return out;
}

}  // namespace ole
