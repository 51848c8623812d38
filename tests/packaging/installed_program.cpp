/*
 * Installs the build into a temporary prefix and runs what landed there through shell commands,
 * judging it by printed text, exit status and the pictures it writes. An InstalledPrefix does the
 * install in its constructor and reports failure through `error` instead of throwing, so that
 * field needs checking before `prefix` is used. The functions below it take plain paths and share
 * no state, so they can be called in any order once the install has succeeded.
 */
#include "tests/packaging/installed_program.h"

#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pelmora::test {

namespace {

// The "P6 W H" header djpeg writes for a JPEG file: its size as decoded by libjpeg.
std::string decodedSize(const std::filesystem::path& jpeg)
{
    // Error output joins the stream, so if djpeg fails, the first words of its message take the
    // header's place and show up in the failed comparison. A greyscale JPEG would begin with P5,
    // so expecting P6 also checks for colour.
    std::istringstream pnm(runCommand("djpeg -pnm " + shellQuote(jpeg.string()) + " 2>&1"));
    std::string magic, width, height;
    pnm >> magic >> width >> height;
    return magic + " " + width + " " + height;
}

} // namespace

// Members are initialised in declaration order, so `dir` has to stay declared before `prefix`,
// which is built from it.
InstalledPrefix::InstalledPrefix()
    : prefix(dir / "prefix")
{
    int status = -1;
    // DESTDIR would send the files elsewhere.
    const std::string out = runCommand("env -u DESTDIR " + shellQuote(PELMORA_CMAKE) + " --install "
            + shellQuote(PELMORA_BUILD_DIR) + " --prefix " + shellQuote(prefix.string()) + " 2>&1",
        &status);
    // An empty `error` means success, so a failure that printed nothing still needs some text
    // here.
    if (status != 0)
        error = out.empty() ? "no output" : out;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectCliWorks(const std::filesystem::path& bin)
{
    const std::string cli = shellQuote((bin / "pelmora-cli").string());
    int status = -1;
    EXPECT_EQ(
        runCommand("cd / && " + cli + " --version", &status), "pelmora-cli " PELMORA_VERSION "\n");
    EXPECT_EQ(status, 0);

    TempDir work;
    std::filesystem::create_directory(work / "out");
    writeDng(work / "camera.dng", standardScene(64, 48));
    writeBytes(work / "photo.jpg", makeJpeg(16, 8, 200, 100, 50));
    writePng(work / "drawing.png", 3, 2, 3, std::vector<uint8_t>(18, 128), {});
    const std::string log = runCommand("cd / && " + cli + " convert --output "
            + shellQuote((work / "out").string()) + " " + shellQuote((work / "camera.dng").string())
            + " " + shellQuote((work / "photo.jpg").string()) + " "
            + shellQuote((work / "drawing.png").string()) + " 2>&1",
        &status);
    // The log holds error output too, so the search below also sees complaints the tool printed
    // there.
    EXPECT_EQ(status, 0) << log;
    // The RAW file and the PNG convert only when the plug-in and the ImageMagick module were
    // found from the installed executable.
    EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
    EXPECT_EQ(decodedSize(work / "out/camera_Pm.jpg"), "P6 64 48") << log;
    EXPECT_EQ(decodedSize(work / "out/photo_Pm.jpg"), "P6 16 8") << log;
    EXPECT_EQ(decodedSize(work / "out/drawing_Pm.jpg"), "P6 3 2") << log;
}

std::string runInstalledGui(const std::filesystem::path& bin, const std::filesystem::path& home,
    const std::string& locale, const std::string& language)
{
    // LC_ALL and LANGUAGE are set outright and the inherited LANG and LC_MESSAGES dropped, so the
    // tester's own language cannot leak in. Error output is discarded to keep warnings out of the
    // returned description.
    return runCommand("cd / && env -u LC_MESSAGES -u LANG HOME=" + shellQuote(home.string())
        + " XDG_CONFIG_HOME=" + shellQuote((home / "config").string()) + " LC_ALL="
        + shellQuote(locale) + " LANGUAGE=" + shellQuote(language) + " QT_QPA_PLATFORM=offscreen "
        + shellQuote((bin / "pelmora").string()) + " --describe 2>/dev/null");
}

std::string bashComplete(const std::filesystem::path& script, const std::vector<std::string>& words)
{
    // The `_` fills $0, which makes the script $1; after the shift only the words remain. For the
    // words "convert" and "--o", COMP_WORDS has three entries and COMP_CWORD is 2, the index of
    // "--o".
    std::string command = "bash -c 'source \"$1\"; shift; COMP_WORDS=(pelmora-cli \"$@\"); "
                          "COMP_CWORD=$#; _pelmora_cli; printf \"%s\\n\" \"${COMPREPLY[@]}\"' _ "
        + shellQuote(script.string());
    for (const std::string& word : words)
        command += " " + shellQuote(word);
    return runCommand(command);
}

} // namespace pelmora::test
