// The README's big-job commands, taken from README.md and run as printed on a generated shoot:
// the web export of a tree and the "Many machines" recipe through GNU parallel. Only the roots
// of their paths change: the home folder and /nas/ point into the test's folder.
#include "tests/support/camera_exif.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const fs::path kSource = PELMORA_SOURCE_DIR;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The first fenced block after the README heading `heading`.
std::string readmeBlock(const std::string& heading)
{
    const std::string readme = readAll(kSource / "README.md");
    const size_t at = readme.find("\n" + heading + "\n");
    if (at == std::string::npos)
        return {};
    const size_t open = readme.find("```\n", at);
    const size_t close = readme.find("\n```", open + 4);
    return readme.substr(open + 4, close - open - 4);
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A shoot as it comes off the cards: RAW+JPEG pairs with their sidecars, names with spaces,
// quotes, accents and Hangul, sub-folders, the litter of other programs. Answers the pictures
// by their paths relative to `root`.
std::vector<std::string> makeShoot(const fs::path& root)
{
    const std::vector<std::string> pictures = {"Day 1/IMG_0001.dng", "Day 1/IMG_0001.jpg",
        "Day 1/café 'quoted' \"too\".jpg", "서울/사진 1.tif", "서울/밤/IMG_0002.jpg", "top.jpg"};
    for (const std::string& name : pictures) {
        const fs::path file = root / name;
        fs::create_directories(file.parent_path());
        if (name.ends_with(".dng")) {
            DngSpec design;
            design.withPreview = false;
            writeDng(file, design);
        } else if (name.ends_with(".tif"))
            writeTiff(file, 40, 30, 3, std::vector<uint8_t>(40 * 30 * 3, 120), {});
        else if (name.starts_with("Day 1/IMG"))
            writeBytes(file, jpegWithExifBlock(CameraExif().tiff(), 64, 48));
        else
            writeBytes(file, makeJpeg(80, 60, uint8_t(name.size() * 7), 90, 160));
    }
    for (const char* litter :
        {"Day 1/IMG_0001.xmp", "Day 1/IMG_0001.pmz", "서울/.DS_Store", "notes.txt"})
        writeBytes(root / litter, {'x', '\n'});
    return pictures;
}

// Every file under `folder` by its relative path, with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), folder).string()] = readAll(entry.path());
    return files;
}

std::string reportSummary(const fs::path& report)
{
    return runCommand("python3 -c "
        + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); t=r['totals']; "
                     "print(t['files'], t['converted'], t['skipped'], t['failed'], "
                     "sorted(set(f['reason'] for f in r['files'] if f['status'] == 'skipped')))")
        + " " + shellQuote(report.string()));
}

class ReadmeRecipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("python3") || !haveProgram("parallel"))
            GTEST_SKIP() << "python3 and GNU parallel are needed";
        const std::string cli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
        fs::create_directories(dir / "here");
        fs::create_directories(dir / "remote");
        fs::create_directories(dir / "work");
        fs::create_symlink(cli, dir / "here" / "pelmora-cli");
        // A machine reached over ssh starts in a folder of its own: the program runs from there.
        std::ofstream(dir / "remote" / "pelmora-cli")
            << "#!/bin/sh\ncd " << shellQuote((dir / "remote").string()) << " && exec "
            << shellQuote(cli) << " \"$@\"\n";
        fs::permissions(
            dir / "remote" / "pelmora-cli", fs::perms::owner_all, fs::perm_options::add);
        fs::create_directory_symlink(kSource / "contrib", dir / "work" / "contrib");
    }
    // Runs a README block in the work folder, with the test's home and the program of `bin` on
    // PATH.
    std::string run(const std::string& block, const std::string& bin, int& status)
    {
        writeBytes(dir / "recipe.sh", std::vector<uint8_t>(block.begin(), block.end()));
        return runCommand("cd " + shellQuote((dir / "work").string())
                + " && HOME=" + shellQuote(dir.path().string())
                + " LC_ALL=C PATH=" + shellQuote((dir / bin).string()) + ":\"$PATH\" sh -e "
                + shellQuote((dir / "recipe.sh").string()) + " 2>&1",
            &status);
    }

    TempDir dir;
};

TEST_F(ReadmeRecipes, WebExportOfATreeAndItsSecondRun)
{
    const std::string block = readmeBlock("### Web export");
    ASSERT_NE(block.find("pelmora-cli convert -r ~/Photos/2024-wedding --output ~/web"),
        std::string::npos)
        << block;
    const std::vector<std::string> pictures = makeShoot(dir / "Photos" / "2024-wedding");
    int status = 0;
    const std::string first = run(block, "here", status);
    ASSERT_EQ(status, 0) << block << "\n" << first;
    const auto made = contents(dir / "web");
    // Each picture in its own folder, named by the date it was shot (the file's date when it
    // says nothing), as a WebP file.
    ASSERT_EQ(made.size(), pictures.size()) << first;
    const std::regex name(R"((|.*/)\d{4}-\d\d-\d\d_\d{6}_[^/]+\.webp)");
    for (const auto& [path, bytes] : made) {
        EXPECT_TRUE(std::regex_match(path, name)) << path;
        EXPECT_EQ(bytes.substr(8, 4), "WEBP") << path;
    }
    // As many in each folder as it has pictures.
    std::map<std::string, int> perFolder;
    for (const std::string& picture : pictures)
        ++perFolder[fs::path(picture).parent_path().string()];
    for (const auto& output : made)
        --perFolder[fs::path(output.first).parent_path().string()];
    for (const auto& [folder, left] : perFolder)
        EXPECT_EQ(left, 0) << folder << "\n" << first;
    EXPECT_NE(made.find("Day 1/2024-05-01_101112_IMG_0001.webp"), made.end()) << first;
    EXPECT_EQ(reportSummary(dir / "work" / "report.json"), "6 6 0 0 []\n");

    const std::string second = run(block, "here", status);
    EXPECT_EQ(status, 0) << second;
    EXPECT_EQ(contents(dir / "web"), made);
    EXPECT_EQ(reportSummary(dir / "work" / "report.json"), "6 0 6 0 ['the output exists']\n");
}

TEST_F(ReadmeRecipes, ManyMachinesKeepTheTreeAndPassOverSidecars)
{
    std::string block = readmeBlock("### Many machines");
    ASSERT_NE(block.find("contrib/cluster/pelmora-parallel machines"), std::string::npos) << block;
    const fs::path nas = dir / "nas";
    block = replaced(block, "/nas/", nas.string() + "/");
    const std::vector<std::string> pictures = makeShoot(nas / "shoot");
    writeBytes(dir / "work" / "machines", {':', '\n'});
    int status = 0;
    const std::string log = run(block, "remote", status);
    ASSERT_EQ(status, 0) << block << "\n" << log;
    // The paths of the list and the report are the recipe's own, not the machines' folder.
    EXPECT_EQ(reportSummary(dir / "work" / "shoot.json"), "10 6 4 0 ['not a picture, skipped']\n")
        << log;

    // One run walking the tree with the same options makes the same files in the same places.
    const std::regex options(R"(--output \S+ (--base \S+ )?(.*[^\\\s]))");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(block, found, options)) << block;
    runCommand(std::string(PELMORA_BIN_DIR) + "/pelmora-cli convert -r "
            + shellQuote((nas / "shoot").string()) + " --output "
            + shellQuote((dir / "walked").string()) + " " + found[2].str() + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    const auto walked = contents(dir / "walked");
    EXPECT_EQ(walked.size(), pictures.size());
    EXPECT_EQ(contents(nas / "web"), walked);
}

} // namespace
