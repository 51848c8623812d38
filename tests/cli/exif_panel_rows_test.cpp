// The EXIF panel's value texts.
#include "convert/exif_panel_rows.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_vals.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelmora;

namespace {

// Checks the panel's texts for records filled by hand, with no image file read and no program run.
// The value tests set fields of a TIOParamsVals, turn the rows of exifPanelRows into a map from
// caption to value, and compare single captions. Looking up a caption the map lacks yields an
// empty string, so an expected "" cannot tell a blank row from a lost one; the fresh-record test,
// which counts 24 rows, covers that.
std::map<std::string, std::string> rowsOf(const TIOParamsVals& p)
{
    std::map<std::string, std::string> rows;
    for (const ExifPanelRow& r : exifPanelRows(p))
        rows[r.caption] = r.value;
    return rows;
}

TEST(ExifPanelRows, GeneralNumberFormat)
{
    // The pairs mark where the format turns: at most 15 significant digits, so 2/3 ends in 667,
    // and an exponent at 1e15 and at 0.000001, while 0.00001 and the 15-digit 123456789012345 stay
    // plain.
    const std::pair<double, const char*> cases[] = {
        {250, "250"},
        {0.5, "0.5"},
        {5.6, "5.6"},
        {-1.0 / 3, "-0.333333333333333"},
        {0, "0"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {2.0 / 3, "0.666666666666667"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatGeneralNumber(value), text) << value;
}

TEST(ExifPanelRows, AFreshRecordShowsNothingButTheSeparator)
{
    TIOParamsVals p;
    const auto rows = exifPanelRows(p);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows.front().caption, "Make");
    EXPECT_EQ(rows.back().caption, "EXIF Version");
    for (const ExifPanelRow& row : rows)
        EXPECT_EQ(row.value, row.caption == "Windows XP.........." ? "....................." : "")
            << row.caption;
}

// A record a file filled knows which tags the file held: one it held shows even at the value
// a missing one reads as.
TEST(ExifPanelRows, HeldTagsShowTheirValueAbsentOnesNothing)
{
    TIOParamsVals p;
    p.EXIF_WHITEBALANCE = 0;
    p.EXIF_METERINGMODE = 0;
    p.EXIF_EXPOSUREMODE = 0;
    p.EXIF_EXPOSUREBIASVALUE = 0;
    p.EXIF_FNUMBER = 0;
    // Exposure mode (41986) and F-number (33437) are left out of this list, so their zeros must
    // read as absent. The reference points into p, so a tag added later shows in the next
    // rowsOf(p), not in m.
    auto& exif = p.EXIF_SourceTags.dir(ExifDirKind::Exif);
    for (uint16_t tag : {41987, 37383, 37380})
        exif.push_back({tag, 3, 1, {0, 0}});
    auto m = rowsOf(p);
    EXPECT_EQ(m["White Balance"], "Auto white balance");
    EXPECT_EQ(m["Metering Mode"], "means unknown");
    EXPECT_EQ(m["Exposure Bias Value"], "0 eV");
    EXPECT_EQ(m["Exposure Mode"], "") << "not among the file's tags";
    EXPECT_EQ(m["F-Number"], "");
    EXPECT_EQ(m["ISO"], "");
    // The lens text comes from the tag's own bytes: 12 characters, two spaces and two NULs make
    // the count of 16, and the row drops the last four.
    exif.push_back({42036, 2, 16,
        {'E', 'F', '5', '0', 'm', 'm', ' ', 'f', '/', '1', '.', '8', ' ', ' ', 0, 0}});
    EXPECT_EQ(rowsOf(p)["Lens"], "EF50mm f/1.8");
}

TEST(ExifPanelRows, NumbersReadAsCamerasPrintThem)
{
    struct Case {
        double exposure, fNumber, focal, bias;
        const char *shutter, *f, *mm, *ev;
    };
    // An exposure of 0.25 s still prints as a fraction, 0.3 s as a decimal. The focal length 35.25
    // is an exact tie and goes to the even digit, 35.2. Bias shows thirds and halves as fractions,
    // 0.7 and 0.15 as decimals; 0 shows nothing, as this record lists no held tags.
    const Case cases[] = {
        {0.004, 5.6, 50, -1.0 / 3, "1/250 s", "F5.6", "50.0 mm", "-1/3 eV"},
        {4, 14, 5.8, 0.7, "4 s", "F14.0", "5.8 mm", "+0.7 eV"},
        {8, 0.640234375, 35.25, 2.0 / 3, "8 s", "F0.64", "35.2 mm", "+2/3 eV"},
        {1 / 1.66666666666667, 5.599999, 105, -0.5, "0.6 s", "F5.6", "105.0 mm", "-1/2 eV"},
        {0.5, 2, 18.04, 1, "0.5 s", "F2.0", "18.0 mm", "+1 eV"},
        {0.3, 8, 200, -2, "0.3 s", "F8.0", "200.0 mm", "-2 eV"},
        {0.25, 4, 24, 0.15, "1/4 s", "F4.0", "24.0 mm", "+0.15 eV"},
        {1.0 / 3, 11, 70, 0, "0.3 s", "F11.0", "70.0 mm", ""},
        {1.0 / 8000, 1.4, 14, -3, "1/8000 s", "F1.4", "14.0 mm", "-3 eV"},
        {30, 22, 600, 5.0 / 3, "30 s", "F22.0", "600.0 mm", "+5/3 eV"},
    };
    for (const Case& c : cases) {
        TIOParamsVals p;
        p.EXIF_EXPOSURETIME = c.exposure;
        p.EXIF_FNUMBER = c.fNumber;
        p.EXIF_FOCALLENGTH = c.focal;
        p.EXIF_EXPOSUREBIASVALUE = c.bias;
        auto m = rowsOf(p);
        EXPECT_EQ(m["Shutter Speed"], c.shutter) << c.exposure;
        EXPECT_EQ(m["F-Number"], c.f) << c.fNumber;
        EXPECT_EQ(m["Focal Length"], c.mm) << c.focal;
        EXPECT_EQ(m["Exposure Bias Value"], c.ev) << c.bias;
    }
}

TEST(ExifPanelRows, ValueTexts)
{
    TIOParamsVals p;
    p.EXIF_EXPOSURETIME = 0.004;
    p.EXIF_FNUMBER = 5.6;
    p.EXIF_WHITEBALANCE = 0;
    p.EXIF_FOCALLENGTH = 50;
    p.EXIF_EXPOSUREBIASVALUE = -1.0 / 3;
    p.EXIF_METERINGMODE = 7;
    p.SetEXIF_ISOSpeedRatings(0, 100);
    p.SetEXIF_ISOSpeedRatings(1, 200);
    p.EXIF_EXPOSUREMODE = 1;
    p.EXIF_XPAUTHOR = u"\uAE40";
    // The explicit length of 8 keeps the NUL and what follows in the string; the row must stop at
    // the NUL.
    p.EXIF_MAKE = std::string("Cam\0junk", 8);
    p.EXIF_ARTIST = "Kim";
    p.TIFF_IMAGEDESCRIPTION = "From the TIFF";
    auto m = rowsOf(p);
    EXPECT_EQ(m["Shutter Speed"], "1/250 s");
    EXPECT_EQ(m["F-Number"], "F5.6");
    EXPECT_EQ(m["White Balance"], "Auto white balance");
    EXPECT_EQ(m["Focal Length"], "50.0 mm");
    EXPECT_EQ(m["Exposure Bias Value"], "-1/3 eV");
    // An unnamed metering mode such as 7 leaves its row blank, whereas an unnamed exposure mode
    // (3, below) shows its number.
    EXPECT_EQ(m["Metering Mode"], "");
    EXPECT_EQ(m["ISO"], "200");
    EXPECT_EQ(m["Exposure Mode"], "Manual exposure");
    EXPECT_EQ(m["Author"], "\uAE40");
    EXPECT_EQ(m["Make"], "Cam");
    EXPECT_EQ(m["Artist"], "Kim");
    EXPECT_EQ(m["Description"], "From the TIFF");
    p.EXIF_IMAGEDESCRIPTION = "From the EXIF";
    p.EXIF_EXPOSUREMODE = 3;
    p.EXIF_METERINGMODE = 255;
    p.EXIF_WHITEBALANCE = 1;
    m = rowsOf(p);
    EXPECT_EQ(m["Description"], "From the EXIF");
    EXPECT_EQ(m["Exposure Mode"], "3");
    EXPECT_EQ(m["Metering Mode"], "other");
    EXPECT_EQ(m["White Balance"], "Manual white balan");
}

} // namespace
