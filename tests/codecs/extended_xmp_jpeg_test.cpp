// XMP packets too long for one JPEG segment are written as extended XMP: a main packet naming
// its extension by MD5 digest, and the extension spread over further APP1 blocks. exiftool must
// read every property back whole, exiv2 must read the main packet, and md5sum must agree with
// the digest the main packet announces.
#include "codecs/jpeg_writer.h"
#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace pelmora {
namespace {

using namespace pelmora::test;

// Both identifiers are compared and skipped with their terminating zero, so sizeof (29 here, 35
// for the extension) is the length each takes up in a block.
constexpr char kMainId[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kExtensionId[] = "http://ns.adobe.com/xmp/extension/";

// The attributes go inside the rdf:Description start tag, so each one must begin with a space and
// must not hold a single quote. The elements become its children, and the padding lands between
// the closing x:xmpmeta tag and the packet trailer, where it carries no property.
std::string packet(
    const std::string& attributes, const std::string& elements, const std::string& padding = "")
{
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           "<rdf:Description rdf:about='uuid:source-subject'"
           " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
           " xmlns:dc='http://purl.org/dc/elements/1.1/'"
           " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
        + attributes + ">\n" + elements + "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n" + padding
        + "<?xpacket end='w'?>";
}

// Each id is built from its index, so a lost, repeated or swapped item changes the joined list. An
// id is 85 characters long, well inside the buffer; with its rdf:li tags and line break it takes
// 105 bytes, so 990 of them make about 104,000 bytes.
std::vector<std::string> ancestors(int count)
{
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        char id[128];
        std::snprintf(id, sizeof id,
            "xmp.did:%08X-1111-2222-3333-%012d/adobe:docid:photoshop:%08X-4444-5555", i * 7919, i,
            i * 104729);
        ids.push_back(id);
    }
    return ids;
}

// The name must carry a prefix that packet() declares, such as photoshop:, or the XML would not be
// well formed. Items are inserted unescaped.
std::string bag(const char* name, const std::vector<std::string>& items)
{
    std::string text = std::string("<") + name + "><rdf:Bag>\n";
    for (const std::string& item : items)
        text += "  <rdf:li>" + item + "</rdf:li>\n";
    return text + "</rdf:Bag></" + name + ">\n";
}

// Cycles through seven letters from the given one: 'a' gives a to g, 'h' gives h to n and 'o'
// gives o to u. The three long texts thus share no letter, and a value mixed up with another
// cannot compare equal.
std::string longText(char letter, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>(letter + i % 7);
    return text;
}

// Mirrors the list output asked of exiftool with -sep '|'. No item may be empty or contain the
// separator, or the joined text would be ambiguous.
std::string join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "|") + item;
    return text;
}

struct SplitCase {
    const char* label;
    std::string packet;
    std::map<std::string, std::string> expected; // exiftool's tag and value (lists joined by |)
    bool extended;                               // extension blocks expected
};

std::vector<SplitCase> splitCases()
{
    // exiftool reads at most 1000 items of a list without -m.
    const std::vector<std::string> ids = ancestors(990);
    // Each text alone would fit one segment; only their sum of 69,000 bytes goes over the limit,
    // so the split has to fall between properties.
    const std::string a = longText('a', 24000), b = longText('h', 23000), c = longText('o', 22000);
    return {
        {"an editor's document ancestors",
            packet(" xmp:CreatorTool='Editor 7.0' photoshop:City='Busan'",
                bag("photoshop:DocumentAncestors", ids)),
            {{"XMP-photoshop:DocumentAncestors", join(ids)}, {"XMP-xmp:CreatorTool", "Editor 7.0"},
                {"XMP-photoshop:City", "Busan"}, {"XMP-rdf:About", "uuid:source-subject"}},
            true},
        {"several long texts",
            packet(" photoshop:Instructions='" + a + "' photoshop:Headline='" + b
                    + "' photoshop:Credit='" + c + "' xmp:Label='Red'",
                ""),
            {{"XMP-photoshop:Instructions", a}, {"XMP-photoshop:Headline", b},
                {"XMP-photoshop:Credit", c}, {"XMP-xmp:Label", "Red"}},
            true},
        {"long only by its padding",
            packet(" xmp:CreatorTool='Editor 7.0'", "", std::string(70000, ' ') + "\n"),
            {{"XMP-xmp:CreatorTool", "Editor 7.0"}, {"XMP-rdf:About", "uuid:source-subject"}},
            false},
    };
}

// The skip must not exceed the block's size; startsWith() has already guaranteed that for the
// identifier itself.
std::string blockText(const JpegMarker& marker, size_t skip)
{
    return std::string(marker.data.begin() + static_cast<std::ptrdiff_t>(skip), marker.data.end());
}

// Comparing one byte more than strlen includes the terminating zero, and the size test makes sure
// that byte exists. A longer identifier with the same beginning therefore does not match.
bool startsWith(const JpegMarker& marker, const char* id)
{
    return marker.code == 0xE1 && marker.data.size() > std::strlen(id)
        && std::memcmp(marker.data.data(), id, std::strlen(id) + 1) == 0;
}

// Big-endian, as JPEG stores numbers: 00 01 11 70 gives 70000. The bytes are widened before
// shifting so that a top byte of 0x80 or more stays out of a sign bit. The caller ensures that
// four bytes exist at the position.
uint32_t be32(const std::vector<uint8_t>& data, size_t at)
{
    return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16)
        | (uint32_t(data[at + 2]) << 8) | data[at + 3];
}

struct WrittenXmp {
    std::vector<std::string> mains;
    std::string extension; // put together from its parts by their offsets
    std::string guid;      // as the extension blocks name it
    size_t extensionBlocks = 0;
};

WrittenXmp writtenXmp(const std::filesystem::path& file)
{
    WrittenXmp written;
    // After the identifier come 32 digest characters, the full extension length and this part's
    // offset, four bytes each: 35 + 32 + 8 = 75 bytes before the text.
    const size_t header = sizeof kExtensionId + 32 + 8;
    for (const JpegMarker& marker : jpegMarkers(readFile(file))) {
        // A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the data.
        EXPECT_LE(marker.data.size(), 65533u);
        if (startsWith(marker, kMainId))
            written.mains.push_back(blockText(marker, sizeof kMainId));
        if (!startsWith(marker, kExtensionId))
            continue;
        ++written.extensionBlocks;
        written.guid = blockText(marker, sizeof kExtensionId).substr(0, 32);
        // Every block repeats the full length, so after the first one this changes nothing.
        // Stretches that no part fills stay zero bytes and make the digest comparison fail.
        written.extension.resize(be32(marker.data, sizeof kExtensionId + 32));
        const uint32_t offset = be32(marker.data, sizeof kExtensionId + 36);
        const std::string part = blockText(marker, header);
        EXPECT_LE(offset + part.size(), written.extension.size());
        written.extension.replace(offset, part.size(), part);
    }
    return written;
}

std::string md5sum(const std::string& bytes)
{
    TempDir dir;
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before md5sum reads it.
    std::ofstream(dir / "extension", std::ios::binary) << bytes;
    std::string sum = runCommand("md5sum " + shellQuote((dir / "extension").string()));
    // md5sum prints 32 lower-case digits and then the file name; the digest in the blocks is
    // expected in upper case.
    sum = sum.substr(0, 32);
    for (char& c : sum)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sum;
}

// The value exiv2 -Pkv prints for `key` (key, spaces, value on one line).
std::string exiv2Value(const std::string& listing, const std::string& key)
{
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // The added space keeps a longer key that begins with this one from matching.
        if (!line.starts_with(key + " "))
            continue;
        const size_t value = line.find_first_not_of(' ', key.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return "(absent)";
}

void saveWithXmp(const std::filesystem::path& file, const std::string& xmp)
{
    TIEBitmap bitmap = gradientBitmap(48, 32);
    TIOParamsVals params;
    params.XMP_INFO = xmp;
    TProgressRec progress;
    SaveToFileJpeg(file.string(), bitmap, params, progress);
}

TEST(ExtendedXmpJpeg, LongPacketsAreSplitAndReadBackWhole)
{
    if (!haveProgram("exiftool") || !haveProgram("exiv2") || !haveProgram("md5sum"))
        GTEST_SKIP() << "exiftool, exiv2 and md5sum are needed";
    for (const SplitCase& c : splitCases()) {
        SCOPED_TRACE(c.label);
        // Guards the cases themselves: a packet that fitted one segment would test nothing here.
        ASSERT_GT(c.packet.size(), 65536u);
        TempDir dir;
        const auto file = dir / "long.jpg";
        ASSERT_NO_THROW(saveWithXmp(file, c.packet));
        const WrittenXmp written = writtenXmp(file);
        ASSERT_EQ(written.mains.size(), 1u);
        std::vector<std::string> tags;
        for (const auto& [tag, value] : c.expected)
            tags.push_back(tag);
        // The results are keyed by bare tag name, so XMP-photoshop:City becomes City. Within one
        // case no two tags may differ in their group alone.
        std::map<std::string, std::string> wanted;
        for (const auto& [tag, value] : c.expected)
            wanted[tag.substr(tag.find(':') + 1)] = value;
        EXPECT_EQ(exiftoolValues(file, tags, "-sep '|'"), wanted);
        EXPECT_EQ(exiftoolValidationIssues(file), std::set<std::string>());
        const std::string exiv2 = runCommand("exiv2 -q -Pkv " + shellQuote(file.string()));
        // 70,000 spaces cannot fit a single block, so passing here means that the padding was cut
        // and not moved to an extension.
        if (!c.extended) {
            EXPECT_EQ(written.extensionBlocks, 0u);
            EXPECT_EQ(exiv2.find("HasExtendedXMP"), std::string::npos);
            continue;
        }
        EXPECT_GE(written.extensionBlocks, 1u);
        EXPECT_EQ(written.guid, md5sum(written.extension));
        EXPECT_EQ(exiv2Value(exiv2, "Xmp.xmpNote.HasExtendedXMP"), written.guid);
        // What stayed in the main packet is read from it alone.
        EXPECT_NE(exiv2.find("uuid:source-subject"), std::string::npos);
    }
}

TEST(ExtendedXmpJpeg, APacketThatCannotBeReadIsRefusedWithItsLength)
{
    TempDir dir;
    // The x:xmpmeta element is never closed, so the text is not well-formed XML. It is 31 + 70,000
    // bytes long, and the message must contain "70031 bytes".
    const std::string garbage = "<?xpacket begin=''?><x:xmpmeta>" + std::string(70000, 'z');
    try {
        saveWithXmp(dir / "bad.jpg", garbage);
        FAIL() << "an unreadable long packet was written";
    } catch (const PelmoraError& error) {
        EXPECT_EQ(error.code(), ErrorCode::TooLarge);
        EXPECT_NE(std::string(error.what()).find(std::to_string(garbage.size()) + " bytes"),
            std::string::npos)
            << error.what();
    }
    // A refusal must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));
}

} // namespace
} // namespace pelmora
