// What a CR3 file's boxes hold goes into the written files: exiftool reads the same EXIF values
// and the same Canon maker note from a JPEG and a TIFF file as from the CR3 file itself.
#include "codecs/jpeg_writer.h"
#include "codecs/tiff_writer.h"
#include "core/ie_stream.h"
#include "metadata/cr3_metadata.h"
#include "metadata/io_params_vals.h"
#include "tests/support/cr3_builder.h"
#include "tests/support/exiftool_json.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelmora {
namespace {

// No expected values are written down: exiftool's reading of the CR3 file is the reference, and
// the JPEG and TIFF files must give the same text for each tag in the list.
TEST(Cr3Carry, ExifAndMakerNoteReachJpegAndTiff)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is the judge here";
    test::TempDir dir;
    const std::vector<std::string> kTags = {"IFD0:Make", "IFD0:Model", "IFD0:Artist",
        "ExifIFD:ExposureTime", "ExifIFD:FNumber", "ExifIFD:ISO", "ExifIFD:FocalLength",
        "ExifIFD:ExposureCompensation", "ExifIFD:LensModel", "ExifIFD:DateTimeOriginal",
        "GPS:GPSLatitude", "Canon:CanonImageType", "Canon:CanonFirmwareVersion",
        "Canon:SerialNumber", "Canon:ContinuousDrive"};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::vector<uint8_t> file = test::Cr3Fixture {bigEndian}.file();
        const std::filesystem::path source = dir.path() / "camera.cr3";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before exiftool opens it.
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // The source must stay first: read[0] and warned[0] are the reference, and the loops over
        // the outputs start at 1.
        std::vector<std::filesystem::path> all {source};
        for (const char* kind : {"jpg", "tif"}) {
            // Each format gets a freshly read record, so the compression set for the TIFF file and
            // anything a writer may change cannot reach the other output.
            TIOParamsVals record;
            TIEMemoryStream stream(file.data(), file.size());
            ASSERT_TRUE(ReadCr3Metadata(stream, 0, record));
            TIEBitmap picture(16, 8, TIEPixelFormat::ie24RGB);
            picture.Fill(TRGB {40, 90, 160});
            TProgressRec progress;
            const auto out = dir.path() / (std::string("out.") + kind);
            // Comparing with a std::string compares the text; two char pointers would compare
            // addresses.
            if (kind == std::string("jpg")) {
                SaveToFileJpeg(out.string(), picture, record, progress);
            } else {
                record.TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_LZW;
                SaveToFileTIFF(out.string(), picture, record, progress);
            }
            all.push_back(out);
        }
        std::string command = "exiftool -j -a -G1";
        for (const auto& f : all)
            command += " " + test::shellQuote(f.string());
        // Standard error is dropped so that only the JSON reaches the parser. Entry i belongs to
        // all[i], as exiftool reports files in the order given.
        const auto read = test::parseExiftoolFiles(test::runCommand(command + " 2>/dev/null"));
        ASSERT_EQ(read.size(), all.size());
        for (size_t i = 1; i < read.size(); ++i) {
            SCOPED_TRACE(all[i].filename().string());
            for (const std::string& tag : kTags) {
                // A tag missing from the source is a fault of the fixture, not of the writers, so
                // it is told apart, and both counts are checked before at() could throw.
                ASSERT_EQ(read[0].count(tag), 1u) << "the fixture lacks " << tag;
                ASSERT_EQ(read[i].count(tag), 1u) << "lost " << tag;
                EXPECT_EQ(read[i].at(tag), read[0].at(tag)) << tag;
            }
        }
        const auto warned = test::exiftoolWarnings(all);
        ASSERT_EQ(warned.size(), all.size());
        // Only the written files are held to this, and a single warning, about the GPS processing
        // method, is let through.
        for (size_t i = 1; i < warned.size(); ++i)
            for (const std::string& w : warned[i])
                EXPECT_TRUE(w == "Missing required TIFF GPS tag 0x001b GPSProcessingMethod")
                    << all[i].filename().string() << ": " << w;
    }
}

} // namespace
} // namespace pelmora
