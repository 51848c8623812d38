// The plug-in against LibRaw's own command-line developer on the same file and options.
#include "tests/rawplugin/raw_plugin_fixture.h"

#include <fstream>
#include <sstream>

namespace pelmora::test {
namespace {

using RawOracleTest = RawPluginTest;

struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Ppm readPpm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255)
        return {};
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return in ? ppm : Ppm {};
}

struct OracleCase {
    const char* name;
    const char* dcrawOptions;
    std::function<void(TIOParamsVals&)> setup;
    int orientation;
};

TEST_F(RawOracleTest, SamePixelsAsDcrawEmu)
{
    if (!haveProgram("dcraw_emu"))
        GTEST_SKIP() << "dcraw_emu is not installed";
    // RAW_GAMMA 0.6 is the exponent; dcraw_emu takes its inverse and a toe slope (0: none).
    const OracleCase cases[] = {
        {"camera, bilinear", "-w -q 0", [](TIOParamsVals& p) { p.RAW_USECAMERAWB = true; }, 1},
        {"auto, AHD", "-a -q 3",
            [](TIOParamsVals& p) {
                p.RAW_USEAUTOWB = true;
                p.RAW_QUICKINTERPOLATE = false;
            },
            1},
        {"daylight, bright 1.8, turned", "-q 0 -b 1.8",
            [](TIOParamsVals& p) { p.RAW_BRIGHT = 1.8; }, 6},
        {"camera, half size", "-w -h",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                p.RAW_HALFSIZE = true;
            },
            1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngSpec design = standardScene(128, 96);
        design.orientation = c.orientation;
        const auto file = writeFixture(design, "oracle.dng");
        const auto ppmPath = m_dir / "oracle.ppm";
        int status = -1;
        runCommand(std::string("dcraw_emu ") + c.dcrawOptions + " -g 1.6666666667 0 -Z "
                + shellQuote(ppmPath.string()) + " " + shellQuote(file.string()) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        const Ppm expected = readPpm(ppmPath);
        ASSERT_GT(expected.width, 0);

        auto loaded = load(file, c.setup);
        ASSERT_TRUE(loaded.result.ok) << loaded.result.message;
        ASSERT_EQ(loaded.bitmap.Width(), expected.width);
        ASSERT_EQ(loaded.bitmap.Height(), expected.height);
        int worst = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const TRGB ours = loaded.bitmap.GetPixelRGB(x, y);
                const uint8_t* theirs
                    = &expected.rgb[(static_cast<size_t>(y) * expected.width + x) * 3];
                worst = std::max({worst, std::abs(ours.r - theirs[0]), std::abs(ours.g - theirs[1]),
                    std::abs(ours.b - theirs[2])});
            }
        }
        EXPECT_EQ(worst, 0);
    }
}

} // namespace
} // namespace pelmora::test
