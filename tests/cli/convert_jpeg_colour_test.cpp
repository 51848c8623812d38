// `pelmora-cli convert --jpeg-colour`: how JPEG outputs code colour, judged by libjpeg's own
// decoder (djpeg), which reads the frame's sampling and the colour transform from the file.
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

std::vector<uint8_t> readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What djpeg reports of a JPEG file and the first pixel it decodes.
struct Decoded {
    std::string sampling;  // "2hx2v": the first component's sampling (ids are 1.. or R, G, B)
    std::string transform; // Adobe marker's transform: "0" = R,G,B coded as they are; else none
    bool jfif = false;     // JFIF marker: YCbCr by definition
    int rgb[3] = {-1, -1, -1};
};

Decoded decode(const fs::path& jpeg, const fs::path& scratch)
{
    Decoded d;
    const fs::path ppm = scratch / "decoded.ppm";
    const std::string log = runCommand("djpeg -verbose -verbose -pnm -outfile "
        + shellQuote(ppm.string()) + " " + shellQuote(jpeg.string()) + " 2>&1");
    std::smatch m;
    if (std::regex_search(log, m, std::regex("Component [0-9]+: ([0-9]+hx[0-9]+v)")))
        d.sampling = m[1];
    if (std::regex_search(log, m, std::regex("Adobe APP14 marker:.*transform ([0-9]+)")))
        d.transform = m[1];
    d.jfif = log.find("JFIF APP0 marker") != std::string::npos;
    const std::vector<uint8_t> pixels = readAll(ppm);
    // "P6\n64 48\n255\n" then the pixels.
    size_t at = 0;
    for (int newlines = 0; at < pixels.size() && newlines < 3; ++at)
        newlines += pixels[at] == '\n';
    if (at + 3 <= pixels.size())
        for (int c = 0; c < 3; ++c)
            d.rgb[c] = pixels[at + static_cast<size_t>(c)];
    return d;
}

class JpegColour : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v djpeg >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "libjpeg's djpeg is not installed";
        const std::vector<uint8_t> jpeg = makeJpeg(64, 48, 200, 60, 30);
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()),
                static_cast<std::streamsize>(jpeg.size()));
    }
    // Converts the source into a folder of its own; answers the output.
    fs::path convert(const std::string& name, const std::string& options, int& status)
    {
        const fs::path out = dir / name;
        fs::create_directories(out);
        const std::string log = runCommand(kCli + " convert --output " + shellQuote(out.string())
                + " " + options + " " + shellQuote(source.string()) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << options << "\n" << log;
        return out / "source_Pm.jpg";
    }

    TempDir dir;
    fs::path source = dir / "source.jpg";
};

TEST_F(JpegColour, EachCodingIsWhatTheDecoderReadsWithTheSameColour)
{
    struct Case {
        const char* options;
        const char* sampling;
        const char* transform;
    };
    const Case cases[] = {
        {"", "1hx1v", "0"}, // the program's own R,G,B files
        {"--jpeg-colour rgb", "1hx1v", "0"},
        {"--jpeg-colour 444", "1hx1v", ""},
        {"--jpeg-colour 420", "2hx2v", ""},
    };
    for (const Case& c : cases) {
        int status = 0;
        const fs::path out
            = convert(std::string("c") + std::to_string(&c - cases), c.options, status);
        const Decoded d = decode(out, dir.path());
        EXPECT_EQ(d.sampling, c.sampling) << c.options;
        EXPECT_EQ(d.transform, c.transform) << c.options;
        // A YCbCr file says so by its JFIF marker, an R,G,B file by the Adobe one.
        EXPECT_EQ(d.jfif, std::string(c.transform).empty()) << c.options;
        const int expected[3] = {200, 60, 30};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(d.rgb[i], expected[i], 3) << c.options << " channel " << i;
    }
    // The default is R,G,B byte for byte.
    int status = 0;
    EXPECT_EQ(readAll(convert("default", "", status)),
        readAll(convert("rgb", "--jpeg-colour rgb", status)));
}

TEST_F(JpegColour, TheSettingsFileChoosesItAndAnUnknownValueIsRefused)
{
    const fs::path settings = dir / "p.ini";
    std::ofstream(settings) << "[JPGSet]\nColour=420\n";
    int status = 0;
    EXPECT_EQ(
        decode(convert("set", "--settings " + shellQuote(settings.string()), status), dir.path())
            .sampling,
        "2hx2v");
    // The command line wins over the file.
    EXPECT_EQ(
        decode(convert("both", "--settings " + shellQuote(settings.string()) + " --jpeg-colour 444",
                   status),
            dir.path())
            .sampling,
        "1hx1v");

    const std::string log = runCommand(kCli + " convert --jpeg-colour 422 x.jpg 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(log.find("--jpeg-colour takes rgb, 444 or 420, not '422'"), std::string::npos) << log;
}

} // namespace
