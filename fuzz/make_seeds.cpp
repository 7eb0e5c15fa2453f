// Build-time tool: writes small seed corpora for the fuzz targets. The help seeds are a help
// file of two short topics with each kind of link, an index and a picture of a few pixels, and
// the package and compound file around it, so that one run of a target costs little and a
// mutation reaches every reader. The text seeds cover the corners of each rule.
//
//   fuzz_make_seeds OUTDIR
//
// writes OUTDIR/NAME/*, one folder per target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "help/lz77.h"
#include "help/picture.h"
#include "help/writer.h"
#include "ole/bdoc.h"
#include "ole/cfb.h"
#include "ole/objects.h"
#include "ole/package.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Writes seeds "0", "1", ... into OUTDIR/name.
void WriteAll(const fs::path& dir, const std::vector<std::string>& seeds) {
  fs::create_directories(dir);
  for (std::size_t i = 0; i < seeds.size(); ++i) Write(dir / std::to_string(i), seeds[i]);
}

// Parts joined by NUL bytes, as the settings target splits its input.
std::string Joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty() || &p != parts.begin()) out += '\0';
    out += p;
  }
  return out;
}

std::string Repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

winhelp::Document SmallHelp() {
  winhelp::Document doc;
  doc.title = "Seed";
  doc.copyright = "(c)";
  doc.contentsFile = "Seed.cnt";
  doc.lcid = 0x0405;
  doc.charset = 238;
  doc.macros = {"BrowseButtons()"};
  winhelp::Font body;
  body.face = "Arial CE";
  winhelp::Font heading = body;
  heading.halfPoints = 36;
  heading.bold = true;
  heading.color = {0, 0, 128};
  doc.fonts = {body, heading};
  winhelp::Window main;
  main.type = "main";
  main.name = "main";
  main.caption = "Seed";
  main.x = 10;
  main.y = 20;
  main.width = 600;
  main.height = 700;
  doc.windows = {main};

  winhelp::Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 9, 9, 9, 200, 200, 200};
  doc.pictures = {picture};

  auto text = [](std::string s, int font = 0, int link = -1) {
    winhelp::Run r;
    r.text = std::move(s);
    r.font = font;
    r.link = link;
    return r;
  };
  winhelp::Topic first;
  first.title = "Obsah";
  first.contexts = {"obsah"};
  first.contextNumbers = {1001};
  winhelp::Link jump;
  jump.context = "druhy";
  winhelp::Link popup = jump;
  popup.kind = winhelp::Link::Kind::Popup;
  winhelp::Link macro;
  macro.kind = winhelp::Link::Kind::Macro;
  macro.macro = "About()";
  first.links = {jump, popup, macro};
  winhelp::Paragraph title;
  title.align = winhelp::Align::Center;
  title.nonScrolling = true;
  title.runs = {text("OBSAH", 1)};
  winhelp::Paragraph links;
  links.spaceAbove = 6;
  links.leftIndent = 10;
  links.tabStops = {720};
  winhelp::Run tab;
  tab.kind = winhelp::Run::Kind::Tab;
  winhelp::Run br;
  br.kind = winhelp::Run::Kind::LineBreak;
  winhelp::Run pic;
  pic.kind = winhelp::Run::Kind::Picture;
  pic.picture = 0;
  links.runs = {text("Skok", 0, 0), tab, text("okno", 0, 1), br, text("makro", 0, 2), pic};
  first.paragraphs = {title, links};

  winhelp::Topic second;
  second.title = "Druhý";
  second.contexts = {"druhy"};
  second.contextNumbers = {1002};
  winhelp::Paragraph body1;
  body1.align = winhelp::Align::Right;
  body1.runs = {text("Zpět ", 0), text("na obsah", 0, 0)};
  winhelp::Link back;
  back.context = "obsah";
  second.links = {back};
  second.paragraphs = {body1};
  doc.topics = {first, second};
  doc.keywords = {{"druhy", {1}}, {"obsah", {0, 1}}};
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
    return 2;
  }
  try {
    const fs::path out = argv[1];
    const winhelp::Document doc = SmallHelp();
    const std::vector<uint8_t> hlp = winhelp::WriteHelpFile(doc);
    winhelp::WriteOptions plain;
    plain.compress = false;
    const std::vector<uint8_t> hlpPlain = winhelp::WriteHelpFile(doc, plain);
    const std::vector<uint8_t> picture =
        winhelp::EncodePicture(doc.pictures[0], winhelp::Packing::Both);
    const std::string textBlock = "Nějaký text, nějaký text, nějaký text.";
    const std::vector<uint8_t> packed =
        winhelp::lz77::Compress(std::vector<uint8_t>(textBlock.begin(), textBlock.end()));
    WriteAll(
        out / "winhelp",
        {std::string(hlp.begin(), hlp.end()), std::string(hlpPlain.begin(), hlpPlain.end()),
         std::string(picture.begin(), picture.end()), std::string(packed.begin(), packed.end())});

    ole::Package package;
    package.label = "Seed.hlp";
    package.sourcePath = "C:\\SEED\\SEED.HLP";
    package.tempPath = package.sourcePath;
    package.file = hlp;
    const std::vector<uint8_t> storage = ole::MakePackageStorage(package, "Package", "Arial");
    const std::vector<uint8_t> bdoc = ole::MakeBdoc(storage);
    WriteAll(out / "cfb", {std::string(storage.begin(), storage.end())});
    package.file = {'h', 'l', 'p'};
    const std::vector<uint8_t> native = ole::MakeOle10Native(package);
    ole::CompObj compObj;
    compObj.clsid = ole::PackageClsid();
    compObj.userType = "Package";
    compObj.clipboardFormat = "Embed Source";
    compObj.progId = "Package";
    const std::vector<uint8_t> comp = ole::MakeCompObj(compObj);
    const std::vector<uint8_t> oleStream = ole::MakeOleStream();
    ole::Presentation pres;
    pres.data = ole::MakeLabelMetafile("Seed.hlp", "Arial", pres.width, pres.height);
    const std::vector<uint8_t> presentation = ole::MakePresentation(pres);
    WriteAll(
        out / "package",
        {std::string(bdoc.begin(), bdoc.end()), std::string(native.begin(), native.end()),
         std::string(comp.begin(), comp.end()), std::string(oleStream.begin(), oleStream.end()),
         std::string(presentation.begin(), presentation.end()),
         std::string(pres.data.begin(), pres.data.end())});

    WriteAll(out / "profile",
             {Joined({"PORT", "Port", "5", "[PORT]\r\nPort=3\r\n"}),
              Joined({"PORT", "Port", "0x1F",
                      "[Other]\r\nLastKey=ImportantValue\r\n[port]\r\n"
                      "  PORT  =  \"7\"  \r\n; comment\r\n"}),
              Joined({"port", "PORT", "$FFFFFFFF", "[A]\nx=1\n\n[PORT]\nQ=2\n\n[B]\ny='2'"}),
              Joined({"S", "k", "-2147483648", "[S]\rk=1\r[T]\rk=2\r"}),
              Joined({"PORT", "Port", "5", "[PORT]\r\nPort=3\r,\n"}),
              Joined({"PORT", "Port", "  +42", ""}),
              Joined({"PORT", "Port", "X000000001", "[PORT]\nPort=0X7fffffff"}),
              Joined({"New", "key", "2147483648", "[PORT]\r\nPort=x\r\n[PORT]\r\nPort=9"})});
    WriteAll(out / "valuelist",
             {"P0100=Porucha obvodu MAF\r\nP0101=Rozsah=výkon\r\n",
              "=\n\nbez rovnítka\r\rP0300 = mezery \n\r", "\xEF\xBB\xBFP0001=BOM\r\n\r\n",
              std::string("P0200=pred") + '\0' + "za", "A=1\rB=2\nC=3\r\nC=3"});
    WriteAll(out / "memo",
             {"Příkaz:01\r\n41 00 BE 3F\r\r\n\n", "a\rb\nc\r\nd\n\re",
              std::string("pred") + '\0' + "za\r\n",
              "dlouhy radek bez konce " + std::string(300, 'x') + " a dalsi slova za nim",
              // The first two bytes ask for the rest to be added eight times to the first
              // two: a line long enough to be kept in pieces, once in words and once as a run
              // without blanks longer than word wrap is given.
              "\x02\x07" + Repeated("slovo ", 100), "\x02\x07" + std::string(600, 'y'),
              // Words longer than a line, one broken inside where a piece is cut: "T" of
              // "Type" fits before the rest of its word but not at the end of a block.
              "\x02\x07" + std::string(97, 'y') + "\xA1" + std::string(341, 'y') + "Type 1" +
                  std::string(92, 'y') + "\xFF\xFF\xFF" + std::string(7, 'y'),
              // The same eight times in the program's own pane, of words joined by a tab and
              // control characters, one piece starting with the controls after the tab.
              "\x02\x17" + std::string(84, 'y') + "\x98\x90\xBD\xA3\x81\t\x88\x7FType" +
                  std::string(220, 'y') + "____r",
              // Words of all lengths, one cut inside, which then fits after a short word.
              "\x02\x07" + std::string(26, 'y') + "xX" + std::string(13, 'x') + "\xB1" +
                  std::string(24, 'x') + "|" + std::string(12, 'x') + "p" + std::string(80, 'x') +
                  std::string(13, 'y') + "xxi-SB" + std::string(10, 'x') + std::string(43, 'y') +
                  "\x0CyyyType 1" + std::string(19, 'y'),
              std::string("\x81\x83\x88\x90\x98\xA0\t\x7F", 8)});
    std::printf("fuzz_make_seeds: seeds written to %s\n", out.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
    return 1;
  }
}
