/*
 * Recognises ICC profiles, tells their colour model, and converts between a whole profile and the
 * numbered APP2 chunks that carry it in a JPEG file. Writing cuts the profile into pieces, each
 * led by an identifier, its number from 1 and the total. Reading uses the same layout and sorts
 * the chunks by number, so their order in the file does not matter. An incomplete or contradictory
 * set gives an empty profile, not a partial one.
 */
#include "metadata/icc_profile.h"

#include "metadata/jpeg_metadata_step.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint8_t kApp2 = 0xE2;
constexpr char kChunkId[] = "ICC_PROFILE"; // followed by a zero byte
// sizeof counts the closing zero, so the lead is 12 + 2 = 14 bytes and one segment has room for
// 65519 profile bytes.
constexpr size_t kChunkHeader = sizeof kChunkId + 2;
// A segment holds 65533 data bytes; the identifier, number and count take the rest.
constexpr size_t kChunkCapacity = 65533 - kChunkHeader;
// The chunk number and the total are stored in one byte each.
constexpr size_t kMaxChunks = 255;

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Does no bounds check: callers first make sure that the profile holds the full 128-byte header.
bool signatureIs(std::span<const uint8_t> profile, size_t at, const char (&text)[5])
{
    return std::memcmp(profile.data() + at, text, 4) == 0;
}

} // namespace

bool IEIsICCProfile(std::span<const uint8_t> profile)
{
    if (profile.size() < kHeaderSize || !signatureIs(profile, 36, "acsp"))
        return false;
    const uint32_t declared = bigEndian32(profile.data());
    // Extra bytes after the declared size are accepted, but a profile cut short of it is not.
    return declared >= kHeaderSize && declared <= profile.size();
}

TIEColourModel IEICCColourModel(std::span<const uint8_t> profile)
{
    if (!IEIsICCProfile(profile))
        return TIEColourModel::Unknown;
    constexpr size_t kColourSpace = 16;
    if (signatureIs(profile, kColourSpace, "RGB "))
        return TIEColourModel::Rgb;
    if (signatureIs(profile, kColourSpace, "GRAY"))
        return TIEColourModel::Grey;
    if (signatureIs(profile, kColourSpace, "CMYK"))
        return TIEColourModel::Cmyk;
    if (signatureIs(profile, kColourSpace, "Lab "))
        return TIEColourModel::Lab;
    return TIEColourModel::Other;
}

bool IEIsICCJpegChunk(const uint8_t* data, size_t size)
{
    // The size must exceed the lead, so a chunk without any profile bytes is not recognised.
    return data != nullptr && size > kChunkHeader
        && std::memcmp(data, kChunkId, sizeof kChunkId) == 0;
}

std::vector<uint8_t> IEICCFromJpegSegments(const std::vector<JpegSegment>& segments)
{
    std::vector<const JpegSegment*> chunks;
    size_t count = 0;
    for (const JpegSegment& s : segments) {
        if (s.marker != kApp2 || !IEIsICCJpegChunk(s.data.data(), s.data.size()))
            continue;
        const size_t number = s.data[sizeof kChunkId];
        const size_t total = s.data[sizeof kChunkId + 1];
        // Numbers start at 1 and all chunks must agree on the total: chunk 3 of 2, or a total of 4
        // after one of 3, rejects the whole set.
        if (number == 0 || total == 0 || number > total || (count != 0 && total != count))
            return {};
        count = total;
        // The first chunk sets the number of slots; for later ones the total is the same and this
        // changes nothing.
        chunks.resize(count, nullptr);
        if (chunks[number - 1] != nullptr)
            return {};
        chunks[number - 1] = &s;
    }
    std::vector<uint8_t> profile;
    for (const JpegSegment* chunk : chunks) {
        // An empty slot means that a chunk is missing.
        if (chunk == nullptr)
            return {};
        profile.insert(profile.end(), chunk->data.begin() + kChunkHeader, chunk->data.end());
    }
    return profile;
}

std::vector<std::vector<uint8_t>> IEICCToJpegChunks(std::span<const uint8_t> profile)
{
    // Rounds up: 70000 bytes make two chunks, of 65519 and 4481 bytes. An empty profile makes none
    // and gives an empty list, as does one that needs more than 255.
    const size_t count = (profile.size() + kChunkCapacity - 1) / kChunkCapacity;
    if (count == 0 || count > kMaxChunks)
        return {};
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t i = 0; i < count; ++i) {
        const size_t from = i * kChunkCapacity;
        const size_t size = std::min(kChunkCapacity, profile.size() - from);
        std::vector<uint8_t> chunk(kChunkId, kChunkId + sizeof kChunkId);
        chunk.push_back(static_cast<uint8_t>(i + 1));
        chunk.push_back(static_cast<uint8_t>(count));
        chunk.insert(chunk.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
            profile.begin() + static_cast<std::ptrdiff_t>(from + size));
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

} // namespace pelmora
