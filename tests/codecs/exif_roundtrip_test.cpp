// What the EXIF writer writes, our own EXIF reader reads back into the same fields: for records
// with random values in every writable field and for records read from real camera files.

#include "codecs/exif_rational.h"
#include "codecs/exif_standard_buffer_writer.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/exif_roundtrip_support.h"

#include <gtest/gtest.h>

#include <random>

namespace pelmora {
namespace {

using test::corpusRecords;
using test::expectSameExifFields;
using test::readBack;

// ---- Random records ----

class RandomRecord {
public:
    // Every draw comes from m_rng in the order fill() makes them, so a seed named in a failure
    // gives the same record again under the same standard library. Adding or moving a draw changes
    // the values after it.
    explicit RandomRecord(uint32_t seed)
        : m_rng(seed)
    {
    }

    // Both ends are included, so between(0, 5) == 0 holds one time in six.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    double real(double lo, double hi)
    {
        return std::uniform_real_distribution<double>(lo, hi)(m_rng);
    }
    // -1 (absent) now and then, else a SHORT value.
    int optionalShort() { return between(0, 5) == 0 ? -1 : between(0, 65535); }
    // The length is drawn first and may be 0, so empty texts are covered too. Only printable
    // characters are used: a zero at the end would be lost when expectSameExifFields() strips
    // trailing zeros.
    std::string ascii(int maxLength)
    {
        std::string s(static_cast<size_t>(between(0, maxLength)), ' ');
        for (char& c : s)
            c = static_cast<char>(between(0x20, 0x7E));
        return s;
    }
    std::u16string wide(int maxLength)
    {
        static const char16_t kPool[] = u"가나다라마바사아자차카타파하한글사진 abcXYZ0123";
        std::u16string s(static_cast<size_t>(between(0, maxLength)), u' ');
        // std::size(kPool) counts the closing zero and between() includes its upper end, so - 2
        // gives the index of the last real character; - 1 could put a zero into the text.
        for (char16_t& c : s)
            c = kPool[between(0, static_cast<int>(std::size(kPool)) - 2)];
        return s;
    }
    std::string dotted()
    {
        return std::to_string(between(0, 255)) + "." + std::to_string(between(0, 255)) + "."
            + std::to_string(between(0, 255)) + "." + std::to_string(between(0, 255));
    }

    void fill(TIOParamsVals& r);

private:
    std::mt19937 m_rng;
};

// Each group shares one range, chosen so that expectSameExifFields() can tell what must come back,
// even for values the block cannot hold as they are. EXIF_SourceTags is left alone, as that
// comparison treats a record without source tags differently.
void RandomRecord::fill(TIOParamsVals& r)
{
    using R = TIOParamsVals;
    r.EXIF_HASEXIF = true;
    r.SetTIFF_Orientation(between(1, 8));
    // 0 means no resolution, which may read back as 300. Other values start at 1, so truncating
    // them cannot yield that 0.
    r.SetEXIF_XResolution(between(0, 3) == 0 ? 0.0 : real(1, 20000));
    r.SetEXIF_YResolution(real(1, 20000));
    // Half of the draws allow at most 4 characters: up to 3 and the closing zero fit the four
    // value bytes of a TIFF entry, while longer texts are stored elsewhere and reached by an
    // offset.
    for (std::string R::*text :
        {&R::EXIF_IMAGEDESCRIPTION, &R::EXIF_SOFTWARE, &R::EXIF_ARTIST, &R::EXIF_MAKE,
            &R::EXIF_MODEL, &R::EXIF_DATETIME, &R::EXIF_COPYRIGHT, &R::EXIF_DATETIMEORIGINAL,
            &R::EXIF_DATETIMEDIGITIZED, &R::EXIF_SUBSECTIME, &R::EXIF_SUBSECTIMEORIGINAL,
            &R::EXIF_SUBSECTIMEDIGITIZED, &R::EXIF_RELATEDSOUNDFILE, &R::EXIF_IMAGEUNIQUEID,
            &R::EXIF_GPSSATELLITES, &R::EXIF_GPSMAPDATUM, &R::EXIF_GPSDATESTAMP})
        r.*text = ascii(between(0, 1) ? 4 : 40);
    // A version shorter than four characters is expected back filled up with '0', so "1" reads as
    // "1000"; an empty one may take the writer's default.
    for (std::string R::*shortText : {&R::EXIF_EXIFVERSION, &R::EXIF_FLASHPIXVERSION,
             &R::EXIF_GPSLATITUDEREF, &R::EXIF_GPSLONGITUDEREF, &R::EXIF_GPSSTATUS,
             &R::EXIF_GPSMEASUREMODE, &R::EXIF_GPSSPEEDREF, &R::EXIF_GPSTRACKREF,
             &R::EXIF_GPSIMGDIRECTIONREF, &R::EXIF_GPSDESTLATITUDEREF, &R::EXIF_GPSDESTLONGITUDEREF,
             &R::EXIF_GPSDESTBEARINGREF, &R::EXIF_GPSDESTDISTANCEREF})
        r.*shortText = ascii(4);
    for (std::u16string R::*xp : {&R::EXIF_XPTITLE, &R::EXIF_XPCOMMENT, &R::EXIF_XPAUTHOR,
             &R::EXIF_XPKEYWORDS, &R::EXIF_XPSUBJECT})
        r.*xp = wide(12);
    // The range goes past what the block can state: an EXIF_FILESOURCE of 515 is expected back as
    // 515 & 0xFF = 3, a colour space of 7 as 0, and YCbCrPositioning as 1 whatever is drawn here.
    for (int R::*alwaysShort : {&R::EXIF_YCbCrPositioning, &R::EXIF_EXPOSUREPROGRAM,
             &R::EXIF_METERINGMODE, &R::EXIF_LIGHTSOURCE, &R::EXIF_FLASH, &R::EXIF_COLORSPACE,
             &R::EXIF_FOCALPLANERESOLUTIONUNIT, &R::EXIF_SENSINGMETHOD, &R::EXIF_FILESOURCE,
             &R::EXIF_SCENETYPE})
        r.*alwaysShort = between(0, 65535);
    for (int R::*optional :
        {&R::EXIF_EXPOSUREMODE, &R::EXIF_WHITEBALANCE, &R::EXIF_FOCALLENGTHIN35MMFILM,
            &R::EXIF_SCENECAPTURETYPE, &R::EXIF_GAINCONTROL, &R::EXIF_CONTRAST, &R::EXIF_SATURATION,
            &R::EXIF_SHARPNESS, &R::EXIF_SUBJECTDISTANCERANGE})
        r.*optional = optionalShort();
    r.EXIF_EXIFIMAGEWIDTH = between(0, 200000);
    r.EXIF_EXIFIMAGEHEIGHT = between(0, 65535);
    for (int i = 0; i < 2; ++i)
        r.EXIF_ISOSpeedRatings[i] = between(0, 65535);
    // Up to 2000, the value times 1000000 still fits a signed 32-bit numerator. One draw in ten
    // may go as high as 1e8, so that the conversion has to take a smaller denominator and lose the
    // digits asWritten() also loses.
    for (double R::*unsignedValue : {&R::EXIF_EXPOSURETIME, &R::EXIF_FNUMBER,
             &R::EXIF_COMPRESSEDBITSPERPIXEL, &R::EXIF_APERTUREVALUE, &R::EXIF_MAXAPERTUREVALUE,
             &R::EXIF_SUBJECTDISTANCE, &R::EXIF_FOCALLENGTH, &R::EXIF_FOCALPLANEXRESOLUTION,
             &R::EXIF_FOCALPLANEYRESOLUTION, &R::EXIF_EXPOSUREINDEX, &R::EXIF_GPSLATITUDEDEGREES,
             &R::EXIF_GPSLATITUDEMINUTES, &R::EXIF_GPSLATITUDESECONDS, &R::EXIF_GPSLONGITUDEDEGREES,
             &R::EXIF_GPSLONGITUDEMINUTES, &R::EXIF_GPSLONGITUDESECONDS, &R::EXIF_GPSALTITUDE,
             &R::EXIF_GPSTIMESTAMPHOUR, &R::EXIF_GPSTIMESTAMPMINUTE, &R::EXIF_GPSTIMESTAMPSECOND,
             &R::EXIF_GPSDOP, &R::EXIF_GPSSPEED, &R::EXIF_GPSTRACK, &R::EXIF_GPSIMGDIRECTION,
             &R::EXIF_GPSDESTLATITUDEDEGREES, &R::EXIF_GPSDESTLATITUDEMINUTES,
             &R::EXIF_GPSDESTLATITUDESECONDS, &R::EXIF_GPSDESTLONGITUDEDEGREES,
             &R::EXIF_GPSDESTLONGITUDEMINUTES, &R::EXIF_GPSDESTLONGITUDESECONDS,
             &R::EXIF_GPSDESTBEARING, &R::EXIF_GPSDESTDISTANCE})
        r.*unsignedValue = between(0, 9) == 0 ? real(0, 1e8) : real(0, 2000);
    // The same three names are listed in kSigned of expectSameExifFields(). A field missing there
    // is compared as unsigned, where a negative value counts as 0.
    for (double R::*signedValue :
        {&R::EXIF_SHUTTERSPEEDVALUE, &R::EXIF_BRIGHTNESSVALUE, &R::EXIF_EXPOSUREBIASVALUE})
        r.*signedValue = real(-50, 50);
    r.EXIF_DIGITALZOOMRATIO = between(0, 3) == 0 ? -1.0 : real(0, 10);
    for (int i = 0; i < 2; ++i)
        r.EXIF_WhitePoint[i] = real(0, 1);
    for (int i = 0; i < 6; ++i) {
        r.EXIF_PrimaryChromaticities[i] = real(0, 1);
        // Drawn although the comparison wants 0 back: the values must not reach the block.
        r.EXIF_ReferenceBlackWhite[i] = real(0, 255);
    }
    for (int i = 0; i < 3; ++i)
        r.EXIF_YCbCrCoefficients[i] = real(0, 1);
    if (between(0, 1) == 1) {
        // The explicit length keeps the three zeros; without it the string would end after
        // "ASCII".
        r.EXIF_USERCOMMENTCODE = std::string("ASCII\0\0\0", 8);
        r.EXIF_USERCOMMENT = ascii(60);
    }
    r.EXIF_GPSVERSIONID = between(0, 3) == 0 ? std::string() : dotted();
    r.EXIF_GPSALTITUDEREF = std::to_string(between(0, 1));
}

TEST(ExifRoundTrip, RandomRecordsReadBackTheSame)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TIOParamsVals written;
        RandomRecord(seed).fill(written);
        TIOParamsVals read;
        // ASSERT ends the test at the first block that cannot be read, while differences between
        // fields are collected over all seeds.
        ASSERT_TRUE(readBack(SaveEXIFToStandardBuffer(written), read));
        expectSameExifFields(written, read);
    }
}

TEST(ExifRoundTrip, EdgeValuesReadBackTheSame)
{
    TIOParamsVals written;
    written.EXIF_HASEXIF = true;
    written.EXIF_COPYRIGHT = "abc";
    written.EXIF_ARTIST = "twenty characters!!!";
    written.EXIF_XPTITLE = u"A";
    written.EXIF_XPSUBJECT = u"사진제목입";
    written.EXIF_EXPOSUREBIASVALUE = -0.3;
    written.EXIF_EXPOSURETIME = 0.004;
    // 5000.5 * 1000000 is too large for a signed 32-bit numerator, so this value is written as
    // 500050000/100000.
    written.EXIF_FOCALLENGTH = 5000.5;
    written.SetEXIF_XResolution(299.7);
    // 0 is a real value here; a missing one is -1.
    written.EXIF_EXPOSUREMODE = 0;
    written.EXIF_GPSVERSIONID = "2.2.0.0";
    written.EXIF_GPSALTITUDEREF = "1";
    // Differs from the 0232 given to a record without a version, so a lost value would show.
    written.EXIF_EXIFVERSION = "0230";
    TIOParamsVals read;
    ASSERT_TRUE(readBack(SaveEXIFToStandardBuffer(written), read));
    expectSameExifFields(written, read);
    // Fixed results, which do not depend on the rules inside expectSameExifFields().
    EXPECT_EQ(read.EXIF_XRESOLUTION, 299.0);
    EXPECT_EQ(read.EXIF_GPSVERSIONID, "2.2.0.0");
    EXPECT_EQ(read.EXIF_EXPOSUREMODE, 0);
}

TEST(ExifRoundTrip, CameraFilesReadBackTheSame)
{
    std::vector<test::CorpusRecord> records = corpusRecords();
    if (records.empty())
        GTEST_SKIP() << "no camera corpus";
    // A corpus that is too small fails here, but its files are still compared.
    EXPECT_GE(records.size(), 30u) << "the corpus holds over thirty files with EXIF data";
    for (test::CorpusRecord& c : records) {
        SCOPED_TRACE(c.name);
        TIOParamsVals read;
        ASSERT_TRUE(readBack(SaveEXIFToStandardBuffer(*c.record), read));
        expectSameExifFields(*c.record, read);
        // A note of 11 bytes gives no block at all. For longer ones only presence is checked,
        // since the writer leaves out large entries and stray pointers.
        if (c.record->EXIF_MakerNote.Stream().size() >= 12) {
            EXPECT_FALSE(read.EXIF_MakerNote.Stream().empty()) << "maker note kept";
        }
    }
}

} // namespace
} // namespace pelmora
