// The colour profile each writer embeds for the kind of data it writes, read back by libjpeg and
// libtiff and judged with Little CMS.
#include "codecs/jpeg_writer.h"
#include "codecs/tiff_writer.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/support/camera_exif.h"
#include "tests/support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pelmora {
namespace {

using test::TempDir;

// The choice picks the save function and also the decoder that reads the file back, so a new
// writer needs a branch in both places of the test below.
enum class Writer { Jpeg, Tiff };
enum class Source { AdobeRgb, Grey };
// SameBytes asks for the source profile byte for byte, and None for no profile at all. The two
// Derived values share one set of checks, which take the expected channel count from which of the
// two it is.
enum class Expect { SameBytes, DerivedGrey, DerivedRgb, None };

// One row of the table. The request is a plain function pointer, so its lambda cannot capture
// anything; whatever a case needs must be set on the parameters passed to it.
struct ProfileCase {
    const char* name;
    Writer writer;
    Source source;
    bool colourful; // else a grey ramp (R = G = B)
    void (*request)(TIOParamsVals&);
    Expect expect;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages. Without it the struct would be shown as raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* out)
{
    *out << c.name;
}

TIEBitmap picture(bool colourful)
{
    if (colourful)
        return test::gradientBitmap(32, 8);
    TIEBitmap ramp(32, 8, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            // With x from 0 to 31 the levels run 0, 8, 16 up to 248, so the cast to eight bits
            // never wraps.
            const auto v = static_cast<uint8_t>(x * 8);
            ramp.SetPixelRGB(x, y, CreateRGB(v, v, v));
        }
    return ramp;
}

// The picture matters as much as the request: tiff_grey_from_rgb_profile and tiff_palette both ask
// for one sample per pixel, but the grey ramp must get a derived grey profile and the coloured
// picture the source's own RGB profile, since palette entries are still RGB.
const ProfileCase kCases[] = {
    {"jpeg_rgb", Writer::Jpeg, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB; },
        Expect::SameBytes},
    {"jpeg_ycbcr", Writer::Jpeg, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_YCbCr; },
        Expect::SameBytes},
    {"jpeg_grey_from_rgb_profile", Writer::Jpeg, Source::AdobeRgb, false,
        [](TIOParamsVals& p) { p.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_GRAYLEV; },
        Expect::DerivedGrey},
    {"jpeg_rgb_from_grey_profile", Writer::Jpeg, Source::Grey, false,
        [](TIOParamsVals& p) { p.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB; },
        Expect::DerivedRgb},
    {"jpeg_cmyk_by_formula", Writer::Jpeg, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_CMYK; }, Expect::None},
    {"tiff_rgb", Writer::Tiff, Source::AdobeRgb, true, [](TIOParamsVals&) {}, Expect::SameBytes},
    {"tiff_grey_from_rgb_profile", Writer::Tiff, Source::AdobeRgb, false,
        [](TIOParamsVals& p) { p.SAMPLESPERPIXEL = 1; }, Expect::DerivedGrey},
    {"tiff_palette", Writer::Tiff, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.SAMPLESPERPIXEL = 1; }, Expect::SameBytes},
    {"tiff_jpeg_ycbcr", Writer::Tiff, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_JPEG; },
        Expect::SameBytes},
    {"tiff_rgb_from_grey_profile", Writer::Tiff, Source::Grey, false, [](TIOParamsVals&) {},
        Expect::DerivedRgb},
    {"tiff_cmyk_by_formula", Writer::Tiff, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.TIFF_PHOTOMETINTEPRET = TIOTIFFPhotometInterpret::ioTIFF_CMYK; },
        Expect::None},
    {"tiff_cielab", Writer::Tiff, Source::AdobeRgb, true,
        [](TIOParamsVals& p) { p.TIFF_PHOTOMETINTEPRET = TIOTIFFPhotometInterpret::ioTIFF_CIELAB; },
        Expect::None},
};

class WrittenProfile : public ::testing::TestWithParam<ProfileCase> { };

// Saves one small picture with the source profile attached, decodes the file with a separate
// reader and compares the profile found there. Cases that expect the same bytes or nothing end in
// the switch; derived profiles are judged by the colours they give, because their bytes are not
// known beforehand.
TEST_P(WrittenProfile, FitsTheDataAsWritten)
{
    const ProfileCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> source
        = c.source == Source::AdobeRgb ? test::adobeRgbProfile() : test::greyGammaProfile(1.8);
    TIEBitmap bitmap = picture(c.colourful);
    TIOParamsVals params;
    params.GetInputICC().data = source;
    c.request(params);
    TProgressRec progress;
    // The name has no extension, so the format depends only on which save function is called.
    const std::filesystem::path file = dir / "out";
    if (c.writer == Writer::Jpeg)
        SaveToFileJpeg(file.string(), bitmap, params, progress);
    else
        SaveToFileTIFF(file.string(), bitmap, params, progress);
    const std::vector<uint8_t> written
        = (c.writer == Writer::Jpeg ? test::decodeJpeg(file) : test::decodeTiff(file)).profile;
    switch (c.expect) {
    case Expect::SameBytes:
        EXPECT_EQ(written, source);
        return;
    case Expect::None:
        EXPECT_TRUE(written.empty()) << written.size() << " bytes";
        return;
    default:
        break;
    }
    // A derived profile: the other channel count, and the same look for neutral pixels.
    ASSERT_GE(written.size(), 128u);
    const bool grey = c.expect == Expect::DerivedGrey;
    // Bytes 16 to 19 of an ICC header hold the colour space of the data as four characters, which
    // is why RGB is padded with a blank. The check for 128 bytes, the length of that header, keeps
    // this read inside the buffer.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(written.data()) + 16, 4), grey ? "GRAY" : "RGB ");
    for (uint8_t v : {0, 50, 128, 220, 255}) {
        const std::vector<uint8_t> one {v}, three {v, v, v};
        // Each profile is fed its own channel count. For DerivedGrey at level 128, the RGB source
        // gets {128, 128, 128} and the written grey profile gets {128}; for DerivedRgb the two
        // swap roles.
        const auto expected = test::labThroughProfile(source, grey ? three : one);
        const auto got = test::labThroughProfile(written, grey ? one : three);
        // The tolerance is half a Lab unit on each axis, which leaves room for rounding in the
        // derived curve. The a and b checks also catch a neutral that picks up a tint.
        EXPECT_NEAR(got[0], expected[0], 0.5) << "level " << int(v);
        EXPECT_NEAR(got[1], expected[1], 0.5) << "level " << int(v);
        EXPECT_NEAR(got[2], expected[2], 0.5) << "level " << int(v);
    }
}

// The case name becomes part of the test name, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, WrittenProfile, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ProfileCase>& param) {
        return std::string(param.param.name);
    });

// A record as the reader leaves it for a DCF camera JPEG in its "option" colour space: Interop
// index R03, ColorSpace uncalibrated, no profile.
void loadDcfAdobeRgbCamera(TIOParamsVals& record)
{
    const std::vector<uint8_t> block
        = test::exifApp1Payload(test::CameraExif {false, "canon"}.tiff());
    // ASSERT macros need a function returning void, so the record comes back through the reference
    // instead of as a result.
    ASSERT_TRUE(LoadEXIFFromStandardBuffer(block.data(), block.size(), record));
    record.EXIF_HASEXIF = true;
    // 0xFFFF is the EXIF value for uncalibrated. Checking it here keeps the premise of the test
    // honest: a record already marked sRGB would exercise a different case.
    ASSERT_EQ(record.EXIF_COLORSPACE, 0xFFFF);
}

// A TIFF file has no Interop directory; the only sign that the camera's pixels are Adobe RGB
// must not go with it. Where the Interop index travels (JPEG), or the pixels became sRGB,
// nothing is added.
TEST(WrittenProfileWithoutInterop, ADcfAdobeRgbPictureKeepsItsColoursInTiff)
{
    TempDir dir;
    struct Case {
        const char* name;
        Writer writer;
        int samples;
        bool convertedToSrgb;
        bool profile;
    };
    const Case cases[] = {
        {"tiff_rgb", Writer::Tiff, 3, false, true},
        {"tiff_grey", Writer::Tiff, 1, false, true},
        {"tiff_after_sRGB_conversion", Writer::Tiff, 3, true, false},
        {"jpeg_keeps_the_interop_index", Writer::Jpeg, 3, false, false},
    };
    const std::vector<uint8_t> judge = test::adobeRgbProfile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap bitmap = picture(c.samples == 3); // a grey ramp gives grey data
        TIOParamsVals record;
        loadDcfAdobeRgbCamera(record);
        record.SAMPLESPERPIXEL = c.samples;
        // In EXIF, ColorSpace 1 means sRGB. Only the record changes, not the pixels, which is
        // enough because this row checks just that no profile is written.
        if (c.convertedToSrgb)
            record.EXIF_COLORSPACE = 1;
        const bool tiff = c.writer == Writer::Tiff;
        const auto path = dir / (std::string(c.name) + (tiff ? ".tif" : ".jpg"));
        TProgressRec progress;
        if (tiff)
            SaveToFileTIFF(path.string(), bitmap, record, progress);
        else
            SaveToFileJpeg(path.string(), bitmap, record, progress);
        const std::vector<uint8_t> written
            = (tiff ? test::decodeTiff(path) : test::decodeJpeg(path)).profile;
        // A mismatch ends the whole test, so past this point a profile is present exactly when the
        // row expects one, and rows without one have no colours to compare.
        ASSERT_EQ(!written.empty(), c.profile);
        if (written.empty())
            continue;
        // Neutrals, primaries and secondaries look the same through ours as through the judge's
        // Adobe RGB (grey data: its neutral axis).
        const std::vector<std::vector<uint8_t>> colours = c.samples == 1
            ? std::vector<std::vector<uint8_t>> {{0}, {64}, {128}, {200}, {255}}
            : std::vector<std::vector<uint8_t>> {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                {255, 255, 0}, {0, 255, 255}, {128, 128, 128}, {40, 90, 200}};
        for (const std::vector<uint8_t>& colour : colours) {
            // The judge is an RGB profile, so a grey sample is repeated over three channels for
            // it: {64} becomes {64, 64, 64}, while the written grey profile still gets the single
            // value.
            const std::vector<uint8_t> rgb
                = colour.size() == 1 ? std::vector<uint8_t>(3, colour[0]) : colour;
            const auto ours = test::labThroughProfile(written, colour);
            const auto theirs = test::labThroughProfile(judge, rgb);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(ours[i], theirs[i], 0.5) << int(colour[0]) << " channel " << i;
        }
    }
}

} // namespace
} // namespace pelmora
