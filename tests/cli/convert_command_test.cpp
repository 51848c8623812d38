// `pelmora-cli convert` run as a script runs it: the options of big jobs, their usage errors,
// and the report file.
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

// Runs the built program through the shell and judges it by its exit status, its messages and the
// files it leaves. Most tests go through convert(), which mixes both output streams into one
// string; those that need a pipe, a working folder, environment variables or one stream alone pass
// kCli to runCommand themselves. The expected status is 0 when no file failed, 1 when at least one
// did, and 2 for a usage error. Tests that need files build them in a TempDir of their own, so no
// test depends on another having run.
const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// The arguments are pasted into a shell command as they are, so a caller must put paths through
// shellQuote; in return it can pass several options in one string. Standard error is joined to
// standard output because the tests look for error messages in the returned text. `status` is
// overwritten by each call.
std::string convert(const std::string& arguments, int& status)
{
    return runCommand(kCli + " convert " + arguments + " 2>&1", &status);
}

TEST(ConvertCommand, BadValuesOfTheNewOptionsAreUsageErrors)
{
    // Each row is the shell text of the arguments and a part of the message it must bring. For
    // --shard, 4/3 and 0/3 lie just outside the valid 1 to N, and a lone 1 has no N. --report and
    // -r come last on their lines, so there is nothing left to take as their value.
    const std::pair<const char*, const char*> cases[] = {
        {"--format gif x.jpg", "--format takes jpg, tif, webp or avif"},
        {"--resize long:0 x.jpg", "--resize takes long:PIXELS"},
        {"--resize 2048 x.jpg", "--resize takes long:PIXELS"},
        {"--report", "--report needs a value"},
        {"--name-template '{nmae}' x.jpg", "--name-template: unknown field {nmae}"},
        {"--name-template 'a/{name}' x.jpg", "--name-template: a name template makes file names"},
        {"--if-exists keep x.jpg",
            "--if-exists takes overwrite, skip, unique, newer or replace-any"},
        {"--shard 4/3 x.jpg", "--shard takes K/N"},
        {"--shard 0/3 x.jpg", "--shard takes K/N"},
        {"--shard 1 x.jpg", "--shard takes K/N"},
        {"--files-from /nonexistent/list", "cannot read the list of files"},
        {"-r /nonexistent/folder", "not a folder"},
        {"-r", "-r needs a value"},
    };
    for (const auto& [arguments, message] : cases) {
        int status = 0;
        const std::string out = convert(arguments, status);
        EXPECT_EQ(status, 2) << arguments;
        // Only a part of the text is compared, so the program may add to a message without
        // breaking the test, but the quoted words must stay.
        EXPECT_NE(out.find(message), std::string::npos) << arguments << "\n" << out;
    }
}

TEST(ConvertCommand, HelpDocumentsEveryOption)
{
    int status = 0;
    const std::string help = convert("--help", status);
    EXPECT_EQ(status, 0);
    // These are searched as substrings, so an entry may be the start of a longer text: the
    // --if-exists one passes whether or not the help lists more choices after `newer`.
    for (const char* option : {"--format jpg|tif|webp|avif", "--resize RULE", "--enlarge",
             "--keep-dates", "--report FILE.json", "--name-template TEXT", "{seq:4}",
             "--if-exists overwrite|skip|unique|newer", "-r FOLDER", "--files-from LIST",
             "--shard K/N", "--base DIR", "--dry-run", "--progress bar|json|none"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(ConvertCommand, WebExportWithAReport)
{
    if (!haveProgram("python3") || !haveProgram("identify"))
        GTEST_SKIP() << "python3 and ImageMagick's identify are needed";
    TempDir dir;
    // 400x200 with the long side brought to 100 is a division by 4, which gives the 100x50 checked
    // below.
    writeBytes(dir / "wide.jpg", makeJpeg(400, 200, 200, 100, 50));
    // The first bytes of a JPEG and nothing after them: enough to look like a picture, not enough
    // to decode.
    writeBytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF});
    const fs::path report = dir / "report.json";
    int status = 0;
    const std::string out = convert("--format webp --quality 80 --resize long:100 --report "
            + shellQuote(report.string()) + " " + shellQuote((dir / "wide.jpg").string()) + " "
            + shellQuote((dir / "bad.jpg").string()),
        status);
    // One failed file makes the status 1 but does not stop the batch: wide.jpg must still have its
    // output and its entry in the report.
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(runCommand("identify -format %wx%h " + shellQuote((dir / "wide_Pm.webp").string())),
        "100x50");
    // The query calls endswith on the output of the failed file too, so that field must be a
    // string even there; a missing or null one would raise an error in Python and the summary
    // would not match. The failed entry must also have a byte count that is not above 0.
    const std::string summary = runCommand("python3 -c "
        + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); "
                     "print([(f['status'], f['output'].endswith('wide_Pm.webp'), f['bytes'] > 0) "
                     "for f in r['files']], r['totals']['converted'], r['totals']['failed'])")
        + " " + shellQuote(report.string()));
    EXPECT_EQ(summary, "[('converted', True, True), ('failed', False, False)] 1 1\n");
}

// Before the first file, not after the last.
TEST(ConvertCommand, AReportThatCannotBeWrittenIsAUsageError)
{
    TempDir dir;
    writeBytes(dir / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    int status = 0;
    // The folder `no` is never made, so the report has nowhere to go. The message must name that
    // folder, not just the report file.
    const fs::path report = dir / "no" / "r.json";
    const std::string out = convert(
        "--report " + shellQuote(report.string()) + " " + shellQuote((dir / "a.jpg").string()),
        status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("--report: the report cannot be written: " + (dir / "no").string()),
        std::string::npos)
        << out;
    // The source is a good picture, so the absence of its output shows that the run was refused
    // before converting, not that the conversion failed.
    EXPECT_FALSE(fs::exists(dir / "a_Pm.jpg"));
}

TEST(ConvertCommand, AWalkedFolderKeepsItsLayoutAndLeavesTheOutputFolderOut)
{
    TempDir dir;
    fs::create_directories(dir / "shoot" / "day1" / "card2");
    // A picture in a hidden folder, a text file and a link back to the walked folder are the
    // things the walk must pass over. Following the link would find top.jpg again below `loop`,
    // and the output list at the end would show it.
    fs::create_directories(dir / "shoot" / ".hidden");
    writeBytes(dir / "shoot" / "top.jpg", makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "shoot" / "day1" / "card2" / "deep.jpg", makeJpeg(16, 16, 4, 5, 6));
    writeBytes(dir / "shoot" / ".hidden" / "no.jpg", makeJpeg(16, 16, 7, 8, 9));
    writeBytes(dir / "shoot" / "notes.txt", {'x'});
    fs::create_directory_symlink(dir / "shoot", dir / "shoot" / "loop");
    // The output folder inside the walked tree: a second run must not take its files as sources.
    const fs::path out = dir / "shoot" / "web";
    fs::create_directories(out);
    int status = 0;
    // The first run makes the outputs and the second meets them. If the walk entered `web`, the
    // second run would take top_Pm.jpg as a source and leave an additional file there.
    for (int run = 0; run < 2; ++run) {
        const std::string log = convert("-r " + shellQuote((dir / "shoot").string()) + " --output "
                + shellQuote(out.string()) + " --if-exists skip",
            status);
        EXPECT_EQ(status, 0) << log;
        // The log names a file by its path below the walked folder, and its output keeps the same
        // subfolders.
        EXPECT_NE(log.find(run == 0 ? "day1/card2/deep_Pm.jpg....Make"
                                    : "day1/card2/deep_Pm.jpg....Skipped: the output exists"),
            std::string::npos)
            << log;
    }
    std::vector<std::string> outputs;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            outputs.push_back(fs::relative(entry.path(), out).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string> {"day1/card2/deep_Pm.jpg", "top_Pm.jpg"}));
}

TEST(ConvertCommand, FileListsByLineOrNulFromAFileOrStandardInput)
{
    TempDir dir;
    writeBytes(dir / "a b.jpg", makeJpeg(16, 16, 1, 2, 3));
    // A line feed is legal in a file name, but a list by lines cannot carry it; this file can only
    // be named in the NUL-separated list.
    writeBytes(dir / "c\nd.jpg", makeJpeg(16, 16, 4, 5, 6));
    const std::string a = (dir / "a b.jpg").string();
    const std::string cd = (dir / "c\nd.jpg").string();
    // The NULs are added as characters. As the string literal "\0" they would add nothing, since a
    // literal ends at its first NUL.
    const std::string nul = a + '\0' + cd + '\0';
    writeBytes(dir / "nul.list", std::vector<uint8_t>(nul.begin(), nul.end()));
    // One CRLF ending, one blank line and one LF ending must give exactly two entries. A carriage
    // return kept in the name would point to no file, and a blank line counted as an entry would
    // move the second number from 2 to 3.
    const std::string lines = a + "\r\n\n" + a + "\n";
    writeBytes(dir / "lines.list", std::vector<uint8_t>(lines.begin(), lines.end()));
    int status = 0;
    std::string log = convert("--files-from " + shellQuote((dir / "nul.list").string()), status);
    EXPECT_EQ(status, 0) << log;
    // Without --output the result lands beside its source, line feed in the name included.
    EXPECT_TRUE(fs::exists(dir / "c\nd_Pm.jpg"));
    fs::remove(dir / "a b_Pm.jpg");
    // The same file twice, from standard input: each has its own place in the list.
    log = runCommand("cat " + shellQuote((dir / "lines.list").string()) + " | " + kCli
            + " convert --name-template '{name}-{seq}' --files-from - 2>&1",
        &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_TRUE(fs::exists(dir / "a b-1.jpg")) << log;
    EXPECT_TRUE(fs::exists(dir / "a b-2.jpg")) << log;
}

TEST(ConvertCommand, AShardConvertsItsPositionsWithTheWholeListsNumbers)
{
    TempDir dir;
    std::string files;
    // Positions count from 1, and shard 2 of 3 takes every third one from 2 on: 2 and 5 of these
    // five files.
    for (int i = 1; i <= 5; ++i) {
        const fs::path file = dir / ("f" + std::to_string(i) + ".jpg");
        writeBytes(file, makeJpeg(16, 16, uint8_t(i), 2, 3));
        files += " " + shellQuote(file.string());
    }
    fs::create_directories(dir / "out");
    int status = 0;
    // `files` starts with a space, which separates it from the quoted report path before it.
    const std::string log = convert("--shard 2/3 --name-template 'n{seq:2}' --output "
            + shellQuote((dir / "out").string()) + " --report "
            + shellQuote((dir / "r.json").string()) + files,
        status);
    EXPECT_EQ(status, 0) << log;
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        outputs.push_back(entry.path().filename().string());
    std::sort(outputs.begin(), outputs.end());
    // {seq:2} is the position in the whole list padded to two digits. Numbering within the shard
    // would give n01 and n02, and the shards of one job would then overwrite each other's outputs
    // in a shared folder.
    EXPECT_EQ(outputs, (std::vector<std::string> {"n02.jpg", "n05.jpg"}));
    // A plain return, not GTEST_SKIP: the checks above have already run, and the test should count
    // as passed on them.
    if (!haveProgram("python3"))
        return;
    // Python prints a dictionary in the order its keys were read, so this also fixes `index`
    // before `count` in the report.
    EXPECT_EQ(runCommand("python3 -c "
                  + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); "
                               "print(r['shard'], [f['index'] for f in r['files']])")
                  + " " + shellQuote((dir / "r.json").string())),
        "{'index': 2, 'count': 3} [2, 5]\n");
}

// Every file below `folder` by its path relative to it.
std::vector<std::string> filesUnder(const fs::path& folder)
{
    // The result is sorted by bytes, so callers must write their expected lists in that order,
    // with capitals before small letters. Empty folders do not appear, and `folder` must exist,
    // because the iterator throws otherwise.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ConvertCommand, AMissingOutputFolderIsMadeForEverySourceKind)
{
    TempDir dir;
    fs::create_directories(dir / "flat");
    writeBytes(dir / "flat" / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "list", {});
    std::ofstream(dir / "list") << (dir / "flat" / "a.jpg").string() << "\n";
    // The first member serves twice: it labels a failure and names the folder for that case's
    // output, so the cases cannot see each other's files.
    const std::pair<const char*, std::string> sources[] = {
        {"file argument", shellQuote((dir / "flat" / "a.jpg").string())},
        {"list", "--files-from " + shellQuote((dir / "list").string())},
        {"flat walk", "-r " + shellQuote((dir / "flat").string())},
    };
    for (const auto& [kind, arguments] : sources) {
        // None of the last folders exist yet: the first case has to make `new`, its own folder and
        // `deeper`, the later ones the last two.
        const fs::path out = dir / "new" / kind / "deeper";
        int status = 0;
        const std::string log
            = convert("--output " + shellQuote(out.string()) + " " + arguments, status);
        EXPECT_EQ(status, 0) << kind << "\n" << log;
        EXPECT_EQ(filesUnder(dir / "new" / kind), (std::vector<std::string> {"deeper/a_Pm.jpg"}))
            << kind;
    }
}

TEST(ConvertCommand, AnOutputFolderThatCannotBeMadeIsAUsageErrorBeforeAnyFile)
{
    TempDir dir;
    writeBytes(dir / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    // A plain file where a folder is needed makes creation fail for every user, root included,
    // which a folder without write permission would not.
    writeBytes(dir / "in-the-way", {'x'});
    const fs::path out = dir / "in-the-way" / "out";
    int status = 0;
    const std::string log = convert(
        "--output " + shellQuote(out.string()) + " " + shellQuote((dir / "a.jpg").string()),
        status);
    EXPECT_EQ(status, 2) << log;
    // The whole path, so that a script's log says which of its folders is wrong.
    EXPECT_NE(log.find("cannot create the output folder " + out.string()), std::string::npos)
        << log;
    // `....Loading` is what the log prints when work on a file begins, so its absence shows that
    // the folder is checked first.
    EXPECT_EQ(log.find("....Loading"), std::string::npos) << log;
    EXPECT_EQ(filesUnder(dir.path()), (std::vector<std::string> {"a.jpg", "in-the-way"}));
}

// The same shoot converted from a list of relative names with --base and by walking it: the
// same files in the same places.
TEST(ConvertCommand, ABaseFolderKeepsAListsLayoutAsAWalkDoes)
{
    TempDir dir;
    const fs::path shoot = dir / "shoot";
    // a.jpg is there for both days, so outputs put flat into one folder would clash; only a kept
    // layout gives the expected names.
    const char* const names[] = {"top.jpg", "day 1/a.jpg", "day 2/a.jpg", "day 2/card/b.jpg"};
    std::string list;
    for (const char* name : names) {
        fs::create_directories((shoot / name).parent_path());
        // The length of the list so far serves as a colour value that grows with each name (0, 14,
        // 32, 50), so the pictures differ.
        writeBytes(shoot / name, makeJpeg(16, 16, uint8_t(list.size()), 2, 3));
        list += "shoot/" + std::string(name) + "\n";
    }
    // This file lies outside the base folder, so it has no layout to keep: its output goes to the
    // top of the output folder.
    writeBytes(dir / "elsewhere.jpg", makeJpeg(16, 16, 9, 9, 9));
    list += "elsewhere.jpg\n";
    std::ofstream(dir / "list") << list;
    int status = 0;
    // The command changes folder first because the names in the list, the base and the output
    // folder are all relative to the working folder.
    const std::string listed = runCommand("cd " + shellQuote(dir.path().string()) + " && " + kCli
            + " convert --files-from list --base shoot --output listed 2>&1",
        &status);
    EXPECT_EQ(status, 0) << listed;
    const std::string walked = convert("-r " + shellQuote(shoot.string()) + " --output "
            + shellQuote((dir / "walked").string()) + " "
            + shellQuote((dir / "elsewhere.jpg").string()),
        status);
    EXPECT_EQ(status, 0) << walked;
    const std::vector<std::string> expected = {"day 1/a_Pm.jpg", "day 2/a_Pm.jpg",
        "day 2/card/b_Pm.jpg", "elsewhere_Pm.jpg", "top_Pm.jpg"};
    EXPECT_EQ(filesUnder(dir / "listed"), expected) << listed;
    EXPECT_EQ(filesUnder(dir / "walked"), expected) << walked;
}

TEST(ConvertCommand, ABaseFolderNeedsAnOutputFolderAndMustBeOne)
{
    TempDir dir;
    writeBytes(dir / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    const std::string a = " " + shellQuote((dir / "a.jpg").string());
    // The second row shows that the word `subfolder` after --output does not count as an output
    // folder here: it brings the same message as giving no --output. The third gives a real output
    // folder but a picture as the base.
    const std::pair<std::string, const char*> cases[] = {
        {"--base " + shellQuote(dir.path().string()) + a, "add --output DIR"},
        {"--output subfolder --base " + shellQuote(dir.path().string()) + a, "add --output DIR"},
        {"--output " + shellQuote((dir / "o").string()) + " --base "
                + shellQuote((dir / "a.jpg").string()) + a,
            "--base: not a folder: "},
    };
    for (const auto& [arguments, message] : cases) {
        int status = 0;
        const std::string out = convert(arguments, status);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_NE(out.find(message), std::string::npos) << arguments << "\n" << out;
    }
    EXPECT_EQ(filesUnder(dir.path()), (std::vector<std::string> {"a.jpg"}));
}

// Sidecars and notes that `find -type f` lists are passed over without taking an output name,
// while a damaged picture still fails.
TEST(ConvertCommand, NonPicturesInAListAreSkippedAndTakeNoName)
{
    if (!haveProgram("python3"))
        GTEST_SKIP() << "python3 is needed";
    TempDir dir;
    // The order matters: IMG_1.xmp stands before IMG_1.jpg so that it would claim the output name
    // first if it were counted, and broken.jpg stands last so that the list can be cut before it
    // further down.
    const char* const names[]
        = {"IMG_1.xmp", "IMG_1.jpg", ".DS_Store", "notes", "IMG_1.pmz", "broken.jpg"};
    std::string list;
    for (const char* name : names) {
        // Each file starts as a single `x`, and only IMG_1.jpg gets real content below. broken.jpg
        // is thus no picture by its bytes, yet must fail and not be skipped, as its name says it
        // is one.
        writeBytes(dir / name, {'x'});
        list += (dir / name).string() + '\0';
    }
    writeBytes(dir / "IMG_1.jpg", makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "list", std::vector<uint8_t>(list.begin(), list.end()));
    const fs::path report = dir / "r.json";
    int status = 0;
    const std::string log
        = convert("--files-from " + shellQuote((dir / "list").string()) + " --output "
                + shellQuote((dir / "out").string()) + " --report " + shellQuote(report.string()),
            status);
    EXPECT_EQ(status, 1) << log; // the damaged picture
    EXPECT_NE(log.find("IMG_1.xmp....not a picture, skipped"), std::string::npos) << log;
    EXPECT_EQ(log.find("IMG_1.xmp....Loading"), std::string::npos) << log;
    // The sidecar listed first took no name: the picture's output is not numbered.
    EXPECT_EQ(filesUnder(dir / "out"), (std::vector<std::string> {"IMG_1_Pm.jpg"})) << log;
    // With converted and failed files filtered out, four entries must remain: the .xmp, .DS_Store,
    // `notes` and the .pmz. They are counted as skipped in the totals, apart from the one failure.
    EXPECT_EQ(runCommand("python3 -c "
                  + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); "
                               "print([(f['status'], f['reason']) for f in r['files']"
                               " if f['status'] != 'converted' and f['status'] != 'failed'],"
                               " r['totals']['skipped'], r['totals']['failed'])")
                  + " " + shellQuote(report.string())),
        "[('skipped', 'not a picture, skipped'), ('skipped', 'not a picture, skipped'), "
        "('skipped', 'not a picture, skipped'), ('skipped', 'not a picture, skipped')] 4 1\n");
    // Without the damaged file the run is complete: sidecars do not make it fail.
    const std::string clean = list.substr(0, list.find((dir / "broken.jpg").string()));
    writeBytes(dir / "clean", std::vector<uint8_t>(clean.begin(), clean.end()));
    // The output of the first run is still there, so the picture is skipped as well; a run in
    // which nothing is converted but nothing fails ends with 0.
    const std::string again = convert("--files-from " + shellQuote((dir / "clean").string())
            + " --output " + shellQuote((dir / "out").string()) + " --if-exists skip",
        status);
    EXPECT_EQ(status, 0) << again;
}

// Without --quality each format is written as with its default named: JPEG at the program's
// 100, WebP and AVIF lower.
TEST(ConvertCommand, EachFormatHasItsOwnDefaultQuality)
{
    TempDir dir;
    writeBytes(dir / "a.jpg", makeJpeg(96, 64, 200, 90, 40));
    const std::pair<const char*, const char*> cases[]
        = {{"jpg", "100"}, {"webp", "82"}, {"avif", "70"}};
    for (const auto& [format, quality] : cases) {
        // Index 0 holds the output made without --quality and index 1 the one with the default
        // spelled out. They go to separate folders, such as webp0 and webp1, and must agree byte
        // for byte, so an output may carry nothing that changes between runs.
        std::string bytes[2];
        for (int named = 0; named < 2; ++named) {
            const fs::path out = dir / (std::string(format) + std::to_string(named));
            int status = 0;
            const std::string log = convert(std::string("--format ") + format
                    + (named ? std::string(" --quality ") + quality : std::string()) + " --output "
                    + shellQuote(out.string()) + " " + shellQuote((dir / "a.jpg").string()),
                status);
            ASSERT_EQ(status, 0) << log;
            std::ifstream in(out / ("a_Pm." + std::string(format)), std::ios::binary);
            bytes[named].assign(std::istreambuf_iterator<char>(in), {});
        }
        // An output that could not be opened reads as empty, and two empty strings are equal; this
        // check keeps the comparison below from passing on them.
        EXPECT_FALSE(bytes[0].empty()) << format;
        EXPECT_EQ(bytes[0], bytes[1]) << format;
    }
    int status = 0;
    const std::string help = convert("--help", status);
    // The line break and the indentation are part of the searched text, so wrapping the help
    // differently breaks this check.
    EXPECT_NE(
        help.find("default 100 for JPEG, 82 for\n                             WebP, 70 for AVIF"),
        std::string::npos);
}

// Every kind of line of a dry run, and nothing written: no output, no folder, no report.
TEST(ConvertCommand, ADryRunPrintsThePlanAndWritesNothing)
{
    TempDir dir;
    fs::create_directories(dir / "in");
    for (const char* name : {"new.jpg", "done.jpg", "bad.jpg", "twin.tif", "twin.jpg"})
        writeBytes(dir / "in" / name, makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "in" / "notes.txt", {'x'});
    // The settings file shares its stem with bad.jpg, and `lots` is not a number. The dry run must
    // read such files to foresee the failure.
    const std::string pmz = "[RAW Option]\nbright=lots\n";
    writeBytes(dir / "in" / "bad.pmz", std::vector<uint8_t>(pmz.begin(), pmz.end()));
    fs::create_directories(dir / "out" / "in");
    // The base is the folder above `in`, so outputs go to out/in; this file is what done.jpg meets
    // there under --if-exists skip.
    writeBytes(dir / "out" / "in" / "done_Pm.jpg", {'o', 'l', 'd'});
    std::string list;
    // twin.jpg comes before twin.tif and takes twin_Pm.jpg, so the later one is planned as
    // twin_Pm-2.jpg. Swapping them would swap the names.
    for (const char* name : {"new.jpg", "done.jpg", "notes.txt", "bad.jpg", "twin.jpg", "twin.tif"})
        list += (dir / "in" / name).string() + "\n";
    std::ofstream(dir / "list") << list;
    // Taken after the last input is written, so that a difference at the end can only come from
    // the runs or from the removal below.
    const auto before = filesUnder(dir.path());
    const std::string in = (dir / "in").string() + "/";
    const std::string out = (dir / "out" / "in").string() + "/";
    const std::string run = "--dry-run --files-from " + shellQuote((dir / "list").string())
        + " --base " + shellQuote(dir.path().string()) + " --if-exists skip --report "
        + shellQuote((dir / "r.json").string()) + " --output " + shellQuote((dir / "out").string());
    int status = 0;
    EXPECT_EQ(runCommand(kCli + " convert " + run, &status),
        in + "new.jpg -> " + out + "new_Pm.jpg\n" + in + "done.jpg -> " + out
            + "done_Pm.jpg: skipped: the output exists\n" + in
            + "notes.txt: not a picture, skipped\n" + in + "bad.jpg: fails: " + in
            + "bad.pmz: 'lots' is not a valid floating point value\n" + in + "twin.jpg -> " + out
            + "twin_Pm.jpg\n" + in + "twin.tif -> " + out
            + "twin_Pm-2.jpg (twin_Pm.jpg is the output of an earlier file of this batch)\n");
    // The plan foresees a failing file, so the dry run answers with the status of a run that has
    // one.
    EXPECT_EQ(status, 1);
    // A shard prints its own files only; a folder the run would make is not made.
    fs::remove_all(dir / "out");
    // Positions 2 and 5 of the six are done.jpg and twin.jpg. The old output went with the folder,
    // so done.jpg is now planned and not skipped. bad.jpg is at position 4, in shard 1, so the
    // status is 0.
    EXPECT_EQ(runCommand(kCli + " convert --shard 2/3 " + run, &status),
        in + "done.jpg -> " + out + "done_Pm.jpg\n" + in + "twin.jpg -> " + out + "twin_Pm.jpg\n");
    EXPECT_EQ(status, 0);
    auto expected = before;
    // The test itself removed this file together with `out`. It is certain to be in the list,
    // which erase needs, as it was written before the list was taken.
    expected.erase(std::find(expected.begin(), expected.end(), "out/in/done_Pm.jpg"));
    EXPECT_EQ(filesUnder(dir.path()), expected);
    // filesUnder does not show empty folders, so a folder made by the dry run needs this check of
    // its own.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// One JSON line per finished file on standard error, read by Python's json module.
TEST(ConvertCommand, JsonProgressCountsEveryFinishedFile)
{
    if (!haveProgram("python3"))
        GTEST_SKIP() << "python3 is needed";
    TempDir dir;
    std::string files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        writeBytes(dir / name, makeJpeg(16, 16, 1, 2, 3));
        files += " " + shellQuote((dir / name).string());
    }
    writeBytes(dir / "b.jpg", {0xFF, 0xD8, 0xFF});
    int status = 0;
    // Standard error goes to a file by itself, because every line of it must be JSON: one that is
    // not stops the Python script below, and its error text then spoils the comparison.
    runCommand(kCli + " convert --jobs 2 --progress json" + files + " >/dev/null 2>"
            + shellQuote((dir / "progress").string()),
        &status);
    EXPECT_EQ(status, 1);
    const std::string lines = runCommand("python3 -c "
        + shellQuote(
            "import json,sys\n"
            "for l in open(sys.argv[1]):\n"
            "  d=json.loads(l); assert d['elapsed_seconds'] >= 0 and d['eta_seconds'] >= 0\n"
            "  print(d['done'], d['total'], d['converted'], d['skipped'], d['failed'],"
            " d['source'].rsplit('/', 1)[1], d['status'],"
            " d['done'] < d['total'] or d['eta_seconds'] == 0)")
        + " " + shellQuote((dir / "progress").string()) + " 2>&1");
    // With two jobs the files may finish in another order, but the lines must still come in list
    // order with `done` rising from 1 to 3. The last column checks that the remaining time is 0
    // once all are done.
    EXPECT_EQ(lines,
        "1 3 1 0 0 a.jpg converted True\n"
        "2 3 1 0 1 b.jpg failed True\n"
        "3 3 2 0 1 c.jpg converted True\n");
    EXPECT_NE(convert("--progress yes" + files, status).find("--progress takes bar, json or none"),
        std::string::npos);
    EXPECT_EQ(status, 2);
}

// The closing lines in the user's language, as the window chooses it, in the window's English.
TEST(ConvertCommand, ClosingLinesSpeakTheUsersLanguage)
{
    TempDir dir;
    writeBytes(dir / "a.jpg", makeJpeg(16, 16, 1, 2, 3));
    writeBytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF});
    // The English wording is read from the window's translation source, so changing it there
    // without changing the closing lines fails here. In the counting text %1 is the total and %2
    // the converted files: 2 and 1 give "1 of 2 files converted".
    std::ifstream in(fs::path(PELMORA_SOURCE_DIR) / "src/app/translations/pelmora_en.ts");
    const std::string ts((std::istreambuf_iterator<char>(in)), {});
    ASSERT_NE(
        ts.find("<translation>All files have been converted.</translation>"), std::string::npos);
    ASSERT_NE(ts.find("<translation>%2 of %1 files converted, %3 failed, %4 skipped</translation>"),
        std::string::npos);
    // Each row sets all four variables, so the locale of whoever runs the tests cannot leak in.
    // German gets English, while Korean and C get Korean. The last two rows fix the precedence:
    // LANGUAGE=ko:en wins over an English LC_ALL, and LC_ALL wins over LANG.
    const std::pair<const char*, bool> cases[] = {
        {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_GB.UTF-8", true},
        {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8", true},
        {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=ko_KR.UTF-8", false},
        {"LANGUAGE= LC_ALL=C LC_MESSAGES= LANG=", false},
        {"LANGUAGE=ko:en LC_ALL=en_US.UTF-8 LC_MESSAGES= LANG=", false},
        {"LANGUAGE= LC_ALL=en_US.UTF-8 LC_MESSAGES= LANG=ko_KR.UTF-8", true},
    };
    for (const auto& [environment, english] : cases) {
        // The output of a.jpg stays from one run to the next, yet the expected text has 0 skipped:
        // without --if-exists an existing output is not a reason to skip.
        for (const bool all : {true, false}) {
            int status = 0;
            const std::string log = runCommand(std::string(environment) + " " + kCli + " convert "
                    + shellQuote((dir / "a.jpg").string())
                    + (all ? "" : " " + shellQuote((dir / "bad.jpg").string())) + " 2>&1",
                &status);
            const std::string closing = all
                ? (english ? "All files have been converted." : "모든 파일 변환이 완료되었습니다.")
                : (english ? "1 of 2 files converted, 1 failed, 0 skipped"
                           : "전체 2개 중 1개 변환, 1개 실패, 0개 건너뜀");
            // The line feeds on both sides make the closing text a whole line of its own, not a
            // part of a longer one.
            EXPECT_NE(log.find("\n" + closing + "\n"), std::string::npos) << environment << "\n"
                                                                          << log;
        }
    }
}

// Among files of the same name in many folders, the error line names the one that failed.
TEST(ConvertCommand, FailuresAreNamedByTheirWholePathOnStandardError)
{
    TempDir dir;
    for (const char* folder : {"day 1", "day 2"}) {
        fs::create_directories(dir / folder);
        writeBytes(dir / folder / "IMG_0001.jpg", makeJpeg(16, 16, 1, 2, 3));
    }
    writeBytes(dir / "day 2" / "IMG_0001.jpg", {0xFF, 0xD8, 0xFF});
    int status = 0;
    // The order of the redirections matters: standard error is first pointed at the captured
    // output, then standard output alone is thrown away. The other way round both would be lost.
    const std::string errors = runCommand(kCli + " convert -r " + shellQuote(dir.path().string())
            + " --output " + shellQuote((dir / "out").string()) + " 2>&1 >/dev/null",
        &status);
    EXPECT_EQ(status, 1);
    const std::string bad = (dir / "day 2" / "IMG_0001.jpg").string();
    // Position 0 means that the error line must be the first thing on standard error.
    EXPECT_EQ(errors.find("pelmora-cli convert: " + bad + ": "), 0u) << errors;
    EXPECT_EQ(errors.find("day 1"), std::string::npos) << errors;
    // Exactly one line: a failure is reported once, and no progress or closing text may go to
    // standard error here.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

} // namespace
