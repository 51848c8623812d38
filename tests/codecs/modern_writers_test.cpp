// The WebP and AVIF writers, judged by decoders of other libraries (dwebp; avifdec and
// heif-convert) and by exiftool reading the metadata back.
#include "codecs/avif_writer.h"
#include "codecs/jpeg_writer.h"
#include "codecs/webp_writer.h"
#include "core/pelmora_error.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/icc_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;

using Writer = std::function<void(const std::string&, const TIEBitmap&, TIOParamsVals&)>;

// One row of the parameter table. The tests reach a format through GetParam() alone, so a further
// format needs only another row in kFormats.
struct Format {
    const char* name;
    const char* extension;
    const char* decoder; // the independent decoder's program
    // A plain function pointer, so the lambdas in the table cannot capture anything; it only
    // builds the shell command, and decoded() runs it.
    std::string (*decodeCommand)(const fs::path& in, const fs::path& png);
    Writer write;
};

// Sets both quality fields, so a test body can ask for a quality without knowing which format it
// runs for.
void setQuality(TIOParamsVals& params, int quality)
{
    params.WEBP_QUALITY = quality;
    params.AVIF_QUALITY = quality;
}

const Format kFormats[] = {
    {"WebP", ".webp", "dwebp",
        [](const fs::path& in, const fs::path& png) {
            return "dwebp -quiet " + shellQuote(in.string()) + " -o " + shellQuote(png.string());
        },
        [](const std::string& path, const TIEBitmap& b, TIOParamsVals& p) {
            TProgressRec progress;
            SaveToFileWebP(path, b, p, progress);
        }},
    {"AVIF", ".avif", "avifdec",
        [](const fs::path& in, const fs::path& png) {
            return "avifdec " + shellQuote(in.string()) + " " + shellQuote(png.string());
        },
        [](const std::string& path, const TIEBitmap& b, TIOParamsVals& p) {
            TProgressRec progress;
            SaveToFileAVIF(path, b, p, progress);
        }},
};

// Each test gets its own fixture object and so its own directory; AFailedSaveLeavesTheOldFileAlone
// relies on this when it counts the directory's entries.
class ModernWriterTest : public ::testing::TestWithParam<Format> {
protected:
    // GTEST_SKIP returns from SetUp at the first missing program, and GoogleTest then does not run
    // the test body.
    void SetUp() override
    {
        for (const char* program : {GetParam().decoder, "convert", "exiftool"})
            if (!test::haveProgram(program))
                GTEST_SKIP() << program << " is not installed";
    }

    // Decodes with the format's own reference decoder, then reads the PNG with ImageMagick:
    // R, G, B (and A) bytes of every pixel.
    std::string decoded(const fs::path& file, const char* map = "rgb")
    {
        // The PNG is named after the stem of the input, so decoding q30 and q95 in one test gives
        // two separate PNGs.
        const fs::path png = dir / (file.stem().string() + "-decoded.png");
        int status = 0;
        test::runCommand(GetParam().decodeCommand(file, png) + " >/dev/null 2>&1", &status);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        // After a failed decode the code carries on, so callers that index the result must check
        // its size first.
        EXPECT_EQ(status, 0) << GetParam().decoder << " could not decode " << file;
        // The letters of map become ImageMagick's raw output format: "rgb" gives three bytes a
        // pixel and "rgba" four, row by row without a header.
        return test::runCommand(
            "convert " + shellQuote(png.string()) + " -depth 8 " + map + ":- 2>/dev/null");
    }

    fs::path output(const std::string& stem) const { return dir / (stem + GetParam().extension); }

    test::TempDir dir;
};

TEST_P(ModernWriterTest, DecodesToTheSameColoursAndCarriesTheMetadata)
{
    const TIEBitmap picture = test::gradientBitmap(160, 96);
    TIOParamsVals params;
    setQuality(params, 92);
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Canon";
    params.EXIF_MODEL = "Canon EOS R5";
    params.EXIF_DATETIMEORIGINAL = "2024:05:06 07:08:09";
    params.SetEXIF_ISOSpeedRatings(0, 400);
    params.EXIF_COPYRIGHT = "© Kim";
    params.EXIF_XPTITLE = u"제목";
    params.XMP_INFO = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li></rdf:Alt>"
                      "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
                      "<?xpacket end='w'?>";
    params.GetInputICC().data = test::describedIccProfile("Studio Display Profile");
    const fs::path file = output("picture");
    GetParam().write(file.string(), picture, params);

    // Both formats are written lossily here, so the pixels are compared by their mean difference
    // and not byte for byte.
    EXPECT_LT(test::meanDifference(picture, decoded(file)), 2.0);
    EXPECT_EQ(params.FILENAME, file.string());

    const auto tags = test::exiftoolValues(file,
        {"Make", "Model", "DateTimeOriginal", "ISO", "Copyright", "XPTitle", "XMP-dc:Title",
            "ProfileDescription", "ImageWidth", "ImageHeight"});
    // The keys are bare tag names: the title is asked for as XMP-dc:Title but looked up as Title.
    const std::map<std::string, std::string> expected = {{"Make", "Canon"},
        {"Model", "Canon EOS R5"}, {"DateTimeOriginal", "2024:05:06 07:08:09"}, {"ISO", "400"},
        {"Copyright", "© Kim"}, {"XPTitle", "제목"}, {"Title", "Harbour"},
        {"ProfileDescription", "Studio Display Profile"}, {"ImageWidth", "160"},
        {"ImageHeight", "96"}};
    for (const auto& [tag, value] : expected) {
        const auto found = tags.find(tag);
        // Must be fatal, since the checks below dereference found.
        ASSERT_NE(found, tags.end()) << tag << " missing from " << file;
        // The record holds two ISO values; the second is 0 here.
        if (tag == "ISO")
            EXPECT_TRUE(found->second.starts_with(value)) << found->second;
        else
            EXPECT_EQ(found->second, value) << tag;
    }
    // The container adds no complaint to those the same EXIF block draws in a JPEG file.
    const fs::path jpeg = dir / "same-metadata.jpg";
    TProgressRec progress;
    TIEBitmap copy = picture;
    SaveToFileJpeg(jpeg.string(), copy, params, progress);
    // The comparison runs one way: an issue found only in the JPEG file is fine, one found only in
    // this format's file fails.
    const auto jpegIssues = test::exiftoolValidationIssues(jpeg);
    for (const std::string& issue : test::exiftoolValidationIssues(file))
        EXPECT_TRUE(jpegIssues.contains(issue)) << issue;
}

TEST_P(ModernWriterTest, QualityTradesSizeForFidelity)
{
    // Smooth colour with grain in the brightness: what a photograph looks like to an encoder.
    TIEBitmap picture = test::gradientBitmap(128, 128);
    const TIEBitmap grain = test::noiseBitmap(128, 128, 7);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Scales a noise byte down to a small offset: 0 gives -16 and 255 gives 31 - 16 = 15.
            // One offset serves all three channels of a pixel, which keeps the grain in the
            // brightness and out of the colour.
            const int n = grain.ScanLine(y)[x * 3] / 8 - 16;
            uint8_t* p = picture.ScanLine(y) + x * 3;
            // Without the clamp a bright byte would wrap: 250 + 15 = 265 would be stored as 9
            // instead of 255.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(p[c] + n, 0, 255));
        }
    TIOParamsVals params;
    uintmax_t sizes[2] = {};
    double errors[2] = {};
    const int qualities[2] = {30, 95};
    for (int i = 0; i < 2; ++i) {
        setQuality(params, qualities[i]);
        const fs::path file = output("q" + std::to_string(qualities[i]));
        GetParam().write(file.string(), picture, params);
        sizes[i] = fs::file_size(file);
        errors[i] = test::meanDifference(picture, decoded(file));
    }
    // Index 0 is quality 30 and index 1 quality 95. The finer file must be more than twice as
    // large, and the coarser one must be off by over 2 levels more, so a writer that ignores the
    // quality setting fails both checks.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
    EXPECT_GT(errors[0], errors[1] + 2);
}

TEST_P(ModernWriterTest, AlphaIsKept)
{
    TIEBitmap picture = test::gradientBitmap(64, 40);
    // The alpha plane holds one byte a pixel, so it is indexed by x and not by x * 3.
    TIEBitmap& alpha = picture.AlphaChannel();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            alpha.ScanLine(y)[x] = x < 32 ? 0 : 255;
    TIOParamsVals params;
    setQuality(params, 95);
    const fs::path file = output("alpha");
    GetParam().write(file.string(), picture, params);
    const std::string rgba = decoded(file, "rgba");
    // 64 * 40 * 4 = 10240 bytes; a fatal check, because the loop below indexes into the string.
    ASSERT_EQ(rgba.size(), 64u * 40u * 4u);
    // Columns 28 and 36 stay four pixels clear of the edge at 32, where lossy coding may blur the
    // step.
    for (int x : {0, 10, 28, 36, 50, 63}) {
        // Alpha is the fourth byte of a pixel in row 20: for x = 10 that is (1280 + 10) * 4 + 3 =
        // 5163. The cast matters where char is signed, as 255 would otherwise read as -1.
        const auto a = static_cast<uint8_t>(rgba[(20 * 64 + static_cast<size_t>(x)) * 4 + 3]);
        EXPECT_NEAR(a, x < 32 ? 0 : 255, 3) << x;
    }
}

TEST_P(ModernWriterTest, AFailedSaveLeavesTheOldFileAlone)
{
    const fs::path file = output("kept");
    test::writeFile(file, {'o', 'l', 'd'});
    TIOParamsVals params;
    // Wider than either format allows.
    const TIEBitmap huge(70000, 1, TIEPixelFormat::ie24RGB);
    EXPECT_THROW(GetParam().write(file.string(), huge, params), PelmoraError);
    EXPECT_EQ(test::readFile(file), (std::vector<uint8_t> {'o', 'l', 'd'}));
    // The picture is small and valid here, so what must fail is the path, whose directory does not
    // exist.
    EXPECT_THROW(
        GetParam().write((dir / "missing" / "x").string(), test::gradientBitmap(8, 8), params),
        PelmoraError);
    // Counted after both failed saves: only the old file may remain, so a newly created "missing"
    // directory would fail the test too.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file may stay behind";
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ModernWriterTest, ::testing::ValuesIn(kFormats),
    [](const auto& test) { return std::string(test.param.name); });

// AVIF readers disagree on the container's turn and on EXIF: a turned picture is stored upright
// and the stored EXIF says so, so that every reader shows it the same way.
TEST(AvifWriterTest, TurnedPicturesAreStoredUpright)
{
    for (const char* program : {"heif-convert", "exiftool", "identify"})
        if (!test::haveProgram(program))
            GTEST_SKIP() << program << " is not installed";
    test::TempDir dir;
    TIEBitmap picture(60, 20, TIEPixelFormat::ie24RGB);
    picture.Fill(CreateRGB(0, 0, 255));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            picture.SetPixelRGB(x, y, CreateRGB(255, 0, 0)); // red on the stored left
    TIOParamsVals params;
    params.AVIF_QUALITY = 90;
    params.EXIF_HASEXIF = true;
    params.SetEXIF_Orientation(6); // shown turned 90 degrees clockwise
    const fs::path file = dir / "turned.avif";
    TProgressRec progress;
    SaveToFileAVIF(file.string(), picture, params, progress);
    // The upright orientation belongs in the file only; the caller's record must still describe
    // its own unturned picture.
    EXPECT_EQ(params.EXIF_ORIENTATION, 6) << "the record is left as it was";

    // Upright is 1, or no tag at all (the EXIF writer leaves out a tag no source gave).
    const std::string stored = test::exiftoolValues(file, {"Orientation"}, "-n")["Orientation"];
    EXPECT_TRUE(stored.empty() || stored == "1") << stored;
    const fs::path png = dir / "shown.png";
    int status = 0;
    test::runCommand("heif-convert " + shellQuote(file.string()) + " " + shellQuote(png.string())
            + " >/dev/null 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    // The stored picture is 60x20, so a quarter turn swaps the sides.
    EXPECT_EQ(test::runCommand("identify -format %wx%h " + shellQuote(png.string())), "20x60");
    // Turned clockwise, the stored left edge is now the top.
    const std::string top = test::runCommand(
        "convert " + shellQuote(png.string()) + " -crop 1x1+10+2 -depth 8 rgb:-");
    ASSERT_EQ(top.size(), 3u);
    // The turn takes stored columns 0 to 9 to rows 0 to 9, so the pixel at column 10, row 2 comes
    // from stored column 2, inside the red strip. Turned the other way it would be blue, though
    // the size would still be 20x60. The wide limits allow for lossy coding.
    EXPECT_GT(static_cast<uint8_t>(top[0]), 200);
    EXPECT_LT(static_cast<uint8_t>(top[2]), 60);
}

} // namespace
} // namespace pelmora
