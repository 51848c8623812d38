/*
 * Tests access to the parameter record by text key, where a table entry gives each key its name,
 * kind and fallback and tells whether it is read-only or indexed. SetProperty cleans the key,
 * finds its entry and parses the value by kind; GetProperty turns the stored field back into text.
 * Several tests walk the whole table, so a new key is checked without a new test, though the
 * pinned counts and sets must then be updated. Unknown keys, refused values and writes to
 * read-only keys are handled without an exception.
 */
#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"

#include <clocale>
#include <gtest/gtest.h>
#include <locale>
#include <set>
#include <sstream>

using namespace pelmora;

namespace {

// GetProperty answers with this text when a key is unknown or a palette index does not exist.
constexpr const char* kInvalid = "INVALID PROPERTY";

// A sample value text per kind, and what reading it back must answer.
struct Sample {
    std::string set;
    std::string expect;
};

// The two texts differ where reading back gives a canonical form: any accepted spelling of true
// reads as "1", and blanks around colour parts vanish.
Sample sampleFor(TIOParamKind kind)
{
    switch (kind) {
    case TIOParamKind::Int:
        return {"42", "42"};
    case TIOParamKind::Enum:
        return {"1", "1"};
    case TIOParamKind::Bool:
        return {"tRuE", "1"};
    case TIOParamKind::Double:
        return {"12.25", "12.25"};
    case TIOParamKind::Text:
        return {"Caf\xC3\xA9 text", "Caf\xC3\xA9 text"};
    case TIOParamKind::WideText:
        // The last character lies outside the 16-bit range, so the wide field must hold it as a
        // surrogate pair and join it again on reading.
        return {"\xEC\xA0\x80\xEC\x9E\x91\xEA\xB6\x8C \xF0\x9F\x93\xB7",
            "\xEC\xA0\x80\xEC\x9E\x91\xEA\xB6\x8C \xF0\x9F\x93\xB7"};
    case TIOParamKind::Rgb:
        return {" 10 , 20,30", "10,20,30"};
    case TIOParamKind::Date:
        // A leap day, so a wrong February length would show up.
        return {"2024-02-29 13:14:15", "2024-02-29 13:14:15"};
    }
    return {};
}

// What a value text that parses as nothing stores, read back.
std::string unparsableReading(const TIOParamKey& key)
{
    switch (key.kind) {
    case TIOParamKind::Int:
    case TIOParamKind::Enum:
        // Integers and enumerations are the kinds with a fallback per key; the others below have
        // one fixed result per kind.
        return std::to_string(key.fallback);
    case TIOParamKind::Bool:
        return "0";
    case TIOParamKind::Double:
        return "0";
    case TIOParamKind::Rgb:
        return "0,0,0";
    case TIOParamKind::Date:
        // An unreadable date is stored as 0, and day 0 is 1899-12-30.
        return "1899-12-30";
    case TIOParamKind::Text:
    case TIOParamKind::WideText:
        // Text kinds take any string, so this is simply the value the caller wrote.
        return "no number";
    }
    return {};
}

// Changes ASCII letters only, whatever the locale; 32 is the distance between the two cases.
std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

TEST(TIOParamsKeys, ThereAre232DistinctUpperCaseKeys)
{
    auto table = IOParamsKeyTable();
    EXPECT_EQ(table.size(), 232u);
    EXPECT_EQ(TIOParamsVals::AllKeys().size(), 232u);
    std::set<std::string_view> names;
    for (const auto& k : table) {
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        // Lookup expects a normalised key, so a table name that normalising would alter could not
        // be found.
        EXPECT_EQ(NormalizeIOParamsText(k.name, true), k.name);
    }
}

TEST(TIOParamsKeys, EveryKeyReadsAndWritesByItsKind)
{
    for (const TIOParamKey& key : IOParamsKeyTable()) {
        SCOPED_TRACE(std::string(key.name));
        TIOParamsVals p;
        const std::string name(key.name);
        // An indexed name needs a number after it. The bare name stands for entry 0, which a new
        // record's empty palette does not have.
        if (key.indexed) {
            EXPECT_EQ(p.GetProperty(name), kInvalid);
            // Three entries make index 2 the last valid one; writing does not enlarge the palette.
            p.ColorMap.resize(3);
            p.SetProperty(name + "2", "1,2,3");
            EXPECT_EQ(p.GetProperty(lower(name) + "2"), "1,2,3");
            EXPECT_EQ(p.ColorMap[2], CreateRGB(1, 2, 3));
            continue;
        }
        const std::string before = p.GetProperty(name);
        EXPECT_NE(before, kInvalid);
        EXPECT_EQ(p.GetProperty(lower(name)), before);

        const Sample sample = sampleFor(key.kind);
        // The tab, the 0x7F and the lower case must all be removed by key cleaning before the
        // lookup.
        p.SetProperty("\t" + lower(name) + "\x7F", sample.set);
        if (key.readOnly()) {
            EXPECT_EQ(p.GetProperty(name), before) << "read-only key changed";
            continue;
        }
        EXPECT_EQ(p.GetProperty(name), sample.expect);

        // The sample value is in place at this point, so a write that was merely ignored would be
        // noticed for the numeric kinds.
        p.SetProperty(name, "no number");
        EXPECT_EQ(p.GetProperty(name), unparsableReading(key));
    }
}

TEST(TIOParamsKeys, FallbacksForUnparsableIntegers)
{
    // These two sets list the exceptions; an integer or enumeration key outside them must fall
    // back to 0.
    const std::set<std::string_view> fallbackOne = {
        "WIDTH", "HEIGHT", "DPIX", "DPIY", "TIFF_FILLORDER", "TIFF_ORIENTATION", "TIFF_BYTEORDER"};
    const std::set<std::string_view> fallbackEight = {"BITSPERSAMPLE", "SAMPLESPERPIXEL"};
    for (const TIOParamKey& key : IOParamsKeyTable()) {
        if (key.kind != TIOParamKind::Int && key.kind != TIOParamKind::Enum)
            continue;
        int expected = fallbackOne.contains(key.name) ? 1
            : fallbackEight.contains(key.name)        ? 8
                                                      : 0;
        EXPECT_EQ(key.fallback, expected) << key.name;
    }
    TIOParamsVals p;
    p.SetProperty("BITSPERSAMPLE", "eight");
    EXPECT_EQ(p.BITSPERSAMPLE, 8);
    // Starts from a value other than the fallback, so the change to uncompressed is visible.
    p.TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_LZW;
    p.SetProperty("TIFF_COMPRESSION", "lzw");
    EXPECT_EQ(p.TIFF_COMPRESSION, TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
    // An ordinal outside the enumeration is refused the same way.
    p.SetProperty("TIFF_BYTEORDER", "0");
    // Ordinal 0 is valid and kept, while 7 is not and yields the key's fallback of 1, which is
    // little-endian.
    EXPECT_EQ(p.TIFF_BYTEORDER, TIOByteOrder::ioBigEndian);
    p.SetProperty("TIFF_BYTEORDER", "7");
    EXPECT_EQ(p.TIFF_BYTEORDER, TIOByteOrder::ioLittleEndian);
    p.SetProperty("JPEG_SCALE", "5");
    EXPECT_EQ(p.JPEG_SCALE, TIOJPEGScale::ioJPEG_AUTOCALC);
    // Too large for an int: the result is the fallback, not the nearest limit.
    p.SetProperty("JPEG_QUALITY", "99999999999");
    EXPECT_EQ(p.JPEG_QUALITY, 0);
    // Blanks around an integer are accepted, but trailing letters as in "12abc" make the whole
    // text unparsable.
    p.SetProperty("JPEG_QUALITY", " -7 ");
    EXPECT_EQ(p.JPEG_QUALITY, -7);
    p.SetProperty("JPEG_QUALITY", "12abc");
    EXPECT_EQ(p.JPEG_QUALITY, 0);
}

TEST(TIOParamsKeys, KeyCleaningAndUnknownKeys)
{
    TIOParamsVals p;
    p.SetProperty("jpeg_quality\t", "95");
    EXPECT_EQ(p.JPEG_QUALITY, 95);
    EXPECT_EQ(p.GetProperty("jpeg_quality"), "95");
    p.SetProperty(" JPEG_QUALITY", "50"); // a blank is no control character
    EXPECT_EQ(p.JPEG_QUALITY, 95);
    EXPECT_EQ(p.GetProperty(" JPEG_QUALITY"), kInvalid);
    EXPECT_EQ(p.GetProperty("NO_SUCH_KEY"), kInvalid);
    EXPECT_EQ(p.GetProperty(""), kInvalid);
    // Control characters are removed from the value as well, even in the middle of it.
    p.SetProperty("EXIF_MAKE", "Ca\nn\x01on\x7F");
    EXPECT_EQ(p.EXIF_MAKE, "Canon");
    // Nothing else moved when an unknown key was set.
    TIOParamsVals fresh;
    p.SetProperty("NO_SUCH_KEY", "1");
    // Compares with an untouched record, leaving out the two keys this test has changed itself.
    for (const auto& k : TIOParamsVals::AllKeys())
        if (k != "JPEG_QUALITY" && k != "EXIF_MAKE") {
            EXPECT_EQ(p.GetProperty(k), fresh.GetProperty(k)) << k;
        }
}

TEST(TIOParamsKeys, BoolTexts)
{
    TIOParamsVals p;
    for (const char* yes : {"1", "true", "TRUE", "t", "T", "True"}) {
        // Set to the opposite first, so that the write has to change the field.
        p.RAW_USEAUTOWB = false;
        p.SetProperty("RAW_USEAUTOWB", yes);
        EXPECT_TRUE(p.RAW_USEAUTOWB) << yes;
    }
    // Whatever is not a known spelling of true counts as false. Unlike for integers, a leading
    // blank is not skipped.
    for (const char* no : {"0", "yes", "on", "2", "", " true", "false"}) {
        p.RAW_USEAUTOWB = true;
        p.SetProperty("RAW_USEAUTOWB", no);
        EXPECT_FALSE(p.RAW_USEAUTOWB) << no;
    }
}

TEST(TIOParamsKeys, DoubleTextForms)
{
    TIOParamsVals p;
    EXPECT_EQ(p.GetProperty("RAW_GAMMA"), "0.6");
    EXPECT_EQ(p.GetProperty("RAW_BRIGHT"), "1");
    EXPECT_EQ(p.GetProperty("EXIF_DIGITALZOOMRATIO"), "-1");
    // Numbers are written with up to 15 significant digits. With 17, 299.9 would come out as
    // 299.89999999999998.
    const std::pair<double, const char*> forms[] = {
        {1.0 / 3.0, "0.333333333333333"},
        {299.9, "299.9"},
        {1e20, "1e+20"},
        {0.0001, "0.0001"},
        {-2.5, "-2.5"},
    };
    for (const auto& [v, text] : forms) {
        p.EXIF_FNUMBER = v;
        EXPECT_EQ(p.GetProperty("EXIF_FNUMBER"), text);
    }
    // A comma is also taken as the decimal separator.
    p.SetProperty("RAW_BRIGHT", "1,5");
    EXPECT_EQ(p.RAW_BRIGHT, 1.5);
    p.SetProperty("RAW_BRIGHT", "+2.0");
    EXPECT_EQ(p.RAW_BRIGHT, 2.0);
    // Text that is no finite number stores 0, including 1e999, which is beyond the range of a
    // double. The 3.0 set beforehand shows that the field is really overwritten.
    for (const char* bad : {"abc", "nan", "inf", "1e999", "", "1.5x"}) {
        p.RAW_BRIGHT = 3.0;
        p.SetProperty("RAW_BRIGHT", bad);
        EXPECT_EQ(p.RAW_BRIGHT, 0.0) << bad;
    }
}

// A locale whose decimal separator is a comma, as in much of Europe.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(TIOParamsKeys, NumbersIgnoreTheProcessLocale)
{
    // The new locale takes over the facet and frees it, so no delete is needed. The old global
    // locale is kept to be put back.
    const std::locale saved
        = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // A stream picks up the global locale when it is constructed, so the probe must be created
    // after the switch.
    std::ostringstream probe;
    probe << 0.5;
    TIOParamsVals p;
    std::string gamma = p.GetProperty("RAW_GAMMA");
    p.SetProperty("RAW_BRIGHT", "1.25");
    double bright = p.RAW_BRIGHT;
    // Restored before the first check, so that neither the test output nor later tests run under
    // the comma locale. The results were put into locals for this reason.
    std::locale::global(saved);
    EXPECT_EQ(probe.str(), "0,5"); // the locale is really in force
    EXPECT_EQ(gamma, "0.6");
    EXPECT_EQ(bright, 1.25);
}

TEST(TIOParamsKeys, CoupledKeysGoThroughTheirSetters)
{
    TIOParamsVals p;
    p.SetProperty("DPIX", "200");
    EXPECT_EQ(p.EXIF_XRESOLUTION, 200.0);
    // The EXIF field keeps the fraction, while the integer resolution is cut to 299, not rounded.
    p.SetProperty("EXIF_YRESOLUTION", "299.9");
    EXPECT_EQ(p.DPIY, 299);
    p.SetProperty("TIFF_ORIENTATION", "6");
    EXPECT_EQ(p.EXIF_ORIENTATION, 6);
    // The fallback of 1 also passes through the setter and so reaches the EXIF field.
    p.SetProperty("TIFF_ORIENTATION", "x");
    EXPECT_EQ(p.EXIF_ORIENTATION, 1);
    p.SetProperty("TIFF_IMAGEINDEX", "3");
    EXPECT_EQ(p.IMAGEINDEX, 3);
    EXPECT_EQ(p.GIF_IMAGEINDEX, 3);
    // TIFF_IMAGECOUNT cannot be written by its own key, but it follows IMAGECOUNT.
    p.SetProperty("IMAGECOUNT", "9");
    EXPECT_EQ(p.TIFF_IMAGECOUNT, 9);
    p.SetProperty("GETTHUMBNAIL", "1");
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
    // Clearing the JPEG flag clears the general one too, but leaves the RAW flag set.
    p.SetProperty("JPEG_GETEXIFTHUMBNAIL", "0");
    EXPECT_FALSE(p.GETTHUMBNAIL);
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
}

TEST(TIOParamsKeys, ReadOnlyAndComputedKeys)
{
    TIOParamsVals p;
    // Direct field access is not restricted; being read-only concerns the text keys alone.
    p.FILENAME = "a.jpg";
    p.FILETYPE = 3;
    p.ColorMap.resize(5);
    p.SetProperty("FILENAME", "b.jpg");
    p.SetProperty("FILETYPE", "1");
    p.SetProperty("FILETYPESTR", "x");
    p.SetProperty("COLORMAPCOUNT", "1");
    EXPECT_EQ(p.GetProperty("FILENAME"), "a.jpg");
    EXPECT_EQ(p.GetProperty("FILETYPE"), "3");
    // Derived from FILETYPE and, for COLORMAPCOUNT, from the palette size, so there is no field to
    // write to.
    EXPECT_EQ(p.GetProperty("FILETYPESTR"), "JPEG Bitmap");
    EXPECT_EQ(p.GetProperty("COLORMAPCOUNT"), "5");
    std::set<std::string_view> readOnly;
    for (const auto& k : IOParamsKeyTable())
        if (k.readOnly())
            readOnly.insert(k.name);
    EXPECT_EQ(readOnly,
        (std::set<std::string_view> {"FILENAME", "FILETYPE", "FILETYPESTR", "COLORMAPCOUNT",
            "TIFF_IMAGECOUNT", "GIF_IMAGECOUNT"}));
}

TEST(TIOParamsKeys, PaletteKeys)
{
    TIOParamsVals p;
    p.ColorMap = {CreateRGB(1, 2, 3), CreateRGB(255, 0, 128)};
    EXPECT_EQ(p.GetProperty("COLORMAPITEM1"), "255,0,128");
    EXPECT_EQ(p.GetProperty("COLORMAPITEM"), "1,2,3"); // no index reads entry 0
    // A suffix that is no number counts as index 0, whereas "-1" is a number and is refused as out
    // of range.
    EXPECT_EQ(p.GetProperty("COLORMAPITEMx"), "1,2,3");
    EXPECT_EQ(p.GetProperty("COLORMAPITEM2"), kInvalid);
    EXPECT_EQ(p.GetProperty("COLORMAPITEM-1"), kInvalid);
    p.SetProperty("colormapitem2", "9,9,9");
    p.SetProperty("COLORMAPITEM-1", "9,9,9");
    EXPECT_EQ(p.ColorMap.size(), 2u);
    // Parts are clamped to 0..255, so 300 becomes 255 and -5 becomes 0; a fourth part is ignored.
    p.SetProperty("COLORMAPITEM1", "300,-5,7,8");
    EXPECT_EQ(p.ColorMap[1], CreateRGB(255, 0, 7));
    // Missing parts count as 0.
    p.SetProperty("COLORMAPITEM0", "12");
    EXPECT_EQ(p.ColorMap[0], CreateRGB(12, 0, 0));
    p.SetProperty("COLORMAPITEM0", "");
    EXPECT_EQ(p.ColorMap[0], CreateRGB(0, 0, 0));
}

TEST(TIOParamsKeys, WideTextRoundTripsThroughUtf8)
{
    TIOParamsVals p;
    p.EXIF_XPAUTHOR = u"\uD64D\uAE38\uB3D9 \U0001F4F7";
    EXPECT_EQ(
        p.GetProperty("EXIF_XPAUTHOR"), "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99 \xF0\x9F\x93\xB7");
    p.SetProperty("EXIF_XPTITLE", "\xED\x99\x8D");
    EXPECT_EQ(p.EXIF_XPTITLE, u"\uD64D");
    // Broken input never throws: bad sequences become U+FFFD.
    EXPECT_EQ(SystemTextToWide("a\xFF"
                               "b\xE0\x80"),
        u"a\uFFFDb\uFFFD\uFFFD");
    // Each byte of a refused sequence gives its own U+FFFD: two here, three for the surrogate on
    // the next line.
    EXPECT_EQ(SystemTextToWide("\xC0\xAF"), u"\uFFFD\uFFFD");           // overlong '/'
    EXPECT_EQ(SystemTextToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // encoded surrogate
    // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8; the text
    // after it is kept.
    EXPECT_EQ(WideToSystemText(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(TIOParamsKeys, TgaDateForm)
{
    TIOParamsVals p;
    EXPECT_EQ(p.GetProperty("TGA_DATE"), "1899-12-30");
    p.SetProperty("TGA_DATE", "2000-01-01");
    // Dates are stored as days since 1899-12-30, with the time as a fraction: noon on 1970-01-01
    // is 25569.5. The time is left out of the text when it is midnight.
    EXPECT_EQ(p.TGA_DATE, 36526.0);
    p.SetProperty("TGA_DATE", "1970-01-01 12:00:00");
    EXPECT_EQ(p.TGA_DATE, 25569.5);
    EXPECT_EQ(p.GetProperty("TGA_DATE"), "1970-01-01 12:00:00");
    // In turn: no leap year, no such month, hour out of range, wrong layout and empty text. Each
    // one stores 0.
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-01-01 24:00:00", "01/02/2024", ""}) {
        p.TGA_DATE = 1.0;
        p.SetProperty("TGA_DATE", bad);
        EXPECT_EQ(p.TGA_DATE, 0.0) << bad;
    }
    // Too large for any calendar date, so the text is empty.
    p.TGA_DATE = 1e300;
    EXPECT_EQ(p.GetProperty("TGA_DATE"), "");
}

TEST(TIOParamsKeys, LookupAgreesWithTheTable)
{
    for (const auto& k : IOParamsKeyTable()) {
        const TIOParamKey* found = FindIOParamsKey(k.name);
        // An indexed name is not found by the plain lookup, since its number has to be split off
        // first.
        if (k.indexed)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, &k) << k.name;
    }
    EXPECT_EQ(FindIOParamsKey("jpeg_quality"), nullptr); // expects a normalised key
    EXPECT_EQ(FindIOParamsKey("JPEG_QUALIT"), nullptr);
    EXPECT_EQ(FindIOParamsKey("JPEG_QUALITYX"), nullptr);
}

} // namespace
