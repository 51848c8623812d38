#include "convert/output_path_claims.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pelmora;
namespace fs = std::filesystem;

namespace {

TEST(OutputPathClaims, NumberedNamesPutTheNumberBeforeTheExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/p/IMG_0001_Pm.jpg", "/p/IMG_0001_Pm-2.jpg"},
        {"/p/_Pm.jpg", "/p/_Pm-2.jpg"},
        {"/p/a.b_Pm.tif", "/p/a.b_Pm-2.tif"},
        {"/p.d/noextension", "/p.d/noextension-2"},
        {"x_Pm.jpg", "x_Pm-2.jpg"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(OutputPathClaims::numbered(path, 2), expected) << path;
    EXPECT_EQ(OutputPathClaims::numbered("/p/a_Pm.jpg", 1), "/p/a_Pm.jpg");
    EXPECT_EQ(OutputPathClaims::numbered("/p/a_Pm.jpg", 12), "/p/a_Pm-12.jpg");
}

// Every spelling of a source, and every way to reach its file, counts as that source.
TEST(OutputPathClaims, NoOutputLandsOnASourceHoweverItIsSpelt)
{
    test::TempDir dir;
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "photo_Pm.jpg") << "source";
    fs::create_hard_link(dir / "photo_Pm.jpg", dir / "hard_Pm.jpg");
    fs::create_symlink(dir / "photo_Pm.jpg", dir / "link_Pm.jpg");
    OutputPathClaims claims({(dir / "sub" / ".." / "photo_Pm.jpg").string()});
    for (const char* name : {"photo_Pm.jpg", "hard_Pm.jpg", "link_Pm.jpg"}) {
        const auto claim = claims.claim((dir / name).string());
        EXPECT_EQ(claim.conflict, OutputPathClaims::Conflict::Source) << name;
        EXPECT_EQ(claim.number, 2) << name;
        EXPECT_EQ(claim.path, OutputPathClaims::numbered((dir / name).string(), 2));
    }
    const auto free = claims.claim((dir / "other_Pm.jpg").string());
    EXPECT_EQ(free.conflict, OutputPathClaims::Conflict::None);
    EXPECT_EQ(free.path, (dir / "other_Pm.jpg").string());
}

TEST(OutputPathClaims, EachPathIsHandedOutOnceInClaimOrder)
{
    OutputPathClaims claims(
        {"/photos/IMG_0001.dng", "/photos/IMG_0001.jpg", "/photos/IMG_0001_Pm-2.jpg"});
    const auto first = claims.claim("/photos/IMG_0001_Pm.jpg");
    const auto second = claims.claim("/photos/IMG_0001_Pm.jpg");
    const auto third = claims.claim("/photos/./IMG_0001_Pm.jpg");
    EXPECT_EQ(first.path, "/photos/IMG_0001_Pm.jpg");
    EXPECT_EQ(first.number, 1);
    // -2 is a source, so the second claim skips it.
    EXPECT_EQ(second.path, "/photos/IMG_0001_Pm-3.jpg");
    EXPECT_EQ(second.conflict, OutputPathClaims::Conflict::EarlierOutput);
    EXPECT_EQ(third.path, "/photos/./IMG_0001_Pm-4.jpg");
}

TEST(OutputPathClaims, TheCallersTestTakesPathsToo)
{
    OutputPathClaims claims({});
    const auto claim = claims.claim(
        "/out/a_Pm.jpg", [](const std::string& path) { return path != "/out/a_Pm-3.jpg"; });
    EXPECT_EQ(claim.path, "/out/a_Pm-3.jpg");
    EXPECT_EQ(claim.conflict, OutputPathClaims::Conflict::Caller);
    EXPECT_THROW(
        claims.claim("/out/b_Pm.jpg", [](const std::string&) { return true; }), std::runtime_error);
}

// In a folder that compares names without regard to case (FAT, exFAT), names that differ only
// in case are one file: the second output gets a number. Sub-folders that differ only in case
// are one folder there too. A folder that keeps case apart keeps both names.
TEST(OutputPathClaims, NamesThatDifferInCaseAreOneInAFolderThatFoldsCase)
{
    const auto foldsUnderCard
        = [&](const std::string& folder) { return folder.starts_with("/media/card"); };
    const struct {
        const char* first;
        const char* second;
        const char* secondGets;
    } cases[] = {
        {"/media/card/DCIM/IMG_0001.JPG", "/media/card/DCIM/img_0001.jpg",
            "/media/card/DCIM/img_0001-2.jpg"},
        {"/media/card/out/Day1/a_Pm.jpg", "/media/card/out/day1/a_Pm.jpg",
            "/media/card/out/day1/a_Pm-2.jpg"},
        {"/media/card/DCIM/a_Pm.jpg", "/media/card/DCIM/b_Pm.jpg", "/media/card/DCIM/b_Pm.jpg"},
        {"/home/k/IMG_0001.JPG", "/home/k/img_0001.jpg", "/home/k/img_0001.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        OutputPathClaims claims({}, foldsUnderCard);
        EXPECT_EQ(claims.claim(c.first).path, c.first);
        const auto second = claims.claim(c.second);
        EXPECT_EQ(second.path, c.secondGets);
        EXPECT_EQ(second.conflict,
            std::string(c.second) == c.secondGets ? OutputPathClaims::Conflict::None
                                                  : OutputPathClaims::Conflict::EarlierOutput);
    }
}

// The probe on this machine's own folders, which keep case apart: an empty folder (the probe
// makes and removes a file of its own) and one with files.
TEST(OutputPathClaims, TheProbeFindsThatAnOrdinaryFolderKeepsCaseApart)
{
    test::TempDir dir;
    EXPECT_FALSE(OutputPathClaims::probeFoldsCase(dir.path().string()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    std::ofstream(dir / "IMG_0001.JPG") << "x";
    EXPECT_FALSE(OutputPathClaims::probeFoldsCase(dir.path().string()));
    EXPECT_FALSE(OutputPathClaims::probeFoldsCase((dir / "missing").string()));
}

} // namespace
