// The metadata of a PNG file, found in its chunks: the eXIf chunk or ImageMagick's text form of
// the EXIF block, and the XMP packet of an iTXt chunk, plain or compressed. Damaged chunks give
// what was found before them and nothing made up.
#include "imaging/embedded_metadata.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

namespace pelmora {
namespace {

using Bytes = std::vector<uint8_t>;

// One byte per character; nulls inside the string survive because the range comes from the
// string's own length.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Highest byte first, as PNG stores its numbers: the shifts 24, 16, 8 and 0 turn 0x01020304 into
// 01 02 03 04.
void appendBe32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Length, type, data and CRC, as the PNG format lays a chunk out.
Bytes chunk(const std::string& type, const Bytes& data)
{
    Bytes out;
    // The length counts the data alone, not the type, the CRC or itself.
    appendBe32(out, static_cast<uint32_t>(data.size()));
    Bytes typed = bytesOf(type);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The CRC covers type and data together, which is why both are first joined in one buffer.
    appendBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    return out;
}

Bytes deflated(const std::string& text)
{
    // compress needs room for the worst case up front and then sets size to the bytes it really
    // wrote. Without the resize below, the chunk would carry unused bytes after the stream.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size())),
        Z_OK);
    out.resize(size);
    return out;
}

// A 1x1 grey PNG with `middle` between its header and its image data.
Bytes png(const std::vector<Bytes>& middle)
{
    Bytes file {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width 1, height 1, 8 bits per sample, colour type 0 (grey), then compression, filter and
    // interlace methods 0.
    const Bytes ihdr {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0};
    for (const Bytes& c : {chunk("IHDR", ihdr)})
        file.insert(file.end(), c.begin(), c.end());
    for (const Bytes& c : middle)
        file.insert(file.end(), c.begin(), c.end());
    // The inflated image data is two bytes: the row's filter type 0 and the single grey sample.
    for (const Bytes& c : {chunk("IDAT", deflated(std::string(2, '\0'))), chunk("IEND", {})})
        file.insert(file.end(), c.begin(), c.end());
    return file;
}

// PNG text chunks begin with a keyword ended by a null byte; what follows it depends on the chunk
// type, so the caller supplies it in rest.
Bytes keyword(const std::string& name, const Bytes& rest)
{
    Bytes out = bytesOf(name);
    out.push_back(0);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes xmpChunk(const std::string& packet, bool compressed)
{
    // The two empty strings are the language tag and the translated keyword, of which only the
    // terminating nulls remain. The reader has to step over both to reach the packet.
    Bytes rest {static_cast<uint8_t>(compressed ? 1 : 0), 0, 0, 0}; // flag, method, "", ""
    const Bytes text = compressed ? deflated(packet) : bytesOf(packet);
    rest.insert(rest.end(), text.begin(), text.end());
    return chunk("iTXt", keyword("XML:com.adobe.xmp", rest));
}

// ImageMagick's "Raw profile type exif" text: name, byte count, hexadecimal lines.
std::string rawProfileText(const Bytes& bytes, size_t declared)
{
    // The count is passed in apart from the bytes so that a test can announce more than the digits
    // hold.
    std::string text = "\nexif\n" + std::string(6, ' ') + std::to_string(declared) + "\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Two digits and the terminating null that snprintf writes.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
        // A line holds 36 bytes, that is 72 digits, so a longer block makes the reader skip line
        // breaks between digits.
        if (i % 36 == 35)
            text += '\n';
    }
    return text + "\n";
}

Bytes rawExifChunk(const Bytes& exif, size_t declared)
{
    Bytes rest {0}; // compression method
    const Bytes text = deflated(rawProfileText(exif, declared));
    rest.insert(rest.end(), text.begin(), text.end());
    return chunk("zTXt", keyword("Raw profile type exif", rest));
}

// The explicit length is needed because the literal holds nulls: 6 bytes of "Exif" prefix, an
// 8-byte little-endian TIFF header and 6 zero bytes make 20. The reader is expected to hand the
// block back with its prefix.
const Bytes kExif = bytesOf(std::string("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20));
// Big-endian and without the "Exif" prefix, 14 bytes in all, so it cannot be mistaken for kExif
// when both are in one file.
const Bytes kOtherExif = bytesOf(std::string("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14));

TEST(PngMetadata, BlocksAreFoundInTheirChunks)
{
    const std::string packet = "<x:xmpmeta><dc:title>제목</dc:title></x:xmpmeta>";
    struct Case {
        const char* name;
        Bytes file;
        Bytes exif;
        std::string xmp;
    };
    // In the third case the text form comes first in the file, so a reader that kept the first
    // block it met would fail. In the fourth, 21 bytes are announced and 20 are there: the block
    // is dropped whole, not returned short.
    const Case cases[] = {
        {"eXIf and plain XMP", png({chunk("eXIf", kOtherExif), xmpChunk(packet, false)}),
            kOtherExif, packet},
        {"ImageMagick's text and compressed XMP",
            png({rawExifChunk(kExif, kExif.size()), xmpChunk(packet, true)}), kExif, packet},
        {"eXIf wins over the text form",
            png({rawExifChunk(kExif, kExif.size()), chunk("eXIf", kOtherExif)}), kOtherExif, ""},
        {"a byte count the digits do not reach", png({rawExifChunk(kExif, kExif.size() + 1)}), {},
            ""},
        {"a chunk running past the end ends the walk",
            [&] {
                Bytes file = png({chunk("eXIf", kOtherExif), xmpChunk(packet, false)});
                // The image data and end chunks together take fewer than 40 bytes, so the cut
                // lands inside the XMP chunk. The eXIf chunk before it is still complete and must
                // be returned.
                return Bytes(file.begin(), file.end() - 40);
            }(),
            kOtherExif, ""},
        {"XMP that does not inflate",
            png({chunk("iTXt", keyword("XML:com.adobe.xmp", {1, 0, 0, 0, 'x', 'y'}))}), {}, ""},
        {"not a PNG file", bytesOf("GIF89a and more"), {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TIEEmbeddedMetadata m = IEReadPngMetadata(c.file);
        EXPECT_EQ(m.exif, c.exif);
        EXPECT_EQ(m.xmp, c.xmp);
        EXPECT_TRUE(m.icc.empty()); // the decoder's to find
        // Expected for each case, even where no metadata was found or the file is no PNG.
        EXPECT_TRUE(m.orientationInContainer);
    }
}

TEST(PngMetadata, ACompressedTextMayNotGrowWithoutBound)
{
    // 65 MiB of spaces, which deflate to a tiny fraction of that.
    const std::string huge(size_t {65} << 20, ' ');
    const Bytes file = png({xmpChunk("<x:xmpmeta/>" + huge, true)});
    // Makes sure that the file itself is small, under 1 MiB, so that only the inflated size can be
    // the ground for refusal.
    EXPECT_LT(file.size(), size_t {1} << 20);
    // The packet is dropped whole; its readable beginning must not come back as a cut-off text.
    EXPECT_TRUE(IEReadPngMetadata(file).xmp.empty());
}

} // namespace
} // namespace pelmora
