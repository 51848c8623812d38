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

// The GUID (32 hexadecimal digits) that a main packet's xmpNote:HasExtendedXMP announces, as
// an attribute or an element; empty when it announces none.
std::string IEAnnouncedExtendedXMPGuid(const std::string& packet);

// True when APP1 data is one part of an extension packet ("extended XMP").
bool IEIsExtendedXMPJpegTag(const uint8_t* data, size_t length);

// The APP1 blocks that carry the extension packet `extension` named by `guid`: each holds the
// extension identifier, the GUID, the full length, the offset of its part and the part, as many
// as the packet needs with a block of at most `maxBlock` bytes.
std::vector<std::vector<uint8_t>> IESaveExtendedXMPToJpegTags(
    const std::string& extension, const std::string& guid, size_t maxBlock);

// The extension packet ("extended XMP") that the main packet `packet` announces through
// xmpNote:HasExtendedXMP, put together from the APP1 blocks of `markers` that carry its parts.
// Empty when the packet announces none or a part is missing.
std::string IEExtendedXMPFromJpegTags(const TIEMarkerList& markers, const std::string& packet);

} // namespace pelmora
