// IPTC records spread over several Photoshop APP13 segments of a JPEG source, as some writers
// store them: every record reaches the output once, judged by exiftool.
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// Writes the low `bytes` bytes of `value`, highest first: 300 in two bytes gives 01 2C. Higher
// bytes are dropped without an error, so the caller must pick a wide enough field.
void putBE(std::vector<uint8_t>& out, size_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One APP13 segment: Photoshop's header and one IPTC resource with the records given.
std::vector<uint8_t> photoshopSegment(const std::vector<std::pair<uint8_t, std::string>>& records)
{
    // Each record is five bytes (marker, record number 2, dataset, two-byte length) and then its
    // text. "First Person" and "Busan" give 17 + 10 = 27 bytes.
    std::vector<uint8_t> sets;
    for (const auto& [dataset, text] : records) {
        sets.insert(sets.end(), {0x1C, 2, dataset});
        putBE(sets, text.size(), 2);
        sets.insert(sets.end(), text.begin(), text.end());
    }
    // The explicit length of 18 keeps the zero byte that ends the 14-byte signature; without it
    // the string would stop there and lose "8BIM".
    const std::string header("Photoshop 3.0\0"
                             "8BIM",
        18);
    std::vector<uint8_t> payload(header.begin(), header.end());
    putBE(payload, 0x0404, 2);
    // An empty resource name: a zero length byte and one byte that pads it to an even size.
    putBE(payload, 0, 2);
    putBE(payload, sets.size(), 4);
    payload.insert(payload.end(), sets.begin(), sets.end());
    // Resource data is padded to an even size, but the size field above holds the unpadded count:
    // 27 is written, 28 bytes follow.
    if (sets.size() % 2 != 0)
        payload.push_back(0);
    std::vector<uint8_t> segment {0xFF, 0xED};
    // A JPEG segment's length counts its own two bytes but not the marker: a payload of 54 bytes
    // is written as 56.
    putBE(segment, payload.size() + 2, 2);
    segment.insert(segment.end(), payload.begin(), payload.end());
    return segment;
}

class PhotoshopBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("exiftool") || !haveProgram("convert"))
            GTEST_SKIP() << "exiftool and ImageMagick are needed";
        const fs::path plain = m_dir / "plain.jpg";
        int status = 0;
        runCommand("convert -size 32x24 xc:gray " + shellQuote(plain.string()), &status);
        ASSERT_EQ(status, 0);
        std::ifstream in(plain, std::ios::binary);
        std::vector<uint8_t> jpeg(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(jpeg.size(), 2u);
        std::vector<uint8_t> file(jpeg.begin(), jpeg.begin() + 2); // SOI
        // Both segments go straight after SOI, ahead of the segments ImageMagick wrote, and
        // neither holds all four records.
        for (const auto& segment : {photoshopSegment({{80, "First Person"}, {90, "Busan"}}),
                 photoshopSegment({{105, "Second block headline"}, {110, "Agency"}})})
            file.insert(file.end(), segment.begin(), segment.end());
        file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
        writeBytes(m_source, file);
        // The fixture holds what it should before anything of ours reads it.
        ASSERT_EQ(iptcLines(m_source), kAll);
    }

    // With -a exiftool also prints duplicates, so a record written twice adds a line and breaks
    // the comparison with the expected text.
    static std::string iptcLines(const fs::path& file)
    {
        return runCommand("exiftool -a -s -s -IPTC:By-line -IPTC:City -IPTC:Headline"
                          " -IPTC:Credit "
            + shellQuote(file.string()));
    }

    fs::path convert(const std::string& format, const std::string& options)
    {
        const fs::path out = m_dir / format;
        fs::create_directory(out);
        int status = 0;
        const std::string log = runCommand(kCli + " convert --format " + format + " --output "
                + shellQuote(out.string()) + " " + options + " " + shellQuote(m_source.string())
                + " 2>&1",
            &status);
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(status, 0) << log;
        return out / ("two_Pm." + format);
    }

    static inline const std::string kAll = "By-line: First Person\nCity: Busan\n"
                                           "Headline: Second block headline\nCredit: Agency\n";
    TempDir m_dir;
    // Built from m_dir, so it must stay declared after it.
    fs::path m_source = m_dir / "two.jpg";
};

TEST_F(PhotoshopBlocks, TiffOutputHoldsTheRecordsOfEveryBlock)
{
    EXPECT_EQ(iptcLines(convert("tif", "--tiff-compression 5")), kAll);
}

TEST_F(PhotoshopBlocks, JpegOutputWithTheUsersFieldsHoldsEachRecordOnce)
{
    // The author given replaces the By-line of the first block, while the other three records must
    // survive from both blocks.
    const std::string lines = iptcLines(convert("jpg", "--author 'New Person'"));
    EXPECT_EQ(lines,
        "By-line: New Person\nCity: Busan\nHeadline: Second block headline\nCredit: Agency\n");
}

} // namespace
