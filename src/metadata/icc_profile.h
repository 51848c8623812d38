#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

struct JpegSegment;

// What kind of pixel data a colour profile describes, read from its header.
enum class TIEColourModel { Unknown, Rgb, Grey, Cmyk, Lab, Other };

// A profile worth carrying: at least a header, the 'acsp' signature, and a declared size that
// the bytes hold.
bool IEIsICCProfile(std::span<const uint8_t> profile);

// The data colour space of a profile (Unknown when IEIsICCProfile says no).
TIEColourModel IEICCColourModel(std::span<const uint8_t> profile);

// JPEG files carry a profile in APP2 segments that start with "ICC_PROFILE\0", a 1-based chunk
// number and the chunk count. These gather the chunks of the segments (in any order, as their
// numbers say) into the profile; a set with a chunk missing, doubled or miscounted gives no
// profile, since a profile cut short would describe the wrong colours.
bool IEIsICCJpegChunk(const uint8_t* data, size_t size);
std::vector<uint8_t> IEICCFromJpegSegments(const std::vector<JpegSegment>& segments);

// The APP2 segment data (without marker and length) that carry `profile`; empty when the
// profile is empty or too large for the 255 chunks a JPEG file can hold.
std::vector<std::vector<uint8_t>> IEICCToJpegChunks(std::span<const uint8_t> profile);

} // namespace pelmora
