// The program's Help.hlp as the build wrote it, and small help files written for a test.
#pragma once

#include <fstream>
#include <iterator>
#include <vector>

#include "help/document.h"

namespace testhelp {

// The seven links of the contents topic, in order (UTF-8); the last is not its topic's title.
inline constexpr const char* kContentsLinks[] = {
    "Nastavení portu",     "Posílání dat",        "Vyčítání dat", "Převodní tabulka závad automobilu",
    "Ukládání do souboru", "Načítání ze souboru", "Zjištění závad/hledání chyb"};

inline const std::vector<uint8_t>& OurHelpFile() {
  static const std::vector<uint8_t> data = [] {
    std::ifstream in(HELPDOC_HLP, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return data;
}

inline winhelp::Run TextRun(const std::string& text, int font = 0, int link = -1) {
  winhelp::Run r;
  r.text = text;
  r.font = font;
  r.link = link;
  return r;
}

inline winhelp::Paragraph Para(std::vector<winhelp::Run> runs, bool nonScrolling = false) {
  winhelp::Paragraph p;
  p.runs = std::move(runs);
  p.nonScrolling = nonScrolling;
  return p;
}

// Two topics: "first" with a region above the scrolling text, a jump and a popup to
// "second", and a macro hotspot; "second" with one line.
inline winhelp::Document TwoTopics() {
  winhelp::Document d;
  d.fonts.resize(2);
  d.fonts[0].face = "Times New Roman";
  d.fonts[0].family = 2;
  d.fonts[1].face = "Courier New";
  d.fonts[1].halfPoints = 20;
  winhelp::Topic first;
  first.title = "First";
  first.contexts = {"first"};
  first.contextNumbers = {10};
  winhelp::Link jump, popup, macro;
  jump.context = popup.context = "second";
  popup.kind = winhelp::Link::Kind::Popup;
  macro.kind = winhelp::Link::Kind::Macro;
  macro.macro = "About()";
  first.links = {jump, popup, macro};
  first.paragraphs = {Para({TextRun("Heading")}, true),
                      Para({TextRun("Go "), TextRun("there", 0, 0), TextRun(" or "),
                            TextRun("peek", 1, 1), TextRun(" or "), TextRun("about", 0, 2)})};
  winhelp::Topic second;
  second.title = "Second";
  second.contexts = {"second"};
  second.contextNumbers = {20};
  second.paragraphs = {Para({TextRun("Second topic")})};
  d.topics = {first, second};
  d.keywords = {{"both", {0, 1}}, {"second", {1}}};
  return d;
}

}  // namespace testhelp
