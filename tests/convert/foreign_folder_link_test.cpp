// Folders the program names below the user's folder (the "output" sub-folder, a tree's
// sub-folders) are refused when a part is a link owned by another user; the links are made by
// the test, and the owner test is injected so that no second user is needed.
#include "convert/foreign_folder_link.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

struct LinkCase {
    const char* label;
    const char* folder;  // below the trusted parent
    bool trustOwner;     // what the injected owner test answers
    const char* refused; // the part named in the refusal, or "" when accepted
};

const LinkCase kCases[] = {
    {"output link of another user", "output", false, "output"},
    {"output link of the user", "output", true, ""},
    {"tree sub-folder link of another user", "day1/raw", false, "day1/raw"},
    {"link further down", "day2/inner/deep", false, "day2/inner"},
    {"real folders", "day1/jpeg", false, ""},
    {"missing folders", "day3/new", false, ""},
};

TEST(ForeignFolderLink, LinksOfOtherUsersBelowTheChosenFolderAreRefused)
{
    test::TempDir dir;
    const fs::path top = dir / "chosen";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(top / "day1" / "jpeg");
    fs::create_directories(top / "day2");
    fs::create_directories(elsewhere / "deep");
    fs::create_directory_symlink(elsewhere, top / "output");
    fs::create_directory_symlink(elsewhere, top / "day1" / "raw");
    fs::create_directory_symlink(elsewhere, top / "day2" / "inner");
    for (const LinkCase& c : kCases) {
        SCOPED_TRACE(c.label);
        std::vector<uid_t> asked;
        const LinkOwnerTest trust = [&](uid_t owner) {
            asked.push_back(owner);
            return c.trustOwner;
        };
        const std::string problem
            = ForeignFolderLinkProblem(top.string(), (top / c.folder).string() + "/", trust);
        if (*c.refused == '\0') {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_EQ(problem,
            "the output folder " + (top / c.refused).string()
                + " is a link owned by another user (uid " + std::to_string(geteuid())
                + "), which is not followed");
        EXPECT_EQ(asked, std::vector<uid_t> {geteuid()});
    }
}

TEST(ForeignFolderLink, TheChosenFolderItselfIsTheUsersChoice)
{
    test::TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "chosen");
    const std::string problem = ForeignFolderLinkProblem((dir / "chosen").string(),
        (dir / "chosen" / "output").string(), [](uid_t) { return false; });
    EXPECT_EQ(problem, "");
}

TEST(ForeignFolderLink, TheDefaultTrustsTheUserAndRootOnly)
{
    EXPECT_TRUE(IsTrustedLinkOwner(geteuid()));
    EXPECT_TRUE(IsTrustedLinkOwner(0));
    EXPECT_FALSE(IsTrustedLinkOwner(geteuid() == 0 ? 65534 : geteuid() + 1));
}

} // namespace
} // namespace pelmora
