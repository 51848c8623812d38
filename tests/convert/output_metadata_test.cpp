// The metadata step of a conversion, judged by exiftool, exiv2 and ImageMagick: the user's
// fields in EXIF, XMP and IPTC (Korean included), the source's values where the user gave
// none, and "EXIF 삭제" leaving only the colour profile.
#include "convert/output_metadata.h"

#include "imaging/image_io.h"
#include "metadata/io_params_vals.h"
#include "tests/support/camera_exif.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/exiftool_json.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace pelmora::test {
namespace {

using Tags = std::map<std::string, std::string>;

// Builds one JPEG segment. The length field counts its own two bytes but not the marker, so 300
// bytes of data give 302, written as 01 2E. Data must stay within 65533 bytes, since higher bits
// of the length are dropped.
std::vector<uint8_t> segment(uint8_t marker, const std::string& data)
{
    std::vector<uint8_t> out {
        0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Writes value with the most significant byte first, so be(9, 2) gives 00 09. The IPTC lengths
// below need this order.
std::string be(size_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// Title and creator are fields the user can replace, while the city has no counterpart among the
// user's fields. That lets the tests tell a merged packet from one written anew.
const std::string kOldXmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description rdf:about='' "
                            "xmlns:dc='http://purl.org/dc/elements/1.1/' "
                            "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
                            "photoshop:City='Seoul'><dc:title><rdf:Alt><rdf:li "
                            "xml:lang='x-default'>Old title</rdf:li></rdf:Alt></dc:title>"
                            "<dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq>"
                            "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>"
                            "<?xpacket end='w'?>";

// A camera JPEG that also has XMP, IPTC (one record in Latin-1, as old writers stored it), a
// comment and an sRGB profile.
std::filesystem::path writeSource(const TempDir& dir)
{
    // The EXIF block comes from the camera fixture; the other segments are built by hand below and
    // spliced in behind it.
    std::vector<uint8_t> jpeg = jpegWithExifBlock(CameraExif {}.tiff());
    // Each IPTC record is 1C 02, the record's number, a two-byte length and the text: 5 is the
    // title with 9 bytes, 5A (90) the city with 8. The literal is split after \xE9 because the "a"
    // that follows would otherwise be read as another hex digit.
    const std::string sets = std::string("\x1C\x02\x05", 3) + be(9, 2) + "Old title"
        + std::string("\x1C\x02\x5A", 3) + be(8, 2) + "Montr\xE9" + "al";
    // The explicit length of 22 keeps the NUL bytes inside the literal: 14 for the signature with
    // its NUL, 8 for the resource header. The stored size is that of the records alone, here 27,
    // and a zero byte follows because a resource is padded to an even length.
    const std::string iptc = std::string("Photoshop 3.0\0"
                                         "8BIM\x04\x04\0\0",
                                 22)
        + be(sets.size(), 4) + sets + (sets.size() % 2 ? std::string(1, '\0') : "");
    const std::vector<uint8_t> srgb = littleCmsSrgbProfile();
    // The two 01 bytes say chunk 1 of 1, so the whole profile has to fit in a single segment.
    const std::string icc
        = std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(srgb.begin(), srgb.end());
    std::vector<uint8_t> more;
    for (const auto& s :
        {segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + kOldXmp),
            segment(0xE2, icc), segment(0xED, iptc), segment(0xFE, "a camera comment")})
        more.insert(more.end(), s.begin(), s.end());
    // After the EXIF block, which the JPEG reader looks for first.
    const size_t afterExif = 4 + ((size_t(jpeg[4]) << 8) | jpeg[5]);
    // The EXIF segment is taken to follow the two-byte start marker directly. Its length, in bytes
    // 4 and 5, counts from byte 4 on, so 4 plus that length is the first byte after the segment.
    jpeg.insert(jpeg.begin() + long(afterExif), more.begin(), more.end());
    const auto path = dir / "camera.jpg";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the path is returned and read.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return path;
}

// The source converted with `fields`, as JPEG and as LZW TIFF.
std::vector<std::filesystem::path> convert(
    const TempDir& dir, bool dropExif, const UserExifFields& fields)
{
    std::vector<std::filesystem::path> out;
    for (const char* extension : {".jpg", ".tif"}) {
        // Every output starts from a newly written and loaded source, so nothing changed for the
        // JPEG carries over into the TIFF.
        TImageIO io;
        EXPECT_TRUE(io.LoadFromFile(writeSource(dir).string())) << io.LastError();
        // Params carries the metadata from the load to the save, so this step has to come between
        // the two.
        applyOutputMetadata(io.Params(), dropExif, fields);
        out.push_back(dir / (std::string("out") + extension));
        if (std::string(extension) == ".jpg") {
            io.Params().JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
            io.SaveToFileJpeg(out.back().string());
        } else {
            applyTiffCompressionIndex(io.Params(), 5);
            io.SaveToFileTIFF(out.back().string());
        }
    }
    return out;
}

// Reads all files in one exiftool call, so the results come back in the order of the arguments,
// and the tests can pair them by index. The -G1 option gives the group names used as keys, such as
// IFD0 or XMP-dc, and -sep joins list values with a comma and a space.
std::vector<Tags> exiftool(const std::vector<std::filesystem::path>& files)
{
    std::string command = "exiftool -j -a -G1 -sep \", \" -charset iptc=utf8";
    for (const auto& f : files)
        command += " " + shellQuote(f.string());
    return parseExiftoolFiles(runCommand(command + " 2>/dev/null"));
}

// Skipping in SetUp keeps the test body from running when a tool is missing. A new fixture is made
// for each test, so each has its own folder.
class OutputMetadata : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"exiftool", "exiv2", "identify"})
            if (!haveProgram(tool))
                GTEST_SKIP() << tool << " not installed";
    }
    TempDir m_dir;
};

TEST_F(OutputMetadata, UserFieldsReachExifXmpAndIptcInAnyScript)
{
    const auto outputs
        = convert(m_dir, false, {"(c) 김사진", "김작가", "제목", "주제", "산; 바다, sea", "메모"});
    const std::vector<Tags> read = exiftool(outputs);
    // Checked with ASSERT because the loop indexes read by the position of each output.
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i].filename().string());
        const Tags& tags = read[i];
        const std::pair<const char*, const char*> kExpected[] = {
            {"IFD0:Copyright", "(c) 김사진"},
            {"IFD0:XPAuthor", "김작가"},
            {"IFD0:XPTitle", "제목"},
            {"IFD0:Artist", "김작가"},
            {"IFD0:ImageDescription", "주제"},
            {"ExifIFD:UserComment", "메모"},
            {"XMP-dc:Rights", "(c) 김사진"},
            {"XMP-dc:Creator", "김작가"},
            {"XMP-dc:Title", "제목"},
            {"XMP-dc:Description", "주제"},
            {"XMP-dc:Subject", "산, 바다, sea"},
            {"XMP-exif:UserComment", "메모"},
            {"XMP-photoshop:City", "Seoul"}, // the rest of the source's packet stays
            {"IPTC:CodedCharacterSet", "UTF8"},
            {"IPTC:CopyrightNotice", "(c) 김사진"},
            {"IPTC:By-line", "김작가"},
            {"IPTC:ObjectName", "제목"},
            {"IPTC:Caption-Abstract", "주제"},
            {"IPTC:Keywords", "산, 바다, sea"},
            {"IPTC:City", "Montréal"}, // Latin-1 of old, UTF-8 now that the marker says so
            {"ExifIFD:LensModel", "EF50mm f/1.8"},
        };
        // A missing tag is reported as "(none)" beside its name, where at() alone would throw and
        // hide the remaining tags.
        for (const auto& [tag, value] : kExpected)
            EXPECT_EQ(tags.count(tag) ? tags.at(tag) : "(none)", value) << tag;
        const std::string quoted = shellQuote(outputs[i].string());
        // A second reader guards against text that only exiftool would decode. The line break in
        // each pattern makes sure the value ends there.
        const std::string exiv2 = runCommand("exiv2 -Pkv " + quoted + " 2>/dev/null");
        EXPECT_TRUE(std::regex_search(exiv2, std::regex("Iptc.Application2.ObjectName +제목\n")))
            << exiv2;
        EXPECT_TRUE(std::regex_search(exiv2, std::regex("Xmp.dc.creator +김작가\n")));
        EXPECT_TRUE(
            std::regex_search(exiv2, std::regex("Exif.Photo.UserComment +charset=Unicode 메모\n")))
            << exiv2;
        // 2:5 is the title and 2:80 the author, in the same numbering that writeSource uses.
        EXPECT_EQ(
            runCommand("identify -format '%[IPTC:2:5]|%[IPTC:2:80]' " + quoted + " 2>/dev/null"),
            "제목|김작가");
    }
}

TEST_F(OutputMetadata, EmptyFieldsKeepWhatTheSourceSaid)
{
    const auto outputs = convert(m_dir, false, {"", "", "", "", "", ""});
    for (const Tags& tags : exiftool(outputs)) {
        SCOPED_TRACE(tags.at("SourceFile"));
        EXPECT_EQ(tags.at("IFD0:Copyright"), "(c) Camera Owner");
        EXPECT_EQ(tags.at("XMP-dc:Title"), "Old title");
        EXPECT_EQ(tags.at("XMP-dc:Creator"), "Old Author");
        EXPECT_EQ(tags.at("IPTC:ObjectName"), "Old title");
        // An empty field must not create a tag of its own: the source has no XPTitle, so the
        // output has none.
        EXPECT_EQ(tags.count("IFD0:XPTitle"), 0u);
        EXPECT_EQ(tags.at("IFD0:Software"), "Pelmora v1.1 - RAW image file convert");
    }
}

TEST_F(OutputMetadata, DroppingExifKeepsOnlyTheColourProfile)
{
    // Only the title is given, so any other descriptive text in the output would have come from
    // the source.
    const auto outputs = convert(m_dir, true, {"", "", "제목", "", "", ""});
    for (const Tags& tags : exiftool(outputs)) {
        SCOPED_TRACE(tags.at("SourceFile"));
        EXPECT_EQ(tags.at("ICC_Profile:ProfileDescription").empty(), false)
            << "the profile is part of the colours";
        // The list takes something from each place the source kept metadata: EXIF with GPS and
        // maker notes, XMP, IPTC and the JPEG comment.
        for (const char* gone : {"IFD0:Make", "IFD0:Copyright", "ExifIFD:LensModel",
                 "GPS:GPSDateStamp", "Canon:FirmwareVersion", "XMP-photoshop:City",
                 "XMP-dc:Creator", "IPTC:City", "File:Comment"})
            EXPECT_EQ(tags.count(gone), 0u) << gone;
        EXPECT_EQ(tags.at("XMP-dc:Title"), "제목") << "only what the user gave";
        EXPECT_EQ(tags.at("IFD0:Orientation"), "Rotate 90 CW") << "the pixels still need it";
    }
}

} // namespace
} // namespace pelmora::test
