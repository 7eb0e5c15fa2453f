// The hash of a context string, by which jumps, the context table and macros name a topic.
#pragma once

#include <cstdint>
#include <string_view>

namespace winhelp {

// The 32-bit hash of a context string (8-bit text); 1 for the empty string. Letters compare
// without case.
uint32_t ContextHash(std::string_view context);

}  // namespace winhelp
