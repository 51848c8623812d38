// exiftool and exiv2 read what the EXIF writer produces, wrapped in a minimal JPEG file.

#include "codecs/exif_standard_buffer_writer.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/exif_roundtrip_support.h"
#include "tests/support/exiftool_json.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <jpeglib.h>

namespace pelmora {
namespace {

// An 8 x 8 grey JPEG without any application marker.
std::vector<uint8_t> tinyJpeg()
{
    // The error manager has to be in place before jpeg_create_compress, because creation can
    // already report an error. The handler that jpeg_std_error installs exits the process on a
    // fatal error, so there is no failure return to check here.
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // With a null buffer and a size of 0, jpeg_mem_dest allocates the output itself and grows it
    // as needed. Both variables are only reliable after jpeg_finish_compress, and the buffer then
    // belongs to this function.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first. They also turn the JFIF header
    // on for grey images, so switching it off has to come after this call.
    jpeg_set_defaults(&cinfo);
    cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(8, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The same mid-grey row serves for every scanline. jpeg_write_scanlines advances
        // next_scanline, which is what ends the loop.
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied out before the buffer goes. jpeg_destroy_compress releases only the
    // library's own memory, not the destination buffer, hence the separate free.
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

// The JPEG file with `app1` as its first segment after SOI.
std::vector<uint8_t> jpegWithApp1(const std::vector<uint8_t>& app1)
{
    std::vector<uint8_t> jpeg = tinyJpeg();
    // The length is big-endian and counts its own two bytes but not the FF E1 marker. For 1000
    // bytes of app1 it is 1002, or 0x03EA, stored as 03 EA. The field has 16 bits, so app1 may
    // hold at most 65533 bytes.
    std::vector<uint8_t> segment {0xFF, 0xE1, static_cast<uint8_t>((app1.size() + 2) >> 8),
        static_cast<uint8_t>(app1.size() + 2)};
    // Nothing is put between the length and the payload, so app1 must already start with whatever
    // identifier the readers look for.
    segment.insert(segment.end(), app1.begin(), app1.end());
    // The offset 2 steps over the SOI marker (FF D8), which has to stay at the very start of the
    // file.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The stream is a temporary, so it is flushed and closed by the end of the statement, before an
// external program opens the file. A failed open or write is not reported here; it shows up later
// as a missing reading.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A record with every field the writer writes, set to values a camera file would carry.
void fillRecord(TIOParamsVals& r)
{
    r.EXIF_HASEXIF = true;
    r.EXIF_IMAGEDESCRIPTION = "A test image";
    r.SetEXIF_XResolution(300);
    // The fraction is deliberate input for the expectations: both readers must report 240, so the
    // value is cut to its whole part and not rounded to 241.
    r.SetEXIF_YResolution(240.9);
    r.SetTIFF_Orientation(6);
    r.EXIF_SOFTWARE = "Pelmora v1.1";
    r.EXIF_XPTITLE = u"사진제목입";
    r.EXIF_XPCOMMENT = u"설명 comment";
    r.EXIF_XPAUTHOR = u"홍길동";
    r.EXIF_XPKEYWORDS = u"풍경;여행";
    r.EXIF_XPSUBJECT = u"주";
    r.EXIF_ARTIST = "Kim";
    r.EXIF_MAKE = "Canon";
    r.EXIF_MODEL = "Canon EOS 5D Mark II";
    r.EXIF_DATETIME = "2024:05:01 10:11:12";
    // White point and primaries are expected back from exiftool, while the coefficients and the
    // black/white reference must be missing from the output although they are set here.
    const double whitePoint[] = {0.3127, 0.329};
    const double primaries[] = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    const double coefficients[] = {0.299, 0.587, 0.114};
    const double blackWhite[] = {0, 255, 128, 255, 128, 255};
    std::copy(std::begin(whitePoint), std::end(whitePoint), r.EXIF_WhitePoint);
    std::copy(std::begin(primaries), std::end(primaries), r.EXIF_PrimaryChromaticities);
    std::copy(std::begin(coefficients), std::end(coefficients), r.EXIF_YCbCrCoefficients);
    std::copy(std::begin(blackWhite), std::end(blackWhite), r.EXIF_ReferenceBlackWhite);
    r.EXIF_YCbCrPositioning = 2;
    r.EXIF_COPYRIGHT = "abc";

    r.EXIF_EXPOSURETIME = 0.004;
    r.EXIF_FNUMBER = 2.8;
    r.EXIF_EXPOSUREPROGRAM = 2;
    r.EXIF_ISOSpeedRatings[0] = 400;
    r.EXIF_EXIFVERSION = "0230";
    r.EXIF_DATETIMEORIGINAL = "2024:05:01 10:11:12";
    r.EXIF_DATETIMEDIGITIZED = "2024:05:01 10:11:13";
    r.EXIF_COMPRESSEDBITSPERPIXEL = 4;
    // These two agree with the exposure fields above: log2(1 / 0.004) is 7.965784 and 2 *
    // log2(2.8) is 2.970854. Change them together to keep the record consistent.
    r.EXIF_SHUTTERSPEEDVALUE = 7.965784;
    r.EXIF_APERTUREVALUE = 2.970854;
    r.EXIF_BRIGHTNESSVALUE = -1.5;
    r.EXIF_EXPOSUREBIASVALUE = -0.3;
    r.EXIF_MAXAPERTUREVALUE = 3;
    r.EXIF_SUBJECTDISTANCE = 1.5;
    r.EXIF_METERINGMODE = 5;
    r.EXIF_LIGHTSOURCE = 0;
    r.EXIF_FLASH = 16;
    // Large enough to need a smaller denominator. Over 1000000 the numerator would be 5000500000,
    // beyond the 32-bit limit of 4294967295, so the exiv2 test expects 500050000/100000.
    r.EXIF_FOCALLENGTH = 5000.5;
    r.EXIF_SUBSECTIME = "12";
    r.EXIF_SUBSECTIMEORIGINAL = "34";
    r.EXIF_SUBSECTIMEDIGITIZED = "56";
    r.EXIF_FLASHPIXVERSION = "0100";
    r.EXIF_COLORSPACE = 1;
    r.EXIF_EXIFIMAGEWIDTH = 5616;
    r.EXIF_EXIFIMAGEHEIGHT = 3744;
    r.EXIF_RELATEDSOUNDFILE = "SND00001.WAV";
    r.EXIF_FOCALPLANEXRESOLUTION = 3849.211;
    r.EXIF_FOCALPLANEYRESOLUTION = 3908.141;
    r.EXIF_FOCALPLANERESOLUTIONUNIT = 2;
    r.EXIF_EXPOSUREINDEX = 400;
    r.EXIF_SENSINGMETHOD = 2;
    r.EXIF_FILESOURCE = 3;
    r.EXIF_SCENETYPE = 1;
    r.EXIF_EXPOSUREMODE = 1;
    r.EXIF_WHITEBALANCE = 0;
    r.EXIF_DIGITALZOOMRATIO = 1;
    r.EXIF_FOCALLENGTHIN35MMFILM = 50;
    r.EXIF_SCENECAPTURETYPE = 0;
    r.EXIF_GAINCONTROL = 0;
    r.EXIF_CONTRAST = 1;
    r.EXIF_SATURATION = 2;
    r.EXIF_SHARPNESS = 1;
    r.EXIF_SUBJECTDISTANCERANGE = 3;
    r.EXIF_IMAGEUNIQUEID = "0123456789ABCDEF0123456789ABCDEF";
    // The explicit length keeps the three padding zeros. Built from the literal alone, the string
    // would stop at the first zero and hold 5 characters instead of 8.
    r.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
    r.EXIF_USERCOMMENT = "hello";

    r.EXIF_GPSVERSIONID = "2.2.0.0";
    r.EXIF_GPSLATITUDEREF = "N";
    // Degrees, minutes and seconds are separate fields, but exiftool -n reports one number: 37 +
    // 33/60 + 59.5/3600 = 37.5665277777778, the value the full-record test expects.
    r.EXIF_GPSLATITUDEDEGREES = 37;
    r.EXIF_GPSLATITUDEMINUTES = 33;
    r.EXIF_GPSLATITUDESECONDS = 59.5;
    r.EXIF_GPSLONGITUDEREF = "E";
    r.EXIF_GPSLONGITUDEDEGREES = 126;
    r.EXIF_GPSLONGITUDEMINUTES = 58;
    r.EXIF_GPSLONGITUDESECONDS = 41.25;
    r.EXIF_GPSALTITUDEREF = "1";
    r.EXIF_GPSALTITUDE = 38.5;
    r.EXIF_GPSTIMESTAMPHOUR = 3;
    r.EXIF_GPSTIMESTAMPMINUTE = 14;
    r.EXIF_GPSTIMESTAMPSECOND = 15;
    r.EXIF_GPSSATELLITES = "05";
    r.EXIF_GPSSTATUS = "A";
    r.EXIF_GPSMEASUREMODE = "3";
    r.EXIF_GPSDOP = 1.2;
    r.EXIF_GPSSPEEDREF = "K";
    r.EXIF_GPSSPEED = 10;
    r.EXIF_GPSTRACKREF = "T";
    r.EXIF_GPSTRACK = 90;
    r.EXIF_GPSIMGDIRECTIONREF = "M";
    r.EXIF_GPSIMGDIRECTION = 180.5;
    r.EXIF_GPSMAPDATUM = "WGS-84";
    r.EXIF_GPSDESTLATITUDEREF = "S";
    r.EXIF_GPSDESTLATITUDEDEGREES = 33;
    r.EXIF_GPSDESTLATITUDEMINUTES = 51;
    r.EXIF_GPSDESTLATITUDESECONDS = 54;
    // The west reference does not make the expected number negative: 70 + 39/60 + 0.5/3600 is
    // compared as 70.6501388888889, and the direction stays in this field.
    r.EXIF_GPSDESTLONGITUDEREF = "W";
    r.EXIF_GPSDESTLONGITUDEDEGREES = 70;
    r.EXIF_GPSDESTLONGITUDEMINUTES = 39;
    r.EXIF_GPSDESTLONGITUDESECONDS = 0.5;
    r.EXIF_GPSDESTBEARINGREF = "T";
    r.EXIF_GPSDESTBEARING = 45.25;
    r.EXIF_GPSDESTDISTANCEREF = "K";
    r.EXIF_GPSDESTDISTANCE = 17000.125;
    r.EXIF_GPSDATESTAMP = "2024:05:01";
}

// exiv2's "key value" lines.
std::map<std::string, std::string> parseExiv2(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The key ends at the first space. A line without one is dropped, so its key is missing
        // from the map altogether.
        size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        // Skips the whole run of padding between key and value, while spaces inside the value
        // survive, as in the three rationals of a GPS latitude. A line with only spaces after the
        // key gives an empty value, and a repeated key keeps its last value.
        size_t value = line.find_first_not_of(' ', space);
        fields[line.substr(0, space)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

// Identical texts match at once; otherwise both sides must parse as numbers. The tolerance is 1e-6
// absolute up to a magnitude of 1 and relative above it, so 0.004 may be off by 0.000001 and
// 17000.125 by about 0.017.
bool sameNumberOrText(const std::string& expected, const std::string& got)
{
    if (expected == got)
        return true;
    std::optional<double> e = test::number(expected), g = test::number(got);
    return e && g && std::fabs(*e - *g) <= 1e-6 * std::max(1.0, std::fabs(*e));
}

// Shared steps of the tests: turn a record into a JPEG file in a temporary directory, then run the
// two command-line readers on it and return their output as maps from tag to value.
class ExifOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the tests need not
        // check for the programs themselves.
        if (!test::haveProgram("exiftool") || !test::haveProgram("exiv2"))
            GTEST_SKIP() << "exiftool or exiv2 not installed";
    }

    // The block as the JPEG writer makes it for an image of the record's EXIF size.
    std::filesystem::path writeJpeg(
        const TIOParamsVals& record, const std::string& name = "exif.jpg")
    {
        // A second call with the same name overwrites the first file, so a test that writes
        // several files has to pass distinct names.
        std::filesystem::path file = m_dir / name;
        writeFile(file,
            jpegWithApp1(SaveEXIFToStandardBuffer(
                record, {}, record.EXIF_EXIFIMAGEWIDTH, record.EXIF_EXIFIMAGEHEIGHT)));
        return file;
    }

    // exiftool's reading of the files, one map each, warnings included (the JSON holds them;
    // its count of files read goes to stderr, which must not land inside a value).
    std::vector<std::map<std::string, std::string>> exiftool(
        const std::vector<std::filesystem::path>& files)
    {
        // -j gives JSON, -G1 puts the group in front of each tag (the "IFD0:" in the keys), -n
        // prints plain numbers and -a keeps duplicate tags. One process reads all the files and
        // reports them in argument order, which the corpus test relies on when it pairs results by
        // index.
        std::string command = "exiftool -j -G1 -n -a";
        for (const auto& f : files)
            command += " " + test::shellQuote(f.string());
        return test::parseExiftoolFiles(test::runCommand(command + " 2>/dev/null"));
    }

    // exiv2's values (`print` = "t" for interpreted, "v" for plain) and what it complained of.
    std::map<std::string, std::string> exiv2(
        const std::filesystem::path& file, const char* print, std::string* complaints)
    {
        // The order of the redirections in the first command matters: stderr is sent to the pipe
        // first and only then is stdout discarded, so just the complaints are captured. Swapped,
        // both would be lost. The second run does the reverse and keeps only the values.
        // `complaints` must not be null and is overwritten on every call.
        std::string quoted = test::shellQuote(file.string());
        *complaints = test::runCommand("exiv2 -pa " + quoted + " 2>&1 >/dev/null");
        return parseExiv2(
            test::runCommand("exiv2 -Pk" + std::string(print) + " " + quoted + " 2>/dev/null"));
    }

    // googletest builds a new fixture object for each test, so each test gets its own directory.
    test::TempDir m_dir;
};

TEST_F(ExifOracle, FullRecordReadsAsWritten)
{
    TIOParamsVals record;
    fillRecord(record);
    auto file = writeJpeg(record);
    auto read = exiftool({file});
    // Has to be fatal, since read[0] below would be out of range if exiftool's output could not be
    // parsed into a file.
    ASSERT_EQ(read.size(), 1u);
    std::map<std::string, std::string>& tags = read[0];
    EXPECT_EQ(tags.count("ExifTool:Warning"), 0u) << tags["ExifTool:Warning"];
    EXPECT_EQ(tags.count("ExifTool:Error"), 0u) << tags["ExifTool:Error"];

    // exiftool tag | value we wrote (exiftool's -n form)
    const std::pair<const char*, const char*> kExpected[] = {
        {"IFD0:ImageDescription", "A test image"},
        {"IFD0:XResolution", "300"},
        {"IFD0:YResolution", "240"},
        {"IFD0:Orientation", "6"},
        {"IFD0:ResolutionUnit", "2"},
        {"IFD0:Software", "Pelmora v1.1"},
        {"IFD0:XPTitle", "사진제목입"},
        {"IFD0:XPComment", "설명 comment"},
        {"IFD0:XPAuthor", "홍길동"},
        {"IFD0:XPKeywords", "풍경;여행"},
        {"IFD0:XPSubject", "주"},
        {"IFD0:Artist", "Kim"},
        {"IFD0:Make", "Canon"},
        {"IFD0:Model", "Canon EOS 5D Mark II"},
        {"IFD0:ModifyDate", "2024:05:01 10:11:12"},
        {"IFD0:WhitePoint", "0.3127 0.329"},
        {"IFD0:YCbCrPositioning", "1"}, // the written JPEG's, not the camera's
        {"IFD0:PrimaryChromaticities", "0.64 0.33 0.21 0.71 0.15 0.06"},
        {"IFD0:Copyright", "abc"},
        {"ExifIFD:ExposureTime", "0.004"},
        {"ExifIFD:FNumber", "2.8"},
        {"ExifIFD:ExposureProgram", "2"},
        {"ExifIFD:ISO", "400"},
        {"ExifIFD:ExifVersion", "0230"},
        {"ExifIFD:DateTimeOriginal", "2024:05:01 10:11:12"},
        {"ExifIFD:CreateDate", "2024:05:01 10:11:13"},
        {"ExifIFD:CompressedBitsPerPixel", "4"},
        {"ExifIFD:BrightnessValue", "-1.5"},
        {"ExifIFD:ExposureCompensation", "-0.3"},
        {"ExifIFD:SubjectDistance", "1.5"},
        {"ExifIFD:MeteringMode", "5"},
        {"ExifIFD:Flash", "16"},
        {"ExifIFD:FocalLength", "5000.5"},
        {"ExifIFD:UserComment", "hello"},
        {"ExifIFD:SubSecTime", "12"},
        {"ExifIFD:FlashpixVersion", "0100"},
        {"ExifIFD:ColorSpace", "1"},
        {"ExifIFD:ExifImageWidth", "5616"},
        {"ExifIFD:ExifImageHeight", "3744"},
        {"ExifIFD:RelatedSoundFile", "SND00001.WAV"},
        {"ExifIFD:FocalPlaneXResolution", "3849.211"},
        {"ExifIFD:FocalPlaneResolutionUnit", "2"},
        {"ExifIFD:ExposureIndex", "400"},
        {"ExifIFD:SensingMethod", "2"},
        {"ExifIFD:ExposureMode", "1"},
        {"ExifIFD:DigitalZoomRatio", "1"},
        {"ExifIFD:FocalLengthIn35mmFormat", "50"},
        {"ExifIFD:Saturation", "2"},
        {"ExifIFD:SubjectDistanceRange", "3"},
        {"ExifIFD:ImageUniqueID", "0123456789ABCDEF0123456789ABCDEF"},
        {"GPS:GPSLatitudeRef", "N"},
        {"GPS:GPSLatitude", "37.5665277777778"},
        {"GPS:GPSLongitude", "126.978125"},
        {"GPS:GPSAltitudeRef", "1"},
        {"GPS:GPSAltitude", "38.5"},
        {"GPS:GPSTimeStamp", "03:14:15"},
        {"GPS:GPSSatellites", "05"},
        {"GPS:GPSStatus", "A"},
        {"GPS:GPSDOP", "1.2"},
        {"GPS:GPSImgDirection", "180.5"},
        {"GPS:GPSMapDatum", "WGS-84"},
        {"GPS:GPSDestLongitude", "70.6501388888889"},
        {"GPS:GPSDestDistance", "17000.125"},
        {"GPS:GPSDateStamp", "2024:05:01"},
    };
    // A missing tag reads as an empty string and fails against its expected value. The lookup also
    // inserts that key, so a name listed here must not appear in the absent list below, where
    // count would then find it.
    for (const auto& [tag, value] : kExpected)
        EXPECT_TRUE(sameNumberOrText(value, tags[tag]))
            << tag << ": wrote " << value << ", read " << tags[tag];
    // Data describing the camera's pixels, and a light source of 0 (unknown), are no tags.
    for (const char* absent :
        {"IFD0:YCbCrCoefficients", "IFD0:ReferenceBlackWhite", "ExifIFD:LightSource"})
        EXPECT_EQ(tags.count(absent), 0u) << absent;
}

// Looks at the stored fractions themselves, which exiftool's decimals hide: 0.004 has to be
// 4000/1000000, and the negative bias must keep its sign in the numerator.
TEST_F(ExifOracle, Exiv2ReadsTheRationalsAndKoreanTexts)
{
    TIOParamsVals record;
    fillRecord(record);
    auto file = writeJpeg(record);
    std::string complaints;
    auto plain = exiv2(file, "v", &complaints);
    EXPECT_EQ(complaints, "");
    // exiv2 key | the exact numbers we wrote
    const std::pair<const char*, const char*> kPlain[] = {
        {"Exif.Photo.ExposureBiasValue", "-300000/1000000"},
        {"Exif.Photo.ExposureTime", "4000/1000000"},
        {"Exif.Photo.FocalLength", "500050000/100000"},
        {"Exif.Image.XResolution", "300/1"},
        {"Exif.Image.YResolution", "240/1"},
        {"Exif.Photo.ISOSpeedRatings", "400"},
        {"Exif.GPSInfo.GPSAltitudeRef", "1"},
        {"Exif.GPSInfo.GPSLatitude", "37000000/1000000 33000000/1000000 59500000/1000000"},
        {"Exif.Image.Copyright", "abc"},
    };
    // Compared as exact text, because an equal number with another denominator, such as
    // 300000000/1000000 for 300/1, should fail here.
    for (const auto& [key, value] : kPlain)
        EXPECT_EQ(plain[key], value) << key;
    // The XP tags are stored as byte arrays, so the plain form would list byte values; the
    // interpreted form decodes them to readable text.
    auto interpreted = exiv2(file, "t", &complaints);
    EXPECT_EQ(interpreted["Exif.Image.XPTitle"], "사진제목입");
    EXPECT_EQ(interpreted["Exif.Image.XPAuthor"], "홍길동");
    EXPECT_EQ(interpreted["Exif.Image.XPKeywords"], "풍경;여행");
}

TEST_F(ExifOracle, EmptiedRecordIsTheMinimalCleanStructure)
{
    TIOParamsVals record;
    // Filling the record first gives ResetInfo something to clear. On a fresh record, the absence
    // checks below would prove nothing about the reset.
    fillRecord(record);
    record.ResetInfo();
    // Set after the reset, so that these three do not depend on what ResetInfo leaves behind.
    record.EXIF_SOFTWARE = "Pelmora v1.1";
    record.EXIF_XPAUTHOR = u"홍길동";
    record.EXIF_HASEXIF = true;
    auto file = writeJpeg(record);
    auto read = exiftool({file});
    ASSERT_EQ(read.size(), 1u);
    std::map<std::string, std::string>& tags = read[0];
    EXPECT_EQ(tags.count("ExifTool:Warning"), 0u) << tags["ExifTool:Warning"];
    // This is the orientation fillRecord set; it is expected to outlive ResetInfo, unlike the
    // camera fields checked below.
    EXPECT_EQ(tags["IFD0:Orientation"], "6");
    EXPECT_EQ(tags["IFD0:Software"], "Pelmora v1.1");
    EXPECT_EQ(tags["IFD0:XPAuthor"], "홍길동");
    EXPECT_EQ(tags["IFD0:XResolution"], "300") << "a JPEG file's EXIF block states its density";
    for (const char* absent :
        {"IFD0:Make", "GPS:GPSVersionID", "ExifIFD:FNumber", "ExifIFD:ExifVersion",
            "ExifIFD:MakerNoteUnknownText", "ExifIFD:ExposureMode", "IFD0:XPTitle"})
        EXPECT_EQ(tags.count(absent), 0u) << absent;
    std::string complaints;
    exiv2(file, "v", &complaints);
    EXPECT_EQ(complaints, "");
}

// Records read from real camera files, written back: neither reader finds anything to warn of
// that it did not find in the camera's file, and exiftool finds the camera's main values where
// it found them in the original.
TEST_F(ExifOracle, CameraRecordsReadCleanlyAndKeepTheirValues)
{
    std::vector<test::CorpusRecord> records = test::corpusRecords();
    if (records.empty())
        GTEST_SKIP() << "no camera corpus";
    std::vector<std::filesystem::path> originals, ours;
    for (const test::CorpusRecord& c : records) {
        // Records, originals and written files are filled in the same order, so one index means
        // the same photo in all of them and in both result lists. The dereference relies on the
        // shared directory existing whenever there are records.
        originals.push_back(*test::sharedDir() / "corpus/exif/files" / c.name);
        // The suffix is appended to the full name, so originals that differ only in extension,
        // such as a.cr2 and a.jpg, do not overwrite each other.
        ours.push_back(writeJpeg(*c.record, c.name + ".jpg"));
    }
    auto before = exiftool(originals);
    auto after = exiftool(ours);
    // The loop below indexes both lists by record number, so a file exiftool left out must stop
    // the test here rather than shift the pairs.
    ASSERT_EQ(before.size(), records.size());
    ASSERT_EQ(after.size(), records.size());
    // exiftool tag | whether our reader found the value in the camera file
    using Found = bool (*)(const TIOParamsVals&);
    // Each predicate treats an empty text or a zero as not found. An exposure bias of exactly 0,
    // or a latitude within one degree of the equator, is therefore left out of the comparison.
    const std::pair<const char*, Found> kCompared[] = {
        {"IFD0:Make", [](const TIOParamsVals& r) { return !r.EXIF_MAKE.empty(); }},
        {"IFD0:Model", [](const TIOParamsVals& r) { return !r.EXIF_MODEL.empty(); }},
        {"ExifIFD:DateTimeOriginal",
            [](const TIOParamsVals& r) { return !r.EXIF_DATETIMEORIGINAL.empty(); }},
        {"ExifIFD:ExposureTime", [](const TIOParamsVals& r) { return r.EXIF_EXPOSURETIME != 0; }},
        {"ExifIFD:FNumber", [](const TIOParamsVals& r) { return r.EXIF_FNUMBER != 0; }},
        {"ExifIFD:FocalLength", [](const TIOParamsVals& r) { return r.EXIF_FOCALLENGTH != 0; }},
        {"ExifIFD:ExposureCompensation",
            [](const TIOParamsVals& r) { return r.EXIF_EXPOSUREBIASVALUE != 0; }},
        {"GPS:GPSLatitude", [](const TIOParamsVals& r) { return r.EXIF_GPSLATITUDEDEGREES != 0; }},
        {"GPS:GPSLongitude",
            [](const TIOParamsVals& r) { return r.EXIF_GPSLONGITUDEDEGREES != 0; }},
    };
    size_t compared = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].name);
        // If the camera's file had no warning, the lookup in `before` yields an empty string and
        // the comparison fails, so a warning that is new in our file is caught.
        if (after[i].count("ExifTool:Warning") > 0) {
            EXPECT_EQ(after[i]["ExifTool:Warning"], before[i]["ExifTool:Warning"]);
        }
        for (const auto& [tag, found] : kCompared) {
            // Compares only what exiftool reports for the original under this very group and what
            // our own reader found too; a value missing on either side is passed over.
            if (before[i].count(tag) == 0 || !found(*records[i].record))
                continue;
            ++compared;
            EXPECT_TRUE(sameNumberOrText(before[i][tag], after[i][tag]))
                << tag << ": camera " << before[i][tag] << ", ours " << after[i][tag];
        }
        // exiv2 cannot read most RAW files, so only a JPEG original says what it finds there.
        if (originals[i].extension() != ".jpg")
            continue;
        std::string complaints, cameras;
        exiv2(ours[i], "v", &complaints);
        exiv2(originals[i], "v", &cameras);
        EXPECT_TRUE(complaints.empty() || complaints == cameras) << complaints;
    }
    // Guards against an empty success: if the tags or predicates stopped matching, the loop would
    // skip every comparison and still pass without this minimum.
    EXPECT_GT(compared, 150u);
}

} // namespace
} // namespace pelmora
