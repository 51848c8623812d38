// Smaller faults of the convert command, each with a fixture made here: what --if-exists skip
// takes for a finished output, --if-exists newer with dates past 2262, an --output of spaces,
// and control characters in source names in the log.
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

// Covers edge cases of the convert command, each in a temporary folder of its own. makeJpeg
// supplies real pictures through ImageMagick, and convertIn runs the program from inside the
// folder so that relative names work and the log can be matched as text. The checks read that log
// together with the exit status and what is on disk afterwards. With "--output subfolder" the
// results are expected in a folder named output beside the source.
const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// The ASSERT leaves this helper only; a caller goes on after a failure, although the test is
// already marked as failed.
void makeJpeg(const fs::path& path)
{
    int status = 0;
    runCommand("convert -size 8x8 xc:navy " + shellQuote(path.string()), &status);
    ASSERT_EQ(status, 0);
}

std::string convertIn(const fs::path& folder, const std::string& arguments, int& status)
{
    // The program is looked up after the cd, so kCli has to be an absolute path. If the cd fails,
    // && keeps the program from running and the status is not zero.
    return runCommand(
        "cd " + shellQuote(folder.string()) + " && " + kCli + " convert " + arguments + " 2>&1",
        &status);
}

// One kind of thing found where the output would go. The make member is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct InTheWay {
    const char* label;
    void (*make)(const fs::path& at);
    const char* expected; // the log line of the source's output
};

// Just the last row counts as done and is skipped. In the others the name is taken but holds no
// finished picture, so the output moves on to a_Pm-2.jpg.
const InTheWay kInTheWay[] = {
    {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "output/a_Pm-2.jpg....Make"},
    {"a link to nothing", [](const fs::path& at) { fs::create_symlink("nowhere.jpg", at); },
        "output/a_Pm-2.jpg....Make"},
    {"an empty file", [](const fs::path& at) { std::ofstream {at}; }, "output/a_Pm-2.jpg....Make"},
    {"a finished output", [](const fs::path& at) { makeJpeg(at); },
        "output/a_Pm.jpg....Skipped: the output exists"},
};

TEST(ConvertSmallMends, SkipCountsOnlyAFinishedOutputAsDone)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    for (const InTheWay& c : kInTheWay) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        makeJpeg(dir / "a.jpg");
        fs::create_directory(dir / "output");
        const fs::path inTheWay = dir / "output" / "a_Pm.jpg";
        c.make(inTheWay);
        // symlink_status does not follow links, so the link to nothing reports as a link here and
        // not as a missing file. The same call after the run shows whether the obstacle was
        // replaced by something of another type.
        const auto before = fs::symlink_status(inTheWay).type();
        int status = 0;
        const std::string log
            = convertIn(dir.path(), "--if-exists skip --output subfolder a.jpg", status);
        EXPECT_EQ(status, 0) << log;
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
        EXPECT_EQ(fs::symlink_status(inTheWay).type(), before);
    }
}

TEST(ConvertSmallMends, ASourceDatedAfter2262IsNotConvertedAgainByNewer)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    TempDir dir;
    makeJpeg(dir / "future.jpg");
    int status = 0;
    // A signed 64-bit count of nanoseconds from 1970 reaches about 292 years, to 2262; a date in
    // 2300 does not fit in one.
    runCommand(
        "touch -d '2300-06-01 12:00:00' " + shellQuote((dir / "future.jpg").string()), &status);
    ASSERT_EQ(status, 0);
    // With --keep-dates the output takes the source's date, so the second run finds it not older.
    // Without it the output would be dated today, older than 2300, and be made again.
    const std::string options = "--if-exists newer --keep-dates --output subfolder future.jpg";
    const std::string first = convertIn(dir.path(), options, status);
    ASSERT_EQ(status, 0) << first;
    // Fatal, since the second run shows nothing unless the first one made the output.
    ASSERT_NE(first.find("output/future_Pm.jpg....Make"), std::string::npos) << first;
    const std::string second = convertIn(dir.path(), options, status);
    EXPECT_EQ(status, 0) << second;
    EXPECT_NE(second.find("output/future_Pm.jpg....Skipped: the output is not older than the "
                          "source"),
        std::string::npos)
        << second;
}

TEST(ConvertSmallMends, AnOutputFolderOfSpacesIsRefused)
{
    TempDir dir;
    makeJpeg(dir / "a.jpg");
    for (const char* spaces : {" ", "   ", "\t"}) {
        int status = 0;
        // The quoting matters: unquoted, the shell would drop the spaces and --output would take
        // a.jpg as its value.
        const std::string log
            = convertIn(dir.path(), "--output " + shellQuote(spaces) + " a.jpg", status);
        EXPECT_EQ(status, 2) << log;
        EXPECT_NE(log.find("--output: a folder named only by spaces is refused"), std::string::npos)
            << log;
        EXPECT_FALSE(fs::exists(dir / spaces));
    }
}

TEST(ConvertSmallMends, ControlCharactersInNamesAreEscapedInTheLog)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    TempDir dir;
    makeJpeg(dir / "good\nname.jpg");
    // The hex escape ends at the dot, which is not a hex digit, so the name holds a single escape
    // character before ".jpg".
    std::ofstream(dir / "bad\nname\x1b.jpg") << "not a picture";
    int status = 0;
    // Standard error goes to a file of its own, so log and error messages can be checked apart;
    // convertIn would merge them. The shell expands the pattern, which hands over the raw names,
    // and the file "stderr" does not match it.
    const std::string log = runCommand("cd " + shellQuote(dir.path().string()) + " && " + kCli
            + " convert --output out ./*.jpg 2>" + shellQuote((dir / "stderr").string()),
        &status);
    EXPECT_EQ(status, 1) << log;
    const std::string expected[] = {
        "good\\nname.jpg....Loading\n",
        "good\\nname_Pm.jpg....Make\n",
        "bad\\nname\\x1b.jpg....Error: ",
    };
    for (const std::string& line : expected)
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    std::ifstream in(dir / "stderr");
    const std::string errors((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(errors.find("bad\\nname\\x1b.jpg: "), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\x1b'), std::string::npos) << errors;
    // Escaping is for the messages alone: the output on disk keeps the real newline in its name.
    EXPECT_TRUE(fs::exists(dir / "out" / "good\nname_Pm.jpg"));
}

} // namespace
