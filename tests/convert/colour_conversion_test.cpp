// Colour profiles and transparency through whole conversions, judged by libjpeg, libtiff,
// Little CMS and exiftool on fixtures made while the tests run.
#include "convert/batch_file_conversion.h"
#include "convert/viewer_session.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace pelmora;
namespace fs = std::filesystem;

namespace {

using test::DecodedImage;
using test::Rgb;

// The plan holds just a source and a target path, with the rest of it left at its defaults, and
// the callback ignores its int. The result goes back unchecked, so the caller decides what counts
// as success.
BatchFileResult convert(const fs::path& source, const BatchOptions& options, const fs::path& out)
{
    BatchFilePlan plan;
    plan.source = source.string();
    plan.target.path = out.string();
    return convertBatchFile(plan, options, [](int) {});
}

// The decoder follows options.format, not the name of the file, which is why several tests can
// write to a plain "out" without an extension. If the format and the written bytes disagree, the
// decoder gets a file of the wrong kind.
DecodedImage convertAndDecode(
    const fs::path& source, const BatchOptions& options, const fs::path& out)
{
    const BatchFileResult result = convert(source, options, out);
    // gtest's ASSERT macros need a void function, so a failed conversion is recorded here with its
    // message and decoding is still tried.
    EXPECT_EQ(result.status, BatchFileResult::Status::Written) << result.message;
    return options.format == BatchFormat::Jpeg ? test::decodeJpeg(out) : test::decodeTiff(out);
}

// Samples are interleaved, so the offset grows by image.samples per pixel: with width 32 and 4
// samples, pixel (28, 4) starts at byte (4 * 32 + 28) * 4 = 624. A fourth sample is skipped. The
// picture must have at least three samples, and x and y must lie inside it, as nothing here checks
// them.
Rgb pixelAt(const DecodedImage& image, int x, int y)
{
    const uint8_t* p
        = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * image.samples;
    return {p[0], p[1], p[2]};
}

const char* formatName(BatchFormat format)
{
    return format == BatchFormat::Jpeg ? "JPEG" : "TIFF";
}

// EXIF ColorSpace as exiftool reads it (checked where exiftool is installed).
void expectExifColourSpace(
    const fs::path& file, const std::string& expected, const std::string& where)
{
    // Without exiftool the helper returns quietly, so the calling test still counts for its pixels
    // and profile.
    if (!test::haveProgram("exiftool"))
        return;
    // With -s3 exiftool prints the bare value without a tag name, and with -n the stored number
    // instead of its description, so sRGB reads as "1".
    std::string value = test::runCommand(
        "exiftool -s3 -n -ExifIFD:ColorSpace " + test::shellQuote(file.string()));
    // The printed value ends in a line break, which would make the string comparison below fail.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    EXPECT_EQ(value, expected) << where;
}

// The embedded profile renders primaries and a grey as Little CMS's own sRGB does.
void expectSrgbProfile(const std::vector<uint8_t>& profile, const std::string& where)
{
    // An ICC header is 128 bytes long, so this check must come before the header is read. ASSERT
    // leaves just this helper; the calling test goes on after it.
    ASSERT_GE(profile.size(), 128u) << where << ": no profile embedded";
    // Bytes 16 to 19 of an ICC header name the colour space of the device values, padded with a
    // space to four characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(profile.data()) + 16, 4), "RGB ") << where;
    for (const Rgb& colour :
        {Rgb {255, 0, 0}, Rgb {0, 255, 0}, Rgb {0, 0, 255}, Rgb {128, 128, 128}}) {
        const std::vector<uint8_t> device(colour.begin(), colour.end());
        // The same device values go through both profiles and are compared as Lab colours. Two
        // sRGB profiles can differ in their bytes and still render alike, so comparing bytes would
        // be too strict here.
        const auto lab = test::labThroughProfile(profile, device);
        const auto reference = test::labThroughProfile(test::littleCmsSrgbProfile(), device);
        // The three-argument hypot is the straight distance in Lab, the 1976 colour difference.
        EXPECT_LT(
            std::hypot(lab[0] - reference[0], lab[1] - reference[1], lab[2] - reference[2]), 1.0)
            << where << ": colour " << int(colour[0]) << "," << int(colour[1]) << ","
            << int(colour[2]);
    }
}

// A picture with saturated and neutral patches, R, G, B per pixel.
std::vector<uint8_t> patches(int width, int height)
{
    // Red climbs with x and green with y, both from 0 to 255, while blue alternates between 30 and
    // 220 in squares of 4 pixels. At width 24, x = 1 gives red 255 / 23 = 11 and x = 23 gives 255.
    // Width and height must be at least 2, because both are divided by after subtracting 1.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(),
                {static_cast<uint8_t>(x * 255 / (width - 1)),
                    static_cast<uint8_t>(y * 255 / (height - 1)),
                    static_cast<uint8_t>((x / 4 + y / 4) % 2 ? 220 : 30)});
    return rgb;
}

// gtest builds a new fixture object for each test and each parameter, so no two of them share this
// directory member.
class ColourConversionTest : public ::testing::Test {
protected:
    test::TempDir dir;
};

// ---- The source's profile travels with the pixels -------------------------------------------

struct CarryCase {
    // Doubles as the file extension and as the choice of the fixture writer.
    const char* source; // file kind of the source
    BatchFormat format;
    bool corrections; // turn, white balance, grey, sharpen and contrast on the way
};

// gtest finds this overload through the type's namespace and uses it to print the parameter of a
// failing case, so it has to stay beside CarryCase.
void PrintTo(const CarryCase& c, std::ostream* out)
{
    *out << c.source << " to " << formatName(c.format)
         << (c.corrections ? " with corrections" : "");
}

class ProfileCarry : public ColourConversionTest,
                     public ::testing::WithParamInterface<CarryCase> { };

// The source kind picks the fixture writer, each writer gets the same pixels and profile, and the
// decoded output's profile is then compared as raw bytes. A profile that was rebuilt or replaced
// by an equivalent one fails.
TEST_P(ProfileCarry, OutputCarriesTheSourceProfileByteForByte)
{
    const CarryCase c = GetParam();
    const std::vector<uint8_t> adobe = test::adobeRgbProfile();
    const int width = 24, height = 16;
    const std::vector<uint8_t> rgb = patches(width, height);
    const fs::path source = dir / (std::string("adobe.") + c.source);
    // The wrapping in std::string matters: comparing two const char pointers with == would compare
    // addresses instead of text.
    if (std::string(c.source) == "jpg")
        test::writeJpeg(source, width, height, 3, rgb, adobe);
    else if (std::string(c.source) == "tif")
        test::writeTiff(source, width, height, 3, rgb, adobe);
    else
        test::writePng(source, width, height, 3, rgb, adobe);
    BatchOptions options;
    options.format = c.format;
    // The corrections change the pixels and the shape of the picture, and the profile has to
    // outlast them. Even the grey result must still carry the RGB profile of its source.
    if (c.corrections) {
        options.rotation = BatchRotation::Left;
        options.autoWhiteBalance = true;
        options.grayScale = true;
        options.sharpen = 30;
        options.contrast = 20;
    }
    const DecodedImage out = convertAndDecode(source, options, dir / "out");
    EXPECT_EQ(out.profile, adobe) << c.source << " to " << formatName(c.format);
    // A quarter turn swaps the sides, so the 24 by 16 source comes out 16 wide. This also shows
    // that the corrections really ran.
    EXPECT_EQ(out.width, c.corrections ? height : width);
}

// Without corrections all six pairs of source and output are run; with them, each source kind is
// run once.
INSTANTIATE_TEST_SUITE_P(SourcesAndOutputs, ProfileCarry,
    ::testing::Values(CarryCase {"jpg", BatchFormat::Jpeg, false},
        CarryCase {"jpg", BatchFormat::Tiff, false}, CarryCase {"tif", BatchFormat::Jpeg, false},
        CarryCase {"tif", BatchFormat::Tiff, false}, CarryCase {"png", BatchFormat::Jpeg, false},
        CarryCase {"png", BatchFormat::Tiff, false}, CarryCase {"jpg", BatchFormat::Jpeg, true},
        CarryCase {"tif", BatchFormat::Tiff, true}, CarryCase {"png", BatchFormat::Tiff, true}));

// A grey profile never lands in an RGB file: the output gets an RGB profile under which the
// grey pixels keep the tones the source's profile gave them.
TEST_F(ColourConversionTest, GreySourceProfileBecomesAnRgbProfileWithTheSameTones)
{
    // The exponent is chosen away from sRGB's curve so that a lost profile shows. Under a pure 1.8
    // power, level 128 has luminance 0.289 and lightness about 60.7, while sRGB gives about 53.6,
    // far beyond the tolerance of 0.5 below.
    const std::vector<uint8_t> grey = test::greyGammaProfile(1.8);
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 64; ++i)
        ramp.push_back(static_cast<uint8_t>(i * 4));
    const fs::path source = dir / "grey.jpg";
    test::writeJpeg(source, 64, 1, 1, ramp, grey);
    for (BatchFormat format : {BatchFormat::Jpeg, BatchFormat::Tiff}) {
        BatchOptions options;
        options.format = format;
        const DecodedImage out = convertAndDecode(source, options, dir / "out");
        ASSERT_GE(out.profile.size(), 128u) << formatName(format);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.profile.data()) + 16, 4), "RGB ")
            << formatName(format);
        // This compares the two profiles and not the decoded pixels: a level goes through the
        // one-channel source profile, and the same level repeated three times goes through the
        // output's RGB profile.
        for (uint8_t v : {0, 40, 128, 200, 255}) {
            const auto expected = test::labThroughProfile(grey, {v});
            const auto got = test::labThroughProfile(out.profile, {v, v, v});
            EXPECT_NEAR(got[0], expected[0], 0.5) << formatName(format) << " level " << int(v);
            // Equal R, G and B must stay neutral, so both colour axes of Lab have to be close to
            // zero.
            EXPECT_NEAR(got[1], 0.0, 0.5);
            EXPECT_NEAR(got[2], 0.0, 0.5);
        }
    }
}

// ---- CMYK sources go through their profile into sRGB ----------------------------------------

std::vector<std::array<uint8_t, 4>> inkChart(int width, int height)
{
    // Cyan steps through 0, 85, 170 and 255 every 2 columns and magenta does so every 2 rows;
    // yellow switches between 0 and 200 every 8 columns, black between 0 and 120 every 8 rows.
    // Pixel (10, 5) gets {85, 170, 200, 0}. All 64 combinations fit in 16 by 16 pixels, after
    // which the chart repeats.
    std::vector<std::array<uint8_t, 4>> inks;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            inks.push_back({static_cast<uint8_t>((x / 2 % 4) * 85),
                static_cast<uint8_t>((y / 2 % 4) * 85), static_cast<uint8_t>((x / 8 % 2) * 200),
                static_cast<uint8_t>((y / 8 % 2) * 120)});
    return inks;
}

// The inks as a decoder finds them in the file (JPEG coding moves them a little).
std::vector<std::array<uint8_t, 4>> storedInks(const fs::path& jpeg)
{
    // The decoded samples run the other way from the chart, with 255 for no ink, so each is
    // subtracted from 255 to be comparable with what inkChart returns.
    const DecodedImage decoded = test::decodeJpeg(jpeg);
    std::vector<std::array<uint8_t, 4>> inks;
    for (size_t i = 0; i + 3 < decoded.pixels.size(); i += 4)
        inks.push_back({static_cast<uint8_t>(255 - decoded.pixels[i]),
            static_cast<uint8_t>(255 - decoded.pixels[i + 1]),
            static_cast<uint8_t>(255 - decoded.pixels[i + 2]),
            static_cast<uint8_t>(255 - decoded.pixels[i + 3])});
    return inks;
}

// The conversion without any profile, used as a contrast to the managed one. Cyan 85 with black
// 120 gives red (170 * 135) / 255 = 90. The products are computed as int, so 255 * 255 does not
// overflow.
Rgb plainFormula(const std::array<uint8_t, 4>& ink)
{
    auto channel
        = [&](int i) { return static_cast<uint8_t>((255 - ink[i]) * (255 - ink[3]) / 255); };
    return {channel(0), channel(1), channel(2)};
}

struct CmykCase {
    const char* source;
    BatchFormat format;
};

void PrintTo(const CmykCase& c, std::ostream* out)
{
    *out << c.source << " to " << formatName(c.format);
}

class CmykToSrgb : public ColourConversionTest, public ::testing::WithParamInterface<CmykCase> { };

// The reference takes the same inks through the same press profile with Little CMS, and the
// converter's pixels are measured against it one by one.
TEST_P(CmykToSrgb, MatchesLittleCmsAndIsTaggedSrgb)
{
    const CmykCase c = GetParam();
    const std::vector<uint8_t> press = test::pressCmykProfile();
    const int width = 32, height = 32;
    const auto chart = inkChart(width, height);
    const fs::path source = dir / (std::string("press.") + c.source);
    // For TIFF the chart itself is the reference input. For JPEG it is replaced by what the file
    // really holds, or the loss from coding the fixture would be charged to the converter.
    std::vector<std::array<uint8_t, 4>> inks = chart;
    if (std::string(c.source) == "jpg") {
        test::writeCmykJpeg(source, width, height, chart, press);
        inks = storedInks(source);
    } else {
        std::vector<uint8_t> flat;
        for (const auto& p : chart)
            flat.insert(flat.end(), p.begin(), p.end());
        test::writeTiff(source, width, height, 4, flat, press, true);
    }
    const std::vector<Rgb> reference = test::cmykToSrgbReference(inks, press);
    BatchOptions options;
    options.format = c.format;
    const fs::path output = dir / "out";
    const DecodedImage out = convertAndDecode(source, options, output);
    // These two checks stop the test before the loop, which indexes the pixels by the expected
    // width and reads three samples from each.
    ASSERT_EQ(out.width, width);
    ASSERT_EQ(out.samples, 3);
    double worst = 0, total = 0, formulaTotal = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const double dE = test::deltaE76(pixelAt(out, x, y), reference[i]);
            worst = std::max(worst, dE);
            total += dE;
            formulaTotal += test::deltaE76(plainFormula(inks[i]), reference[i]);
        }
    }
    const double pixels = width * height;
    // The limit applies to the worst pixel, so a single wrong ink combination cannot hide in the
    // mean of 1024 pixels. The mean appears in the message alone.
    EXPECT_LE(worst, 2.0) << c.source << " to " << formatName(c.format) << ", mean "
                          << total / pixels;
    // The chart tells a managed conversion from the plain formula.
    EXPECT_GT(formulaTotal / pixels, 5.0);
    const std::string where = std::string(c.source) + " to " + formatName(c.format);
    // The pixels are now sRGB, so the press profile must not follow them into the output.
    expectSrgbProfile(out.profile, where);
    expectExifColourSpace(output, "1", where);
}

INSTANTIATE_TEST_SUITE_P(SourcesAndOutputs, CmykToSrgb,
    ::testing::Values(CmykCase {"jpg", BatchFormat::Jpeg}, CmykCase {"jpg", BatchFormat::Tiff},
        CmykCase {"tif", BatchFormat::Jpeg}, CmykCase {"tif", BatchFormat::Tiff}));

// ---- RAW developments are sRGB ----------------------------------------------------------------

class RawColourTest : public ColourConversionTest {
protected:
    // gtest calls this once before the first test of the suite, so the plug-in is registered once
    // and TearDownTestSuite unregisters it after the last one. A failed load is just noted here,
    // and the test asserts on the flag.
    static void SetUpTestSuite()
    {
        loaded = IERegisterExtIOPluginFrom(PELMORA_BIN_DIR, "rawlib").loaded;
    }
    static void TearDownTestSuite() { IEUnregisterExtIOPlugins(); }
    static inline bool loaded = false;
};

// The classic development keeps sRGB's primaries but encodes with the plain power curve: its
// profile must say so, or colour-managed readers show mid-tones too dark. The accurate one is
// sRGB through and through.
void expectPowerCurveProfile(
    const std::vector<uint8_t>& profile, double exponent, const std::string& where)
{
    ASSERT_GE(profile.size(), 128u) << where << ": no profile embedded";
    // Each channel of a primary is 0 or 255, and a power curve leaves both ends where they are.
    // The primaries can therefore be compared with sRGB whatever the exponent; the greys below
    // test the curve.
    for (const Rgb& colour : {Rgb {255, 0, 0}, Rgb {0, 255, 0}, Rgb {0, 0, 255}}) {
        const std::vector<uint8_t> device(colour.begin(), colour.end());
        const auto lab = test::labThroughProfile(profile, device);
        const auto reference = test::labThroughProfile(test::littleCmsSrgbProfile(), device);
        EXPECT_LT(
            std::hypot(lab[0] - reference[0], lab[1] - reference[1], lab[2] - reference[2]), 1.0)
            << where << ": primary " << int(colour[0]) << "," << int(colour[1]) << ","
            << int(colour[2]);
    }
    for (int grey : {32, 128, 200}) {
        const auto lab = test::labThroughProfile(profile,
            {static_cast<uint8_t>(grey), static_cast<uint8_t>(grey), static_cast<uint8_t>(grey)});
        // The pixels were encoded as y to the power of the exponent, so decoding uses its inverse.
        // For grey 128 and exponent 0.6, y is 0.502 to the power 1.667, about 0.317, and the
        // lightness is about 63.1, where sRGB would give about 53.6.
        const double y = std::pow(grey / 255.0, 1 / exponent);
        // The CIE lightness formula: a cube root above 216/24389, a straight line below it. With
        // the exponent 0.6 all three greys lie on the cube root side.
        const double lightness = y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389 / 27;
        EXPECT_NEAR(lab[0], lightness, 0.5) << where << ": grey " << grey;
        EXPECT_NEAR(lab[1], 0, 0.5) << where << ": grey " << grey;
        EXPECT_NEAR(lab[2], 0, 0.5) << where << ": grey " << grey;
    }
}

TEST_F(RawColourTest, DevelopedOutputIsTaggedWithItsToneCurve)
{
    ASSERT_TRUE(loaded) << "the RAW plug-in must be built beside the tests";
    const fs::path source = dir / "shot.dng";
    test::writeDng(source, test::standardScene(64, 48));
    for (const auto tone : {RawTone::Classic, RawTone::Accurate}) {
        for (BatchFormat format : {BatchFormat::Jpeg, BatchFormat::Tiff}) {
            BatchOptions options;
            options.format = format;
            // The option is set for the accurate tone alone. The classic rounds run on untouched
            // options, so they also require the classic development to be the default.
            if (tone == RawTone::Accurate)
                options.raw.tone = tone;
            // All four rounds write to the same path, so from the second on the conversion has to
            // report Written over a file that already exists.
            const fs::path output = dir / "out";
            const DecodedImage out = convertAndDecode(source, options, output);
            const std::string where = std::string("RAW to ") + formatName(format) + ", "
                + std::string(RawToneName(tone));
            if (tone == RawTone::Accurate) {
                expectSrgbProfile(out.profile, where);
                expectExifColourSpace(output, "1", where);
            } else {
                expectPowerCurveProfile(out.profile, 0.6, where);
                // 65535 is EXIF's value for an uncalibrated colour space: the tag must not claim
                // sRGB for pixels that use another tone curve.
                expectExifColourSpace(output, "65535", where);
            }
        }
    }
}

// ---- Transparency ---------------------------------------------------------------------------

// Left half opaque blue; top right transparent over a hidden red; bottom right green at half
// opacity. R, G, B, A per pixel.
std::vector<uint8_t> translucentPicture(int width, int height)
{
    // The red under zero opacity is a trap: if the alpha channel is simply dropped, it turns up in
    // the output where white is expected.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x < width / 2)
                rgba.insert(rgba.end(), {0, 0, 255, 255});
            else if (y < height / 2)
                rgba.insert(rgba.end(), {255, 0, 0, 0});
            else
                rgba.insert(rgba.end(), {0, 255, 0, 128});
        }
    return rgba;
}

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
}

TEST_F(ColourConversionTest, TransparentPngBecomesJpegOnWhite)
{
    const int size = 32;
    const fs::path source = dir / "logo.png";
    test::writePng(source, size, size, 4, translucentPicture(size, size), {});
    BatchOptions options;
    const DecodedImage out = convertAndDecode(source, options, dir / "out.jpg");
    // Away from the edges, where JPEG coding mixes neighbours.
    expectNear(pixelAt(out, 4, 4), {0, 0, 255}, 4, "opaque");
    expectNear(pixelAt(out, 28, 4), {255, 255, 255}, 3, "transparent");
    // Green at opacity 128 over white leaves 255 * 127 / 255 = 127 in red and blue, while green
    // stays at 255.
    expectNear(pixelAt(out, 28, 28), {127, 255, 127}, 4, "half transparent");
}

struct AlphaCase {
    int compressionIndex; // the compression list of the dialog
    bool keepsAlpha;
};

void PrintTo(const AlphaCase& c, std::ostream* out)
{
    *out << "compression index " << c.compressionIndex;
}

class TiffAlpha : public ColourConversionTest, public ::testing::WithParamInterface<AlphaCase> { };

// The same picture arrives once as PNG and once as TIFF, so both readers have to hand on the alpha
// channel. Where the compression cannot keep it, the picture has to be laid on white as for a JPEG
// file.
TEST_P(TiffAlpha, LosslessCompressionsKeepUnassociatedAlpha)
{
    const AlphaCase c = GetParam();
    const int size = 32;
    const std::vector<uint8_t> rgba = translucentPicture(size, size);
    for (const char* kind : {"png", "tif"}) {
        const fs::path source = dir / (std::string("logo.") + kind);
        if (std::string(kind) == "png")
            test::writePng(source, size, size, 4, rgba, {});
        else
            test::writeTiff(source, size, size, 4, rgba, {});
        BatchOptions options;
        options.format = BatchFormat::Tiff;
        options.tiffCompressionIndex = c.compressionIndex;
        const DecodedImage out = convertAndDecode(source, options, dir / "out.tif");
        const std::string where
            = std::string(kind) + " with compression index " + std::to_string(c.compressionIndex);
        if (c.keepsAlpha) {
            EXPECT_EQ(out.samples, 4) << where;
            // The value 2 in TIFF's ExtraSamples tag means unassociated alpha: the colours are
            // stored without being multiplied by the opacity.
            EXPECT_EQ(out.extraSamples, std::vector<uint16_t> {2}) << where;
            // Exact equality includes the red hidden under zero opacity. Multiplying by alpha and
            // dividing again on the way would lose it.
            EXPECT_EQ(out.pixels, rgba) << where;
        } else {
            EXPECT_EQ(out.samples, 3) << where;
            EXPECT_TRUE(out.extraSamples.empty()) << where;
            expectNear(pixelAt(out, 28, 4), {255, 255, 255}, 3, where + ", transparent");
            expectNear(pixelAt(out, 28, 28), {127, 255, 127}, 4, where + ", half transparent");
        }
    }
}

// 0 none, 1 CCITT (uncompressed for colour pictures), 5 LZW, 7 JPEG, 8 PackBits, 9 ZIP,
// 10 Deflate.
INSTANTIATE_TEST_SUITE_P(Compressions, TiffAlpha,
    ::testing::Values(AlphaCase {0, true}, AlphaCase {1, true}, AlphaCase {5, true},
        AlphaCase {7, false}, AlphaCase {8, true}, AlphaCase {9, true}, AlphaCase {10, true}));

// ---- The viewer's save ---------------------------------------------------------------------

// The viewer saves through its own steps (corrections on its picture, its 24-bit step); the
// profile and the transparency must come out as in a batch.
TEST_F(ColourConversionTest, ViewerSaveKeepsProfileAndTransparency)
{
    const int size = 32;
    const std::vector<uint8_t> adobe = test::adobeRgbProfile();
    const fs::path source = dir / "logo.png";
    test::writePng(source, size, size, 4, translucentPicture(size, size), adobe);
    ViewerSession session(source.string());
    ASSERT_TRUE(session.Load()) << session.LastError();
    // The two turns cancel out and the contrast is zero, so the picture passes through the
    // correction steps and still has to match the source exactly further down.
    session.RotateLeft();
    session.RotateRight();
    session.Contrast(0);
    ViewerSaveOptions options;
    options.tiffCompressionIndex = 9; // ZIP
    // Each PrepareSave is followed by a Write with the same format; the pair is repeated below for
    // JPEG.
    session.PrepareSave(ViewerSaveFormat::Tiff, options, false);
    const fs::path tiff = dir / "saved.tif";
    session.Write(tiff, ViewerSaveFormat::Tiff);
    const DecodedImage tiffOut = test::decodeTiff(tiff);
    EXPECT_EQ(tiffOut.profile, adobe);
    EXPECT_EQ(tiffOut.samples, 4);
    EXPECT_EQ(tiffOut.extraSamples, std::vector<uint16_t> {2});
    EXPECT_EQ(tiffOut.pixels, translucentPicture(size, size));

    // The second save uses the same session, so the TIFF save must leave it with a picture that
    // can still be laid on white.
    session.PrepareSave(ViewerSaveFormat::Jpeg, options, false);
    const fs::path jpeg = dir / "saved.jpg";
    session.Write(jpeg, ViewerSaveFormat::Jpeg);
    const DecodedImage jpegOut = test::decodeJpeg(jpeg);
    EXPECT_EQ(jpegOut.profile, adobe);
    expectNear(pixelAt(jpegOut, 28, 4), {255, 255, 255}, 3, "viewer JPEG, transparent");
    expectNear(pixelAt(jpegOut, 28, 28), {127, 255, 127}, 4, "viewer JPEG, half transparent");
}

} // namespace
