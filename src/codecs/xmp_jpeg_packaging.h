#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {

// An XMP packet as JPEG APP1 blocks: the main packet, and for a packet too long for one
// segment the parts of its extension ("extended XMP").
struct JpegXmpBlocks {
    std::vector<uint8_t> main;
    std::vector<std::vector<uint8_t>> extension;
};

// The data of one JPEG segment at most: its 16-bit length counts itself.
constexpr size_t kMaxJpegSegmentData = 65533;

// `packet` in the APP1 blocks a JPEG file holds. A packet that fits one segment is one block as
// it is. A longer one is split the standard way: the main packet in compact form, and when that
// is still too long its largest top-level properties go into an extension packet, named in the
// main packet by xmpNote:HasExtendedXMP with the extension's MD5 digest, and carried in as many
// extension blocks as it needs. Throws PelmoraError(TooLarge) when the packet cannot be split
// (it cannot be read, or even the main packet alone does not fit).
JpegXmpBlocks PackageXmpForJpeg(const std::string& packet);

} // namespace pelmora
