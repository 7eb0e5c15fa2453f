// WinHelp 4 writer.
#include "help/writer.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "help/btree.h"
#include "help/format.h"
#include "help/hash.h"
#include "help/hfs.h"
#include "help/lz77.h"
#include "help/picture.h"

namespace winhelp {
namespace {

struct Record {
  uint8_t type = kRecordText;
  int topic = 0;
  Bytes ld1, ld2;       // for a topic header, ld1 is filled in once positions are known
  uint16_t length = 0;  // characters it adds to the topic offset
  size_t Size() const { return kLinkHeader + ld1.size() + ld2.size(); }
};

void Check(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

uint32_t LinkHash(const Link& l) { return l.context.empty() ? l.hash : ContextHash(l.context); }

// LinkData1 and LinkData2 of one paragraph: paragraph settings, then formatting commands
// that alternate with the NUL-terminated strings of LinkData2, ending with 0xFF.
void EncodeParagraph(const Document& doc, const Topic& topic, const Paragraph& p, Record& rec) {
  Bytes cmds;
  Writer c(cmds);
  Bytes& text = rec.ld2;
  std::string pending;
  auto command = [&]() {
    text.insert(text.end(), pending.begin(), pending.end());
    text.push_back(0);
    pending.clear();
  };
  int font = p.runs.empty() ? 0 : p.runs.front().font;
  Check(font >= 0 && static_cast<size_t>(font) < std::max<size_t>(doc.fonts.size(), 1),
        "font index out of range");
  command();
  c.U8(kCmdFont);
  c.U16(static_cast<uint16_t>(font));
  int link = -1;
  for (const Run& run : p.runs) {
    Check(run.font >= 0 && static_cast<size_t>(run.font) < doc.fonts.size(),
          "font index out of range");
    Check(run.link >= -1 && run.link < static_cast<int>(topic.links.size()),
          "link index out of range");
    if (run.link != link && link >= 0) {
      command();
      c.U8(kCmdLinkEnd);
    }
    if (run.font != font) {
      command();
      c.U8(kCmdFont);
      c.U16(static_cast<uint16_t>(run.font));
      font = run.font;
    }
    if (run.link != link && run.link >= 0) {
      const Link& l = topic.links[run.link];
      command();
      switch (l.kind) {
        case Link::Kind::Jump:
        case Link::Kind::Popup:
          c.U8(l.kind == Link::Kind::Jump ? kCmdJump : kCmdPopup);
          c.U32(LinkHash(l));
          break;
        case Link::Kind::Macro:
          c.U8(kCmdMacro);
          c.U16(static_cast<uint16_t>(l.macro.size() + 1 + 3));
          c.CString(l.macro);
          break;
        case Link::Kind::ExternalJump:
        case Link::Kind::ExternalPopup: {
          Bytes body;
          Writer b(body);
          b.U8(l.window.empty() ? kExternalFile : kExternalFileWindow);
          b.U32(LinkHash(l));
          b.CString(l.file);
          if (!l.window.empty()) b.CString(l.window);
          c.U8(l.kind == Link::Kind::ExternalJump ? kCmdJumpFile : kCmdPopupFile);
          c.U16(static_cast<uint16_t>(body.size()));
          c.Append(body);
          break;
        }
      }
    }
    link = run.link;
    switch (run.kind) {
      case Run::Kind::Text:
        Check(run.text.find('\0') == std::string::npos, "NUL in a text run");
        pending += run.text;
        break;
      case Run::Kind::LineBreak:
        command();
        c.U8(kCmdLineBreak);
        break;
      case Run::Kind::Tab:
        command();
        c.U8(kCmdTab);
        break;
      case Run::Kind::Picture:
        Check(run.picture >= 0 && static_cast<size_t>(run.picture) < doc.pictures.size(),
              "picture index out of range");
        command();
        c.U8(run.place == Run::Place::Inline ? kCmdPictureInline
             : run.place == Run::Place::Left ? kCmdPictureLeft
                                             : kCmdPictureRight);
        c.U8(kPictureByNumber);
        c.CLong(4);
        c.U16(0);
        c.U16(static_cast<uint16_t>(run.picture));
        break;
    }
  }
  if (link >= 0) {
    command();
    c.U8(kCmdLinkEnd);
  }
  command();
  c.U8(kCmdParagraphEnd);
  command();
  c.U8(kCmdEnd);

  size_t chars = 0;
  for (uint8_t b : text) chars += b != 0;
  Check(text.size() < kMaxParagraphText, "paragraph too long");
  rec.length = static_cast<uint16_t>(text.size());

  Writer w(rec.ld1);
  w.CLong(static_cast<int32_t>(chars));
  w.CUShort(rec.length);
  w.U8(0x00);
  w.U8(0x80);  // biased zero
  w.U16(0);    // paragraph id
  uint16_t bits = 0;
  if (p.spaceAbove) bits |= kParaSpaceAbove;
  if (p.spaceBelow) bits |= kParaSpaceBelow;
  if (p.lineSpacing) bits |= kParaLineSpacing;
  if (p.leftIndent) bits |= kParaLeftIndent;
  if (p.rightIndent) bits |= kParaRightIndent;
  if (p.firstLineIndent) bits |= kParaFirstLineIndent;
  if (!p.tabStops.empty()) bits |= kParaTabs;
  if (p.align == Align::Right) bits |= kParaRight;
  if (p.align == Align::Center) bits |= kParaCenter;
  w.U16(bits);
  if (p.spaceAbove) w.CShort(static_cast<int16_t>(p.spaceAbove));
  if (p.spaceBelow) w.CShort(static_cast<int16_t>(p.spaceBelow));
  if (p.lineSpacing) w.CShort(static_cast<int16_t>(p.lineSpacing));
  if (p.leftIndent) w.CShort(static_cast<int16_t>(p.leftIndent));
  if (p.rightIndent) w.CShort(static_cast<int16_t>(p.rightIndent));
  if (p.firstLineIndent) w.CShort(static_cast<int16_t>(p.firstLineIndent));
  if (!p.tabStops.empty()) {
    w.CShort(static_cast<int16_t>(p.tabStops.size()));
    for (int t : p.tabStops) w.CUShort(static_cast<uint16_t>(t & kTabPosition));
  }
  w.Append(cmds);
}

struct TopicLayout {
  Bytes file;  // the |TOPIC file
  std::vector<uint32_t> topicOffsets;
};

TopicLayout LayOutTopics(const Document& doc, std::vector<Record>& recs, bool compress) {
  const size_t capacity = compress ? kExpandedBlock : kBlockSize - kBlockHeader;
  std::set<size_t> breaks;        // records that must start a block
  std::map<Bytes, Bytes> packed;  // block data -> its compressed form, across layouts
  for (;;) {
    std::vector<uint32_t> pos(recs.size()), block(recs.size());
    uint32_t b = 0;
    size_t used = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
      const size_t size = recs[i].Size();
      Check(size <= capacity, "topic record larger than a topic block");
      if (used + size > capacity || (breaks.count(i) && used > 0)) {
        ++b;
        used = 0;
      }
      block[i] = b;
      pos[i] = b * kPosPerBlock + kBlockHeader + static_cast<uint32_t>(used);
      used += size;
    }

    // Topic offsets: characters counted from the start of each block.
    TopicLayout out;
    out.topicOffsets.assign(doc.topics.size() + 1, 0);
    uint32_t chars = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
      if (i > 0 && block[i] != block[i - 1]) chars = 0;
      if (recs[i].type == kRecordTopic) {
        out.topicOffsets[recs[i].topic] = block[i] * kOffsetPerBlock + chars;
      } else {
        chars += recs[i].length;
      }
    }

    // Topic headers: sizes and links to the topic's text and the next topic.
    for (size_t i = 0; i < recs.size(); ++i) {
      if (recs[i].type != kRecordTopic) continue;
      size_t next = i + 1, textSize = 0;
      for (; next < recs.size() && recs[next].type != kRecordTopic; ++next)
        textSize += recs[next].Size();
      const int t = recs[i].topic;
      // The topic's non-scrolling paragraphs come first, then the scrolling ones.
      size_t fixed = 0;
      if (t < static_cast<int>(doc.topics.size()))
        for (const Paragraph& p : doc.topics[t].paragraphs) fixed += p.nonScrolling;
      const uint32_t nonScroll = fixed ? pos[i + 1] : kNone;
      const uint32_t scroll = i + 1 + fixed < next ? pos[i + 1 + fixed] : kNone;
      recs[i].ld1.clear();
      Writer w(recs[i].ld1);
      w.U32(t < static_cast<int>(doc.topics.size()) ? static_cast<uint32_t>(textSize) : 0);
      w.U32(kNone);  // no browse sequence
      w.U32(kNone);
      w.U32(static_cast<uint32_t>(t));
      w.U32(nonScroll);
      w.U32(scroll);
      w.U32(next < recs.size() ? pos[next] : kNone);
    }

    // Blocks.
    const uint32_t blocks = recs.empty() ? 1 : block.back() + 1;
    std::vector<Bytes> data(blocks);
    std::vector<uint32_t> firstLink(blocks, kNone), lastLink(blocks, kNone);
    for (size_t i = 0; i < recs.size(); ++i) {
      Bytes& d = data[block[i]];
      Writer w(d);
      const Record& r = recs[i];
      w.U32(static_cast<uint32_t>(r.Size()));
      w.U32(static_cast<uint32_t>(r.ld2.size()));
      w.U32(i == 0 ? kNone : pos[i - 1]);
      w.U32(i + 1 < recs.size() ? pos[i + 1] : kNone);
      w.U32(static_cast<uint32_t>(kLinkHeader + r.ld1.size()));
      w.U8(r.type);
      w.Append(r.ld1);
      w.Append(r.ld2);
      if (firstLink[block[i]] == kNone) firstLink[block[i]] = pos[i];
      lastLink[block[i]] = pos[i];
    }
    bool refit = false;
    uint32_t lastHeader = 0;
    size_t rec = 0;
    for (uint32_t k = 0; k < blocks && !refit; ++k) {
      auto cached = packed.find(data[k]);
      if (cached == packed.end())
        cached = packed.emplace(data[k], compress ? lz77::Compress(data[k]) : data[k]).first;
      const Bytes& body = cached->second;
      if (body.size() > kBlockSize - kBlockHeader) {
        // Too little compression: end the block early, where the part that fits is likely
        // to end, and lay out again.
        const size_t target = data[k].size() * (kBlockSize - kBlockHeader) / body.size() * 15 / 16;
        size_t first = recs.size(), cut = 0;
        for (size_t i = 0; i < recs.size(); ++i) {
          if (block[i] != k) continue;
          first = std::min(first, i);
          if (i > first && pos[i] - pos[first] <= target) cut = i;
        }
        if (cut == 0) {
          for (size_t i = first + 1; i < recs.size() && block[i] == k; ++i) cut = i;
        }
        Check(cut > first, "topic block does not compress enough");
        breaks.insert(cut);
        refit = true;
        break;
      }
      Writer w(out.file);
      w.U32(k == 0 ? kNone : lastLink[k - 1]);
      w.U32(firstLink[k] == kNone ? kBlockHeader : firstLink[k]);
      w.U32(lastHeader);
      w.Append(body);
      const size_t want =
          k + 1 < blocks ? kBlockSize : std::max(kMinLastBlock, kBlockHeader + body.size());
      w.Zeros(want - kBlockHeader - body.size());
      for (; rec < recs.size() && block[rec] == k; ++rec)
        if (recs[rec].type == kRecordTopic) lastHeader = pos[rec];
    }
    if (!refit) return out;
  }
}

Bytes U32Key(uint32_t v) {
  Bytes b;
  Writer(b).U32(v);
  return b;
}

Bytes Terminated(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

Bytes SystemFile(const Document& doc, const WriteOptions& o, uint32_t contentsOffset,
                 size_t faces) {
  Bytes out;
  Writer w(out);
  w.U16(kSystemMagic);
  w.U16(kMinorWinHelp4);
  w.U16(1);
  w.U32(o.date);
  w.U16(o.compress ? kFlagsLz77 : 0);
  auto record = [&](uint16_t type, const Bytes& data) {
    w.U16(type);
    w.U16(static_cast<uint16_t>(data.size()));
    w.Append(data);
  };
  // The title record is written even when the title is empty: a viewer that takes a window's
  // caption from the title fails on a file without one.
  record(kSysTitle, Terminated(doc.title));
  if (!doc.copyright.empty()) record(kSysCopyright, Terminated(doc.copyright));
  record(kSysContents, U32Key(contentsOffset));
  for (const std::string& m : doc.macros) record(kSysMacro, Terminated(m));
  for (const Window& win : doc.windows) {
    Bytes d;
    Writer r(d);
    uint16_t flags = kWinScrollColour | kWinNonScrollColour;  // both colours given
    if (!win.type.empty()) flags |= kWinType;
    if (!win.name.empty()) flags |= kWinName;
    if (!win.caption.empty()) flags |= kWinCaption;
    if (win.x >= 0) flags |= kWinX;
    if (win.y >= 0) flags |= kWinY;
    if (win.width >= 0) flags |= kWinWidth;
    if (win.height >= 0) flags |= kWinHeight;
    if (win.maximize) flags |= kWinMaximize;
    r.U16(flags);
    auto fixed = [&](const std::string& s, size_t n) {
      Check(s.size() < n, "window field too long");
      Bytes f(n, 0);
      std::copy(s.begin(), s.end(), f.begin());
      r.Append(f);
    };
    fixed(win.type, kWindowTypeSize);
    fixed(win.name, kWindowNameSize);
    fixed(win.caption, kWindowCaptionSize);
    r.U16(static_cast<uint16_t>(std::max(win.x, 0)));
    r.U16(static_cast<uint16_t>(std::max(win.y, 0)));
    r.U16(static_cast<uint16_t>(std::max(win.width, 0)));
    r.U16(static_cast<uint16_t>(std::max(win.height, 0)));
    r.U16(win.maximize ? 1 : 0);
    auto colour = [&](Color c) { r.U32(c.r | c.g << 8 | c.b << 16); };
    colour(win.scroll);
    colour(win.nonScroll);
    record(kSysWindow, d);
  }
  if (doc.lcid) {
    Bytes d(8, 0);
    Writer(d).U16(doc.lcid);
    record(kSysLcid, d);
  }
  if (!doc.contentsFile.empty()) record(kSysContentsFile, Terminated(doc.contentsFile));
  if (doc.charset) record(kSysCharset, Bytes(faces + 1, doc.charset));
  return out;
}

}  // namespace

Bytes WriteHelpFile(const Document& doc, const WriteOptions& options) {
  Check(!doc.topics.empty(), "a help file needs a topic");
  Check(doc.contentsTopic >= 0 && static_cast<size_t>(doc.contentsTopic) < doc.topics.size(),
        "contents topic out of range");

  // Fonts: face names once each, in order of first use.
  std::vector<std::string> faces;
  for (const Font& f : doc.fonts)
    if (std::find(faces.begin(), faces.end(), f.face) == faces.end()) faces.push_back(f.face);
  Bytes font;
  {
    constexpr size_t kFaceSize = 32;
    Writer w(font);
    w.U16(static_cast<uint16_t>(faces.size()));
    w.U16(static_cast<uint16_t>(doc.fonts.size()));
    w.U16(8);
    w.U16(static_cast<uint16_t>(8 + faces.size() * kFaceSize));
    for (const std::string& f : faces) {
      Check(f.size() < kFaceSize, "face name too long");
      Bytes name(kFaceSize, 0);
      std::copy(f.begin(), f.end(), name.begin());
      w.Append(name);
    }
    for (const Font& f : doc.fonts) {
      w.U8(static_cast<uint8_t>((f.bold ? kFontBold : 0) | (f.italic ? kFontItalic : 0) |
                                (f.underline ? kFontUnderline : 0) |
                                (f.strikeOut ? kFontStrikeOut : 0) |
                                (f.doubleUnderline ? kFontDoubleUnderline : 0) |
                                (f.smallCaps ? kFontSmallCaps : 0)));
      w.U8(static_cast<uint8_t>(f.halfPoints));
      w.U8(f.family);
      w.U16(static_cast<uint16_t>(std::find(faces.begin(), faces.end(), f.face) - faces.begin()));
      for (Color c : {f.color, f.background}) {
        w.U8(c.r);
        w.U8(c.g);
        w.U8(c.b);
      }
    }
  }

  // Topic records: a header per topic, its paragraphs (non-scrolling first), and an empty
  // header closing the list.
  std::vector<Record> recs;
  for (size_t t = 0; t < doc.topics.size(); ++t) {
    const Topic& topic = doc.topics[t];
    Record h;
    h.type = kRecordTopic;
    h.topic = static_cast<int>(t);
    h.ld1.resize(kTopicHeader);
    h.ld2.assign(topic.title.begin(), topic.title.end());
    for (const std::string& m : topic.macros) {
      h.ld2.push_back(0);
      h.ld2.insert(h.ld2.end(), m.begin(), m.end());
    }
    recs.push_back(std::move(h));
    // A topic without text still gets an empty line, so that no two topics share an offset.
    const std::vector<Paragraph> none(1);
    const std::vector<Paragraph>& paragraphs = topic.paragraphs.empty() ? none : topic.paragraphs;
    for (bool nonScrolling : {true, false}) {
      for (const Paragraph& p : paragraphs) {
        if (p.nonScrolling != nonScrolling) continue;
        Record r;
        r.topic = static_cast<int>(t);
        EncodeParagraph(doc, topic, p, r);
        recs.push_back(std::move(r));
      }
    }
  }
  {
    Record end;
    end.type = kRecordTopic;
    end.topic = static_cast<int>(doc.topics.size());
    end.ld1.resize(kTopicHeader);
    recs.push_back(std::move(end));
  }
  const TopicLayout layout = LayOutTopics(doc, recs, options.compress);
  const auto& offsets = layout.topicOffsets;

  HfsWriter hfs;
  hfs.Add("|SYSTEM", SystemFile(doc, options, offsets[doc.contentsTopic], faces.size()));
  hfs.Add("|FONT", font);
  hfs.Add("|TOPIC", layout.file);

  // Contexts, ordered by hash as a signed number.
  std::map<int32_t, uint32_t> contexts;
  for (size_t t = 0; t < doc.topics.size(); ++t) {
    for (const std::string& c : doc.topics[t].contexts) {
      const int32_t h = static_cast<int32_t>(ContextHash(c));
      Check(contexts.emplace(h, offsets[t]).second, "two context strings with one hash");
    }
  }
  std::vector<BTreeEntry> ctx;
  for (const auto& [h, off] : contexts)
    ctx.push_back({U32Key(static_cast<uint32_t>(h)), U32Key(off)});
  hfs.Add("|CONTEXT", BuildBTree({0x0002, 0x0800, "L4"}, ctx));

  std::map<int32_t, uint32_t> numbers;
  for (size_t t = 0; t < doc.topics.size(); ++t)
    for (int32_t n : doc.topics[t].contextNumbers)
      Check(numbers.emplace(n, offsets[t]).second, "context number used twice");
  {
    Bytes map;
    Writer w(map);
    w.U16(static_cast<uint16_t>(numbers.size()));
    for (const auto& [n, off] : numbers) {
      w.U32(static_cast<uint32_t>(n));
      w.U32(off);
    }
    hfs.Add("|CTXOMAP", map);
  }

  std::vector<BTreeEntry> titles;
  for (size_t t = 0; t < doc.topics.size(); ++t)
    titles.push_back({U32Key(offsets[t]), Terminated(doc.topics[t].title)});
  hfs.Add("|TTLBTREE", BuildBTree({0x0002, 0x0800, "Lz"}, titles));

  if (!doc.keywords.empty()) {
    const BTreeFormat format{0x0002, 0x0800, "F24"};
    std::vector<BTreeEntry> words;
    Bytes data;
    Writer d(data);
    for (const Keyword& k : doc.keywords) {
      BTreeEntry e;
      e.key = Terminated(k.text);
      Writer v(e.value);
      v.U16(static_cast<uint16_t>(k.topics.size()));
      v.U32(static_cast<uint32_t>(data.size()));
      for (int t : k.topics) {
        Check(t >= 0 && static_cast<size_t>(t) < doc.topics.size(), "keyword topic out of range");
        d.U32(offsets[t]);
      }
      words.push_back(std::move(e));
    }
    hfs.Add("|KWBTREE", BuildBTree(format, words));
    hfs.Add("|KWDATA", data);
    Bytes map;
    Writer m(map);
    const std::vector<size_t> starts = BTreeLeafStarts(format, words);
    m.U16(static_cast<uint16_t>(starts.size()));
    for (size_t p = 0; p < starts.size(); ++p) {
      m.U32(static_cast<uint32_t>(starts[p]));
      m.U16(static_cast<uint16_t>(p));
    }
    hfs.Add("|KWMAP", map);
  }

  for (size_t i = 0; i < doc.pictures.size(); ++i) {
    const Picture& p = doc.pictures[i];
    Check(
        p.width > 0 && p.height > 0 && p.rgb.size() == static_cast<size_t>(p.width) * p.height * 3,
        "picture without pixels");
    hfs.Add("|bm" + std::to_string(i), EncodePictureSmallest(p));
  }
  return hfs.Build();
}

}  // namespace winhelp
