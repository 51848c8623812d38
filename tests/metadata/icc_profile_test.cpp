// Colour profiles in JPEG APP2 chunks and what a profile header says.
#include "metadata/icc_profile.h"
#include "metadata/io_params_vals.h"
#include "metadata/jpeg_metadata_step.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pelmora;

namespace {

constexpr uint8_t kApp2 = 0xE2;

// Bytes that look like a profile of `size` bytes for data of `space` ("RGB ", "CMYK" ...).
std::vector<uint8_t> profileBytes(size_t size, const char* space = "RGB ")
{
    // The size must be at least 40, since the signature is written at offsets 36 to 39. The i * 7
    // + 3 pattern makes neighbouring parts differ, so a wrong joining order shows up in a
    // comparison.
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
    // The first four bytes hold the profile's own size, highest byte first: 300 becomes 0, 0, 1,
    // 44.
    for (int shift = 24, i = 0; shift >= 0; shift -= 8, ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> shift);
    std::memcpy(p.data() + 16, space, 4);
    std::memcpy(p.data() + 36, "acsp", 4);
    return p;
}

JpegSegment chunk(int number, int count, std::vector<uint8_t> data)
{
    // Fourteen bytes go ahead of the data: the identifier with its closing zero, then the chunk's
    // number, counted from 1, and the total count, one byte apiece.
    std::vector<uint8_t> bytes {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
        static_cast<uint8_t>(number), static_cast<uint8_t>(count)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {kApp2, std::move(bytes)};
}

// Copies the half-open range from..to, so adjoining parts share a boundary value without repeating
// a byte.
std::vector<uint8_t> part(const std::vector<uint8_t>& whole, size_t from, size_t to)
{
    return {whole.begin() + static_cast<std::ptrdiff_t>(from),
        whole.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST(IccJpegChunks, GatheredByTheirNumbersOrRefusedWhenIncomplete)
{
    const std::vector<uint8_t> whole = profileBytes(300);
    const JpegSegment a = chunk(1, 3, part(whole, 0, 100));
    const JpegSegment b = chunk(2, 3, part(whole, 100, 200));
    const JpegSegment c = chunk(3, 3, part(whole, 200, 300));
    // Carries the same APP2 marker as the profile chunks, so the identifier at its start has to
    // tell them apart.
    const JpegSegment flashPix {kApp2, {'F', 'P', 'X', 'R', 0, 0, 1, 2, 3}};
    struct Case {
        const char* name;
        std::vector<JpegSegment> segments;
        bool whole;
    };
    // Each refused set breaks one rule: numbers run from 1 to the count without gaps or repeats,
    // and the chunks agree on that count.
    const Case cases[] = {
        {"in order", {a, b, c}, true},
        {"out of order, other APP2 between", {c, flashPix, a, b}, true},
        {"one missing", {a, c}, false},
        {"one twice", {a, b, b, c}, false},
        {"counts disagree", {a, b, chunk(3, 4, part(whole, 200, 300))}, false},
        {"number zero", {chunk(0, 1, whole)}, false},
        {"none", {flashPix}, false},
    };
    for (const Case& t : cases) {
        const std::vector<uint8_t> got = IEICCFromJpegSegments(t.segments);
        EXPECT_EQ(got, t.whole ? whole : std::vector<uint8_t>()) << t.name;
    }
}

TEST(IccJpegChunks, LargeProfilesSplitIntoSegmentsThatFitAndComeBackWhole)
{
    // A segment's 16-bit length counts its own two bytes, leaving 65533 for the payload and 65519
    // for profile data after the 14-byte prefix. The sizes sit on both sides of that limit: 65519
    // fits in one chunk, 65520 needs two and 150000 needs three.
    for (size_t size : {size_t(200), size_t(65519), size_t(65520), size_t(150000)}) {
        const std::vector<uint8_t> whole = profileBytes(size);
        const auto chunks = IEICCToJpegChunks(whole);
        ASSERT_EQ(chunks.size(), (size + 65518) / 65519) << size;
        std::vector<JpegSegment> segments;
        for (const auto& data : chunks) {
            EXPECT_LE(data.size(), 65533u);
            EXPECT_TRUE(IEIsICCJpegChunk(data.data(), data.size()));
            segments.push_back({kApp2, data});
        }
        EXPECT_EQ(IEICCFromJpegSegments(segments), whole) << size;
    }
    EXPECT_TRUE(IEICCToJpegChunks({}).empty());
    // One byte more than 255 full chunks would need a 256th, which the one-byte count can't
    // express; the result is empty, not a cut profile.
    EXPECT_TRUE(IEICCToJpegChunks(std::vector<uint8_t>(size_t(65519) * 255 + 1)).empty());
}

TEST(IccProfileHeader, ColourModelAndValidity)
{
    EXPECT_EQ(IEICCColourModel(profileBytes(200, "RGB ")), TIEColourModel::Rgb);
    EXPECT_EQ(IEICCColourModel(profileBytes(200, "GRAY")), TIEColourModel::Grey);
    EXPECT_EQ(IEICCColourModel(profileBytes(200, "CMYK")), TIEColourModel::Cmyk);
    EXPECT_EQ(IEICCColourModel(profileBytes(200, "Lab ")), TIEColourModel::Lab);
    EXPECT_EQ(IEICCColourModel(profileBytes(200, "HSV ")), TIEColourModel::Other);
    std::vector<uint8_t> truncated = profileBytes(200);
    truncated.resize(150); // the header still claims 200 bytes
    EXPECT_FALSE(IEIsICCProfile(truncated));
    EXPECT_EQ(IEICCColourModel(truncated), TIEColourModel::Unknown);
    std::vector<uint8_t> unsigned_ = profileBytes(200);
    // Spoils the "acsp" signature while the size field stays right, so the signature alone
    // decides.
    unsigned_[36] = 'x';
    EXPECT_FALSE(IEIsICCProfile(unsigned_));
    // Size field and signature agree here, but 100 bytes are fewer than the 128 of an ICC header.
    EXPECT_FALSE(IEIsICCProfile(profileBytes(100)));
}

TEST(IccJpegChunks, MetadataStepFillsInputIccOnlyWithAWholeProfile)
{
    const std::vector<uint8_t> whole = profileBytes(300);
    TIOParamsVals params;
    // The second half is passed first, so the step has to order the chunks by number before it
    // fills InputICC.
    applyJpegMetadataStep({chunk(2, 2, part(whole, 150, 300)), chunk(1, 2, part(whole, 0, 150))},
        {}, params, nullptr, true);
    ASSERT_TRUE(params.InputICC);
    EXPECT_EQ(params.InputICC->data, whole);
    TIOParamsVals broken;
    applyJpegMetadataStep({chunk(1, 2, part(whole, 0, 150))}, {}, broken, nullptr, true);
    EXPECT_FALSE(broken.InputICC);
}

} // namespace
