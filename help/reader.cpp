// WinHelp 3.1/4 reader.
#include "help/reader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "help/btree.h"
#include "help/format.h"
#include "help/hfs.h"
#include "help/lz77.h"
#include "help/phrases.h"
#include "help/picture.h"

namespace winhelp {
namespace {

constexpr size_t kMaxText = 0x10000;  // longest expanded text of one record

Run Special(Run::Kind kind) {
  Run r;
  r.kind = kind;
  return r;
}

std::string Until0(ByteView v) { return std::string(v.begin(), std::find(v.begin(), v.end(), 0)); }

class DocumentReader {
 public:
  explicit DocumentReader(ByteView data) : hfs_(data) {}

  Document Read() {
    if (!hfs_.Has("|SYSTEM")) throw FormatError("help file without |SYSTEM");
    if (!hfs_.Has("|TOPIC")) throw FormatError("help file without |TOPIC");
    ReadSystem(hfs_.File("|SYSTEM"));
    if (hfs_.Has("|FONT")) ReadFonts(hfs_.File("|FONT"));
    if (doc_.fonts.empty()) {
      Font f;
      f.face = "Arial";
      doc_.fonts.push_back(f);
    }
    if (hfs_.Has("|Phrases")) {
      phrases_.LoadOld(hfs_.File("|Phrases"));
    } else if (hfs_.Has("|PhrIndex") && hfs_.Has("|PhrImage")) {
      phrases_.LoadHall(hfs_.File("|PhrIndex"), hfs_.File("|PhrImage"));
    }
    ReadTopics(hfs_.File("|TOPIC"));
    if (hfs_.Has("|CONTEXT")) ReadContexts(hfs_.File("|CONTEXT"));
    if (hfs_.Has("|CTXOMAP")) ReadMap(hfs_.File("|CTXOMAP"));
    if (hfs_.Has("|KWBTREE") && hfs_.Has("|KWDATA"))
      ReadKeywords(hfs_.File("|KWBTREE"), hfs_.File("|KWDATA"));
    ResolveLinks();
    if (contentsOffset_) doc_.contentsTopic = std::max(0, TopicAt(*contentsOffset_));
    return std::move(doc_);
  }

 private:
  void ReadSystem(ByteView file) {
    Reader r(file, "|SYSTEM");
    if (r.U16() != kSystemMagic) r.Fail("bad magic");
    const uint16_t minor = r.U16();
    r.U16();
    r.U32();
    const uint16_t flags = r.U16();
    if (minor <= kMinorWinHelp30) r.Fail("WinHelp 3.0 files are not supported");
    compressed_ = (flags & kFlagsCompressed) != 0;
    blockSize_ = (flags & kFlagsSmallBlocks) ? 2048 : kBlockSize;
    while (r.Remaining() >= 4) {
      const uint16_t type = r.U16();
      const uint16_t size = r.U16();
      ByteView d = r.Take(size);
      Reader rec(d, "|SYSTEM record " + std::to_string(type));
      switch (type) {
        case kSysTitle:
          doc_.title = Until0(d);
          break;
        case kSysCopyright:
          doc_.copyright = Until0(d);
          break;
        case kSysContents:
          contentsOffset_ = rec.U32();
          break;
        case kSysMacro:
          doc_.macros.push_back(Until0(d));
          break;
        case kSysWindow:
          if (size == kWindowRecordSize) ReadWindow(rec);
          break;
        case kSysLcid:
          if (size >= 10) {
            rec.Skip(8);
            doc_.lcid = rec.U16();
          } else if (size >= 2) {
            doc_.lcid = rec.U16();
          }
          break;
        case kSysContentsFile:
          doc_.contentsFile = Until0(d);
          break;
        case kSysCharset:
          if (size >= 1) doc_.charset = d[0];
          break;
        default:
          break;
      }
    }
  }

  void ReadWindow(Reader& r) {
    Window w;
    const uint16_t flags = r.U16();
    const std::string type = Until0(r.Take(kWindowTypeSize)),
                      name = Until0(r.Take(kWindowNameSize)),
                      caption = Until0(r.Take(kWindowCaptionSize));
    const int16_t x = r.S16(), y = r.S16(), width = r.S16(), height = r.S16();
    const uint16_t max = r.U16();
    const uint32_t sr = r.U32(), nsr = r.U32();
    if (flags & kWinType) w.type = type;
    if (flags & kWinName) w.name = name;
    if (flags & kWinCaption) w.caption = caption;
    if (flags & kWinX) w.x = x;
    if (flags & kWinY) w.y = y;
    if (flags & kWinWidth) w.width = width;
    if (flags & kWinHeight) w.height = height;
    if (flags & kWinMaximize) w.maximize = max != 0;
    auto colour = [](uint32_t c) {
      return Color{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                   static_cast<uint8_t>(c >> 16)};
    };
    if (flags & kWinScrollColour) w.scroll = colour(sr);
    if (flags & kWinNonScrollColour) w.nonScroll = colour(nsr);
    doc_.windows.push_back(w);
  }

  void ReadFonts(ByteView file) {
    Reader r(file, "|FONT");
    const uint16_t faces = r.U16();
    const uint16_t descriptors = r.U16();
    const uint16_t faceOffset = r.U16();
    const uint16_t descOffset = r.U16();
    if (faceOffset > file.size() || descOffset > file.size() || descOffset < faceOffset)
      r.Fail("bad offsets");
    std::vector<std::string> names;
    if (faces) {
      const size_t len = (descOffset - faceOffset) / faces;
      for (uint16_t i = 0; i < faces; ++i)
        names.push_back(Until0(file.subspan(faceOffset + i * len, len)));
    }
    auto face = [&](int i) {
      return i >= 0 && static_cast<size_t>(i) < names.size() ? names[i] : std::string();
    };
    Reader d(file.subspan(descOffset), "|FONT descriptors");
    for (uint16_t i = 0; i < descriptors; ++i) {
      Font f;
      if (faceOffset < 12) {
        const uint8_t attr = d.U8();
        f.bold = attr & kFontBold;
        f.italic = attr & kFontItalic;
        f.underline = attr & kFontUnderline;
        f.strikeOut = attr & kFontStrikeOut;
        f.doubleUnderline = attr & kFontDoubleUnderline;
        f.smallCaps = attr & kFontSmallCaps;
        f.halfPoints = d.U8();
        f.family = d.U8();
        f.face = face(d.S16());
        ByteView fg = d.Take(3), bg = d.Take(3);
        f.color = {fg[0], fg[1], fg[2]};
        f.background = {bg[0], bg[1], bg[2]};
      } else {
        // Media viewer descriptors (two layouts of 42 bytes); sizes in twips.
        doc_.twips = true;
        const bool mvb = faceOffset >= 16;
        if (!mvb) d.U8();
        f.face = face(d.S16());
        if (mvb) d.Skip(4);
        ByteView fg = d.Take(3), bg = d.Take(3);
        f.color = {fg[0], fg[1], fg[2]};
        f.background = {bg[0], bg[1], bg[2]};
        if (!mvb) d.Skip(5);
        const int32_t height = d.S32();
        d.Skip(12);
        f.bold = d.S16() >= 700;
        d.Skip(2);
        f.italic = d.U8();
        f.underline = d.U8();
        f.strikeOut = d.U8();
        f.doubleUnderline = d.U8();
        f.smallCaps = d.U8();
        d.Skip(2);
        d.U8();
        if (mvb) d.Skip(2);
        f.halfPoints = static_cast<int>(std::min<int64_t>(std::abs(int64_t{height}) / 10, 255));
      }
      doc_.fonts.push_back(f);
    }
  }

  // The topic blocks, decompressed and laid end to end so that a record may run on into the
  // next block, as writers of plain files let it.
  void ReadTopics(ByteView file) {
    const size_t expanded = compressed_ ? kExpandedBlock : blockSize_ - kBlockHeader;
    std::vector<size_t> start, length;
    for (size_t at = 0; at + kBlockHeader <= file.size(); at += blockSize_) {
      ByteView body =
          file.subspan(at + kBlockHeader, std::min(blockSize_, file.size() - at) - kBlockHeader);
      const Bytes data =
          compressed_ ? lz77::Decompress(body, expanded) : Bytes(body.begin(), body.end());
      start.push_back(stream_.size());
      length.push_back(data.size());
      stream_.insert(stream_.end(), data.begin(), data.end());
    }
    auto locate = [&](uint32_t pos, size_t& block) -> size_t {
      if (pos < kBlockHeader)
        throw FormatError("|TOPIC: topic link position " + std::to_string(pos) + " invalid");
      block = (pos - kBlockHeader) / kPosPerBlock;
      const size_t off = (pos - kBlockHeader) % kPosPerBlock;
      if (block >= start.size() || off >= length[block])
        throw FormatError("|TOPIC: topic link position " + std::to_string(pos) +
                          " outside the topic blocks");
      return start[block] + off;
    };

    std::set<uint32_t> seen;
    uint32_t pos = kBlockHeader;
    size_t lastBlock = 0;
    uint32_t chars = 0;
    Topic* topic = nullptr;
    uint32_t scroll = kNone, nonScroll = kNone;
    while (pos != kNone && pos != 0) {
      if (!seen.insert(pos).second) throw FormatError("|TOPIC: topic links form a cycle");
      size_t block = 0;
      const size_t at = locate(pos, block);
      if (block != lastBlock) chars = 0;
      lastBlock = block;
      Reader h(ByteView(stream_).subspan(at), "|TOPIC record at " + std::to_string(pos));
      const uint32_t blockSize = h.U32();
      const uint32_t dataLen2 = h.U32();
      h.U32();
      const uint32_t next = h.U32();
      const uint32_t dataLen1 = h.U32();
      const uint8_t type = h.U8();
      if (dataLen1 < kLinkHeader || dataLen1 > blockSize) h.Fail("bad record sizes");
      Reader body(ByteView(stream_).subspan(at), "|TOPIC record");
      ByteView record = body.Take(blockSize);
      ByteView ld1 = record.subspan(kLinkHeader, dataLen1 - kLinkHeader);
      ByteView raw = record.subspan(dataLen1);
      if (dataLen2 > kMaxText) h.Fail("text too long");
      const Bytes ld2 =
          dataLen2 > raw.size() && !phrases_.Empty()
              ? phrases_.Expand(raw, dataLen2)
              : Bytes(raw.begin(), raw.begin() + std::min<size_t>(dataLen2, raw.size()));

      if (type == kRecordTopic) {
        Reader t(ld1, "topic header");
        t.U32();
        t.U32();
        t.U32();
        t.U32();
        nonScroll = t.U32();
        scroll = t.U32();
        doc_.topics.emplace_back();
        topic = &doc_.topics.back();
        topic->offset = static_cast<uint32_t>(block) * kOffsetPerBlock + chars;
        offsets_.push_back(topic->offset);
        font_ = 0;
        link_ = -1;
        size_t s = 0;
        bool first = true;
        while (s <= ld2.size()) {
          const size_t e = std::find(ld2.begin() + s, ld2.end(), 0) - ld2.begin();
          std::string str(ld2.begin() + s, ld2.begin() + e);
          if (first) {
            topic->title = str;
          } else if (!str.empty()) {
            topic->macros.push_back(str);
          }
          first = false;
          s = e + 1;
        }
      } else if (type == kRecordText || type == kRecordTable) {
        Reader t(ld1, "topic text");
        t.CLong();
        chars += t.CUShort();
        if (topic) {
          const bool fixed =
              nonScroll != kNone && (scroll == kNone || pos < scroll) && pos >= nonScroll;
          ReadText(t, ld2, type == kRecordTable, fixed, *topic);
        }
      }
      pos = next;
    }
    // Writers close the list with an empty topic header.
    if (!doc_.topics.empty() && doc_.topics.back().title.empty() &&
        doc_.topics.back().paragraphs.empty()) {
      doc_.topics.pop_back();
      offsets_.pop_back();
    }
    if (doc_.topics.empty()) throw FormatError("|TOPIC: no topics");
  }

  Paragraph ReadParagraphInfo(Reader& f) {
    Paragraph p;
    f.Skip(4);  // two unknown bytes and the paragraph id
    const uint16_t bits = f.U16();
    if (bits & kParaUnknown) f.CLong();
    if (bits & kParaSpaceAbove) p.spaceAbove = f.CShort();
    if (bits & kParaSpaceBelow) p.spaceBelow = f.CShort();
    if (bits & kParaLineSpacing) p.lineSpacing = f.CShort();
    if (bits & kParaLeftIndent) p.leftIndent = f.CShort();
    if (bits & kParaRightIndent) p.rightIndent = f.CShort();
    if (bits & kParaFirstLineIndent) p.firstLineIndent = f.CShort();
    if (bits & kParaBorder) f.Skip(3);  // border
    if (bits & kParaTabs) {
      const int16_t n = f.CShort();
      for (int i = 0; i < n; ++i) {
        const uint16_t stop = f.CUShort();
        if (stop & kTabTyped) f.CUShort();
        p.tabStops.push_back(stop & kTabPosition);
      }
    }
    if (bits & kParaRight) p.align = Align::Right;
    if (bits & kParaCenter) p.align = Align::Center;
    return p;
  }

  // Paragraph settings, then formatting commands that alternate with the strings of the text.
  void ReadText(Reader& f, const Bytes& text, bool table, bool fixed, Topic& topic) {
    if (table) {
      const uint8_t columns = f.U8();
      const uint8_t kind = f.U8();
      if (kind == 0 || kind == 2) f.U16();
      f.Skip(columns * 4u);
    }
    size_t t = 0;
    auto nextString = [&]() {
      const size_t e =
          std::find(text.begin() + std::min(t, text.size()), text.end(), 0) - text.begin();
      std::string s(text.begin() + std::min(t, text.size()), text.begin() + e);
      t = e + 1;
      return s;
    };
    for (;;) {
      if (table) {
        if (f.S16() == -1) break;
        f.Skip(3);
      }
      const Paragraph base = ReadParagraphInfo(f);
      Paragraph cur = base;
      cur.nonScrolling = fixed;
      auto add = [&](Run run) {
        run.font = font_;
        run.link = link_;
        cur.runs.push_back(std::move(run));
      };
      auto endParagraph = [&]() {
        if (cur.runs.empty()) add(Run{});  // an empty line keeps its font
        topic.paragraphs.push_back(std::move(cur));
        cur = base;
        cur.nonScrolling = fixed;
      };
      bool done = false, stop = false;
      while (!done) {
        std::string s = nextString();
        if (!s.empty()) {
          Run r;
          r.text = std::move(s);
          add(std::move(r));
        }
        if (f.AtEnd()) {
          stop = true;
          break;
        }
        const uint8_t cmd = f.U8();
        switch (cmd) {
          case kCmdEnd:
            done = true;
            break;
          case kCmdWordBound:
            f.U32();
            break;
          case kCmdVfld:
            f.U16();
            break;
          case kCmdFont: {
            const uint16_t n = f.U16();
            font_ = n < doc_.fonts.size() ? n : 0;
            break;
          }
          case kCmdLineBreak:
            add(Special(Run::Kind::LineBreak));
            break;
          case kCmdParagraphEnd:
            endParagraph();
            break;
          case kCmdTab:
            add(Special(Run::Kind::Tab));
            break;
          case kCmdPictureInline:
          case kCmdPictureLeft:
          case kCmdPictureRight:
            ReadPicture(f, cmd, add);
            break;
          case kCmdLinkEnd:
            link_ = -1;
            break;
          case kCmdNoBreakSpace: {
            Run r;
            r.text = "\xA0";
            add(std::move(r));
            break;
          }
          case kCmdNoBreakHyphen:
            break;
          case kCmdMacro:
          case kCmdMacroNoFont: {
            const uint16_t len = f.U16();
            if (len < 3) f.Fail("bad macro length");
            Link l;
            l.kind = Link::Kind::Macro;
            l.macro = Until0(f.Take(len - 3));
            StartLink(topic, std::move(l));
            break;
          }
          case kCmdPopup31:
          case kCmdJump31: {
            Link l;
            l.kind = cmd == kCmdPopup31 ? Link::Kind::Popup : Link::Kind::Jump;
            byOffset_.emplace_back(&topic - doc_.topics.data(), topic.links.size(), f.U32());
            StartLink(topic, std::move(l));
            break;
          }
          case kCmdPopup:
          case kCmdJump:
          case kCmdPopupNoFont:
          case kCmdJumpNoFont: {
            Link l;
            l.kind = (cmd & 1) ? Link::Kind::Jump : Link::Kind::Popup;
            l.hash = f.U32();
            StartLink(topic, std::move(l));
            break;
          }
          case kCmdPopupFile:
          case kCmdPopupFileNoFont:
          case kCmdJumpFile:
          case kCmdJumpFileNoFont: {
            const uint16_t size = f.U16();
            Reader e(f.Take(size), "external jump");
            Link l;
            const bool popup = cmd == kCmdPopupFile || cmd == kCmdPopupFileNoFont;
            const uint8_t kind = e.U8();
            l.hash = e.U32();
            if (kind == kExternalWindowNumber) e.U8();
            if (kind == kExternalFile || kind == kExternalFileWindow) l.file = e.CString(size);
            if (kind == kExternalFileWindow) l.window = e.CString(size);
            l.kind = l.file.empty()
                         ? (popup ? Link::Kind::Popup : Link::Kind::Jump)
                         : (popup ? Link::Kind::ExternalPopup : Link::Kind::ExternalJump);
            StartLink(topic, std::move(l));
            break;
          }
          default:
            stop = true;  // a command of unknown size: the rest of the record is lost
            done = true;
            break;
        }
      }
      if (!cur.runs.empty()) topic.paragraphs.push_back(std::move(cur));
      if (!table || stop) break;
    }
  }

  template <class Add>
  void ReadPicture(Reader& f, uint8_t cmd, Add& add) {
    const uint8_t type = f.U8();
    const int32_t size = f.CLong();
    if (type == kPictureWithHotspots) f.CUShort();  // hotspot count
    if (size < 0) f.Fail("bad picture size");
    Reader u(f.Take(static_cast<size_t>(size)), "picture reference");
    // Embedded windows are not shown.
    if (type != kPictureByNumber && type != kPictureWithHotspots) return;
    const int16_t embedded = u.S16();
    int index = -1;
    if (embedded == 0) {
      const int16_t number = u.S16();
      auto it = bitmaps_.find(number);
      if (it != bitmaps_.end()) {
        index = it->second;
      } else {
        const std::string name = "|bm" + std::to_string(number);
        if (hfs_.Has(name)) index = AddPicture(hfs_.File(name));
        bitmaps_[number] = index;
      }
    } else {
      index = AddPicture(u.Take(u.Remaining()));
    }
    if (index < 0) return;
    Run r;
    r.kind = Run::Kind::Picture;
    r.picture = index;
    r.place = cmd == kCmdPictureInline ? Run::Place::Inline
              : cmd == kCmdPictureLeft   ? Run::Place::Left
                                         : Run::Place::Right;
    add(std::move(r));
  }

  // Decodes a picture once, however often the file refers to it, and within a budget of
  // pixels for the whole document, so that a crafted file cannot exhaust memory.
  int AddPicture(ByteView shg) {
    auto known = byData_.find(shg.data());
    if (known != byData_.end()) return known->second;
    int index = -1;
    try {
      Picture p = DecodePicture(shg, pixelBudget_);
      pixelBudget_ -=
          std::min<uint64_t>(pixelBudget_, uint64_t(p.width) * p.height + p.metafile.size() / 4);
      doc_.pictures.push_back(std::move(p));
      index = static_cast<int>(doc_.pictures.size() - 1);
    } catch (const FormatError&) {
      // a picture it cannot decode is left out
    }
    byData_[shg.data()] = index;
    return index;
  }

  void StartLink(Topic& topic, Link l) {
    topic.links.push_back(std::move(l));
    link_ = static_cast<int>(topic.links.size() - 1);
  }

  // The topic that holds a topic offset: the last one starting at or before it.
  int TopicAt(uint32_t offset) const {
    auto it = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    if (it == offsets_.begin()) return -1;
    return static_cast<int>(it - offsets_.begin() - 1);
  }

  void ReadContexts(ByteView tree) {
    ReadBTree(tree, "|CONTEXT", [&](Reader& r) {
      const uint32_t hash = r.U32();
      const int t = TopicAt(r.U32());
      if (t >= 0) {
        doc_.topics[t].hashes.push_back(hash);
        byHash_.emplace(hash, t);
      }
    });
  }

  void ReadMap(ByteView file) {
    Reader r(file, "|CTXOMAP");
    const uint16_t n = r.U16();
    for (uint16_t i = 0; i < n; ++i) {
      const int32_t number = r.S32();
      const int t = TopicAt(r.U32());
      if (t >= 0) doc_.topics[t].contextNumbers.push_back(number);
    }
  }

  void ReadKeywords(ByteView tree, ByteView data) {
    ReadBTree(tree, "|KWBTREE", [&](Reader& r) {
      Keyword k;
      k.text = r.CString(1024);
      const uint16_t count = r.U16();
      const uint32_t at = r.U32();
      for (uint32_t i = 0; i < count; ++i) {
        const uint64_t p = uint64_t{at} + 4 * i;
        if (p + 4 > data.size()) break;
        const uint32_t off = static_cast<uint32_t>(data[p] | data[p + 1] << 8 | data[p + 2] << 16 |
                                                   uint32_t{data[p + 3]} << 24);
        const int t = TopicAt(off);
        if (t >= 0) k.topics.push_back(t);
      }
      doc_.keywords.push_back(std::move(k));
    });
  }

  void ResolveLinks() {
    for (Topic& t : doc_.topics)
      for (Link& l : t.links)
        if ((l.kind == Link::Kind::Jump || l.kind == Link::Kind::Popup) && l.file.empty()) {
          auto it = byHash_.find(l.hash);
          l.topic = it == byHash_.end() ? -1 : it->second;
        }
    for (const auto& [topic, link, offset] : byOffset_)
      doc_.topics[topic].links[link].topic = TopicAt(offset);
  }

  Hfs hfs_;
  Document doc_;
  Phrases phrases_;
  bool compressed_ = false;
  size_t blockSize_ = 4096;
  std::optional<uint32_t> contentsOffset_;
  Bytes stream_;
  std::vector<uint32_t> offsets_;  // topic offsets, in topic order
  std::map<uint32_t, int> byHash_;
  std::map<int, int> bitmaps_;            // picture number -> index into the pictures
  std::map<const uint8_t*, int> byData_;  // picture bytes -> index into the pictures
  uint64_t pixelBudget_ = uint64_t{64} << 20;
  std::vector<std::tuple<size_t, size_t, uint32_t>> byOffset_;  // links given by topic offset
  int font_ = 0;
  int link_ = -1;
};

}  // namespace

Document ReadHelpFile(ByteView data) { return DocumentReader(data).Read(); }

}  // namespace winhelp
