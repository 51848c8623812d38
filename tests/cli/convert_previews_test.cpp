// Small copies of the picture that came with a JPEG file (JFXX, Photoshop and FlashPix
// previews) stay only while the output still looks like them.
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace pelmora::test;

namespace {

// Builds a JPEG that carries several kinds of embedded preview, converts it under different
// options and checks which previews survive. The small builders nest: resource blocks go into a
// segment, and the segments go into a complete picture. The test writes that picture once, runs
// the program once for each option set and hands each output to scan, which reports its findings
// as flags. Builders and scan must agree on identifiers and resource ids, so change both sides
// together.
const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

using Bytes = std::vector<uint8_t>;

// The terminating zero belongs to identifiers such as JFXX. Pass false where the format wants the
// bare characters, as the 8BIM signature does.
Bytes text(const std::string& s, bool zero = true)
{
    Bytes b(s.begin(), s.end());
    if (zero)
        b.push_back(0);
    return b;
}

Bytes segment(uint8_t marker, const Bytes& data)
{
    // The big-endian length counts its own two bytes but not the marker: 14 bytes of data give 16,
    // written 00 10. Data must stay within 65533 bytes to fit the field.
    Bytes out {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes resource(uint16_t id, const Bytes& data)
{
    Bytes r = text("8BIM", false);
    const auto n = static_cast<uint32_t>(data.size());
    // The two zeros after the id are an empty name padded to even length. The four size bytes hold
    // the data length without the padding byte added below.
    r.insert(r.end(),
        {uint8_t(id >> 8), uint8_t(id), 0, 0, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
            uint8_t(n)});
    r.insert(r.end(), data.begin(), data.end());
    // The header is 12 bytes, so the total is odd just when the data is. The 10-byte and 40-byte
    // resources used here need no padding.
    if (r.size() % 2)
        r.push_back(0);
    return r;
}

// A JPEG carrying a JFXX thumbnail, a FlashPix extension segment and a Photoshop block with an
// IPTC object name and a thumbnail.
Bytes jpegWithPreviews()
{
    const Bytes thumbnail = makeJpeg(8, 8, 200, 10, 10);
    Bytes jfxx = text("JFXX");
    // In a JFXX segment, code 0x10 says that the thumbnail which follows is itself a JPEG stream.
    jfxx.push_back(0x10);
    jfxx.insert(jfxx.end(), thumbnail.begin(), thumbnail.end());
    Bytes photoshop = text("Photoshop 3.0");
    for (const Bytes& r : {resource(0x0404, {0x1C, 2, 5, 0, 5, 'S', 'u', 'n', 'n', 'y'}),
             resource(0x040C, Bytes(40, 0x5A))})
        photoshop.insert(photoshop.end(), r.begin(), r.end());
    Bytes fpxr = text("FPXR");
    fpxr.insert(fpxr.end(), {0, 2, 0, 0, 0, 0});
    Bytes jpeg = makeJpeg(64, 48, 40, 120, 200);
    Bytes extra;
    for (const Bytes& s : {segment(0xE0, jfxx), segment(0xE2, fpxr), segment(0xED, photoshop)})
        extra.insert(extra.end(), s.begin(), s.end());
    // After the JFIF header, where cameras put them.
    const size_t afterApp0 = 4 + ((jpeg[4] << 8) | jpeg[5]);
    // The first segment's length sits at bytes 4 and 5 and includes itself, so the segment ends at
    // 4 + length; a length of 16 inserts at offset 20.
    jpeg.insert(jpeg.begin() + static_cast<long>(afterApp0), extra.begin(), extra.end());
    return jpeg;
}

struct Found {
    bool jfxx = false;
    bool fpxr = false;
    bool photoshopThumbnail = false;
    bool iptc = false;
};

bool contains(const Bytes& data, const Bytes& what)
{
    return std::search(data.begin(), data.end(), what.begin(), what.end()) != data.end();
}

// The segments before the first scan.
Found scan(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), {});
    Found f;
    // Starts past the two-byte start marker and stops at the scan marker 0xDA, since entropy-coded
    // data has no segment lengths to follow.
    for (size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xDA;) {
        const size_t length = (b[at + 2] << 8) | b[at + 3];
        // The end is clamped to the file size, so a truncated last segment is not read past the
        // buffer.
        const Bytes data(b.begin() + static_cast<long>(at + 4),
            b.begin() + static_cast<long>(std::min(b.size(), at + 2 + length)));
        f.jfxx |= b[at + 1] == 0xE0 && contains(data, text("JFXX"));
        f.fpxr |= b[at + 1] == 0xE2 && contains(data, text("FPXR"));
        if (b[at + 1] == 0xED) {
            f.iptc |= contains(data, {'8', 'B', 'I', 'M', 0x04, 0x04});
            f.photoshopThumbnail |= contains(data, {'8', 'B', 'I', 'M', 0x04, 0x0C});
        }
        at += 2 + length;
    }
    return f;
}

TEST(ConvertPreviews, PreviewsGoWhenThePictureChangesAndStayOtherwise)
{
    TempDir dir;
    const auto source = dir / "shot.jpg";
    const Bytes jpeg = jpegWithPreviews();
    std::ofstream(source, std::ios::binary)
        .write(
            reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // The options go into the command unquoted, so that "--rotate left" reaches the program as two
    // arguments.
    const struct {
        const char* options;
        bool kept;
    } cases[] = {{"", true}, {"--gray", false}, {"--rotate left", false}, {"--contrast 20", false},
        {"--sharpen 5", false}, {"--auto-white-balance", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // A folder for each case keeps the output name shot_Pm.jpg the same and stops one run from
        // meeting the output of another.
        const auto out = dir / ("out" + std::to_string(n++));
        std::filesystem::create_directory(out);
        int status = -1;
        const std::string log = runCommand(kCli + " convert --output " + shellQuote(out.string())
                + " " + c.options + " " + shellQuote(source.string()) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << log;
        const Found f = scan(out / "shot_Pm.jpg");
        EXPECT_EQ(f.jfxx, c.kept);
        EXPECT_EQ(f.fpxr, c.kept);
        EXPECT_EQ(f.photoshopThumbnail, c.kept);
        EXPECT_TRUE(f.iptc); // the Photoshop block's other resources stay
        if (haveProgram("exiftool")) {
            const std::string name = runCommand(
                "exiftool -s3 -IPTC:ObjectName " + shellQuote((out / "shot_Pm.jpg").string()));
            EXPECT_EQ(name, "Sunny\n");
        }
    }
}

} // namespace
