// Reads the help document's sources (resources/help/help.txt) into the document model:
// settings, fonts, topics with their lines, links and pictures, and the index.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "help/document.h"

namespace helpsrc {

// A fault in the sources; the message names the line.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document described by `text` (UTF-8). Texts become windows-1250; a character that
// windows-1250 cannot hold, an unknown key, font, context or picture throws SourceError.
// Pictures are named in `pictures` (their index in the document's picture list is their
// position there); the caller fills in their pixels.
winhelp::Document Parse(const std::string& text, const std::vector<std::string>& pictures);

}  // namespace helpsrc
