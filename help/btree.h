// The B+ trees of help files (the internal directory, contexts, titles, keywords): a header,
// then fixed-size pages; leaf pages hold the entries and are chained in key order, index
// pages lead to them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace winhelp {

using namespace bytes;  // Bytes, ByteView, Reader, Writer, FormatError, Put32

struct BTreeFormat {
  uint16_t flags = 0x0002;  // 0x0400 marks the directory
  uint16_t pageSize = 0x0800;
  std::string structure;  // the letters that describe an entry, e.g. "z4"
};

// One entry: its key (as stored, a string with its NUL or a number) and the rest.
struct BTreeEntry {
  Bytes key;
  Bytes value;
};

// Builds a tree of `entries`, which are in the order the tree must keep. Leaf pages are
// filled in turn and come first, index levels follow, the root last. Throws
// std::invalid_argument for an entry that does not fit a page.
Bytes BuildBTree(const BTreeFormat& format, const std::vector<BTreeEntry>& entries);

// The number of leaf pages BuildBTree makes and the index of the first entry on each.
std::vector<size_t> BTreeLeafStarts(const BTreeFormat& format,
                                    const std::vector<BTreeEntry>& entries);

// Walks the leaf pages of a tree in order and calls `entry` for each entry with a reader
// over the rest of its page; the callback reads exactly one entry. Checks the header, page
// numbers, the leaf chain (no cycle) and that every read stays inside its page; throws
// FormatError. `what` names the tree in messages.
void ReadBTree(ByteView tree, const std::string& what, const std::function<void(Reader&)>& entry);

}  // namespace winhelp
