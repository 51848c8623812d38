// A link another user planted in place of the "output" sub-folder, or of a sub-folder of a tree
// under --output, is not followed: those files fail, naming the link, and nothing lands where
// the link points. Making a link owned by another user needs root; a link of the user's own is
// followed as before.
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";
constexpr uid_t kNobody = 65534;

void makeJpeg(const fs::path& path)
{
    int status = 0;
    runCommand("convert -size 8x8 xc:red " + shellQuote(path.string()), &status);
    ASSERT_EQ(status, 0);
}

struct PlantCase {
    const char* label;
    const char* options;    // besides the sources
    const char* plantedAt;  // the link, below the test's folder
    const char* source;     // the source file, below the test's folder
    const char* sourceArgs; // what names the sources
    bool foreignOwner;
};

const PlantCase kCases[] = {
    {"output sub-folder", "--output subfolder", "shoot/output", "shoot/a.jpg", "shoot/a.jpg", true},
    {"tree sub-folder", "--output out", "out/day1", "shoot/day1/a.jpg", "-r shoot", true},
    {"the user's own link", "--output subfolder", "shoot/output", "shoot/a.jpg", "shoot/a.jpg",
        false},
};

TEST(PlantedLink, AnotherUsersLinkInPlaceOfAnOutputFolderIsNotFollowed)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    for (const PlantCase& c : kCases) {
        SCOPED_TRACE(c.label);
        if (c.foreignOwner && geteuid() != 0) {
            std::printf("skipped (needs root to make another user's link): %s\n", c.label);
            continue;
        }
        TempDir dir;
        const fs::path secret = dir / "secret";
        fs::create_directories(secret);
        fs::create_directories((dir / c.source).parent_path());
        fs::create_directories((dir / c.plantedAt).parent_path());
        makeJpeg(dir / c.source);
        fs::create_directory_symlink(secret, dir / c.plantedAt);
        if (c.foreignOwner) {
            ASSERT_EQ(lchown((dir / c.plantedAt).c_str(), kNobody, kNobody), 0);
        }
        int status = 0;
        const std::string log = runCommand("cd " + shellQuote(dir.path().string()) + " && " + kCli
                + " convert " + c.options + " " + c.sourceArgs + " 2>&1",
            &status);
        if (!c.foreignOwner) {
            EXPECT_EQ(status, 0) << log;
            EXPECT_TRUE(fs::exists(secret / "a_Pm.jpg")) << log;
            continue;
        }
        EXPECT_EQ(status, 1) << log;
        EXPECT_TRUE(fs::is_empty(secret)) << log;
        EXPECT_NE(log.find(std::string(c.plantedAt) + " is a link owned by another user (uid "
                      + std::to_string(kNobody) + "), which is not followed"),
            std::string::npos)
            << log;
    }
}

} // namespace
