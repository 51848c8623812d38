#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

class TIEMarkerList;

// The APP1 form of an XMP packet: the XMP namespace identifier "http://ns.adobe.com/xap/1.0/",
// one zero byte, then the packet bytes.
std::vector<uint8_t> IESaveXMPToJpegTag(const std::string& packet);

// True when APP1 data is an XMP block (starts with the identifier and its zero byte).
bool IEFindXMPFromJpegTag(const uint8_t* data, size_t length);

// The extension packet ("extended XMP") that the main packet `packet` announces through
// xmpNote:HasExtendedXMP, put together from the APP1 blocks of `markers` that carry its parts.
// Empty when the packet announces none or a part is missing.
std::string IEExtendedXMPFromJpegTags(const TIEMarkerList& markers, const std::string& packet);

} // namespace pelmora
