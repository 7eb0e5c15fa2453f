// The OLE package: a file with its label and paths, kept in the "\1Ole10Native" stream of
// the package object's storage; and the whole package object, as a compound file.
#pragma once

#include <string>

#include "base/bytes.h"
#include "ole/cfb.h"

namespace ole {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

// One packaged file. Texts are 8-bit strings of the system's code page.
struct Package {
  std::string label;       // the name shown for the object, e.g. "Help.hlp"
  std::string sourcePath;  // the file's absolute path where the package was made
  std::string tempPath;    // where the package's server extracts it; the source path here
  Bytes file;
};

// "\1Ole10Native": the length of the rest, 2, label, source path, 0x00030000 (an embedded
// file), the temporary path with its length, the file with its length, and a closing 0.
Bytes MakeOle10Native(const Package& p);
// Reads "\1Ole10Native"; bytes after the file are allowed (newer packagers add Unicode paths
// there) and ignored. Throws FormatError.
Package ParseOle10Native(ByteView stream);

// A package object's storage: the package class on the root and the streams "\1Ole",
// "\1CompObj" (user type `userType`, 8-bit), "\2OlePres000" (a metafile writing the label in
// `face`) and "\1Ole10Native".
Bytes MakePackageStorage(const Package& p, const std::string& userType, const std::string& face);

// Loads the package object from a compound file's root: the root must carry the package
// class; "\1Ole" and "\1CompObj" are checked when present; "\1Ole10Native" is required.
// Throws FormatError.
Package LoadPackage(const cfb::File& storage);

}  // namespace ole
