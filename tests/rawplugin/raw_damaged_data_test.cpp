// RAW files whose image data is missing or cut short fail with what the decoder found, instead of
// becoming a black, white or made-up picture.
#include "tests/rawplugin/raw_plugin_fixture.h"

#include <cstring>
#include <fstream>

namespace pelmora::test {
namespace {

using RawDamagedDataTest = RawPluginTest;

uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4); // the builder writes little-endian files
    return v;
}

// The value field of tag `tag` in IFD0.
size_t ifd0ValueAt(const std::vector<uint8_t>& tiff, uint16_t tag)
{
    const size_t ifd = get32(tiff, 4);
    const size_t count = tiff[ifd] | (tiff[ifd + 1] << 8);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if ((tiff[entry] | (tiff[entry + 1] << 8)) == tag)
            return entry + 8;
    }
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

TEST_F(RawDamagedDataTest, DataMissingOrCutShortFailsWithTheReason)
{
    DngSpec design = standardScene(320, 240);
    design.withPreview = false;
    design.withExifThumbnail = false;
    const std::vector<uint8_t> whole = buildDng(design);
    const size_t stripOffset = ifd0ValueAt(whole, 273);
    const uint32_t stripStart = get32(whole, stripOffset);

    struct Case {
        const char* name;
        uint32_t stripStart;
        const char* reason;
    };
    // The strip starting near the end of the file: most of its data lies beyond it. The strip
    // table pointing past the end: none of it is there.
    const Case cases[] = {
        {"cut.dng", static_cast<uint32_t>(whole.size() - 1000), "the image data ends early"},
        {"gone.dng", static_cast<uint32_t>(whole.size() + 4096), "the image data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = whole;
        std::memcpy(bytes.data() + stripOffset, &c.stripStart, 4);
        std::ofstream(m_dir / c.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        RawLoad loaded = load(m_dir / c.name);
        EXPECT_FALSE(loaded.result.ok);
        EXPECT_TRUE(loaded.bitmap.IsEmpty());
        EXPECT_NE(loaded.result.message.find(c.reason), std::string::npos) << loaded.result.message;
        EXPECT_EQ(loaded.result.message.find("Input/output error"), std::string::npos)
            << loaded.result.message;
    }
    // The same file with its data in place develops.
    std::vector<uint8_t> fine = whole;
    std::memcpy(fine.data() + stripOffset, &stripStart, 4);
    std::ofstream(m_dir / "fine.dng", std::ios::binary)
        .write(
            reinterpret_cast<const char*>(fine.data()), static_cast<std::streamsize>(fine.size()));
    RawLoad loaded = load(m_dir / "fine.dng");
    EXPECT_TRUE(loaded.result.ok) << loaded.result.message;
}

// The camera files of the shared corpus hold metadata only; none of them may pass for a picture.
TEST_F(RawDamagedDataTest, MetadataOnlyCameraFilesFail)
{
    const auto shared = sharedDir();
    if (!shared || !std::filesystem::exists(*shared / "corpus/exif/files"))
        GTEST_SKIP() << "shared corpus not available";
    for (const char* name : {"DNG.dng", "CanonRaw.cr3", "Nikon.nef", "Panasonic.rw2"}) {
        RawLoad loaded = load(*shared / "corpus/exif/files" / name);
        EXPECT_FALSE(loaded.result.ok) << name;
        EXPECT_FALSE(loaded.result.message.empty()) << name;
        EXPECT_TRUE(loaded.bitmap.IsEmpty()) << name;
    }
}

} // namespace
} // namespace pelmora::test
