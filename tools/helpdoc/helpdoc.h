// The help document's embedded object, generated at build time by make_helpdoc: the value
// of the main window layout's OLE container.
#pragma once

#include <cstdint>
#include <vector>

namespace helpdoc {

// The "BDOC" header followed by the compound file that holds the OLE package of "Help.hlp".
const std::vector<uint8_t>& Data();

}  // namespace helpdoc
