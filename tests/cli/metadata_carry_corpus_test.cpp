// Real camera files converted by `pelmora-cli` to JPEG and to TIFF in each compression, judged
// by exiftool, libtiff and ImageMagick: every tag of the camera's file is still there (apart
// from the short list below of what a conversion drops on purpose or the output format cannot
// hold), with its value (maker notes included) unless the conversion changes it on purpose,
// exiftool finds nothing to warn of that it did not find in the camera's file or that the output
// format itself does not bring, exiv2 reads the same maker note without a new complaint, and
// libtiff reads our TIFF files without complaint.
#include "tests/support/exiftool_json.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

using namespace pelmora::test;

namespace {

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
using Tags = std::map<std::string, std::string>;

// Dropped on purpose in every output: what describes the old file's pixels or its embedded
// previews and thumbnails (a conversion makes new ones), and the file's own properties.
bool droppedEverywhere(const std::string& key)
{
    static const std::regex dropped(
        "^(File|Composite|ExifTool|System):.*"
        "|^[^:]+:(IFD1|SubIFD\\d*|PreviewIFD|Photoshop|JFIF|JFXX|FlashPix"
        "|MPF0|MPImage\\d*|Adobe|APP14|Trailer|PhotoMechanic):.*"
        "|^EXIF:IFD0:(StripOffsets|StripByteCounts|RowsPerStrip|Compression"
        "|BitsPerSample|SamplesPerPixel|PhotometricInterpretation"
        "|PlanarConfiguration|ImageWidth|ImageHeight|SubfileType"
        "|YCbCrPositioning|YCbCrSubSampling|YCbCrCoefficients"
        "|ReferenceBlackWhite|Predictor|ThumbnailTIFF)$"
        // The raw sensor data of a DNG: colour matrices, calibration,
        // the versions and names that make a file a DNG.
        "|^EXIF:IFD0:(DNG\\w*|UniqueCameraModel|LocalizedCameraModel"
        "|ColorMatrix\\d|CameraCalibration\\d|AnalogBalance"
        "|AsShotNeutral|Baseline\\w+|LinearResponseLimit|ShadowScale"
        "|CalibrationIlluminant\\d|RawDataUniqueID|OriginalRawFileName"
        "|CameraSerialNumber|DNGLensInfo)$"
        // A JPEG file's other application segments: vendor blocks outside EXIF, and content
        // credentials whose signature no longer holds for new pixels.
        "|^(Ducky|JUMBF|Meta|XML):.*|^MakerNotes:(CIFF|Qualcomm):.*"
        "|^MakerNotes:Casio:(CasioQuality|DateTimeOriginal|FocalRange|ManufactureCode"
        "|ManufactureIndex|ModelType)$");
    return std::regex_match(key, dropped);
}

// What a TIFF file cannot hold of a JPEG file: its other application segments (APPn), the
// details of the JPEG coding, the DCF rules of the Interop directory, the printing hints for the
// camera's own rendering, and the note that pointed at XMP held in further JPEG segments (a TIFF
// file holds the whole packet).
bool notInTiff(const std::string& key)
{
    static const std::regex jpegOnly(
        "^APP\\d+:.*|^EXIF:InteropIFD:.*|^PrintIM:.*"
        "|^EXIF:ExifIFD:(ComponentsConfiguration|CompressedBitsPerPixel"
        "|ExifImageWidth|ExifImageHeight)$"
        "|^XMP:XMP-xmpNote:HasExtendedXMP$");
    return std::regex_match(key, jpegOnly);
}

// Values a conversion changes on purpose: the program's name, the image's size and coding, and
// maker-note offsets into the camera's file (its previews, its decision data), which point at
// other bytes in ours; an exiftool warning that names the offset of the data it read.
bool changedOnPurpose(const std::string& key)
{
    static const std::regex changed(
        "^EXIF:(IFD0:Software|ExifIFD:ExifImageWidth|ExifIFD:ExifImageHeight"
        "|ExifIFD:ComponentsConfiguration|ExifIFD:FileSource|InteropIFD:InteropIndex)$"
        "|^MakerNotes:[^:]+:(PreviewImage\\w*|OriginalDecisionDataOffset)$"
        "|^XMP:XMP-x:XMPToolkit$|^SourceFile$");
    return std::regex_match(key, changed);
}

// Notes that come with the TIFF format and compression the user chose: exiftool's baseline TIFF
// knows JPEG and Deflate only as extensions, and asks of a TIFF file's GPS data a processing
// method no camera JPEG has. A requirement the camera's JPEG already missed reads "TIFF" now.
bool comesWithTiff(const std::string& warning, const std::set<std::string>& cameras)
{
    static const std::regex format(
        "Invalid value for IFD0 tag 0x010[36] (Compression|PhotometricInterpretation)"
        "|\\[minor\\] IFD0 tag 0x020[12] Other.* is not allowed in TIFF"
        "|Missing required TIFF GPS tag 0x001b GPSProcessingMethod");
    if (std::regex_match(warning, format))
        return true;
    std::string asJpeg = std::regex_replace(warning, std::regex("required TIFF"), "required JPEG");
    return cameras.count(asJpeg) > 0;
}

// libtiff names every tag its table lacks (the Windows rating and titles), reads GainControl as
// RATIONAL where EXIF and every camera write SHORT, and finds the old JPEG compression old.
std::string libtiffComplaints(const std::string& file)
{
    static const std::regex notices(
        "(TIFFReadDirectory: Warning, Unknown field with tag (18246|18249|4009[1-5]) .*"
        "|TIFFReadCustomDirectory: Warning, Wrong data type 3 for \"GainControl\"; tag ignored\\."
        "|OJPEGSetupDecode: .*)\n");
    return std::regex_replace(
        runCommand("tiffinfo -D " + shellQuote(file) + " 2>&1 >/dev/null"), notices, "");
}

// exiftool's tags as "family 0:family 1:name" (it writes one group where the two are equal).
std::vector<Tags> exiftool(const std::vector<std::string>& files)
{
    std::string command = "exiftool -j -a -G0:1 -n -u";
    for (const std::string& f : files)
        command += " " + shellQuote(f);
    std::vector<Tags> out;
    for (const Tags& file : parseExiftoolFiles(runCommand(command + " 2>/dev/null"))) {
        Tags& tags = out.emplace_back();
        for (const auto& [key, value] : file) {
            const size_t first = key.find(':');
            const bool twoGroups
                = first != std::string::npos && key.find(':', first + 1) != std::string::npos;
            tags[twoGroups || first == std::string::npos ? key : key.substr(0, first) + ":" + key]
                = value;
        }
    }
    return out;
}

// exiv2's reading of a file's maker note (the keys outside the standard EXIF groups, with their
// values) and what it says on stderr. exiv2 decodes a note only in the byte order of the file
// around it, where exiftool guesses.
struct Exiv2Reading {
    Tags makerNote;
    std::set<std::string> complaints;
};

Exiv2Reading exiv2(const std::string& file)
{
    static const std::regex standard("^Exif\\.(Image|Photo|Iop|GPSInfo|Thumbnail|MakerNote)\\.");
    Exiv2Reading reading;
    std::istringstream values(runCommand("exiv2 -PEkv " + shellQuote(file) + " 2>/dev/null"));
    for (std::string line; std::getline(values, line);) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        if (!std::regex_search(key, standard))
            reading.makerNote[key] = space == std::string::npos ? "" : line.substr(space);
    }
    std::istringstream said(runCommand("exiv2 -PEkv " + shellQuote(file) + " 2>&1 >/dev/null"));
    for (std::string line; std::getline(said, line);)
        reading.complaints.insert(line);
    return reading;
}

// The maker-note values exiv2 reads through an offset into the camera's file (its preview,
// its decision data): they point at other bytes in ours. A Nikon preview written after the
// note travels appended to it, so its offset changes.
bool exiv2ChangedOnPurpose(const std::string& key)
{
    static const std::regex changed("^Exif\\.\\w+\\.(PreviewImage\\w*|OriginalDecisionDataOffset)$"
                                    "|^Exif\\.NikonPreview\\.JPEGInterchangeFormat$");
    return std::regex_match(key, changed);
}

void expectExiv2ReadsTheSameNote(const std::string& source, const std::string& output)
{
    const Exiv2Reading before = exiv2(source);
    const Exiv2Reading after = exiv2(output);
    for (const std::string& line : after.complaints)
        EXPECT_TRUE(before.complaints.count(line) > 0) << "exiv2: " << line;
    for (const auto& [key, value] : before.makerNote) {
        if (after.makerNote.count(key) == 0) {
            ADD_FAILURE() << "exiv2 lost " << key;
        } else if (!exiv2ChangedOnPurpose(key)) {
            EXPECT_EQ(after.makerNote.at(key), value) << key;
        }
    }
}

struct Kind {
    const char* name;
    std::string options;
};

const Kind kKinds[] = {
    {"jpg", "--format jpg"},
    {"none", "--format tif --tiff-compression UNCOMPRESSED"},
    {"lzw", "--format tif --tiff-compression LZW"},
    {"oldjpeg", "--format tif --tiff-compression OLDJPEG"},
    {"jpeg", "--format tif --tiff-compression JPEG"},
    {"packbits", "--format tif --tiff-compression PACKBITS"},
    {"zip", "--format tif --tiff-compression ZIP"},
};

class MetadataCarryCorpus : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        m_shared = sharedDir();
        if (!m_shared)
            GTEST_SKIP() << "no camera corpus";
        for (const char* tool : {"exiftool", "exiv2", "tiffinfo", "convert"})
            if (!haveProgram(tool))
                GTEST_SKIP() << tool << " not installed";
        for (const auto& e : std::filesystem::directory_iterator(*m_shared / "corpus/exif/files")) {
            const std::string ext = e.path().extension().string();
            if (ext == ".jpg" || ext == ".tif" || ext == ".dng")
                m_sources.push_back(e.path().string());
        }
        std::sort(m_sources.begin(), m_sources.end());
    }

    std::optional<std::filesystem::path> m_shared;
    std::vector<std::string> m_sources;
    TempDir m_dir;
};

TEST_P(MetadataCarryCorpus, CameraFilesKeepTheirMetadata)
{
    const Kind& kind = GetParam();
    const bool tiff = std::string(kind.name) != "jpg";
    // One output folder per source, so that Name.jpg and Name.tif do not meet.
    std::vector<std::string> sources;
    std::vector<std::string> outputs;
    for (const std::string& source : m_sources) {
        const std::filesystem::path folder = m_dir / std::filesystem::path(source).filename();
        std::filesystem::create_directories(folder);
        int status = -1;
        const std::string said = runCommand(kCli + " convert --jobs 1 " + kind.options
                + " --output " + shellQuote(folder.string()) + " " + shellQuote(source) + " 2>&1",
            &status);
        // Sample files whose pictures were cut away to keep only their metadata cannot be
        // converted at all; the RAW decoder rightly refuses them.
        if (status != 0 && said.find("holds no image data") != std::string::npos)
            continue;
        ASSERT_EQ(status, 0) << source << "\n" << said;
        const std::string stem = std::filesystem::path(source).stem().string();
        sources.push_back(source);
        outputs.push_back((folder / (stem + (tiff ? "_Pm.tif" : "_Pm.jpg"))).string());
    }
    const std::vector<Tags> before = exiftool(sources);
    const std::vector<Tags> after = exiftool(outputs);
    const std::vector<std::set<std::string>> warnedBefore = exiftoolWarnings(sources);
    const std::vector<std::set<std::string>> warnedAfter = exiftoolWarnings(outputs);
    ASSERT_EQ(before.size(), sources.size());
    ASSERT_EQ(after.size(), sources.size());
    ASSERT_EQ(warnedBefore.size(), sources.size());
    ASSERT_EQ(warnedAfter.size(), sources.size());

    size_t makerNoteValues = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        for (const auto& [key, value] : before[i]) {
            if (droppedEverywhere(key) || (tiff && notInTiff(key)))
                continue;
            // A camera's text of nothing but zero bytes holds no text and is left out.
            const bool emptyText = value.empty() && key.rfind("EXIF:", 0) == 0;
            if (after[i].count(key) == 0) {
                EXPECT_TRUE(emptyText) << "lost " << key;
                continue;
            }
            if (changedOnPurpose(key))
                continue;
            EXPECT_EQ(after[i].at(key), value) << key;
            if (key.rfind("MakerNotes:", 0) == 0)
                ++makerNoteValues;
        }
        for (const std::string& w : warnedAfter[i]) {
            EXPECT_TRUE(warnedBefore[i].count(w) > 0 || (tiff && comesWithTiff(w, warnedBefore[i])))
                << "new warning: " << w;
        }
        expectExiv2ReadsTheSameNote(sources[i], outputs[i]);
        if (!tiff)
            continue;
        EXPECT_EQ(libtiffComplaints(outputs[i]), "");
        if (std::string(kind.name) == "oldjpeg") {
            int status = -1;
            runCommand("convert " + shellQuote(outputs[i]) + " png:- >/dev/null 2>&1", &status);
            EXPECT_EQ(status, 0) << "ImageMagick decodes the old-style JPEG data";
        }
    }
    EXPECT_GT(makerNoteValues, 1400u) << "the corpus holds many decoded maker-note values";
}

INSTANTIATE_TEST_SUITE_P(Outputs, MetadataCarryCorpus, ::testing::ValuesIn(kKinds),
    [](const ::testing::TestParamInfo<Kind>& kind) { return std::string(kind.param.name); });

} // namespace
