/*
 * Assembles CR3-shaped bytes from the inside out: each directory function builds a TIFF structure,
 * box() wraps it with a length and a type, and cr3() puts the wrapped pieces into the movie box
 * between the brand and the dummy media data. Contents must be finished before they are wrapped,
 * because the length comes first in a box. bigEndian reaches only the TIFF structures; box lengths
 * are big-endian either way.
 */
#include "tests/support/cr3_builder.h"

#include "tests/support/tiff_builder.h"

#include <string>

namespace pelmora::test {

namespace {

using Bytes = std::vector<uint8_t>;

// The two must be different vectors: insert may not read from the vector it is growing.
void append(Bytes& to, const Bytes& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

Bytes be32(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// The length counts its own four bytes and the four of the type, so the 100-byte movie header
// becomes a box of 108. The type must have exactly four characters, or the length no longer
// matches.
Bytes box(const std::string& type, const Bytes& contents)
{
    Bytes out = be32(uint32_t(8 + contents.size()));
    out.insert(out.end(), type.begin(), type.end());
    append(out, contents);
    return out;
}

Bytes firstDirectory(bool be)
{
    TiffBuilder t(be);
    const int ifd0 = t.addDirectory();
    t.addAscii(ifd0, 271, "Canon");
    t.addAscii(ifd0, 272, "Canon EOS TEST");
    t.addShort(ifd0, 274, {1});
    t.addAscii(ifd0, 306, "2024:06:01 08:09:10");
    t.addAscii(ifd0, 315, "Camera Owner");
    return t.build();
}

Bytes exifDirectory(bool be)
{
    TiffBuilder t(be);
    const int exif = t.addDirectory();
    t.addRational(exif, 33434, {{1, 80}});
    t.addRational(exif, 33437, {{56, 10}});
    t.addShort(exif, 34850, {2});
    t.addShort(exif, 34855, {400});
    t.addAscii(exif, 36867, "2024:06:01 08:09:10");
    t.addRational(exif, 37380, {{-1, 3}}, true);
    t.addShort(exif, 37383, {5});
    t.addRational(exif, 37386, {{150, 10}});
    t.addShort(exif, 40961, {1});
    t.addShort(exif, 41986, {0});
    t.addShort(exif, 41987, {1});
    t.addAscii(exif, 42036, "EF-M15-45mm f/3.5-6.3 IS STM");
    return t.build();
}

// A Canon note: its offsets count from the box's TIFF header, as in a CR2's EXIF structure.
Bytes makerNote(bool be)
{
    TiffBuilder t(be);
    const int note = t.addDirectory();
    t.addShort(note, 0x0001, {12, 2, 0, 4, 0, 1});
    t.addAscii(note, 0x0006, "Canon EOS TEST");
    t.addAscii(note, 0x0007, "Firmware Version 1.0.1");
    t.addLong(note, 0x000c, {1234567});
    return t.build();
}

Bytes gpsDirectory(bool be)
{
    TiffBuilder t(be);
    const int gps = t.addDirectory();
    t.addByte(gps, 0, 1, {2, 3, 0, 0});
    t.addAscii(gps, 1, "N");
    // Degrees, minutes and seconds as fractions: 37, 33 and 1234/100 = 12.34.
    t.addRational(gps, 2, {{37, 1}, {33, 1}, {1234, 100}});
    return t.build();
}

const uint8_t kCanonUuid[16] = {
    0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0, 0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

Bytes cr3(const Bytes& canonContents)
{
    Bytes ftyp {'c', 'r', 'x', ' ', 0, 0, 0, 1, 'c', 'r', 'x', ' ', 'i', 's', 'o', 'm'};
    // The 16 identifier bytes go before the nested boxes, where a reader of a "uuid" box looks for
    // them.
    Bytes uuid(std::begin(kCanonUuid), std::end(kCanonUuid));
    append(uuid, canonContents);
    Bytes movie = box("uuid", uuid);
    Bytes header(100, 0); // a movie header of no interest here
    append(movie, box("mvhd", header));
    Bytes out = box("ftyp", ftyp);
    append(out, box("moov", movie));
    append(out, box("mdat", Bytes(64, 0xA5)));
    return out;
}

} // namespace

std::vector<uint8_t> Cr3Fixture::file() const
{
    Bytes canon = box("CNCV", Bytes {'C', 'a', 'n', 'o', 'n', 'C', 'R', '3'});
    append(canon, box("CMT1", firstDirectory(bigEndian)));
    append(canon, box("CMT2", exifDirectory(bigEndian)));
    append(canon, box("CMT3", makerNote(bigEndian)));
    append(canon, box("CMT4", gpsDirectory(bigEndian)));
    return cr3(canon);
}

std::vector<uint8_t> Cr3Fixture::fileWithFirstDirectoryOnly() const
{
    return cr3(box("CMT1", firstDirectory(bigEndian)));
}

} // namespace pelmora::test
