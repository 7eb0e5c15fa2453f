// The OLE object streams of an embedded object's storage: "\1Ole" (object header),
// "\1CompObj" (class and user type) and "\2OlePres000" (cached picture, here a small
// Windows metafile), written and read in their published layouts.
#pragma once

#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "ole/cfb.h"

namespace ole {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

// "\1Ole" of an embedded object: version 0x02000001, flags 0, update option 0, no moniker.
Bytes MakeOleStream();
// Checks "\1Ole": the version, and that it describes an embedded object, not a link.
void CheckOleStream(ByteView stream);

// "\1CompObj". Strings are 8-bit text of the system's code page; the Unicode forms are
// written empty.
struct CompObj {
  Clsid clsid;
  std::string userType;
  std::string clipboardFormat;  // a registered format's name; empty for none
  std::string progId;
};
Bytes MakeCompObj(const CompObj& c);
CompObj ParseCompObj(ByteView stream);

// A memory metafile that writes `label` at the top left corner in the font `face`, with the
// records a drawing program leaves (state saved and restored, mapping, font created, selected,
// deselected and deleted); `width` and `height` receive its size in 0.01 mm.
Bytes MakeLabelMetafile(const std::string& label, const std::string& face, uint32_t& width,
                        uint32_t& height);

// "\2OlePres000" holding a metafile for the content aspect, with no target device.
struct Presentation {
  uint32_t clipboardFormat = 3;  // CF_METAFILEPICT
  uint32_t aspect = 1;           // DVASPECT_CONTENT
  uint32_t width = 0, height = 0;
  Bytes data;
};
Bytes MakePresentation(const Presentation& p);
Presentation ParsePresentation(ByteView stream);

// The text of the first text record (META_TEXTOUT or META_EXTTEXTOUT) of a metafile, and the
// face name of its first font; empty when there is none. Throws FormatError for a malformed
// metafile.
struct MetafileText {
  std::string text;
  std::string face;
};
MetafileText ReadMetafileText(ByteView metafile);

}  // namespace ole
