// The EXIF panel's value texts.
#include "convert/exif_panel_rows.h"
#include "metadata/io_params_vals.h"

#include <gtest/gtest.h>

#include <map>

using namespace pelmora;

namespace {

std::map<std::string, std::string> rowsOf(const TIOParamsVals& p)
{
    std::map<std::string, std::string> rows;
    for (const ExifPanelRow& r : exifPanelRows(p))
        rows[r.caption] = r.value;
    return rows;
}

TEST(ExifPanelRows, GeneralNumberFormat)
{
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

TEST(ExifPanelRows, FreshRecordShowsTheResetValues)
{
    TIOParamsVals p;
    const auto rows = exifPanelRows(p);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows.front().caption, "Make");
    EXPECT_EQ(rows.back().caption, "EXIF Version");
    auto m = rowsOf(p);
    EXPECT_EQ(m["Shutter Speed"], " ");
    EXPECT_EQ(m["F-Number"], "F0");
    EXPECT_EQ(m["White Balance"], "Manual white balan");
    EXPECT_EQ(m["Exposure Mode"], "-1");
    EXPECT_EQ(m["Metering Mode"], "means unknown");
    EXPECT_EQ(m["ISO"], "0");
    EXPECT_EQ(m["Windows XP.........."], ".....................");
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
    p.EXIF_MAKE = std::string("Cam\0junk", 8);
    auto m = rowsOf(p);
    EXPECT_EQ(m["Shutter Speed"], "1/250 s");
    EXPECT_EQ(m["F-Number"], "F5.6");
    EXPECT_EQ(m["White Balance"], "Auto white balance");
    EXPECT_EQ(m["Focal Length"], "50 mm");
    EXPECT_EQ(m["Exposure Bias Value"], "-0.333333333333333 eV");
    EXPECT_EQ(m["Metering Mode"], "");
    EXPECT_EQ(m["ISO"], "200");
    EXPECT_EQ(m["Exposure Mode"], "Manual exposure");
    EXPECT_EQ(m["Author"], "\uAE40");
    EXPECT_EQ(m["Make"], "Cam");
    p.EXIF_EXPOSURETIME = 2;
    p.EXIF_METERINGMODE = 255;
    EXPECT_EQ(rowsOf(p)["Shutter Speed"], "1/0.5 s");
    EXPECT_EQ(rowsOf(p)["Metering Mode"], "other");
}

} // namespace
