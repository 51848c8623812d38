/*
 * Decides, from directory and tag, which form a value carried from a source file takes before it
 * is written. NormalizeExifValue tries three tables in turn, fixed-size codes, coded texts and
 * SHORT tags, and the first case that applies ends the work; only what remains gets the general
 * ASCII rule. The value is changed in place, so its type, count and bytes have to change together.
 */
#include "codecs/exif_standard_types.h"

#include "codecs/tiff_directory_writer.h"

#include <algorithm>
#include <iterator>

namespace pelmora {

namespace {

using D = ExifDirKind;

constexpr uint16_t kByte = 1;
constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kUndefined = 7;

// The directory is part of the key because tag numbers repeat: 0x0002 is the version in the
// Interop directory but the latitude in the GPS one.
struct FixedUndefined {
    D dir;
    uint16_t tag;
    uint32_t count;
};

// UNDEFINED tags of a fixed size.
constexpr FixedUndefined kFixedUndefined[] = {
    {D::Exif, 0x9000, 4},    // ExifVersion
    {D::Exif, 0xa000, 4},    // FlashpixVersion
    {D::Exif, 0x9101, 4},    // ComponentsConfiguration
    {D::Exif, 0xa300, 1},    // FileSource
    {D::Exif, 0xa301, 1},    // SceneType
    {D::Interop, 0x0002, 4}, // InteropVersion
};

struct Tag {
    D dir;
    uint16_t tag;
};

// UNDEFINED tags that start with an 8-byte character code.
constexpr Tag kCodedText[] = {{D::Exif, 0x9286}, {D::Gps, 0x001b}, {D::Gps, 0x001c}};

// SHORT tags of the standard.
constexpr Tag kShortTags[] = {
    {D::Ifd0, 274},
    {D::Ifd0, 296},
    {D::Ifd0, 531},
    {D::Exif, 0x8822},
    {D::Exif, 0x8827},
    {D::Exif, 0x8830},
    {D::Exif, 0x9207},
    {D::Exif, 0x9208},
    {D::Exif, 0x9209},
    {D::Exif, 0x9214},
    {D::Exif, 0xa001},
    {D::Exif, 0xa210},
    {D::Exif, 0xa214},
    {D::Exif, 0xa217},
    {D::Exif, 0xa401},
    {D::Exif, 0xa402},
    {D::Exif, 0xa403},
    {D::Exif, 0xa405},
    {D::Exif, 0xa406},
    {D::Exif, 0xa407},
    {D::Exif, 0xa408},
    {D::Exif, 0xa409},
    {D::Exif, 0xa40a},
    {D::Exif, 0xa40c},
    {D::Exif, 0xa460},
    {D::Gps, 0x001e},
};

template <size_t N> bool listed(const Tag (&tags)[N], D dir, uint16_t tag)
{
    return std::any_of(std::begin(tags), std::end(tags),
        [&](const Tag& t) { return t.dir == dir && t.tag == tag; });
}

const FixedUndefined* fixedUndefined(D dir, uint16_t tag)
{
    for (const FixedUndefined& f : kFixedUndefined)
        if (f.dir == dir && f.tag == tag)
            return &f;
    return nullptr;
}

void stripTrailingZeros(std::vector<uint8_t>& bytes)
{
    while (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
}

// The count is the number of bytes, which is right only for the one-byte types this is called
// with.
void setBytes(ExifOutValue& value, uint16_t type, std::vector<uint8_t> bytes)
{
    value.type = type;
    value.count = static_cast<uint32_t>(bytes.size());
    value.bytes = std::move(bytes);
}

// Collects the SHORTs apart and stores them only when every LONG fits, so a refused value is left
// whole. The count stays, as there are as many numbers as before: LONGs 1 and 2 go from 8 bytes to
// 4, while a 65536 among them keeps all as LONG.
bool shortened(ExifOutValue& value, bool bigEndian)
{
    if (value.type != kLong || value.bytes.size() != size_t(value.count) * 4)
        return false;
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at < value.bytes.size(); at += 4) {
        const uint8_t* p = value.bytes.data() + at;
        const uint32_t v = bigEndian
            ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
            : loadLE32(p);
        if (v > 0xFFFF)
            return false;
        appendU16(bytes, static_cast<uint16_t>(v), bigEndian);
    }
    value.type = kShort;
    value.bytes = std::move(bytes);
    return true;
}

} // namespace

bool NormalizeExifValue(ExifDirKind dir, uint16_t tag, ExifOutValue& value, bool bigEndian)
{
    // An ExifVersion written as ASCII "0230" with its zero, 5 bytes, is cut to its 4 characters. A
    // value that is too short or of another type is kept as it came.
    if (const FixedUndefined* fixed = fixedUndefined(dir, tag)) {
        if ((value.type == kAscii || value.type == kByte || value.type == kUndefined)
            && value.bytes.size() >= fixed->count) {
            setBytes(value, kUndefined,
                std::vector<uint8_t>(value.bytes.begin(), value.bytes.begin() + fixed->count));
        }
        return true;
    }
    // "Hi" with its closing zero becomes the 8 code bytes and 2 letters, count 10, with no zero at
    // the end.
    if (listed(kCodedText, dir, tag) && value.type == kAscii) {
        std::vector<uint8_t> bytes {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
        std::vector<uint8_t> text = value.bytes;
        stripTrailingZeros(text);
        bytes.insert(bytes.end(), text.begin(), text.end());
        setBytes(value, kUndefined, std::move(bytes));
        return true;
    }
    if (listed(kShortTags, dir, tag)) {
        shortened(value, bigEndian);
        return true;
    }
    if (value.type == kAscii) {
        // Zeros between characters stay; "abc" followed by three zeros becomes 4 bytes.
        std::vector<uint8_t> text = value.bytes;
        stripTrailingZeros(text);
        // Zeros alone hold no text; as an empty string of their count libtiff reads a stray
        // zero and exiftool a wrong count, so the tag is left out.
        if (text.empty())
            return false;
        text.push_back(0);
        setBytes(value, kAscii, std::move(text));
    }
    return true;
}

} // namespace pelmora
