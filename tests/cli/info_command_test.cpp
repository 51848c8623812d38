// `pelmora-cli info`: the program run as a user runs it, over files made here and over the
// shared camera corpus.
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace pelmora::test;

namespace {

// Runs the built pelmora-cli through the shell and judges its exit status and its text on stdout
// or stderr. The single-file tests write their input into a temporary directory, many of them from
// jpegWithExif, whose few known fields reappear in the expected JSON and panel rows. The error
// tests set the statuses apart: 1 for a file that cannot be read, 2 for a wrong option. The last
// test hands the shared corpus to a Python tool, which runs the same command on its files.
const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A JPEG whose first APP1 is an EXIF block with a few fields.
std::vector<uint8_t> jpegWithExif()
{
    TiffBuilder b(true);
    const int ifd0 = b.addDirectory();
    const int exif = b.addDirectory(false);
    b.addAscii(ifd0, 271, "Maker\xE9"); // not UTF-8: one character per byte
    b.addWide(ifd0, 40093, u"Kim \uAE40");
    b.addPointer(ifd0, 34665, exif);
    b.addRational(exif, 33434, {{1, 250}});
    b.addShort(exif, 34855, {400});
    // The panel has names for modes 0 to 2 only, so 3 must come out as the bare number.
    b.addShort(exif, 41986, {3});
    std::vector<uint8_t> app1 {'E', 'x', 'i', 'f', 0, 0};
    const auto tiff = b.build();
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    std::vector<uint8_t> jpeg = makeJpeg(8, 8, 10, 20, 30);
    // The segment length is big-endian and counts its own two bytes but not the marker: a payload
    // of 300 bytes gives 302, stored as 01 2E.
    std::vector<uint8_t> segment {
        0xFF, 0xE1, uint8_t((app1.size() + 2) >> 8), uint8_t(app1.size() + 2)};
    segment.insert(segment.end(), app1.begin(), app1.end());
    // Offset 2 is just behind the SOI marker, which must stay first in the file.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

TEST(InfoCommand, PrintsEveryKeyAndTheArraysAsJson)
{
    TempDir dir;
    writeFile(dir / "a.JPG", jpegWithExif());
    int status = -1;
    const std::string out
        = runCommand(kCli + " info --json " + shellQuote((dir / "a.JPG").string()), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"EXIF_MAKE\": \"Maker\u00e9\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"EXIF_XPAUTHOR\": \"Kim \uAE40\""), std::string::npos);
    EXPECT_NE(out.find("\"EXIF_EXPOSURETIME\": \"0.004\""), std::string::npos);
    // The file gives a single ISO value, and both places of the array report it.
    EXPECT_NE(out.find("\"EXIF_ISOSpeedRatings\": [400, 400]"), std::string::npos);
    EXPECT_NE(out.find("\"EXIF_HASEXIF\": \"1\""), std::string::npos);
    EXPECT_NE(out.find("\"JPEG_QUALITY\": \"80\""), std::string::npos); // every key, not only EXIF
}

TEST(InfoCommand, PrintsThePanelRows)
{
    TempDir dir;
    writeFile(dir / "b.jpeg", jpegWithExif());
    int status = -1;
    const std::string out
        = runCommand(kCli + " info " + shellQuote((dir / "b.jpeg").string()), &status);
    EXPECT_EQ(status, 0);
    // Values start 22 columns after the caption's first letter: "Shutter Speed" has 13 characters
    // and 9 spaces, the 20-character "Windows XP.........." has 2.
    EXPECT_NE(out.find("Shutter Speed         1/250 s\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Exposure Mode         3\n"), std::string::npos);
    EXPECT_NE(out.find("Windows XP..........  .....................\n"), std::string::npos);
}

TEST(InfoCommand, UnreadableFilesAreNamedOnStderr)
{
    TempDir dir;
    writeFile(dir / "broken.tif", {'X', 'Y', 0, 0});
    const std::string missing = (dir / "missing.nef").string();
    int status = -1;
    // The order of the redirections matters: stderr goes to the captured pipe first, then stdout
    // alone is dropped. Finding both names shows that the run goes on after the first bad file.
    const std::string out = runCommand(kCli + " info " + shellQuote((dir / "broken.tif").string())
            + " " + shellQuote(missing) + " 2>&1 >/dev/null",
        &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("broken.tif"), std::string::npos) << out;
    EXPECT_NE(out.find("missing.nef"), std::string::npos) << out;
}

// Files that hold nothing to read are errors with their reason, and none of them hangs.
TEST(InfoCommand, EmptyAndSpecialFilesAreErrorsWithTheirReason)
{
    TempDir dir;
    writeFile(dir / "empty.dng", {});
    std::filesystem::create_directories(dir / "x.dng");
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so the program
    // has to look at the file's type before it opens it in the ordinary way.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "empty.dng").string(), "the file is empty"},
        {(dir / "x.dng").string(), "Is a directory"},
        {(dir / "pipe.jpg").string(), "is a FIFO (named pipe), not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    for (const auto& [file, reason] : cases) {
        int status = -1;
        // If the program hangs, timeout ends it after 20 seconds with status 124, and the check
        // for 1 fails instead of the whole test run standing still.
        const std::string err = runCommand(
            "timeout 20 " + kCli + " info " + shellQuote(file) + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 1) << file;
        // The whole text is compared, so a second message or a different prefix fails too.
        EXPECT_EQ(err, "pelmora-cli info: " + file + ": " + reason + "\n");
    }
}

TEST(InfoCommand, HelpIsPrintedNotReadAsAFile)
{
    int status = -1;
    const std::string out = runCommand(kCli + " info --help 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.starts_with("Usage: pelmora-cli info [--json] FILE...")) << out;
    // The shell prints the exit status after the program's own stdout, so "2\n" alone also shows
    // that a wrong option prints nothing there.
    EXPECT_EQ(runCommand(kCli + " info --bogus x 2>/dev/null; echo $?"), "2\n");
}

TEST(InfoCommand, RawFileWithoutHeaderOrSignatureReadsAsNothing)
{
    TempDir dir;
    // 40 KB of one repeated byte holds no TIFF byte-order mark. Unlike broken.tif above, this .raw
    // file is no error: the run succeeds, and the record says there is no EXIF and keeps -1 as the
    // exposure mode.
    writeFile(dir / "x.raw", std::vector<uint8_t>(40 * 1024, 0x33));
    int status = -1;
    const std::string out
        = runCommand(kCli + " info --json " + shellQuote((dir / "x.raw").string()), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"EXIF_HASEXIF\": \"0\""), std::string::npos);
    EXPECT_NE(out.find("\"EXIF_EXPOSUREMODE\": \"-1\""), std::string::npos);
}

// The conformance tool over `files`, with `options`; answers its output, the status in `status`.
std::string conformance(const std::filesystem::path& shared, const std::filesystem::path& files,
    const std::string& options, int& status)
{
    // The info command is quoted as one argument, {file} included, because the tool takes it as a
    // template. The options go in unquoted so that the shell splits them into separate words.
    const std::string cmd = "python3 " + shellQuote((shared / "tools/exif_conformance.py").string())
        + " --quiet " + options + " --cmd " + shellQuote(kCli + " info --json {file}") + " --files "
        + shellQuote(files.string()) + " --expected "
        + shellQuote((shared / "corpus/exif/expected").string()) + " 2>&1";
    return runCommand(cmd, &status);
}

TEST(InfoCommand, MatchesTheExifConformanceCorpus)
{
    const auto shared = sharedDir();
    if (!shared || !std::filesystem::exists(*shared / "tools/exif_conformance.py")
        || !haveProgram("python3"))
        GTEST_SKIP() << "shared EXIF corpus not available";
    // A CR3 file is read from its CMT boxes, where its EXIF and GPS directories lie, rather
    // than from the first TIFF structure the scan finds (its first directory alone): the
    // values of those directories differ from that reading on purpose (exiftool judges them
    // in the panel's corpus test); every other value still must match.
    TempDir rest;
    // The tool takes a directory, not a list of files, so links sort the corpus into two
    // directories without copying it.
    TempDir cr3;
    for (const auto& entry : std::filesystem::directory_iterator(*shared / "corpus/exif/files")) {
        const bool isCr3 = entry.path().extension() == ".cr3";
        std::filesystem::create_symlink(
            entry.path(), (isCr3 ? cr3 : rest).path() / entry.path().filename());
    }
    int status = -1;
    // The files other than CR3 are compared with no key left out.
    std::string out = conformance(*shared, rest.path(), "", status);
    EXPECT_EQ(status, 0) << out;
    // The leading space keeps a count such as "10 failed" from matching.
    EXPECT_NE(out.find(" 0 failed"), std::string::npos) << out;
    std::string fromBoxes;
    // A trailing * covers a family of keys, such as all those beginning with EXIF_GPS. A key added
    // here is no longer checked for any CR3 file in this test.
    for (const char* key : {"EXIF_EXPOSURETIME", "EXIF_EXPOSUREPROGRAM", "EXIF_FNUMBER",
             "EXIF_ISOSpeedRatings*", "EXIF_EXIFVERSION", "EXIF_DATETIMEORIGINAL",
             "EXIF_DATETIMEDIGITIZED", "EXIF_SHUTTERSPEEDVALUE", "EXIF_APERTUREVALUE",
             "EXIF_METERINGMODE", "EXIF_FOCALLENGTH", "EXIF_SUBSECTIME*", "EXIF_FLASHPIXVERSION",
             "EXIF_COLORSPACE", "EXIF_EXIFIMAGE*", "EXIF_FOCALPLANE*", "EXIF_GPS*"})
        fromBoxes += std::string(" --ignore-key ") + key;
    out = conformance(*shared, cr3.path(), fromBoxes, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" 0 failed"), std::string::npos) << out;
}

} // namespace
