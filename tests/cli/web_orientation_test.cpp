// Outputs of sources stored under every orientation, shown by the readers people use: headless
// Chromium for what a browser shows, dwebp and libheif for the pixels and the container's own
// turn, ImageMagick with -auto-orient for orientation-aware viewers. Each must show the picture
// upright: the top-left block (the corner marker) top left, and every other block in place.
#include "tests/support/browser_screenshot.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/oriented_pictures.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
constexpr int kBlock = 16;
// Lossy outputs at the default quality move flat colours a little, never to another block's.
constexpr int kTolerance = 40;

// writeSources turns each value into a set of eight files. The pixels are stored turned in every
// set, and only the place that records the turn differs.
enum class Source {
    Exif,     // the orientation in the EXIF IFD0 only
    XmpOnly,  // in XMP (tiff:Orientation) only, no EXIF at all
    StaleXmp, // EXIF says the orientation, an old XMP says 1
    Both,     // EXIF and XMP say the same
};

// Single bits, so that a run can name several judges at once: Chromium | Dwebp | Magick is 1 + 2 +
// 8 = 11.
enum Judge : unsigned {
    Chromium = 1,
    Dwebp = 2,
    Libheif = 4,
    Magick = 8,
};

struct OutputRun {
    const char* name;
    Source source;
    const char* format;
    const char* options;
    int shownBlock; // the block size as shown: half with the resize below
    unsigned judges;
};

// The upright picture is 3 by 2 blocks of 16, so 48x32. With long:24 it becomes 24x16, whose
// blocks are 8, which is kBlock / 2. The long side is used because sources 5 to 8 are stored as
// 32x48, and it gives the same scale for these. The tif runs leave Chromium out.
const OutputRun kRuns[] = {
    {"webp", Source::Exif, "webp", "", kBlock, Chromium | Dwebp | Magick},
    {"webp_strip", Source::Exif, "webp", "--strip-exif", kBlock, Chromium | Dwebp | Magick},
    {"webp_resize", Source::Exif, "webp", "--resize long:24", kBlock / 2,
        Chromium | Dwebp | Magick},
    {"avif", Source::Exif, "avif", "", kBlock, Chromium | Libheif | Magick},
    {"avif_strip", Source::Exif, "avif", "--strip-exif", kBlock, Chromium | Libheif | Magick},
    {"avif_resize", Source::Exif, "avif", "--resize long:24", kBlock / 2, Chromium | Libheif},
    {"jpg", Source::Exif, "jpg", "", kBlock, Chromium | Magick},
    {"xmp_jpg", Source::XmpOnly, "jpg", "", kBlock, Chromium | Magick},
    {"xmp_tif", Source::XmpOnly, "tif", "", kBlock, Magick},
    {"xmp_webp", Source::XmpOnly, "webp", "", kBlock, Chromium | Dwebp | Magick},
    {"stale_tif", Source::StaleXmp, "tif", "", kBlock, Magick},
    {"stale_jpg", Source::StaleXmp, "jpg", "", kBlock, Chromium | Magick},
};

const char* sourceName(Source source)
{
    switch (source) {
    case Source::Exif:
        return "exif";
    case Source::XmpOnly:
        return "xmp";
    case Source::StaleXmp:
        return "stale";
    case Source::Both:
        return "both";
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return "";
}

class WebOrientationTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so one missing judge skips both tests of
    // this fixture, also the one that needs only exiftool to judge.
    void SetUp() override
    {
        for (const char* program : {"convert", "exiftool", "dwebp", "heif-convert"})
            if (!haveProgram(program))
                GTEST_SKIP() << program << " is one of the judges here";
        if (!haveChromium())
            GTEST_SKIP() << "chromium is one of the judges here";
    }

    // Orientation 6 of Source::Exif is sources/exif6.jpg. The source's name is part of the file
    // name because all sets share one folder.
    fs::path sourcePath(Source source, int orientation) const
    {
        return m_dir / "sources"
            / (std::string(sourceName(source)) + std::to_string(orientation) + ".jpg");
    }

    // Must run for a source before convert is called with a run that uses it.
    void writeSources(Source source)
    {
        fs::create_directories(m_dir / "sources");
        const RgbPicture upright = blockPicture(3, 2, kBlock);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const fs::path path = sourcePath(source, orientation);
            const RgbPicture stored = storedForOrientation(upright, orientation);
            // Orientation 0 stands for a file without an EXIF orientation, which the exiftool
            // check below confirms for XmpOnly.
            writeOrientedFile(path, stored, source == Source::XmpOnly ? 0 : orientation);
            if (source == Source::Exif)
                continue;
            const int xmp = source == Source::StaleXmp ? 1 : orientation;
            int status = 0;
            // The # after the tag name makes exiftool take the value as the raw number instead of
            // its descriptive text.
            const std::string log
                = runCommand("exiftool -q -overwrite_original -XMP-tiff:Orientation#="
                        + std::to_string(xmp) + " " + shellQuote(path.string()) + " 2>&1",
                    &status);
            ASSERT_EQ(status, 0) << log;
            if (source == Source::XmpOnly) {
                // A missing tag reads as "" because operator[] on the returned map adds an empty
                // entry.
                ASSERT_EQ(exiftoolValues(path, {"EXIF:Orientation"}, "-n")["Orientation"], "")
                    << "the fixture must hold no EXIF orientation";
            }
        }
    }

    // Has to match the name the program builds from sourcePath's: exif6.jpg converted to webp is
    // expected as webp/exif6_Pm.webp.
    fs::path output(const OutputRun& run, int orientation) const
    {
        return m_dir / run.name
            / (std::string(sourceName(run.source)) + std::to_string(orientation) + "_Pm."
                + run.format);
    }

    // Converts all eight orientations in one command. Each run has a folder of its own, since
    // webp, webp_strip and webp_resize give files of the same names.
    void convert(const OutputRun& run)
    {
        const fs::path out = m_dir / run.name;
        fs::create_directories(out);
        std::string command = kCli + " convert --format " + run.format + " --output "
            + shellQuote(out.string()) + " " + run.options;
        for (int orientation = 1; orientation <= 8; ++orientation)
            command += " " + shellQuote(sourcePath(run.source, orientation).string());
        // Starts as a failure, so only a status really reported as 0 passes.
        int status = -1;
        const std::string log = runCommand(command + " 2>&1", &status);
        ASSERT_EQ(status, 0) << log;
    }

    // Decodes to a PNG beside the output and reads that back. A failed decoder gives an empty
    // picture instead of stopping here, which leaves the verdict to the size check in
    // expectUpright. Any name but "dwebp" runs heif-convert.
    static RgbPicture decodedBy(const std::string& program, const fs::path& file)
    {
        const fs::path png = file.string() + "." + program + ".png";
        const std::string command = program == "dwebp"
            ? "dwebp -quiet " + shellQuote(file.string()) + " -o " + shellQuote(png.string())
            : "heif-convert " + shellQuote(file.string()) + " " + shellQuote(png.string())
                + " >/dev/null";
        int status = 0;
        runCommand(command + " 2>&1", &status);
        return status == 0 ? magickPixels(png) : RgbPicture {};
    }

    // The picture is wider than high, so a quarter turn shows as a wrong size: 32x48 instead of
    // 48x32. A mirrored or half-turned picture keeps its size and is caught by the block colours.
    // The sizes are compared first because the colour comparison takes both pictures to be of the
    // same size.
    static void expectUpright(const RgbPicture& shown, int block, const std::string& judge)
    {
        SCOPED_TRACE(judge);
        const RgbPicture expected = blockPicture(3, 2, block);
        ASSERT_EQ(shown.width, expected.width) << "shown turned, or not shown at all";
        ASSERT_EQ(shown.height, expected.height);
        EXPECT_LE(blockCentreDifference(shown, expected, block), kTolerance);
    }

    TempDir m_dir;
};

TEST_F(WebOrientationTest, EveryOutputIsShownUprightByEveryReader)
{
    for (const Source source : {Source::Exif, Source::XmpOnly, Source::StaleXmp})
        writeSources(source);
    // 3 * 16 + 16 = 64 pixels. A picture shown turned, 32x48, still fits its cell, so it cannot
    // spill into a neighbour and spoil that one's result.
    constexpr int kCell = 3 * kBlock + 16;
    std::vector<PlacedImage> page;
    // Runs parallel to page: entry i of both is the same picture. The pointers go into kRuns,
    // which outlives the test.
    std::vector<std::pair<const OutputRun*, int>> onPage;
    for (const OutputRun& run : kRuns) {
        convert(run);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(run.name) + ", orientation " + std::to_string(orientation));
            const fs::path file = output(run, orientation);
            ASSERT_TRUE(fs::exists(file));
            const int block = run.shownBlock;
            if (run.judges & Dwebp)
                expectUpright(decodedBy("dwebp", file), block, "dwebp");
            if (run.judges & Libheif)
                expectUpright(decodedBy("heif-convert", file), block, "libheif");
            if (run.judges & Magick)
                expectUpright(magickAutoOriented(file), block, "ImageMagick -auto-orient");
            if (run.judges & Chromium) {
                // The size is read before this picture is added, and each Chromium run adds eight,
                // so a run fills exactly one row. The third picture of the second such run finds
                // 10 entries: row 1, x = 2 * 64 = 128, y = 64.
                const int row = static_cast<int>(onPage.size()) / 8;
                page.push_back({file, (orientation - 1) * kCell, row * kCell});
                onPage.emplace_back(&run, orientation);
            }
        }
    }
    const int rows = static_cast<int>(onPage.size()) / 8;
    // All pictures are judged from a single screenshot taken after the loop, so the browser starts
    // once. Ten runs name Chromium, which makes the page 512x640.
    const RgbPicture screen = chromiumScreenshot(page, 8 * kCell, rows * kCell, m_dir / "chromium");
    ASSERT_EQ(screen.width, 8 * kCell) << "chromium gave no screenshot";
    for (size_t i = 0; i < onPage.size(); ++i) {
        const auto& [run, orientation] = onPage[i];
        SCOPED_TRACE(std::string(run->name) + ", orientation " + std::to_string(orientation));
        const int block = run->shownBlock;
        expectUpright(
            cropped(screen, page[i].x, page[i].y, 3 * block, 2 * block), block, "Chromium");
        // Anything drawn beyond the upright size means the picture was shown turned.
        const RgbPicture right = cropped(screen, page[i].x + 3 * block, page[i].y, 4, 2 * block);
        // For a 48x32 picture this strip covers rows 32 to 35. One shown as 32x48 would reach into
        // it, while an upright one leaves the near-white page, hence the 250 below.
        const RgbPicture below = cropped(screen, page[i].x, page[i].y + 2 * block, 3 * block, 4);
        for (const RgbPicture* margin : {&right, &below})
            for (uint8_t sample : margin->rgb)
                ASSERT_GE(sample, 250) << "the picture reaches beyond its upright size";
    }
}

// The web outputs store upright pixels, so every tag that gives an orientation says 1.
TEST_F(WebOrientationTest, WebOutputsSayUpright)
{
    writeSources(Source::Both);
    // The judges are 0 because this test reads tags only and never looks at that field.
    const OutputRun runs[] = {{"webp", Source::Both, "webp", "", kBlock, 0},
        {"avif", Source::Both, "avif", "", kBlock, 0}};
    for (const OutputRun& run : runs) {
        convert(run);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(run.name) + ", orientation " + std::to_string(orientation));
            for (const char* tag : {"EXIF:Orientation", "XMP:Orientation"}) {
                // With -n the value comes as a number, "1", not as text. Each group is asked
                // separately since both tags are keyed "Orientation". A tag that is absent counts
                // as upright too.
                const std::string value
                    = exiftoolValues(output(run, orientation), {tag}, "-n")["Orientation"];
                EXPECT_TRUE(value.empty() || value == "1") << tag << " " << value;
            }
        }
    }
}

} // namespace
