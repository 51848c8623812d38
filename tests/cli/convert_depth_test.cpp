// 16-bit TIFF output through `pelmora-cli convert --depth 16`, judged by libtiff.
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"
#include "tests/support/libtiff_decode.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

using namespace pelmora::test;

namespace {

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
constexpr int kWidth = 512;
constexpr int kHeight = 256;

// R rises left to right and G top to bottom in 16-bit steps, B stays: 131072 different
// colours, of which 8 bits keep at most 256 x 256.
std::vector<uint16_t> gradient()
{
    std::vector<uint16_t> rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rgb.insert(rgb.end(), {uint16_t(x * 128 + 40), uint16_t(y * 256 + 90), 30000});
    return rgb;
}

// The gradient as a 16-bit TIFF and PNG, written by ImageMagick from raw samples.
void writeGradients(const TempDir& dir)
{
    const auto raw = dir / "gradient.rgb";
    const std::vector<uint16_t> rgb = gradient();
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgb.data()),
            static_cast<std::streamsize>(rgb.size() * 2));
    const std::pair<const char*, const char*> targets[]
        = {{"tif", "gradient.tif"}, {"png48", "gradient16.png"}};
    for (const auto& [coder, name] : targets) {
        int status = 0;
        runCommand("MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(kWidth) + "x"
                + std::to_string(kHeight) + " -depth 16 -endian LSB "
                + shellQuote("rgb:" + raw.string()) + " -compress none "
                + shellQuote(std::string(coder) + ":" + (dir / name).string()),
            &status);
        ASSERT_EQ(status, 0) << name;
    }
}

// A DNG of the same size whose scene is a smooth colour gradient.
void writeGradientDng(const std::filesystem::path& file)
{
    DngSpec design;
    design.width = kWidth;
    design.height = kHeight;
    design.withPreview = false;
    design.backdrop = [](int x, int y) {
        return DngColour {0.05 + 0.9 * x / kWidth, 0.05 + 0.9 * y / kHeight, 0.3};
    };
    writeDng(file, design);
}

struct CliRun {
    int status = -1;
    std::string output; // stdout and stderr
};

CliRun cli(const std::string& arguments)
{
    CliRun run;
    run.output = runCommand(kCli + " convert " + arguments + " 2>&1", &run.status);
    return run;
}

class ConvertDepthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("convert"))
            GTEST_SKIP() << "ImageMagick writes the 16-bit sources";
        writeGradients(m_dir);
        writeGradientDng(m_dir / "gradient.dng");
    }

    // Converts `source` into its own folder and decodes the TIFF written.
    LibtiffPicture convert(
        const std::string& source, const std::string& options, const std::string& folder)
    {
        const auto out = m_dir / folder;
        std::filesystem::create_directories(out);
        const CliRun run = cli("--format tif --output " + shellQuote(out.string()) + " " + options
            + " " + shellQuote((m_dir / source).string()));
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string stem = std::filesystem::path(source).stem().string();
        LibtiffPicture picture = decodeWithLibtiff(out / (stem + "_Pm.tif"));
        EXPECT_TRUE(picture.ok) << picture.error;
        return picture;
    }

    TempDir m_dir;
};

TEST_F(ConvertDepthTest, SixteenBitSourcesKeepTheirDepthWithEveryCompressionThatHoldsIt)
{
    struct Compression {
        const char* name;
        uint16_t tag;
        uint16_t predictor;
    };
    const Compression compressions[] = {{"UNCOMPRESSED", 1, 1}, {"LZW", 5, 2},
        {"PACKBITS", 32773, 1}, {"ZIP", 32946, 2}, {"DEFLATE", 32946, 2}};
    for (const char* source : {"gradient.tif", "gradient16.png", "gradient.dng"}) {
        for (const Compression& c : compressions) {
            SCOPED_TRACE(std::string(source) + " " + c.name);
            const LibtiffPicture p
                = convert(source, std::string("--depth 16 --tiff-compression ") + c.name,
                    std::string(source) + "-" + c.name);
            ASSERT_TRUE(p.ok);
            EXPECT_EQ(p.width, uint32_t(kWidth));
            EXPECT_EQ(p.height, uint32_t(kHeight));
            EXPECT_EQ(p.bitsPerSample, 16);
            EXPECT_EQ(p.samplesPerPixel, 3);
            EXPECT_EQ(p.photometric, 2);
            EXPECT_EQ(p.compression, c.tag);
            EXPECT_EQ(p.predictor, c.predictor);
            EXPECT_GT(p.distinctPixels(), 65536u);
        }
    }
    // The TIFF source comes through sample for sample.
    const LibtiffPicture exact = convert("gradient.tif", "--depth 16 --tiff-compression LZW", "x");
    EXPECT_EQ(exact.samples, gradient());
}

TEST_F(ConvertDepthTest, EightBitsStayTheDefault)
{
    const LibtiffPicture tiff = convert("gradient.tif", "--tiff-compression LZW", "default");
    EXPECT_EQ(tiff.bitsPerSample, 8);
    EXPECT_LE(tiff.distinctPixels(), 65536u);
    const LibtiffPicture raw = convert("gradient.dng", "--depth 8", "default");
    EXPECT_EQ(raw.bitsPerSample, 8);
    const LibtiffPicture deepRaw = convert("gradient.dng", "--depth 16", "deep");
    EXPECT_GT(deepRaw.distinctPixels(), 2 * raw.distinctPixels());
}

// Each correction does at 16 bits what it does at 8: the 16-bit output reduced to 8 bits is the
// 8-bit output give or take rounding, with the finer steps kept.
TEST_F(ConvertDepthTest, CorrectionsWorkAtSixteenBits)
{
    const char* corrections[] = {"--rotate left", "--rotate right", "--auto-white-balance",
        "--gray", "--sharpen 40", "--contrast 35", "--contrast -50"};
    for (const char* correction : corrections) {
        SCOPED_TRACE(correction);
        const std::string folder = std::string(correction).substr(2);
        const LibtiffPicture deep = convert("gradient.tif",
            std::string("--depth 16 --tiff-compression ZIP ") + correction, folder + "16");
        const LibtiffPicture shallow = convert("gradient.tif", correction, folder + "8");
        ASSERT_EQ(deep.bitsPerSample, 16);
        ASSERT_EQ(shallow.bitsPerSample, 8);
        ASSERT_EQ(deep.samples.size(), shallow.samples.size());
        int worst = 0;
        for (size_t i = 0; i < deep.samples.size(); ++i)
            worst = std::max(worst, std::abs(deep.samples[i] / 257 - shallow.samples[i] / 257));
        EXPECT_LE(worst, 2);
        EXPECT_GT(deep.distinctPixels(), shallow.distinctPixels() * 3 / 2);
    }
}

// The colour work and the depth work meet: profiles reach 16-bit files as they reach 8-bit
// ones, and CMYK inks go through their profile at either depth.
TEST_F(ConvertDepthTest, ColourProfilesTravelAtSixteenBits)
{
    std::vector<uint8_t> cmykSamples, rgbSamples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const std::array<uint8_t, 4> ink {uint8_t(x * 10), uint8_t(y * 15), uint8_t(40), 0};
            cmykSamples.insert(cmykSamples.end(), ink.begin(), ink.end());
            rgbSamples.insert(rgbSamples.end(), {uint8_t(x * 10), uint8_t(y * 15), 90});
        }
    writeTiff(m_dir / "press.tif", 24, 16, 4, cmykSamples, pressCmykProfile(), true);
    // Little CMS stamps each profile it makes with the time: one copy for the source and the
    // comparison.
    const std::vector<uint8_t> adobe = adobeRgbProfile();
    writeTiff(m_dir / "adobe.tif", 24, 16, 3, rgbSamples, adobe);
    const LibtiffPicture cmyk8 = convert("press.tif", "--tiff-compression LZW", "c8");
    const LibtiffPicture cmyk16 = convert("press.tif", "--depth 16 --tiff-compression LZW", "c16");
    ASSERT_EQ(cmyk16.bitsPerSample, 16);
    EXPECT_FALSE(cmyk16.profile.empty());
    EXPECT_EQ(cmyk16.profile, cmyk8.profile);
    ASSERT_EQ(cmyk16.samples.size(), cmyk8.samples.size());
    for (size_t i = 0; i < cmyk16.samples.size(); ++i)
        EXPECT_LE(std::abs(cmyk16.samples[i] / 257 - cmyk8.samples[i] / 257), 1) << i;
    const LibtiffPicture adobe16 = convert("adobe.tif", "--depth 16 --tiff-compression ZIP", "a16");
    EXPECT_EQ(adobe16.profile, adobe);
}

// A translucent 16-bit picture keeps both its colour depth and its transparency: the alpha
// becomes a fourth 16-bit sample, unassociated, under every compression that holds it.
TEST_F(ConvertDepthTest, TransparencyTravelsWithSixteenBitColour)
{
    // Opaque on the left, fading over the middle, transparent on the right; alpha steps of 257
    // so that it survives the 8-bit alpha plane exactly.
    const std::vector<uint16_t> rgb = gradient();
    std::vector<uint16_t> rgba;
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        const int x = static_cast<int>(i % kWidth);
        const int alpha = x < 128 ? 255 : x >= 384 ? 0 : 255 - (x - 128);
        rgba.insert(
            rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], uint16_t(alpha * 257)});
    }
    const auto raw = m_dir / "logo.rgba";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(rgba.data()),
            static_cast<std::streamsize>(rgba.size() * 2));
    int status = 0;
    runCommand("MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(kWidth) + "x"
            + std::to_string(kHeight) + " -depth 16 -endian LSB "
            + shellQuote("rgba:" + raw.string()) + " "
            + shellQuote("png64:" + (m_dir / "logo16.png").string()),
        &status);
    ASSERT_EQ(status, 0);
    for (const char* compression : {"UNCOMPRESSED", "LZW", "PACKBITS", "ZIP"}) {
        SCOPED_TRACE(compression);
        const LibtiffPicture p
            = convert("logo16.png", std::string("--depth 16 --tiff-compression ") + compression,
                std::string("alpha-") + compression);
        ASSERT_EQ(p.bitsPerSample, 16);
        ASSERT_EQ(p.samplesPerPixel, 4);
        EXPECT_EQ(p.extraSamples, (std::vector<uint16_t> {2}));
        ASSERT_EQ(p.samples.size(), rgba.size());
        size_t wrong = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const bool hidden = rgba[i + 3] == 0; // a colour no one sees may be anything
            for (size_t c = hidden ? 3 : 0; c < 4; ++c)
                wrong += p.samples[i + c] != rgba[i + c];
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(ConvertDepthTest, TheSettingsFileRemembersTheChoice)
{
    const auto ini = m_dir / "pelmora.ini";
    struct Case {
        const char* text;
        uint16_t bits;
    };
    const Case cases[] = {
        {"[TIFFSet]\nCOMPRESSED=5\nDEPTH=16\n", 16},
        {"[TIFFSet]\nCOMPRESSED=5\n", 8},
        // A compression that cannot hold 16 bits wins, as in the dialogs.
        {"[TIFFSet]\nCOMPRESSED=7\nDEPTH=16\n", 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::ofstream(ini) << c.text;
        const LibtiffPicture p = convert(
            "gradient.tif", "--settings " + shellQuote(ini.string()), "s" + std::to_string(n++));
        EXPECT_EQ(p.bitsPerSample, c.bits) << c.text;
    }
}

TEST(ConvertDepthUsage, ChoicesThatCannotHoldSixteenBitsAreUsageErrors)
{
    TempDir dir;
    const std::string source = shellQuote((dir / "any.png").string());
    struct Case {
        std::string arguments;
        std::vector<std::string> named; // what the message must mention
    };
    const Case cases[] = {
        {"--format tif --depth 16 --tiff-compression JPEG", {"--depth", "--tiff-compression"}},
        {"--format tif --tiff-compression OLDJPEG --depth 16", {"--depth", "--tiff-compression"}},
        {"--format tif --depth 16 --tiff-compression 1", {"--depth", "--tiff-compression"}},
        {"--format tif --depth 16 --tiff-compression G3FAX1D", {"--depth", "--tiff-compression"}},
        {"--format tif --depth 16 --tiff-compression G3FAX2D", {"--depth", "--tiff-compression"}},
        {"--format tif --depth 16 --tiff-compression G4FAX", {"--depth", "--tiff-compression"}},
        {"--depth 16", {"--depth", "--format"}},
        {"--format tif --depth 12", {"--depth"}},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.arguments + " " + source);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        for (const std::string& word : c.named)
            EXPECT_NE(run.output.find(word), std::string::npos) << c.arguments << "\n"
                                                                << run.output;
    }
    const CliRun help = cli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--depth 8|16"), std::string::npos) << help.output;
}

} // namespace
