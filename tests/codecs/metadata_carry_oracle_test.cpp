// A camera JPEG (made by code) written again as JPEG and as TIFF in every compression: exiftool
// finds every tag of the camera's in ours, with the same values where the program did not
// change them, the maker note decoded alike (by exiv2 too, which reads a note only in the byte
// order of its file), and nothing to warn of that the TIFF format itself does not bring; libtiff
// reads our TIFF files without a word and decodes the JPEG-compressed ones, and so does
// ImageMagick.
#include "codecs/jpeg_writer.h"
#include "codecs/tiff_writer.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/support/camera_exif.h"
#include "tests/support/exiftool_json.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace pelmora {
namespace {

using test::CameraExif;
using Tags = std::map<std::string, std::string>;

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The record of the camera's file, with what every conversion sets.
void loadForSaving(const std::vector<uint8_t>& tiff, TIOParamsVals& record)
{
    const std::vector<uint8_t> block = test::exifApp1Payload(tiff);
    ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), record));
    if (record.EXIF_Thumbnail)
        record.EXIF_Thumbnail->FreeImage();
    record.EXIF_SOFTWARE = "Pelmora v1.1 - RAW image file convert";
    record.EXIF_HASEXIF = true;
    record.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
}

// Tags that say something of the file rather than of the picture.
bool aboutTheFile(const std::string& key)
{
    static const std::regex file("^(SourceFile|File|System|ExifTool|Composite|JFIF|Adobe):?.*");
    return std::regex_match(key, file);
}

struct Output {
    std::string kind; // "jpg", or the TIFF compression's name
    TIOTIFFCompression compression = TIOTIFFCompression::ioTIFF_UNCOMPRESSED;
};

const Output kOutputs[] = {
    {"jpg"},
    {"none", TIOTIFFCompression::ioTIFF_UNCOMPRESSED},
    {"lzw", TIOTIFFCompression::ioTIFF_LZW},
    {"oldjpeg", TIOTIFFCompression::ioTIFF_OLDJPEG},
    {"jpeg", TIOTIFFCompression::ioTIFF_JPEG},
    {"packbits", TIOTIFFCompression::ioTIFF_PACKBITS},
    {"zip", TIOTIFFCompression::ioTIFF_ZIP},
};

// What a TIFF file cannot hold of a JPEG's EXIF block: the details of its JPEG coding and the
// DCF rules of its Interop directory.
bool leftOutOfTiff(const std::string& key)
{
    static const std::set<std::string> kTags = {"ExifIFD:ComponentsConfiguration",
        "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight", "IFD0:YCbCrPositioning"};
    return kTags.count(key) > 0 || key.rfind("InteropIFD:", 0) == 0;
}

// exiftool's view of baseline TIFF: it knows JPEG and Deflate compression and YCbCr data only
// as extensions, and requires a GPSProcessingMethod of every TIFF file with GPS data. Such
// notes come with the format the user chose, not with what we wrote into it.
bool comesWithTheFormat(const std::string& warning)
{
    static const std::regex format(
        "(Invalid value for IFD0 tag 0x010[36] (Compression|PhotometricInterpretation)"
        "|\\[minor\\] IFD0 tag 0x020[12] Other.* is not allowed in TIFF"
        "|Missing required TIFF GPS tag 0x001b GPSProcessingMethod)");
    return std::regex_match(warning, format);
}

// The tags the program changes on purpose.
bool changedOnPurpose(const std::string& key)
{
    static const std::set<std::string> kTags = {"IFD0:Software", "ExifIFD:ExifImageWidth",
        "ExifIFD:ExifImageHeight", "ExifIFD:ComponentsConfiguration", "IFD0:YCbCrPositioning"};
    return kTags.count(key) > 0;
}

class MetadataCarryOracle : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"exiftool", "exiv2", "tiffinfo", "tiff2rgba", "convert"})
            if (!test::haveProgram(tool))
                GTEST_SKIP() << tool << " not installed";
    }
    test::TempDir m_dir;
};

// exiv2's reading of a file: its EXIF keys with their values, and what it says on stderr.
struct Exiv2Reading {
    Tags makerNote; // the keys of the maker note's own group
    std::string complaints;
};

Exiv2Reading readWithExiv2(const std::filesystem::path& file)
{
    static const std::regex standard("^Exif\\.(Image|Photo|Iop|GPSInfo|Thumbnail|MakerNote)\\.");
    const std::string quoted = test::shellQuote(file.string());
    Exiv2Reading reading;
    reading.complaints = test::runCommand("exiv2 -PEkv " + quoted + " 2>&1 >/dev/null");
    std::istringstream lines(test::runCommand("exiv2 -PEkv " + quoted + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        if (!std::regex_search(key, standard))
            reading.makerNote[key] = space == std::string::npos ? "" : line.substr(space);
    }
    return reading;
}

// exiv2 decodes a maker note only in the byte order of the structure around it (exiftool
// guesses): the note must be found, and read the same, in every output.
void expectExiv2ReadsTheSameNote(
    const std::filesystem::path& source, const std::vector<std::filesystem::path>& outputs)
{
    const Exiv2Reading camera = readWithExiv2(source);
    ASSERT_GE(camera.makerNote.size(), 3u) << "exiv2 finds the camera's note";
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.filename().string());
        const Exiv2Reading ours = readWithExiv2(output);
        EXPECT_EQ(ours.complaints, camera.complaints);
        EXPECT_EQ(ours.makerNote, camera.makerNote);
    }
}

TEST_P(MetadataCarryOracle, EveryTagSurvivesWithoutNewWarnings)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian camera" : "little-endian camera");
        const CameraExif camera {bigEndian, GetParam()};
        const std::filesystem::path source = m_dir / "camera.jpg";
        writeFile(source, test::jpegWithExifBlock(camera.tiff()));

        TIEBitmap picture(16, 8, TIEPixelFormat::ie24RGB);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16 * 3; ++x)
                picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 5 + y * 20);
        std::vector<std::filesystem::path> outputs;
        for (const Output& o : kOutputs) {
            TIOParamsVals record;
            loadForSaving(camera.tiff(), record);
            TProgressRec progress;
            const std::filesystem::path out
                = m_dir / ("out_" + o.kind + (o.kind == "jpg" ? ".jpg" : ".tif"));
            if (o.kind == "jpg") {
                SaveToFileJpeg(out.string(), picture, record, progress);
            } else {
                record.TIFF_COMPRESSION = o.compression;
                SaveToFileTIFF(out.string(), picture, record, progress);
            }
            outputs.push_back(out);
        }

        expectExiv2ReadsTheSameNote(source, outputs);

        std::vector<std::filesystem::path> all {source};
        all.insert(all.end(), outputs.begin(), outputs.end());
        std::string command = "exiftool -j -a -G1 -n -u";
        for (const auto& f : all)
            command += " " + test::shellQuote(f.string());
        const std::vector<Tags> read
            = test::parseExiftoolFiles(test::runCommand(command + " 2>/dev/null"));
        const std::vector<std::set<std::string>> warned = test::exiftoolWarnings(all);
        ASSERT_EQ(read.size(), all.size());
        ASSERT_EQ(warned.size(), all.size());
        const Tags& camerasTags = read[0];
        EXPECT_GE(camerasTags.size(), 60u);
        const std::set<std::string>& camerasWarnings = warned[0];
        for (size_t i = 0; i < outputs.size(); ++i) {
            const Output& o = kOutputs[i];
            const bool tiff = o.kind != "jpg";
            SCOPED_TRACE(o.kind);
            const Tags& ours = read[i + 1];
            for (const auto& [key, value] : camerasTags) {
                if (aboutTheFile(key) || (tiff && leftOutOfTiff(key)))
                    continue;
                ASSERT_EQ(ours.count(key), 1u) << "lost " << key;
                if (!changedOnPurpose(key)) {
                    EXPECT_EQ(ours.at(key), value) << key;
                }
            }
            for (const std::string& w : warned[i + 1]) {
                EXPECT_TRUE(camerasWarnings.count(w) > 0 || (tiff && comesWithTheFormat(w)))
                    << "new warning: " << w;
            }
            if (!tiff)
                continue;
            const std::string quoted = test::shellQuote(outputs[i].string());
            // libtiff names every tag its table lacks, such as the Windows rating and titles in
            // the first directory, and finds the old JPEG compression old.
            static const std::regex notices("(TIFFReadDirectory: Warning, Unknown field with tag "
                                            "(18246|18249|4009[1-5]) .*|OJPEGSetupDecode: .*)\n");
            const std::string libtiff = std::regex_replace(
                test::runCommand("tiffinfo -D " + quoted + " 2>&1 >/dev/null"), notices, "");
            EXPECT_EQ(libtiff, "");
            int status = -1;
            const std::string rgba = test::shellQuote((m_dir / "rgba.tif").string());
            test::runCommand("tiff2rgba " + quoted + " " + rgba + " 2>&1", &status);
            EXPECT_EQ(status, 0) << "libtiff's RGBA reader";
            test::runCommand("convert " + quoted + " png:- >/dev/null 2>&1", &status);
            EXPECT_EQ(status, 0) << "ImageMagick";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MakerNotes, MetadataCarryOracle, ::testing::Values("canon", "nikon"));

} // namespace
} // namespace pelmora
