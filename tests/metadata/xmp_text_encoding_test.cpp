// XMP packets stored in UTF-16 or UTF-32 are read as UTF-8, the only encoding JPEG and TIFF
// files may hold and the one every later edit and writer of the packet works on.
#include "core/ie_stream.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/io_params_vals.h"
#include "metadata/jpeg_metadata_step.h"
#include "metadata/xmp_text_encoding.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// A packet with its wrapper's byte-order mark, Korean text and a character beyond the Basic
// Multilingual Plane (a surrogate pair in UTF-16).
const std::u32string kPacket
    = U"\uFEFF<?xpacket begin='\uFEFF'?><dc:title>제목 \U0001F4F7</dc:title>";
// The same text as kPacket in UTF-8: each U+FEFF takes the three bytes EF BB BF, and the character
// beyond the basic plane takes four.
const std::string kUtf8 = "\xEF\xBB\xBF<?xpacket begin='\xEF\xBB\xBF'?><dc:title>"
                          "\xEC\xA0\x9C\xEB\xAA\xA9 \xF0\x9F\x93\xB7</dc:title>";

// Writes the lowest `bytes` bytes of `unit` in the chosen order. For 0xFEFF in two bytes,
// big-endian shifts by 8 and then 0, giving FE FF; little-endian gives FF FE.
void appendUnit(std::string& out, uint32_t unit, size_t bytes, bool bigEndian)
{
    for (size_t i = 0; i < bytes; ++i) {
        const size_t shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<char>((unit >> shift) & 0xFF));
    }
}

std::string encoded(const std::u32string& text, size_t unit, bool bigEndian, bool withBom = true)
{
    std::string out;
    // Leaving out the mark drops the first character unchecked, so the text must start with one.
    // The second mark, inside the begin attribute, stays.
    for (char32_t c : withBom ? text : text.substr(1)) {
        if (unit == 2 && c >= 0x10000) {
            // A surrogate pair splits the 20 bits left after subtracting 0x10000. U+1F4F7 leaves
            // 0xF4F7, whose upper ten bits give D83D and lower ten DCF7.
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
        } else {
            appendUnit(out, c, unit, bigEndian);
        }
    }
    return out;
}

TEST(XmpTextEncoding, WidePacketsBecomeUtf8)
{
    struct Case {
        const char* name;
        std::string packet;
        std::string expected;
    };
    // Cuts the three bytes of the leading mark. Packets without one must be recognised from their
    // text bytes alone, and the conversion must not add a mark.
    const std::string withoutBom = kUtf8.substr(3);
    const Case cases[] = {
        {"UTF-16BE", encoded(kPacket, 2, true), kUtf8},
        {"UTF-16LE", encoded(kPacket, 2, false), kUtf8},
        {"UTF-16BE without a mark", encoded(kPacket, 2, true, false), withoutBom},
        {"UTF-16LE without a mark", encoded(kPacket, 2, false, false), withoutBom},
        {"UTF-32BE", encoded(kPacket, 4, true), kUtf8},
        {"UTF-32LE without a mark", encoded(kPacket, 4, false, false), withoutBom},
        {"UTF-8", kUtf8, kUtf8},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XmpPacketAsUtf8(c.packet), c.expected);
    }
}

TEST(XmpTextEncoding, TextThatDoesNotDecodeIsKeptAsItWas)
{
    std::string loneSurrogate = encoded(U"<a>", 2, true);
    // A high surrogate must be followed by a low one, DC00 to DFFF. Here '>' follows, so the pair
    // is broken.
    appendUnit(loneSurrogate, 0xD83D, 2, true);
    appendUnit(loneSurrogate, '>', 2, true);
    std::string cutShort = encoded(U"<a>", 2, false);
    // Three two-byte units plus one byte make seven, which leaves half a unit at the end.
    cutShort.push_back('x');
    std::string beyondUnicode = encoded(U"<a>", 4, true);
    // Unicode ends at 0x10FFFF, so this value is the first one outside it.
    appendUnit(beyondUnicode, 0x110000, 4, true);
    // Each packet starts with text that decodes, so a converter that gave up midway would return a
    // shortened result and fail here.
    for (const std::string& packet : {loneSurrogate, cutShort, beyondUnicode})
        EXPECT_EQ(XmpPacketAsUtf8(packet), packet);
}

TEST(XmpTextEncoding, JpegAndTiffReadersHandOnUtf8)
{
    const std::string wide = encoded(kPacket, 2, true);
    std::vector<uint8_t> app1 {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b',
        'e', '.', 'c', 'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0};
    // The packet goes straight after the identifier and its closing zero. The identifier stays
    // single-byte text even though the packet is UTF-16.
    app1.insert(app1.end(), wide.begin(), wide.end());
    TIOParamsVals fromJpeg;
    applyJpegMetadataStep({{0xE1, app1}}, JpegDensity {}, fromJpeg, nullptr, true);
    EXPECT_EQ(fromJpeg.XMP_INFO, kUtf8);

    test::TiffBuilder tiff;
    const int ifd0 = tiff.addDirectory();
    // Tag 700 is where TIFF keeps an XMP packet, as plain bytes. The same wide packet goes through
    // both readers, so both must produce the same UTF-8 text.
    tiff.addByte(ifd0, 700, 1, std::vector<uint8_t>(wide.begin(), wide.end()));
    const std::vector<uint8_t> bytes = tiff.build();
    TIEMemoryStream stream(bytes.data(), bytes.size());
    TIOParamsVals fromTiff;
    ASSERT_TRUE(TIFFReadStreamMetadata(stream, fromTiff, TIFFMetadataReadOptions {}));
    EXPECT_EQ(fromTiff.XMP_INFO, kUtf8);
}

} // namespace
} // namespace pelmora
