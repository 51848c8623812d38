// pelmora-examples: writes sample pictures made by code, so the converter can be tried (and
// measured) on a machine that has no photographs: a synthetic camera RAW (DNG) and a JPEG.
//   pelmora-examples DIR             example_raw.dng and example_photo.jpg in DIR
//   pelmora-examples --dng W H FILE  one DNG of W x H pixels with an embedded preview
#include "tests/support/dng_builder.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace pelmora::test;

int parseSize(const char* text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text, text + std::char_traits<char>::length(text), value);
    if (ec != std::errc() || *end != '\0' || value < 16 || value > 20000)
        throw std::runtime_error(std::string("not a size from 16 to 20000: ") + text);
    return value;
}

DngSpec exampleScene(int width, int height)
{
    DngSpec design = standardScene(width, height);
    design.make = "Pelmora";
    design.model = "Example Camera";
    design.previewWidth = std::min(width, 1600);
    design.previewHeight
        = static_cast<int>(static_cast<long>(height) * design.previewWidth / width);
    return design;
}

void writeExampleFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    writeDng(folder / "example_raw.dng", exampleScene(1800, 1200));
    const int w = 1200, h = 800;
    std::vector<uint8_t> jpeg = encodeJpeg(renderScene(exampleScene(w, h), w, h), w, h, 92);
    std::ofstream out(folder / "example_photo.jpg", std::ios::binary);
    out.write(
        reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    if (!out)
        throw std::runtime_error("cannot write " + (folder / "example_photo.jpg").string());
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // An option where the folder belongs ("--help") is a question, not a folder to fill.
        if (argc == 2 && argv[1][0] != '-') {
            writeExampleFolder(argv[1]);
            return 0;
        }
        if (argc == 5 && std::string(argv[1]) == "--dng") {
            writeDng(argv[4], exampleScene(parseSize(argv[2]), parseSize(argv[3])));
            return 0;
        }
        std::fprintf(
            stderr, "Usage: pelmora-examples DIR | pelmora-examples --dng WIDTH HEIGHT FILE\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmora-examples: %s\n", e.what());
        return 1;
    }
}
