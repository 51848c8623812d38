#pragma once

#include <cstdint>

namespace pelmora {

class ExifDirectory;

struct ExifChainWalk {
    bool found = false;     // the requested directory was reached and loaded
    int directoryCount = 0; // directories seen (with at least one entry)
};

// Walks the directory chain that starts at `firstOffset` (relative to the base of `dir`) and
// loads the entries of directory number `index` into `dir`. The walk ends at an empty
// directory, at the end of the stream, and at a next offset that is 0, already visited,
// negative, below 8 or past the end. With `countAll` it goes on after the requested directory
// to count the whole chain (bounded, so a hostile chain cannot keep it busy).
ExifChainWalk walkExifChain(ExifDirectory& dir, uint32_t firstOffset, int index, bool countAll);

} // namespace pelmora
