// A CRW file has no TIFF structure: the host reads its metadata from the CIFF heap instead.
#include "tests/rawplugin/raw_plugin_fixture.h"

#include <fstream>

namespace pelmora::test {
namespace {

class RawCrwTest : public RawPluginTest {
protected:
    // The file name is fixed, so a second call in one test replaces the first file. The stream is
    // a temporary that closes at the end of its statement, so the data is on disk before the path
    // is returned.
    std::filesystem::path writeCrw(const CrwSpec& design)
    {
        const auto path = m_dir / "CRW_0001.CRW";
        const auto bytes = buildCrw(design);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

// Only the description is set here; the other expected values come from the CRW builder. WIDTH and
// HEIGHT just have to be positive, unlike the EXIF size, which is checked exactly.
TEST_F(RawCrwTest, ParametersComeFromTheCiffHeap)
{
    CrwSpec design;
    design.description = "Harbour at dawn";
    auto loaded = load(writeCrw(design), {}, TIEReadWhat::ParamsOnly);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.params->EXIF_MAKE, "Canon");
    EXPECT_EQ(loaded.params->EXIF_MODEL, "Canon EOS D60");
    EXPECT_EQ(loaded.params->EXIF_IMAGEDESCRIPTION, "Harbour at dawn");
    EXPECT_EQ(loaded.params->EXIF_EXIFIMAGEWIDTH, 3072);
    EXPECT_EQ(loaded.params->EXIF_EXIFIMAGEHEIGHT, 2048);
    EXPECT_GT(loaded.params->WIDTH, 0);
    EXPECT_GT(loaded.params->HEIGHT, 0);
}

TEST_F(RawCrwTest, ThumbnailIsTheEmbeddedJpeg)
{
    CrwSpec design;
    design.thumbnailWidth = 128;
    design.thumbnailHeight = 96;
    auto loaded = load(writeCrw(design), {}, TIEReadWhat::Thumbnail);
    ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
    EXPECT_EQ(loaded.bitmap.Width(), 128);
    EXPECT_EQ(loaded.bitmap.Height(), 96);
    // The sample point is (48, 24) in the 128 x 96 thumbnail, inside its red area. A ratio is
    // tested because JPEG coding shifts exact values.
    const MeanColour red = meanAround(loaded.bitmap, 128 * 3 / 8, 96 / 4, 3);
    EXPECT_GT(red.r, 2 * red.g);
}

// A default CrwSpec still yields a file, but one without image data to develop. The full load must
// therefore fail, although parameters and thumbnail can be read from such files.
TEST_F(RawCrwTest, MissingRawDataFailsWithTheDecodersReason)
{
    auto loaded = load(writeCrw({}));
    EXPECT_FALSE(loaded.result.ok);
    EXPECT_FALSE(loaded.result.message.empty());
    EXPECT_TRUE(loaded.bitmap.IsEmpty());
}

} // namespace
} // namespace pelmora::test
