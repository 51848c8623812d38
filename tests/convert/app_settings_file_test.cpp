/*
 * Checks how the program's settings are loaded from an INI file and saved back to it. Each test
 * works in its own temporary folder, putting raw text on disk and loading it, or saving settings
 * and then reading the raw text or loading again, so the tests share no state and can run in any
 * order. A plain load falls back to defaults and can list corrections, while the required load
 * throws when the file is absent or is no settings file. Saving goes by group, and much of the
 * checking is that one group's save leaves the rest of the file alone.
 */
#include "convert/app_settings_file.h"

#include "core/pelmora_error.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace pelmora;

namespace {

// The unnamed stream is destroyed at the end of the statement, so the text is flushed and the file
// closed before the caller loads it. Binary mode keeps line ends exactly as given.
void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Returns the whole file unchanged, or an empty string if it cannot be opened, so a missing file
// shows up as a failed search in the caller.
std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppSettingsFile, MissingFileGivesDefaults)
{
    test::TempDir dir;
    // The second argument is the folder that both directory settings fall back to when the file
    // does not name one.
    AppSettings s = AppSettingsFile(dir / "pelmora.ini", "/home/me").load();
    EXPECT_EQ(s.thumbHeight, 150);
    EXPECT_EQ(s.thumbWidth, 150);
    EXPECT_EQ(s.startFolderDir, "/home/me");
    EXPECT_FALSE(s.startFolder);
    EXPECT_EQ(s.userFolder, "type01");
    EXPECT_EQ(s.userFolderDir, "/home/me");
    EXPECT_EQ(s.jpegQuality, 100);
    EXPECT_TRUE(s.optimizeHuffman);
    EXPECT_EQ(s.jpegColour, "rgb");
    EXPECT_EQ(s.tiffCompression, 0);
    EXPECT_EQ(s.tiffDepth, 8);
    // What a batch did before these choices existed: full size, NAME_Pm, replace, new dates.
    EXPECT_EQ(s.resizeRule, "");
    EXPECT_FALSE(s.resizeEnlarge);
    EXPECT_EQ(s.nameTemplate, "");
    EXPECT_EQ(s.ifExists, "overwrite");
    EXPECT_FALSE(s.keepDates);
    for (const auto& field : s.exifFields)
        EXPECT_EQ(field, "");
    EXPECT_FALSE(s.homePage.empty());
    EXPECT_NE(s.helpPage.find("/85"), std::string::npos);
}

TEST(AppSettingsFile, ReadsStoredValuesWithTheirQuirks)
{
    test::TempDir dir;
    // The key WidhtBar is spelled this way in the stored files, and the save test expects the same
    // spelling. Changing it on one side only would lose the user's thumbnail width.
    writeText(dir / "p.ini",
        "[Thumbnail]\nHeightBar=300\nWidhtBar=12x\n"
        "[FolderSet]\nSFolder=/photos/사진\nStartFolder=Yes\nUserFolder=type07\nUFolder=/out\n"
        "[JPGSet]\nQuality=5\nOHCodes=YES\nColour=420\n"
        "[TIFFSet]\nCOMPRESSED=42\nDEPTH=16\n"
        "[EXIFInfo]\nEXIF_01=© 홍길동\nEXIF_06=comment\n"
        "[Links]\nHomePage=http://example.org/\n");
    AppSettings s = AppSettingsFile(dir / "p.ini", "/home/me").load();
    EXPECT_EQ(s.thumbHeight, 300); // used as read, the window clamps only its slider
    EXPECT_EQ(s.thumbWidth, 150);  // not a whole number: default
    EXPECT_EQ(s.startFolderDir, "/photos/사진");
    EXPECT_FALSE(s.startFolder); // only lower-case "yes" counts
    EXPECT_EQ(s.userFolder, "type07");
    EXPECT_EQ(s.userFolderDir, "/out");
    EXPECT_EQ(s.jpegQuality, 5);
    // The default is true, yet YES gives false: a value that is present but not lower-case yes
    // counts as no and does not bring the default back.
    EXPECT_FALSE(s.optimizeHuffman);
    EXPECT_EQ(s.jpegColour, "420");
    // Loading keeps a number outside the valid range, here 42 and the quality of 5 above; only
    // text that is no whole number is replaced by the default.
    EXPECT_EQ(s.tiffCompression, 42);
    EXPECT_EQ(s.tiffDepth, 16);
    EXPECT_EQ(s.exifFields[0], "© 홍길동");
    EXPECT_EQ(s.exifFields[1], "");
    EXPECT_EQ(s.exifFields[5], "comment");
    EXPECT_EQ(s.homePage, "http://example.org/");
}

TEST(AppSettingsFile, IntegerParsingTable)
{
    // The whole text must form an integer that fits an int, otherwise the default of 150 is used.
    // So 1.5 is not cut to 1, and 99999999999, too large for 32 bits, is not clamped; zero and
    // negative numbers pass as they are.
    const std::pair<const char*, int> cases[] = {
        {"-7", -7}, {"0", 0}, {"", 150}, {"abc", 150}, {"1.5", 150}, {"99999999999", 150},
        {"200 ", 200}, // the INI reader trims surrounding blanks
    };
    for (const auto& [text, expected] : cases) {
        test::TempDir dir;
        writeText(dir / "p.ini", std::string("[Thumbnail]\nHeightBar=") + text + "\n");
        EXPECT_EQ(AppSettingsFile(dir / "p.ini", "/").load().thumbHeight, expected) << text;
    }
}

TEST(AppSettingsFile, LongValuesAreCutAtTheProfileLimitOnACharacterBoundary)
{
    test::TempDir dir;
    std::string longText = "ab";
    for (int i = 0; i < 1000; ++i)
        longText += "가"; // three bytes each: the limit falls inside one
    writeText(dir / "p.ini", "[EXIFInfo]\nEXIF_03=" + longText + "\n");
    std::string value = AppSettingsFile(dir / "p.ini", "/").load().exifFields[2];
    EXPECT_LE(value.size(), 2047u);
    // The text has 2 + 1000 * 3 = 3002 bytes and the limit is 2047. After ab, 681 whole characters
    // end at byte 2045; one more would end at 2048, so the cut falls back to 2045 and leaves no
    // broken UTF-8 sequence.
    EXPECT_EQ(value.size(), 2u + 681u * 3u);
    EXPECT_EQ(value, longText.substr(0, value.size()));
}

// All fields are filled in, but each group is saved to a fresh file, so anything found there
// beyond the group's own sections was written by that save.
TEST(AppSettingsFile, EachGroupWritesOnlyItsOwnKeys)
{
    AppSettings values;
    values.thumbHeight = 180;
    values.thumbWidth = 120;
    values.startFolder = false;
    values.startFolderDir = "/start";
    values.userFolder = "type03";
    values.userFolderDir = "/출력";
    values.jpegQuality = 85;
    values.optimizeHuffman = false;
    values.jpegColour = "444";
    values.tiffCompression = 5;
    values.tiffDepth = 16;
    values.exifFields = {"© Kim", "김철수", "제목", "", "a;b", "메모"};
    values.thumbDetails = true;
    values.lastFolder = "/사진/2024";
    values.windowPlace = "10,20,900,650";
    values.windowMaximized = true;
    values.windowPanes = "185,493,210";
    values.keepDates = true;
    values.nameTemplate = "{date}_{name}";
    values.ifExists = "skip";
    values.resizeRule = "long:2048";
    values.resizeEnlarge = true;

    // The lines are searched as plain text, so they fix the written form too: a blank on each side
    // of the equals sign and yes or no for flags. JpgTiff is the one group that spans several
    // sections.
    const std::pair<AppSettingsGroup, std::vector<std::string>> cases[] = {
        {AppSettingsGroup::Thumbnail,
            {"[Thumbnail]", "HeightBar = 180", "WidhtBar = 120", "FileInfo = yes"}},
        {AppSettingsGroup::FolderSet,
            {"[FolderSet]", "StartFolder = no", "SFolder = /start", "UserFolder = type03",
                "UFolder = /출력", "KeepDates = yes", "NameTemplate = {date}_{name}",
                "IfExists = skip"}},
        {AppSettingsGroup::JpgTiff,
            {"[JPGSet]", "Quality = 85", "OHCodes = no", "Colour = 444", "[TIFFSet]",
                "COMPRESSED = 5", "DEPTH = 16", "[Resize]", "Rule = long:2048", "Enlarge = yes"}},
        {AppSettingsGroup::ExifInfo,
            {"[EXIFInfo]", "EXIF_01 = © Kim", "EXIF_02 = 김철수", "EXIF_06 = 메모"}},
        {AppSettingsGroup::Browse, {"[Browse]", "LastFolder = /사진/2024"}},
        {AppSettingsGroup::Window,
            {"[Window]", "Place = 10,20,900,650", "Maximized = yes", "Panes = 185,493,210"}},
    };
    // Links is listed although no group here owns it, so it must be absent from every saved file.
    // A new section has to be added here, or its appearance in the wrong group goes unnoticed.
    const char* sections[] = {"[Thumbnail]", "[FolderSet]", "[JPGSet]", "[TIFFSet]", "[Resize]",
        "[EXIFInfo]", "[Browse]", "[Window]", "[Links]"};
    for (const auto& [group, expected] : cases) {
        test::TempDir dir;
        AppSettingsFile file(dir / "p.ini", "/");
        file.save(group, values);
        std::string text = readText(dir / "p.ini");
        for (const auto& line : expected)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const char* section : sections) {
            // The expected lines include the section headers, so they also tell which sections
            // belong to the group. For JpgTiff that is true of JPGSet, TIFFSet and Resize, and the
            // other six must be missing.
            bool mine = std::find(expected.begin(), expected.end(), section) != expected.end();
            EXPECT_EQ(text.find(section) != std::string::npos, mine) << section << "\n" << text;
        }
    }
}

TEST(AppSettingsFile, SaveKeepsOtherSectionsAndRoundTripsKoreanText)
{
    test::TempDir dir;
    writeText(dir / "p.ini", "[Thumbnail]\nHeightBar=120\n[Other]\nkeep=me\n");
    AppSettingsFile file(dir / "p.ini", "/");
    AppSettings values = file.load();
    // The fifth value holds a semicolon, which can start a comment in INI files; the comparison
    // after loading shows that the text is not cut there.
    values.exifFields = {"저작권 ©", "작가", "제목", "주제", "키워드; 사진", "설명 텍스트"};
    values.startFolderDir = "/사진/2024";
    values.startFolder = true;
    file.save(AppSettingsGroup::ExifInfo, values);
    // The second save follows the first on the same file, so it must keep the EXIF section just
    // written as well as the sections that were there from the start.
    file.save(AppSettingsGroup::FolderSet, values);

    AppSettings back = file.load();
    EXPECT_EQ(back.exifFields, values.exifFields);
    EXPECT_EQ(back.startFolderDir, "/사진/2024");
    EXPECT_TRUE(back.startFolder);
    // The stored height of 120 differs from the default of 150, so this would fail if either save
    // had dropped the Thumbnail section.
    EXPECT_EQ(back.thumbHeight, 120);
    // The line went in as keep=me and comes back with blanks around the equals sign: unknown
    // sections keep their keys and values, not their exact spacing.
    EXPECT_NE(readText(dir / "p.ini").find("keep = me"), std::string::npos);
    // No file with this suffix may be left beside the settings after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir / "p.ini.saving"));
}

TEST(AppSettingsFile, RefusedWriteNamesTheFileAndKeepsTheOldOne)
{
    test::TempDir dir;
    // A folder where the file should be, and a file in a folder that cannot be made because a
    // plain file holds its name: both are refused even for root, which ignores permission bits.
    std::filesystem::create_directory(dir / "taken.ini");
    writeText(dir / "plain", "not a folder");
    const std::filesystem::path targets[] = {dir / "taken.ini", dir / "plain" / "p.ini"};
    for (const auto& target : targets) {
        AppSettingsFile file(target, "/");
        try {
            file.save(AppSettingsGroup::Thumbnail, AppSettings {});
            // This failure is not fatal, so the second target is still tried when the first save
            // wrongly succeeds.
            ADD_FAILURE() << "no error for " << target;
        } catch (const PelmoraError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + target.string());
            EXPECT_EQ(e.code(), ErrorCode::Io);
        }
    }
    // The refused save must not have removed the folder or put a file in its place.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.ini"));
}

TEST(AppSettingsFile, FirstSaveCreatesTheSettingsFolder)
{
    test::TempDir dir;
    const auto target = dir / "config" / "pelmora" / "pelmora.ini";
    AppSettings values;
    values.thumbWidth = 180;
    // Both config and pelmora are missing at this point, so the save has to create two levels. The
    // check then loads through a new object, so 180 can only come from the disk.
    AppSettingsFile(target, "/").save(AppSettingsGroup::Thumbnail, values);
    EXPECT_EQ(AppSettingsFile(target, "/").load().thumbWidth, 180);
}

TEST(AppSettingsFile, PathBesideTheExecutable)
{
    EXPECT_EQ(AppSettingsFile::besideExecutable("/opt/pelmora/bin/pelmora"),
        std::filesystem::path("/opt/pelmora/bin/pelmora.ini"));
    // The extension is replaced when there is one and added when there is none. The dot in the
    // folder name a.b must not be taken for the start of an extension.
    EXPECT_EQ(AppSettingsFile::besideExecutable("/a.b/pelmora.exe"),
        std::filesystem::path("/a.b/pelmora.ini"));
}

// Every value the program cannot use as found is reported with what it uses instead; the
// values themselves stay as found (the window's controls apply their own limits).
TEST(AppSettingsFile, CorrectionsNameTheKeyTheValueAndWhatIsUsed)
{
    test::TempDir dir;
    writeText(dir / "p.ini",
        "[Thumbnail]\nWidhtBar=12x\n"
        "[FolderSet]\nStartFolder=Yes\nUserFolder=type07\n"
        "[JPGSet]\nQuality=-5\nOHCodes=no\n"
        "[TIFFSet]\nCOMPRESSED=42\n");
    AppSettingsCorrections corrections;
    AppSettings s = AppSettingsFile(dir / "p.ini", "/home/me").load(&corrections);
    EXPECT_EQ(s.jpegQuality, -5);
    // The whole collection is compared, so an extra message fails as well; OHCodes=no is valid and
    // must not appear. The replacement differs by key: a quality of -5 moves to the nearest limit,
    // 10, whereas a compression of 42 goes to 0 and not to the upper limit, 11.
    EXPECT_EQ(corrections,
        (AppSettingsCorrections {
            "Thumbnail/WidhtBar='12x' is not a whole number; 150 is used",
            "FolderSet/StartFolder='Yes' is neither yes nor no; no is used",
            "JPGSet/Quality=-5 is outside 10..100; 10 is used",
            "TIFFSet/COMPRESSED=42 is outside 0..11; 0 (UNCOMPRESSED) is used",
            "FolderSet/UserFolder='type07' is not type01, type02 or type03; type01 is used",
        }));
    AppSettingsCorrections none;
    // A quality of 10 is the lower limit itself and is accepted. The many keys missing from this
    // file are not reported either, since a default for an absent key is no correction.
    writeText(dir / "good.ini", "[JPGSet]\nQuality=10\nOHCodes=yes\n");
    AppSettingsFile(dir / "good.ini", "/home/me").load(&none);
    EXPECT_TRUE(none.empty());
}

// A settings file the user named must be there and be one: otherwise the copyright and author
// would quietly vanish from every output.
TEST(AppSettingsFile, ARequiredFileThatCannotBeReadIsAnError)
{
    test::TempDir dir;
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    // The length is passed explicitly because the array has zero bytes inside, where a plain C
    // string would end. Subtracting one drops only the terminator of the literal.
    writeText(dir / "garbage.ini", std::string(png, sizeof png - 1));
    writeText(dir / "notes.ini", "[JPGSet]\nQuality=90\nthis line is no setting\n");
    writeText(dir / "other.ini", "[RAW Option]\nbright=2\n");
    std::filesystem::create_directories(dir / "folder.ini");
    const std::pair<const char*, const char*> cases[] = {
        {"missing.ini", "No such file or directory"},
        {"folder.ini", "Is a directory"},
        {"garbage.ini", "is not a settings file (not text)"},
        {"notes.ini",
            "is not a settings file: line 3 is neither a [section] nor a key=value setting"},
        {"other.ini",
            "holds none of the program's settings (sections Thumbnail, FolderSet, JPGSet, "
            "TIFFSet, EXIFInfo)"},
    };
    for (const auto& [name, reason] : cases) {
        AppSettingsCorrections corrections;
        try {
            AppSettingsFile(dir / name, "/home/me").loadRequired(corrections);
            ADD_FAILURE() << name << " was accepted";
        } catch (const PelmoraError& e) {
            EXPECT_EQ(e.path(), (dir / name).string());
            EXPECT_EQ(e.reason(), reason);
        }
    }
    // A comment, a blank line and an unknown section are all accepted as long as a known section
    // is present. An out-of-range value is no reason to refuse the file: 500 is loaded as found
    // and reported as a correction to 100.
    writeText(dir / "fine.ini", "; saved by Pelmora\n[JPGSet]\nQuality=500\n\n[Other]\nx=1\n");
    AppSettingsCorrections corrections;
    AppSettings s = AppSettingsFile(dir / "fine.ini", "/home/me").loadRequired(corrections);
    EXPECT_EQ(s.jpegQuality, 500);
    EXPECT_EQ(corrections,
        (AppSettingsCorrections {"JPGSet/Quality=500 is outside 10..100; 100 is used"}));
}

} // namespace
