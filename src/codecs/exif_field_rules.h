#pragma once

#include "metadata/exif_source_tags.h"

#include <cstdint>
#include <map>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// A tag value ready for a structure: its bytes in the structure's byte order.
struct ExifOutValue {
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
};
using ExifTagMap = std::map<uint16_t, ExifOutValue>;

// The tags of the four directories being planned, by ExifDirKind.
struct ExifTagMaps {
    ExifTagMap dirs[kExifDirKinds];
    ExifTagMap& operator[](ExifDirKind kind) { return dirs[int(kind)]; }
    const ExifTagMap& operator[](ExifDirKind kind) const { return dirs[int(kind)]; }
};

// Writes into `maps` every tag whose record field differs from what the reader made of the
// source's tags (`asRead`): the field's value in the standard type of its tag, or no tag when
// the field now holds nothing (empty text, zero, the -1 of the tags that have it). A colour
// space or orientation outside the standard's values (such as 0) changes nothing. Fields the
// program did not touch leave the source's tags alone. XResolution and YResolution are written with
// ResolutionUnit inch, as the record keeps them in dots per inch. `bigEndian` is the byte order of
// the structure being written.
void ApplyChangedExifFields(
    const TIOParamsVals& record, const TIOParamsVals& asRead, ExifTagMaps& maps, bool bigEndian);

// The standard forms the writer also needs on its own.
ExifOutValue ExifShort(uint16_t value, bool bigEndian);
ExifOutValue ExifLong(uint32_t value, bool bigEndian);
ExifOutValue ExifRationalValue(uint32_t numerator, uint32_t denominator, bool bigEndian);
ExifOutValue ExifUndefined(std::vector<uint8_t> bytes);

} // namespace pelmora
