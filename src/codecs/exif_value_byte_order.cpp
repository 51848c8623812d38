/*
 * Turns a tag's value from one byte order to the other, working on a copy. ExifValueTurned takes
 * the size of the numbers from the type and reverses each; for UNDEFINED, whose type says nothing
 * of the content, swapUndefined picks a routine by tag and directory instead. The turning itself
 * is done in swapUnits, which stays inside the value.
 */
#include "codecs/exif_value_byte_order.h"

#include "metadata/ie_tags_handler.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

constexpr uint16_t kOecf = 0x8828;
constexpr uint16_t kUserComment = 0x9286;
constexpr uint16_t kSpatialFrequencyResponse = 0xa20c;
constexpr uint16_t kCfaPattern = 0xa302;
constexpr uint16_t kDeviceSettingDescription = 0xa40b;
constexpr uint16_t kGpsProcessingMethod = 0x001b;
constexpr uint16_t kGpsAreaInformation = 0x001c;
constexpr uint16_t kTypeUndefined = 7;

// Turns whole units only: a range of 7 bytes with a unit of 2 turns three pairs and leaves the
// last byte. The unit must not be 0, or the loop would not advance.
void swapUnits(std::vector<uint8_t>& v, size_t from, size_t to, size_t unit)
{
    for (size_t at = from; at + unit <= std::min(to, v.size()); at += unit)
        std::reverse(
            v.begin() + static_cast<ptrdiff_t>(at), v.begin() + static_cast<ptrdiff_t>(at + unit));
}

uint16_t u16(const std::vector<uint8_t>& v, size_t at, bool bigEndian)
{
    return bigEndian ? static_cast<uint16_t>((v[at] << 8) | v[at + 1])
                     : static_cast<uint16_t>(v[at] | (v[at + 1] << 8));
}

// Columns and rows as two SHORTs (in the order the value comes in), then the column names when
// `withNames`, then rationals of `valueUnit`-byte halves.
void swapTable(std::vector<uint8_t>& v, bool bigEndian, bool withNames, size_t valueUnit)
{
    if (v.size() < 4)
        return;
    // Both counts are read before they are turned: a 2 held as 02 00 would read as 512 afterwards.
    const size_t columns = u16(v, 0, bigEndian);
    const size_t rows = u16(v, 2, bigEndian);
    swapUnits(v, 0, 4, 2);
    size_t at = 4;
    if (withNames) {
        for (size_t c = 0; c < columns && at < v.size(); ++c) {
            const auto end = std::find(v.begin() + static_cast<ptrdiff_t>(at), v.end(), 0);
            // Steps past the name's closing zero; a name without one puts `at` beyond the end, so
            // nothing more is turned.
            at = static_cast<size_t>(end - v.begin()) + 1;
        }
    }
    if (valueUnit == 0 || at >= v.size())
        return;
    const size_t values = columns * rows * 2; // numerator and denominator of each rational
    // 3 columns and 2 rows with 4-byte halves make 12 numbers, 48 bytes; swapUnits clips this to
    // the value's length.
    swapUnits(v, at, at + values * valueUnit, valueUnit);
}

// The standard's text codes: only "UNICODE" carries numbers (UCS-2 units).
void swapUnicodeText(std::vector<uint8_t>& v)
{
    static constexpr char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
    if (v.size() >= 8 && std::memcmp(v.data(), kUnicode, 8) == 0)
        swapUnits(v, 8, v.size(), 2);
}

void swapUndefined(uint16_t tag, bool gpsDirectory, bool bigEndian, std::vector<uint8_t>& v)
{
    if (gpsDirectory) {
        if (tag == kGpsProcessingMethod || tag == kGpsAreaInformation)
            swapUnicodeText(v);
        return;
    }
    switch (tag) {
    case kUserComment:
        swapUnicodeText(v);
        break;
    case kCfaPattern:
        // Only the two counts are turned, as the pattern after them is single bytes.
        swapTable(v, bigEndian, false, 0);
        break;
    case kOecf:
    case kSpatialFrequencyResponse:
        swapTable(v, bigEndian, true, 4);
        break;
    case kDeviceSettingDescription:
        swapUnits(v, 0, v.size(), 2);
        break;
    default:
        break;
    }
}

} // namespace

std::vector<uint8_t> ExifValueTurned(uint16_t tag, bool gpsDirectory, uint16_t type,
    std::span<const uint8_t> value, bool valueBigEndian)
{
    std::vector<uint8_t> v(value.begin(), value.end());
    if (type == kTypeUndefined) {
        swapUndefined(tag, gpsDirectory, valueBigEndian, v);
        return v;
    }
    // RATIONAL and SRATIONAL are two 4-byte numbers each; the other types one number.
    const int size = TIFFTypeSize(type);
    // Reversing all 8 bytes of a rational at once would exchange its halves: 1/2 would become 2/1.
    const size_t unit = (type == 5 || type == 10) ? 4 : static_cast<size_t>(size);
    if (unit > 1)
        swapUnits(v, 0, v.size(), unit);
    return v;
}

} // namespace pelmora
