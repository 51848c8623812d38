// A source whose XMP is longer than one JPEG segment (an edited file's long list of document
// ancestors) converts to JPEG as extended XMP, and that JPEG converts on to every format with
// its XMP whole; exiftool reads the lists back.
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

// Follows one oversized XMP packet through two conversions. ancestorList makes the ids joined by
// '|', packetWith wraps them as list items, and exiftool puts the packet into a small TIFF made by
// ImageMagick. That TIFF is converted to JPEG, and the JPEG to JPEG, TIFF and WebP. After each
// step exiftool joins the list with the same '|', so its answer can be compared with the original
// string as a whole.
const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// exiftool reads at most 1000 items of a list without -m; 990 of these make about 100 KB.
std::string ancestorList()
{
    std::string list;
    for (int i = 0; i < 990; ++i) {
        char id[128];
        // Each id takes 85 characters, well within the buffer, and the decimal i in it makes every
        // id different, so a lost or swapped item changes the joined list.
        std::snprintf(id, sizeof id,
            "xmp.did:%08X-1111-2222-3333-%012d/adobe:docid:photoshop:%08X-4444-5555", i * 7919, i,
            i * 104729);
        list += (list.empty() ? "" : "|") + std::string(id);
    }
    return list;
}

std::string packetWith(const std::string& list)
{
    std::string items;
    // The last item has no '|' after it, so find's npos is cut to the list's size and the next
    // start lies past the end. For "a|b" the items are [0,1) and [2,3), then at is 4 and the loop
    // stops.
    for (size_t at = 0, end = 0; at <= list.size(); at = end + 1) {
        end = std::min(list.find('|', at), list.size());
        items += "  <rdf:li>" + list.substr(at, end - at) + "</rdf:li>\n";
    }
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
           " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmp:CreatorTool='Editor 7.0'>\n"
           "<photoshop:DocumentAncestors><rdf:Bag>\n"
        + items
        + "</rdf:Bag></photoshop:DocumentAncestors>\n"
          "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

std::string convert(const std::string& options, const fs::path& out, const fs::path& source)
{
    int status = 0;
    const std::string log = runCommand(kCli + " convert " + options + " --output "
            + shellQuote(out.string()) + " " + shellQuote(source.string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << log;
    return log;
}

struct NextStep {
    const char* options;
    const char* output;
    std::map<std::string, std::string> more; // values besides the list and the tool
};

TEST(ExtendedXmp, LongSourceXmpGoesToJpegAndOnWhole)
{
    if (!haveProgram("exiftool") || !haveProgram("convert"))
        GTEST_SKIP() << "exiftool and ImageMagick are needed";
    TempDir dir;
    const std::string list = ancestorList();
    const std::string packet = packetWith(list);
    // A JPEG segment's length field has 16 bits, so a packet above 65536 bytes cannot fit in one.
    // With a shorter list the test would pass without touching extended XMP.
    ASSERT_GT(packet.size(), 65536u);
    std::ofstream(dir / "long.xmp", std::ios::binary) << packet;
    const fs::path source = dir / "edited.tif";
    int status = 0;
    runCommand("convert -size 32x24 xc:gray " + shellQuote(source.string()), &status);
    ASSERT_EQ(status, 0);
    runCommand("exiftool -q -overwrite_original '-xmp<=" + (dir / "long.xmp").string() + "' "
            + shellQuote(source.string()),
        &status);
    ASSERT_EQ(status, 0);
    const std::map<std::string, std::string> whole
        = {{"DocumentAncestors", list}, {"CreatorTool", "Editor 7.0"}};
    // The source has no creator, so comparing whole maps also fails if a conversion adds one
    // unasked.
    const std::vector<std::string> tags
        = {"XMP-photoshop:DocumentAncestors", "XMP-xmp:CreatorTool", "XMP-dc:Creator"};
    // Shows that the source itself holds the full list, so a later mismatch is due to the
    // conversion.
    ASSERT_EQ(exiftoolValues(source, tags, "-sep '|'"), whole);

    convert("--format jpg", dir / "jpeg", source);
    const fs::path jpeg = dir / "jpeg" / "edited_Pm.jpg";
    EXPECT_EQ(exiftoolValues(jpeg, tags, "-sep '|'"), whole);

    const NextStep steps[] = {
        {"--format jpg --author 'Kim Sajin'", "edited_Pm_Pm.jpg", {{"Creator", "Kim Sajin"}}},
        {"--format tif", "edited_Pm_Pm.tif", {}},
        {"--format webp", "edited_Pm_Pm.webp", {}},
    };
    for (const NextStep& step : steps) {
        SCOPED_TRACE(step.options);
        // Each step gets its own output directory. The names carry _Pm twice because the input,
        // edited_Pm.jpg, already has the suffix from the first conversion.
        const fs::path out = dir / (std::string("from-jpeg-") + step.output);
        convert(step.options, out, jpeg);
        std::map<std::string, std::string> expected = whole;
        expected.insert(step.more.begin(), step.more.end());
        EXPECT_EQ(exiftoolValues(out / step.output, tags, "-sep '|'"), expected);
    }
}

} // namespace
