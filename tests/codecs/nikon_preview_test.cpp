// A Nikon maker note names its preview through a PreviewIFD. Nikon's JPEG files keep that
// preview after the note, where a copy of the note alone would not take it: the written file
// carries it with the note, and never points at whatever bytes come to lie there. exiftool
// extracts the preview exactly as the pointer says, and exiv2 and exiftool's validation say
// nothing the camera's file does not make them say.
#include "codecs/jpeg_writer.h"
#include "codecs/tiff_writer.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/support/camera_exif.h"
#include "tests/support/exiftool_json.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelmora {
namespace {

using test::CameraExif;
using test::NikonPreview;

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The camera's file written again as `kind` ("jpg", or TIFF with LZW).
std::filesystem::path writeAgain(
    const std::vector<uint8_t>& tiff, const std::filesystem::path& out, const std::string& kind)
{
    const std::vector<uint8_t> block = test::exifApp1Payload(tiff);
    TIOParamsVals record;
    EXPECT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), record));
    if (record.EXIF_Thumbnail)
        record.EXIF_Thumbnail->FreeImage();
    record.EXIF_HASEXIF = true;
    TIEBitmap picture(16, 8, TIEPixelFormat::ie24RGB);
    picture.Fill(TRGB {40, 90, 160});
    TProgressRec progress;
    if (kind == "jpg") {
        SaveToFileJpeg(out.string(), picture, record, progress);
    } else {
        record.TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_LZW;
        SaveToFileTIFF(out.string(), picture, record, progress);
    }
    return out;
}

std::string previewOf(const std::filesystem::path& file)
{
    return test::runCommand(
        "exiftool -m -b -PreviewImage " + test::shellQuote(file.string()) + " 2>/dev/null");
}

std::string exiv2Complaints(const std::filesystem::path& file)
{
    return test::runCommand("exiv2 -pa " + test::shellQuote(file.string()) + " 2>&1 >/dev/null");
}

// The TIFF structure of a JPEG file's EXIF block (after "Exif\0\0" of its APP1 segment).
std::vector<uint8_t> exifStructure(const std::vector<uint8_t>& jpeg)
{
    for (size_t at = 2; at + 10 < jpeg.size() && jpeg[at] == 0xFF;) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xE1
            && std::equal(jpeg.begin() + long(at) + 4, jpeg.begin() + long(at) + 8, "Exif"))
            return {jpeg.begin() + long(at) + 10,
                jpeg.begin() + long(std::min(at + 2 + length, jpeg.size()))};
        at += 2 + length;
    }
    return {};
}

struct Case {
    const char* name;
    NikonPreview preview;
    bool cut;     // the EXIF block ends before the preview
    bool carried; // the written file holds the camera's preview
};

const Case kCases[] = {
    {"preview inside the note", NikonPreview::InsideNote, false, true},
    {"preview after the note", NikonPreview::AfterNote, false, true},
    // Nothing to carry: the preview directory goes, rather than point at other bytes.
    {"preview past the end of the block", NikonPreview::AfterNote, true, false},
};

class NikonPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"exiftool", "exiv2"})
            if (!test::haveProgram(tool))
                GTEST_SKIP() << tool << " not installed";
    }
    test::TempDir m_dir;
};

TEST_F(NikonPreviewTest, NoPointerLeadsToOtherBytes)
{
    const std::vector<uint8_t> preview = CameraExif::nikonPreviewBytes();
    const std::string expected(preview.begin(), preview.end());
    for (const Case& c : kCases) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
            const CameraExif camera {bigEndian, "nikon", c.preview};
            std::vector<uint8_t> tiff = camera.tiff();
            if (c.cut)
                tiff.resize(tiff.size() - preview.size());
            const std::filesystem::path source = m_dir / "camera.jpg";
            writeFile(source, test::jpegWithExifBlock(tiff));
            if (!c.cut) {
                ASSERT_EQ(previewOf(source), expected) << "the fixture's pointer";
            }
            for (const std::string kind : {"jpg", "tif"}) {
                SCOPED_TRACE(kind);
                const auto out = writeAgain(tiff, m_dir / ("out." + kind), kind);
                EXPECT_EQ(previewOf(out), c.carried ? expected : "");
                // The cut source makes exiv2 warn of its pointer; ours has none left.
                EXPECT_EQ(exiv2Complaints(out), c.cut ? "" : exiv2Complaints(source));
                const auto warned = test::exiftoolWarnings(std::vector {source, out});
                ASSERT_EQ(warned.size(), 2u);
                for (const std::string& w : warned[1])
                    EXPECT_TRUE(warned[0].count(w) > 0
                        || w == "Missing required TIFF GPS tag 0x001b GPSProcessingMethod")
                        << "new warning: " << w;
                // The rest of the note is read as before.
                EXPECT_NE(
                    test::runCommand("exiftool -s3 -Quality " + test::shellQuote(out.string())),
                    "");
            }
        }
    }
}

// Nikon's own JPEG files (the developers' corpus) written again.
TEST_F(NikonPreviewTest, CameraFilesKeepNoDanglingPreview)
{
    const auto shared = test::sharedDir();
    if (!shared || !std::filesystem::exists(*shared / "corpus/exif/files/NikonD2Hs.jpg"))
        GTEST_SKIP() << "no Nikon files in the shared corpus";
    for (const char* name : {"NikonD2Hs.jpg", "NikonD70.jpg"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path source = *shared / "corpus/exif/files" / name;
        std::ifstream in(source, std::ios::binary);
        const std::vector<uint8_t> jpeg(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<uint8_t> tiff = exifStructure(jpeg);
        ASSERT_FALSE(tiff.empty());
        for (const std::string kind : {"jpg", "tif"}) {
            SCOPED_TRACE(kind);
            const auto out = writeAgain(tiff, m_dir / ("out." + kind), kind);
            const std::string ours = previewOf(out);
            EXPECT_EQ(ours, previewOf(source));
            EXPECT_EQ(exiv2Complaints(out), exiv2Complaints(source));
        }
    }
}

} // namespace
} // namespace pelmora
