// -r over a tree with a sub-folder the user may not read (every ext4 root has lost+found): the
// folder is named on standard error and left out, the rest converts, and the run ends with 1.
// Run as root, the program runs as nobody, since root reads any folder.
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// How the program is started: as the user, or as nobody when the test runs as root.
std::string asUnprivileged()
{
    if (geteuid() != 0)
        return "";
    return haveProgram("setpriv") ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "-";
}

void makeJpeg(const fs::path& path)
{
    int status = 0;
    runCommand("convert -size 8x8 xc:red " + shellQuote(path.string()), &status);
    ASSERT_EQ(status, 0);
}

TEST(UnlistedFolder, IsReportedAndLeftOutWhileTheRestConverts)
{
    const std::string prefix = asUnprivileged();
    if (prefix == "-" || !haveProgram("convert"))
        GTEST_SKIP() << "needs ImageMagick, and setpriv when run as root";
    TempDir dir;
    const fs::path tree = dir / "tree";
    for (const char* folder : {"tree", "tree/closed", "tree/open", "tree/open/deeper"})
        fs::create_directories(dir / folder);
    for (const char* file :
        {"tree/a.jpg", "tree/closed/b.jpg", "tree/open/c.jpg", "tree/open/deeper/d.jpg"})
        makeJpeg(dir / file);
    fs::permissions(dir.path(), fs::perms::all);
    for (const char* folder : {"tree", "tree/open", "tree/open/deeper"})
        fs::permissions(dir / folder,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "tree/closed", fs::perms::none);
    const fs::path out = dir / "out";
    int status = 0;
    const std::string log = runCommand(prefix + kCli + " convert -r " + shellQuote(tree.string())
            + " --output " + shellQuote(out.string()) + " 2>&1",
        &status);
    fs::permissions(dir / "tree/closed", fs::perms::owner_all);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("pelmora-cli convert: " + (tree / "closed").string()
                  + ": cannot list the folder: Permission denied; its pictures are left out"),
        std::string::npos)
        << log;
    for (const char* written : {"a_Pm.jpg", "open/c_Pm.jpg", "open/deeper/d_Pm.jpg"})
        EXPECT_TRUE(fs::exists(out / written)) << written << "\n" << log;
    EXPECT_FALSE(fs::exists(out / "closed")) << log;
}

TEST(UnlistedFolder, AnUnreadableStartingFolderIsStillAnError)
{
    const std::string prefix = asUnprivileged();
    if (prefix == "-")
        GTEST_SKIP() << "needs setpriv when run as root";
    TempDir dir;
    fs::create_directories(dir / "closed");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "closed", fs::perms::none);
    int status = 0;
    const std::string log
        = runCommand(prefix + kCli + " convert -r " + shellQuote((dir / "closed").string())
                + " --output " + shellQuote((dir / "out").string()) + " 2>&1",
            &status);
    fs::permissions(dir / "closed", fs::perms::owner_all);
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(log.find("cannot list the folder"), std::string::npos) << log;
}

} // namespace
