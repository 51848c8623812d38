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

// Reads the binary PPM that dcraw_emu writes, 8 bits a sample. An unreadable file, another format
// or a short file gives an empty Ppm of width 0, which the test checks before it compares pixels.
Ppm readPpm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    // One whitespace byte parts the header from the pixels. Taking exactly one matters: the first
    // sample may itself have the value of a space or newline, and skipping it would shift the
    // picture.
    in.get();
    if (magic != "P6" || maxval != 255)
        return {};
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return in ? ppm : Ppm {};
}

// The options and the setup must ask for the same development, once in dcraw_emu's terms and once
// in the plug-in's, because the test compares the two results.
struct OracleCase {
    const char* name;
    const char* dcrawOptions;
    std::function<void(TIOParamsVals&)> setup;
    int orientation;
    bool clippedAndNoisy = false; // a blown patch and grain, for highlight and noise choices
};

// The standard scene with grain over the backdrop and a patch bright enough to clip green and
// blue but not red: what highlight modes and noise reduction work on.
DngSpec clippedNoisyScene()
{
    DngSpec design = standardScene(128, 96);
    design.backdrop = [](int x, int y) {
        // The grain comes from the pixel's position, so the scene is the same in each run. It
        // spans -0.5 to 0.499 and moves a channel by at most 0.02: at (0, 0) the hash is 0, the
        // grain -0.5 and the colour 0.18, 0.23, 0.32. Blue goes against red and green, so the hue
        // varies too.
        const unsigned hash
            = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
        const double grain = ((hash >> 7) % 1000) / 1000.0 - 0.5;
        return DngColour {0.2 + 0.04 * grain, 0.25 + 0.04 * grain, 0.3 - 0.04 * grain};
    };
    design.regions.push_back({70, 8, 40, 30, {1.6, 1.8, 2.2}});
    return design;
}

void setDemosaic(TIOParamsVals& p, const char* name)
{
    // Matches the -w in the options of the cases that call this.
    p.RAW_USECAMERAWB = true;
    p.RAW_DEMOSAIC = name;
}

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
        // The development choices, each against the same option of LibRaw's developer.
        {"vng", "-w -q 1", [](TIOParamsVals& p) { setDemosaic(p, "vng"); }, 1, true},
        {"ppg", "-w -q 2", [](TIOParamsVals& p) { setDemosaic(p, "ppg"); }, 1, true},
        {"ahd by name", "-w -q 3", [](TIOParamsVals& p) { setDemosaic(p, "ahd"); }, 1, true},
        {"dcb", "-w -q 4", [](TIOParamsVals& p) { setDemosaic(p, "dcb"); }, 1, true},
        {"dht", "-w -q 11", [](TIOParamsVals& p) { setDemosaic(p, "dht"); }, 1, true},
        {"aahd", "-w -q 12", [](TIOParamsVals& p) { setDemosaic(p, "aahd"); }, 1, true},
        {"bilinear by name over AHD", "-w -q 0",
            [](TIOParamsVals& p) {
                setDemosaic(p, "bilinear");
                // Switching quick interpolation off gives AHD in the "auto, AHD" case; here the
                // named method has to win, as -q 0 demands.
                p.RAW_QUICKINTERPOLATE = false;
            },
            1, true},
        {"unclip", "-w -q 0 -H 1",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                p.RAW_HIGHLIGHTS = "unclip";
            },
            1, true},
        {"blend", "-w -q 0 -H 2",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                p.RAW_HIGHLIGHTS = "blend";
            },
            1, true},
        {"rebuild", "-w -q 0 -H 5",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                // LibRaw rebuilds highlights for values from 3 up, so the named mode has to stand
                // for 5 to give these pixels.
                p.RAW_HIGHLIGHTS = "rebuild";
            },
            1, true},
        {"wavelet denoise", "-w -q 0 -n 250",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                p.RAW_DENOISE = 250;
            },
            1, true},
        {"fbdd full", "-w -q 3 -fbdd 2",
            [](TIOParamsVals& p) {
                setDemosaic(p, "ahd");
                p.RAW_FBDD = 2;
            },
            1, true},
        {"exposure +1 EV on bright 1.5", "-w -q 0 -b 3",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                p.RAW_BRIGHT = 1.5;
                // One stop doubles the brightness: 1.5 * 2^1 = 3, the -b of this case.
                p.RAW_EXPOSURE = 1;
            },
            1, true},
        {"exposure -2 EV", "-w -q 0 -b 0.25",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                // Two stops down is a factor of 2^-2 = 0.25, the -b of this case.
                p.RAW_EXPOSURE = -2;
            },
            1, true},
        {"accurate tone", "-w -q 0 -g 2.4 12.92 -W -c 0",
            [](TIOParamsVals& p) {
                p.RAW_USECAMERAWB = true;
                // This case's -g comes after the one the command starts with and replaces it. -W
                // turns automatic brightening off and -c 0 the adjustment of the maximum, so the
                // tone has to do both as well.
                p.RAW_TONE = "accurate";
            },
            1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngSpec design = c.clippedAndNoisy ? clippedNoisyScene() : standardScene(128, 96);
        design.orientation = c.orientation;
        const auto file = writeFixture(design, "oracle.dng");
        const auto ppmPath = m_dir / "oracle.ppm";
        int status = -1;
        runCommand(std::string("dcraw_emu -g 1.6666666667 0 ") + c.dcrawOptions + " -Z "
                + shellQuote(ppmPath.string()) + " " + shellQuote(file.string()) + " 2>&1",
            &status);
        // A failed ASSERT ends the whole test, so later cases do not run; the pixel check at the
        // end is an EXPECT and lets them go on.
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
                // PPM rows have no padding: pixel (2, 1) of a picture 128 wide starts at byte (128
                // + 2) * 3 = 390.
                const uint8_t* theirs
                    = &expected.rgb[(static_cast<size_t>(y) * expected.width + x) * 3];
                worst = std::max({worst, std::abs(ours.r - theirs[0]), std::abs(ours.g - theirs[1]),
                    std::abs(ours.b - theirs[2])});
            }
        }
        // There is no tolerance: one level of difference in one channel of one pixel fails the
        // case.
        EXPECT_EQ(worst, 0);
    }
}

} // namespace
} // namespace pelmora::test
