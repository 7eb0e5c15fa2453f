// Windows code pages of help files, decoded to UTF-8 for the viewer. Help texts are 8-bit
// text in the code page that the file's character set names (238: windows-1250).
#pragma once

#include <string>
#include <string_view>

namespace winhelp {

// `bytes` of code page `codePage` as UTF-8. windows-1250 and windows-1252 are known; any
// other code page is read as windows-1252, so that no byte stays undecoded. Control
// characters and the bytes that the code page leaves undefined are dropped.
std::string ToUtf8(std::string_view bytes, int codePage);

}  // namespace winhelp
