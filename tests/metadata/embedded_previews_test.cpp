// Previews that came with a file and are dropped when the picture changes.
#include "metadata/embedded_previews.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_orientation.h"

#include <gtest/gtest.h>

using namespace pelmora;

namespace {

// Checks that dropping embedded previews removes the stored copies of the picture and keeps other
// metadata, and that an orientation can be rewritten inside an XMP packet. Small helpers build the
// input from the inside out: a resource, a Photoshop block holding resources, then a JPEG marker
// in the record. The drop works on the record in place, so the tests compare the markers left over
// byte for byte. The block filter is also called directly, where an empty result means the block
// could not be parsed.
std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The zero belongs to the signature: "Photoshop 3.0" becomes 14 bytes, so the first resource of a
// block starts at offset 14.
std::vector<uint8_t> withZero(const std::string& s)
{
    std::vector<uint8_t> v = bytesOf(s);
    v.push_back(0);
    return v;
}

// One 8BIM resource: id, empty name, size, data padded to even.
std::vector<uint8_t> resource(uint16_t id, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> r = bytesOf("8BIM");
    // The size field holds the length without padding: 41 data bytes are announced as 41 although
    // 42 are written.
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (uint8_t b : {uint8_t(id >> 8), uint8_t(id), uint8_t(0), uint8_t(0), uint8_t(n >> 24),
             uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)})
        r.push_back(b);
    r.insert(r.end(), data.begin(), data.end());
    // The header is 4 + 2 + 2 + 4 = 12 bytes, so the parity of the whole resource is that of its
    // data.
    if (r.size() % 2)
        r.push_back(0);
    return r;
}

std::vector<uint8_t> photoshop(std::initializer_list<std::vector<uint8_t>> resources)
{
    std::vector<uint8_t> block = withZero("Photoshop 3.0");
    for (const auto& r : resources)
        block.insert(block.end(), r.begin(), r.end());
    return block;
}

void add(TIOParamsVals& p, uint8_t marker, const std::vector<uint8_t>& data)
{
    p.JPEG_SavedMarkers.AddMarker(marker, data.data(), data.size());
}

TEST(EmbeddedPreviews, OnlyTheCopiesOfThePictureGo)
{
    const auto iptc = resource(0x0404, {0x1C, 2, 5, 0, 3, 'C', 'a', 't'});
    const auto thumbnail = resource(0x040C, std::vector<uint8_t>(41, 0xAB));
    const auto oldThumbnail = resource(0x0409, std::vector<uint8_t>(8, 0xCD));
    auto jfxx = withZero("JFXX");
    jfxx.push_back(0x10);
    auto jfifNoThumbnail = withZero("JFIF");
    // The last two zeros are the thumbnail's width and height. This JFIF segment holds no picture
    // and has to survive, unlike the JFXX one with the same marker type.
    jfifNoThumbnail.insert(jfifNoThumbnail.end(), {1, 2, 1, 0, 72, 0, 72, 0, 0});
    const auto icc = withZero("ICC_PROFILE");

    TIOParamsVals p;
    p.EXIF_Thumbnail = std::make_unique<TIEBitmap>(16, 12, TIEPixelFormat::ie24RGB);
    add(p, 0xE0, jfxx);
    add(p, 0xE0, jfifNoThumbnail);
    add(p, 0xE2, icc);
    add(p, 0xE2, withZero("FPXR"));
    add(p, 0xED, photoshop({iptc, thumbnail, oldThumbnail}));
    // Nothing but a thumbnail is in this block, so the whole marker goes instead of leaving a bare
    // signature behind.
    add(p, 0xED, photoshop({thumbnail}));
    add(p, 0xFE, bytesOf("a comment"));
    IEDropEmbeddedPreviews(p);

    // The bitmap object stays in place and is emptied; the pointer does not become null.
    EXPECT_TRUE(p.EXIF_Thumbnail->IsEmpty());
    const TIEMarkerList& m = p.JPEG_SavedMarkers;
    // Of seven markers the JFXX, the FPXR and the second Photoshop one are gone. The rest keep
    // their order, and the first Photoshop block is rebuilt with the 0x0404 resource alone.
    ASSERT_EQ(m.GetCount(), 4);
    EXPECT_EQ(m.GetMarkerBytes(0), jfifNoThumbnail);
    EXPECT_EQ(m.GetMarkerBytes(1), icc);
    EXPECT_EQ(m.GetMarkerType(2), 0xED);
    EXPECT_EQ(m.GetMarkerBytes(2), photoshop({iptc}));
    EXPECT_EQ(m.GetMarkerType(3), 0xFE);
}

TEST(EmbeddedPreviews, APhotoshopBlockThatDoesNotParseIsKeptAsItIs)
{
    const auto thumbnail = resource(0x040C, std::vector<uint8_t>(20, 1));
    auto truncated = photoshop({thumbnail});
    // The block has 14 + 12 + 20 = 46 bytes. With 40 left, the resource announces 20 data bytes
    // but only 14 follow.
    truncated.resize(truncated.size() - 6);
    auto foreign = photoshop({thumbnail});
    foreign[14] = 'X'; // not an 8BIM resource
    for (const auto& block : {truncated, foreign, bytesOf("Adobe_CM")}) {
        EXPECT_FALSE(IEPhotoshopBlockWithoutThumbnails(block).has_value());
        TIOParamsVals p;
        add(p, 0xED, block);
        IEDropEmbeddedPreviews(p);
        ASSERT_EQ(p.JPEG_SavedMarkers.GetCount(), 1);
        EXPECT_EQ(p.JPEG_SavedMarkers.GetMarkerBytes(0), block);
    }
}

TEST(EmbeddedPreviews, AnUnpaddedLastResourceStaysWhole)
{
    auto odd = resource(0x0404, {0x1C, 2, 5, 0, 1, 'X'});
    odd.pop_back(); // some writers leave out the last pad byte
    const auto block = photoshop({resource(0x040C, {1, 2, 3, 4}), odd});
    const auto kept = IEPhotoshopBlockWithoutThumbnails(block);
    ASSERT_TRUE(kept.has_value());
    // The signature stays and the 0x040C resource in front is cut out; the bytes of the other one
    // are unchanged.
    auto expected = withZero("Photoshop 3.0");
    expected.insert(expected.end(), odd.begin(), odd.end());
    EXPECT_EQ(*kept, expected);
}

TEST(XmpOrientation, EveryFormOfTheTiffPropertyIsSet)
{
    struct Case {
        const char* packet;
        const char* expected;
    };
    // The property is found through the namespace bound to its prefix, so "t" works as well as
    // "tiff", as attribute or element and with either quote. Comparing whole packets also proves
    // that nothing but the digit changes.
    const Case cases[] = {
        {R"(<rdf:Description xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="6"/>)",
            R"(<rdf:Description xmlns:tiff="http://ns.adobe.com/tiff/1.0/" tiff:Orientation="1"/>)"},
        {R"(<x xmlns:t='http://ns.adobe.com/tiff/1.0/'><t:Orientation>8</t:Orientation></x>)",
            R"(<x xmlns:t='http://ns.adobe.com/tiff/1.0/'><t:Orientation>1</t:Orientation></x>)"},
        // Another schema's property of the same name is not the picture's orientation.
        {R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:o="urn:other" o:Orientation="6" tiff:Orientation='3'/>)",
            R"(<x xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:o="urn:other" o:Orientation="6" tiff:Orientation='1'/>)"},
        {R"(<x tiff:Orientation="6"/>)", R"(<x tiff:Orientation="6"/>)"}, // prefix never bound
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmpWithOrientation(c.packet, 1), c.expected) << c.packet;
}

} // namespace
