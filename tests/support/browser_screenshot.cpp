/*
 * Lets Chromium render image files and hands the result back as pixels. The pictures are placed on
 * a generated page, the browser runs once without a window to photograph it, and ImageMagick's
 * reading of the PNG is the answer. Page, profile and screenshot all lie in the caller's work
 * folder.
 */
#include "tests/support/browser_screenshot.h"

#include "tests/support/test_paths.h"

#include <fstream>

namespace pelmora::test {

namespace {

// Nothing from the network, no first-run or background work, no GPU: the page and its local
// pictures only.
const char* const kChromiumOptions
    = " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
      " --disable-background-networking --disable-component-update --disable-sync"
      " --hide-scrollbars --force-device-scale-factor=1 --force-color-profile=srgb"
      " --run-all-compositor-stages-before-draw";

std::string fileUrl(const std::filesystem::path& path)
{
    // A file URL needs an absolute path, while the caller may pass a relative one.
    return "file://" + std::filesystem::absolute(path).string();
}

void writePage(const std::filesystem::path& page, const std::vector<PlacedImage>& images)
{
    // The stream closes when the function returns, so the page is complete on disk before the
    // browser starts.
    std::ofstream out(page);
    out << "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0;background:#fff}"
           "img{position:absolute;image-rendering:pixelated}</style></head><body>\n";
    for (const PlacedImage& image : images)
        out << "<img style=\"left:" << image.x << "px;top:" << image.y << "px\" src=\""
            << fileUrl(image.file) << "\">\n";
    out << "</body></html>\n";
}

} // namespace

bool haveChromium()
{
    return haveProgram("chromium");
}

RgbPicture chromiumScreenshot(const std::vector<PlacedImage>& images, int width, int height,
    const std::filesystem::path& workDir)
{
    const std::filesystem::path page = workDir / "page.html";
    const std::filesystem::path png = workDir / "screenshot.png";
    const std::filesystem::path profile = workDir / "profile";
    std::filesystem::create_directories(profile);
    writePage(page, images);
    int status = 0;
    runCommand("chromium" + std::string(kChromiumOptions) + " --user-data-dir="
            + shellQuote(profile.string()) + " --window-size=" + std::to_string(width) + ","
            + std::to_string(height) + " --screenshot=" + shellQuote(png.string()) + " "
            + shellQuote(fileUrl(page)) + " >/dev/null 2>&1",
        &status);
    // A zero exit status alone does not prove that a picture was written, so the file is checked
    // too.
    if (status != 0 || !std::filesystem::exists(png))
        return RgbPicture {};
    return magickPixels(png);
}

} // namespace pelmora::test
