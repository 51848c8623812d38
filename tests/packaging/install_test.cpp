// The program as a user gets it: installed into a prefix with `cmake --install` and unpacked
// from the Debian package, each run from where it landed, with the build tree out of reach.
#include "tests/packaging/installed_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

namespace pelmora::test {
namespace {

const std::string kAppId = PELMORA_APP_ID;

// The width and height in a PNG file's header.
std::pair<int, int> pngSize(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto big = [&](int at) {
        return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
    };
    return {big(16), big(20)};
}

std::set<std::string> split(const std::string& text, char separator)
{
    std::set<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, separator);)
        if (!item.empty())
            items.insert(item);
    return items;
}

// The MIME types a .desktop entry claims.
std::set<std::string> desktopMimeTypes(const std::filesystem::path& file)
{
    std::smatch match;
    const std::string text = readFileText(file);
    if (!std::regex_search(text, match, std::regex("\nMimeType=([^\n]*)")))
        return {};
    return split(match[1], ';');
}

std::set<std::string> metainfoMediaTypes(const std::filesystem::path& file)
{
    std::set<std::string> types;
    const std::string text = readFileText(file);
    const std::regex item("<mediatype>([^<]*)</mediatype>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item);
         it != std::sregex_iterator(); ++it)
        types.insert((*it)[1]);
    return types;
}

class InstalledProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_install = std::make_unique<InstalledPrefix>(); }
    static void TearDownTestSuite() { s_install.reset(); }
    void SetUp() override { ASSERT_EQ(s_install->error, "") << "cmake --install failed"; }

    static std::filesystem::path prefix() { return s_install->prefix; }
    static inline std::unique_ptr<InstalledPrefix> s_install;
};

TEST_F(InstalledProgramTest, PutsEveryFileWhereTheDesktopLooksForIt)
{
    const std::string icon = "/apps/" + kAppId + ".png";
    const std::vector<std::string> files = {
        "bin/pelmora",
        "bin/pelmora-cli",
        std::string(PELMORA_INSTALL_PLUGINDIR) + "/rawlib.so",
        std::string(PELMORA_INSTALL_PLUGINDIR) + "/pelmora_magick.so",
        std::string(PELMORA_INSTALL_PLUGINDIR) + "/pelmora_formatlibs.so",
        std::string(PELMORA_INSTALL_PLUGINDIR) + "/pelmora_xmp.so",
        "share/applications/" + kAppId + ".desktop",
        "share/metainfo/" + kAppId + ".metainfo.xml",
        std::string(PELMORA_INSTALL_MANDIR) + "/man1/pelmora-cli.1.gz",
        std::string(PELMORA_INSTALL_BASHDIR) + "/pelmora-cli",
        std::string(PELMORA_INSTALL_ZSHDIR) + "/_pelmora-cli",
        "share/pelmora/merge-reports",
        "share/pelmora/cluster/pelmora-parallel",
        "share/pelmora/cluster/pelmora-array.sbatch",
        "share/doc/pelmora/copyright",
        "share/doc/pelmora/changelog.gz",
    };
    for (const std::string& file : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix() / file)) << file;
    for (const char* program : {"bin/pelmora", "bin/pelmora-cli", "share/pelmora/merge-reports",
             "share/pelmora/cluster/pelmora-parallel"}) {
        const auto perms = std::filesystem::status(prefix() / program).permissions();
        EXPECT_NE(perms & std::filesystem::perms::others_exec, std::filesystem::perms::none);
    }
    // Only the two programs go to bin/: no plug-in beside them, no test or tool of the build.
    std::set<std::string> inBin;
    for (const auto& entry : std::filesystem::directory_iterator(prefix() / "bin"))
        inBin.insert(entry.path().filename().string());
    EXPECT_EQ(inBin, (std::set<std::string> {"pelmora", "pelmora-cli"}));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const auto png = prefix() / "share/icons/hicolor"
            / (std::to_string(size) + "x" + std::to_string(size)) / ("apps/" + kAppId + ".png");
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_EQ(pngSize(png), std::make_pair(size, size)) << png;
    }
}

TEST_F(InstalledProgramTest, DesktopEntryAndAppStreamFilePassTheirValidators)
{
    const auto desktop = prefix() / "share/applications" / (kAppId + ".desktop");
    const auto metainfo = prefix() / "share/metainfo" / (kAppId + ".metainfo.xml");
    if (!haveProgram("desktop-file-validate") || !haveProgram("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed";
    int status = -1;
    std::string out = runCommand("desktop-file-validate " + shellQuote(desktop) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    out = runCommand("appstreamcli validate --no-net " + shellQuote(metainfo) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

// The RAW formats the system's MIME database does not name get the program's own types: the
// installed package file gives them their extensions once the database is built from it, and
// the desktop entry claims them.
TEST_F(InstalledProgramTest, OwnMimeTypesNameTheRawFormatsTheSystemDoesNot)
{
    const std::vector<std::pair<std::string, std::string>> own = {{"srw", "image/x-samsung-srw"},
        {"3fr", "image/x-hasselblad-3fr"}, {"fff", "image/x-hasselblad-fff"},
        {"iiq", "image/x-phaseone-iiq"}, {"erf", "image/x-epson-erf"},
        {"mef", "image/x-mamiya-mef"}, {"mos", "image/x-leaf-mos"}, {"rwl", "image/x-leica-rwl"}};
    const auto types = desktopMimeTypes(prefix() / "share/applications" / (kAppId + ".desktop"));
    for (const auto& [extension, type] : own)
        EXPECT_EQ(types.count(type), 1u) << type;
    if (!haveProgram("update-mime-database"))
        GTEST_SKIP() << "update-mime-database is not installed";
    TempDir mime;
    std::filesystem::create_directories(mime / "packages");
    std::filesystem::copy_file(
        prefix() / "share/mime/packages/pelmora.xml", mime / "packages/pelmora.xml");
    int status = -1;
    const std::string log
        = runCommand("update-mime-database " + shellQuote(mime.path().string()) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << log;
    const std::string globs = readFileText(mime / "globs2");
    for (const auto& [extension, type] : own)
        EXPECT_NE(globs.find(type + ":*." + extension), std::string::npos) << type << "\n" << globs;
}

// The desktop offers the program for the formats it reads (RAW ones included, through the
// plug-in), for none that it only lists, and the AppStream file says the same.
TEST_F(InstalledProgramTest, DesktopEntryClaimsTheFormatsTheProgramReads)
{
    const auto types = desktopMimeTypes(prefix() / "share/applications" / (kAppId + ".desktop"));
    for (const char* type : {"image/jpeg", "image/tiff", "image/png", "image/bmp", "image/gif",
             "image/x-canon-cr2", "image/x-canon-crw", "image/x-nikon-nef", "image/x-adobe-dng",
             "image/x-sony-arw", "image/x-fuji-raf", "image/x-olympus-orf", "image/x-panasonic-rw2",
             "image/x-pentax-pef"})
        EXPECT_EQ(types.count(type), 1u) << type;
    // Listed-only formats are not claimed, nor anything that is not a picture (some picture
    // extensions are shared with other kinds of file).
    EXPECT_EQ(types.count("image/emf"), 0u);
    for (const std::string& type : types)
        EXPECT_EQ(type.rfind("image/", 0), 0u) << type;
    EXPECT_EQ(metainfoMediaTypes(prefix() / "share/metainfo" / (kAppId + ".metainfo.xml")), types);
}

TEST_F(InstalledProgramTest, CliConvertsFromItsPlaceAndAfterTheTreeIsMoved)
{
    expectCliWorks(prefix() / "bin");
    // The plug-in is found from the executable's own folder, so a moved tree keeps working.
    const auto moved = s_install->dir / "moved";
    std::filesystem::copy(prefix(), moved, std::filesystem::copy_options::recursive);
    expectCliWorks(moved / "bin");
}

TEST_F(InstalledProgramTest, GuiStartsWithItsSettingsInTheUsersConfigFolder)
{
    TempDir home;
    const std::string out = runInstalledGui(prefix() / "bin", home.path(), "C", "");
    EXPECT_NE(out.find("title: Pelmora v1.1 - RAW image file convert\n"), std::string::npos) << out;
    EXPECT_NE(out.find("settings: " + (home / "config/pelmora/pelmora.ini").string() + "\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("raw plug-in: loaded\n"), std::string::npos) << out;
}

// English for a user who reads it, by the locale or by the setting; otherwise the program's own
// Korean. The title is the same text in both.
TEST_F(InstalledProgramTest, GuiSpeaksTheUsersLanguage)
{
    struct Case {
        const char* locale;
        const char* setting;
        const char* selectAll;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "", "Select All"},
        {"de_DE.UTF-8", "", "Select All"},
        {"ko_KR.UTF-8", "", "모두 선택"},
        {"C", "", "모두 선택"},
        {"C", "en", "Select All"},
        {"en_US.UTF-8", "ko", "모두 선택"},
    };
    for (const Case& c : cases) {
        TempDir home;
        if (*c.setting) {
            std::filesystem::create_directories(home / "config/pelmora");
            std::ofstream(home / "config/pelmora/pelmora.ini")
                << "[Interface]\nLanguage=" << c.setting << "\n";
        }
        const std::string out = runInstalledGui(prefix() / "bin", home.path(), c.locale, "");
        EXPECT_NE(out.find("title: Pelmora v1.1 - RAW image file convert\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find(std::string("toolbar SBT_SelectAll: ") + c.selectAll + "\n"),
            std::string::npos)
            << c.locale << " " << c.setting << "\n"
            << out;
    }
}

// Every option each command's --help names is completed by bash and described by the man page.
TEST_F(InstalledProgramTest, CompletionAndManPageCoverEveryOption)
{
    const auto cli = prefix() / "bin/pelmora-cli";
    const auto bash = prefix() / PELMORA_INSTALL_BASHDIR / "pelmora-cli";
    const auto man = prefix() / PELMORA_INSTALL_MANDIR / "man1/pelmora-cli.1.gz";
    const std::string page = runCommand("gzip -dc " + shellQuote(man.string()));
    const std::set<std::string> commands = {"convert", "info"};
    EXPECT_EQ(split(bashComplete(bash, {""}), '\n'),
        (std::set<std::string> {"--help", "--version", "convert", "info"}));
    for (const std::string& command : commands) {
        const std::string help = runCommand(shellQuote(cli) + " " + command + " --help");
        const std::regex option("--[a-z][a-z0-9-]*");
        std::set<std::string> named;
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
             it != std::sregex_iterator(); ++it)
            named.insert(it->str());
        ASSERT_FALSE(named.empty()) << command;
        const auto completed = split(bashComplete(bash, {command, "--"}), '\n');
        for (const std::string& name : named) {
            EXPECT_EQ(completed.count(name), 1u) << command << " " << name;
            std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
            EXPECT_NE(page.find("\\fB" + escaped + "\\fR"), std::string::npos) << name;
        }
    }
    EXPECT_EQ(split(bashComplete(bash, {"convert", "--format", ""}), '\n'),
        (std::set<std::string> {"avif", "jpg", "tif", "webp"}));
    EXPECT_EQ(split(bashComplete(bash, {"convert", "--output", "sub"}), '\n'),
        (std::set<std::string> {"subfolder"}));
    // Folders for the options that take one, files for those that take a file, and never the
    // placeholder of the help text.
    TempDir here;
    std::filesystem::create_directory(here / "shoot");
    writeBytes(here / "shoot.list", {'x'});
    const std::string stem = (here / "shoot").string();
    const std::pair<const char*, std::set<std::string>> values[] = {
        {"-r", {stem}},
        {"--recursive", {stem}},
        {"--base", {stem}},
        {"--files-from", {stem, stem + ".list"}},
        {"--report", {stem, stem + ".list"}},
    };
    for (const auto& [option, offers] : values)
        EXPECT_EQ(split(bashComplete(bash, {"convert", option, stem}), '\n'), offers) << option;
    EXPECT_EQ(bashComplete(bash, {"convert", "--report", "F"}), "\n");
    if (haveProgram("man")) {
        int status = -1;
        const std::string warnings = runCommand(
            "man --warnings -l " + shellQuote(man.string()) + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(warnings, "");
    }
}

// The package CPack makes from the build, in `dir`/out; empty (with a failure) when it fails.
std::filesystem::path buildDebianPackage(const TempDir& dir)
{
    int status = -1;
    const std::string log = runCommand(shellQuote(PELMORA_CPACK) + " -G DEB --config "
            + shellQuote(std::string(PELMORA_BUILD_DIR) + "/CPackConfig.cmake") + " -B "
            + shellQuote(dir / "out") + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << log;
    if (status == 0)
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
            if (entry.path().extension() == ".deb")
                return entry.path();
    ADD_FAILURE() << "no package: " << log;
    return {};
}

// Debian's own checker finds nothing it calls an error: the copyright file and changelog are
// there, the man page compressed, the maintainer a name and an address, every library linked
// to the C library.
TEST(DebianPackage, LintianFindsNoError)
{
    if (!haveProgram("dpkg-deb") || !haveProgram("dpkg-shlibdeps") || !haveProgram("lintian"))
        GTEST_SKIP() << "dpkg-deb, dpkg-shlibdeps or lintian is not installed";
    TempDir dir;
    const std::filesystem::path deb = buildDebianPackage(dir);
    ASSERT_FALSE(deb.empty());
    int status = -1;
    const std::string tags = runCommand("lintian --tag-display-limit 0 --no-cfg --fail-on error "
            + shellQuote(deb.string()) + " 2>&1",
        &status);
    EXPECT_EQ(tags.find("E: "), std::string::npos) << tags;
    EXPECT_EQ(status, 0) << tags;
    const std::string fields
        = runCommand("dpkg-deb -f " + shellQuote(deb.string()) + " Maintainer Description");
    EXPECT_TRUE(std::regex_search(fields, std::regex("Maintainer: [^<\n]+ <[^@>]+@[^>]+>\n")))
        << fields;
    EXPECT_NE(fields.find("JPEG, TIFF, WebP or AVIF"), std::string::npos) << fields;
}

TEST(DebianPackage, InstallsIntoAnEmptyRootAndRuns)
{
    if (!haveProgram("dpkg-deb") || !haveProgram("dpkg-shlibdeps"))
        GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed";
    TempDir dir;
    const std::filesystem::path deb = buildDebianPackage(dir);
    ASSERT_FALSE(deb.empty());

    const std::string fields
        = runCommand("dpkg-deb -f " + shellQuote(deb) + " Package Version Depends");
    EXPECT_NE(fields.find("Package: pelmora\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Version: " PELMORA_VERSION "\n"), std::string::npos) << fields;
    // Computed from what the executables and the plug-in link, not written by hand.
    for (const char* dependency :
        {"libc6", "libqt6widgets6", "libraw", "libtiff", "libjpeg62-turbo", "libmagick++"})
        EXPECT_NE(fields.find(dependency), std::string::npos) << dependency << " in " << fields;

    int status = -1;
    runCommand("dpkg-deb -x " + shellQuote(deb) + " " + shellQuote(dir / "root"), &status);
    ASSERT_EQ(status, 0);
    for (const char* module :
        {"rawlib.so", "pelmora_magick.so", "pelmora_formatlibs.so", "pelmora_xmp.so"})
        EXPECT_TRUE(std::filesystem::exists(dir / "root/usr" / PELMORA_INSTALL_PLUGINDIR / module))
            << module;
    expectCliWorks(dir / "root/usr/bin");
}

} // namespace
} // namespace pelmora::test
