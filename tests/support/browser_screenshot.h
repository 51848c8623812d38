#pragma once

#include "tests/support/oriented_pictures.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::test {

// Headless Chromium as the judge of how a browser shows image files.

// True when Debian's `chromium` is installed.
bool haveChromium();

// One picture placed on the page at (x, y), at its own size.
struct PlacedImage {
    std::filesystem::path file;
    int x = 0;
    int y = 0;
};

// Shows the pictures on one white page of `width` x `height` CSS pixels (device scale 1) in a
// fresh Chromium profile under `workDir`, and answers the screenshot; empty when Chromium fails.
RgbPicture chromiumScreenshot(const std::vector<PlacedImage>& images, int width, int height,
    const std::filesystem::path& workDir);

} // namespace pelmora::test
