// The by-name keys of the parameters record: one table (name, kind, access, fallback) drives
// GetProperty, SetProperty, the key list and the tests.
#include "metadata/io_params_keys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

namespace pelmora {

namespace {

using P = TIOParamsVals;
using K = TIOParamKind;

// The member access yields a reference, so it is stripped to the plain value type, which picks the
// matching TIOParamAccess alternative.
template <auto M> using FieldType = std::remove_cvref_t<decltype(std::declval<P&>().*M)>;

// Plain access to a field; enumerations travel as their ordinal.
template <auto M> constexpr auto field()
{
    using V = FieldType<M>;
    // The cast back to the enumeration checks no range. SetProperty does that first, replacing an
    // ordinal outside 0..enumMax with the row's fallback.
    if constexpr (std::is_enum_v<V>) {
        return TIOParamAccess<int> {[](const P& p) { return static_cast<int>(p.*M); },
            [](P& p, int v) { p.*M = static_cast<V>(v); }};
    } else {
        // M is a template argument, so the lambdas capture nothing and convert to plain function
        // pointers. That is what allows the whole key table to be constexpr.
        return TIOParamAccess<V> {
            [](const P& p) { return p.*M; }, [](P& p, V v) { p.*M = std::move(v); }};
    }
}

// The null setter is what TIOParamKey::readOnly() tests, and SetProperty then leaves the field
// untouched.
template <auto M> constexpr auto readOnly()
{
    auto access = field<M>();
    access.set = nullptr;
    return access;
}

// Reads the field, sets through its coupled setter.
template <auto M, auto Setter> constexpr auto coupled()
{
    // Fits fields that are not enumerations: for those, field<M>() gives an int access, and a
    // lambda taking the enumeration would not convert to its set pointer.
    auto access = field<M>();
    access.set = [](P& p, FieldType<M> v) { (p.*Setter)(v); };
    return access;
}

// Builds an ordinary, non-indexed row. The fallback is 0 unless a row names another: DPIX passes
// 1, so setting it to "abc" stores 1.
constexpr TIOParamKey key(
    std::string_view name, K kind, TIOParamAnyAccess access, int fallback = 0, int enumMax = 0)
{
    return TIOParamKey {name, kind, access, fallback, enumMax, false};
}

// The palette size has no member of its own, so the row gets a handwritten getter and no setter.
constexpr auto colourMapCount
    = TIOParamAccess<int> {[](const P& p) { return static_cast<int>(p.ColorMap.size()); }, nullptr};
// Worked out from FILETYPE at each read, so it follows that field without being stored.
constexpr auto fileTypeStr
    = TIOParamAccess<std::string> {[](const P& p) { return p.GetFileTypeStr(); }, nullptr};

// The key text is the stringised member name, so the two cannot drift apart. __VA_OPT__ adds the
// comma only when a fallback follows: PM_KEY(WIDTH, Int, 1) becomes key("WIDTH", K::Int,
// field<&P::WIDTH>(), 1).
#define PM_KEY(NAME, KIND, ...) key(#NAME, K::KIND, field<&P::NAME>() __VA_OPT__(, ) __VA_ARGS__)
// The trailing "+ 0" keeps the argument valid when no fallback is given: it becomes "+ 0", which
// is 0, while a given 1 becomes "1 + 0". MAX comes second in the macro but goes last to key(),
// after the fallback.
#define PM_ENUM(NAME, MAX, ...) key(#NAME, K::Enum, field<&P::NAME>(), __VA_ARGS__ + 0, MAX)
// For fields whose setter also updates others. A plain PM_KEY on DPIX, for example, would leave
// EXIF_XRESOLUTION behind and would not notify the owner.
#define PM_COUPLED(NAME, KIND, SETTER, ...)                                                        \
    key(#NAME, K::KIND, coupled<&P::NAME, &P::SETTER>() __VA_OPT__(, ) __VA_ARGS__)
// The value is readable by name, while SetProperty ignores any attempt to change it.
#define PM_READONLY(NAME, KIND) key(#NAME, K::KIND, readOnly<&P::NAME>())

// Row order is visible to callers through IOParamsKeyTable and AllKeys, but lookup goes through
// kSortedIndex, so a new row may stand anywhere. A row's kind must match its member's type, and
// the count asserted below must change with the table. The COLORMAPITEM row is written out by hand
// because key() cannot set `indexed`; its getter and setter are both null.
constexpr std::array kKeys = {
    // General
    PM_KEY(BITSPERSAMPLE, Int, 8),
    PM_KEY(SAMPLESPERPIXEL, Int, 8),
    PM_KEY(WIDTH, Int, 1),
    PM_KEY(HEIGHT, Int, 1),
    PM_COUPLED(DPIX, Int, SetDpiX, 1),
    PM_COUPLED(DPIY, Int, SetDpiY, 1),
    PM_READONLY(FILENAME, Text),
    PM_READONLY(FILETYPE, Int),
    key("FILETYPESTR", K::Text, fileTypeStr),
    PM_COUPLED(IMAGEINDEX, Int, SetImageIndex),
    PM_COUPLED(IMAGECOUNT, Int, SetImageCount),
    PM_COUPLED(GETTHUMBNAIL, Bool, SetGetThumbnail),
    PM_KEY(ISNATIVEPIXELFORMAT, Bool),
    TIOParamKey {"COLORMAPITEM", K::Rgb, TIOParamAccess<TRGB> {}, 0, 0, true},
    key("COLORMAPCOUNT", K::Int, colourMapCount),
    PM_KEY(XMP_INFO, Text),
    // TIFF
    PM_ENUM(TIFF_COMPRESSION, 12),
    PM_ENUM(TIFF_PHOTOMETINTEPRET, 7),
    PM_COUPLED(TIFF_IMAGEINDEX, Int, SetImageIndex),
    PM_KEY(TIFF_SUBINDEX, Int),
    PM_READONLY(TIFF_IMAGECOUNT, Int),
    PM_KEY(TIFF_PLANARCONF, Int),
    PM_KEY(TIFF_XPOS, Int),
    PM_KEY(TIFF_YPOS, Int),
    PM_KEY(TIFF_DOCUMENTNAME, Text),
    PM_KEY(TIFF_IMAGEDESCRIPTION, Text),
    PM_KEY(TIFF_PAGENAME, Text),
    PM_KEY(TIFF_PAGENUMBER, Int),
    PM_KEY(TIFF_PAGECOUNT, Int),
    PM_COUPLED(TIFF_ORIENTATION, Int, SetTIFF_Orientation, 1),
    PM_KEY(TIFF_ENABLEADJUSTORIENTATION, Bool),
    PM_KEY(TIFF_JPEGQUALITY, Int),
    PM_ENUM(TIFF_JPEGCOLORSPACE, 4),
    PM_KEY(TIFF_ZIPCOMPRESSION, Int),
    PM_KEY(TIFF_FILLORDER, Int, 1),
    PM_ENUM(TIFF_BYTEORDER, 1, 1),
    // JPEG
    PM_ENUM(JPEG_COLORSPACE, 4),
    PM_KEY(JPEG_QUALITY, Int),
    PM_ENUM(JPEG_DCTMETHOD, 2),
    PM_KEY(JPEG_OPTIMALHUFFMAN, Bool),
    PM_KEY(JPEG_SMOOTH, Int),
    PM_KEY(JPEG_PROGRESSIVE, Bool),
    PM_ENUM(JPEG_SCALE, 4),
    PM_KEY(JPEG_SCALE_USED, Int),
    PM_KEY(JPEG_WARNINGTOT, Int),
    PM_KEY(JPEG_WARNINGCODE, Int),
    PM_KEY(JPEG_ORIGINALWIDTH, Int),
    PM_KEY(JPEG_ORIGINALHEIGHT, Int),
    PM_KEY(JPEG_ENABLEADJUSTORIENTATION, Bool),
    PM_COUPLED(JPEG_GETEXIFTHUMBNAIL, Bool, SetJPEG_GetExifThumbnail),
    // RAW
    PM_KEY(RAW_HALFSIZE, Bool),
    PM_KEY(RAW_GAMMA, Double),
    PM_KEY(RAW_BRIGHT, Double),
    PM_KEY(RAW_REDSCALE, Double),
    PM_KEY(RAW_BLUESCALE, Double),
    PM_KEY(RAW_QUICKINTERPOLATE, Bool),
    PM_KEY(RAW_USEAUTOWB, Bool),
    PM_KEY(RAW_USECAMERAWB, Bool),
    PM_KEY(RAW_FOURCOLORRGB, Bool),
    PM_KEY(RAW_CAMERA, Text),
    PM_COUPLED(RAW_GETEXIFTHUMBNAIL, Bool, SetRAW_GetExifThumbnail),
    PM_KEY(RAW_AUTOADJUSTCOLORS, Bool),
    PM_KEY(RAW_DEMOSAIC, Text),
    PM_KEY(RAW_HIGHLIGHTS, Text),
    PM_KEY(RAW_DENOISE, Double),
    PM_KEY(RAW_FBDD, Int),
    PM_KEY(RAW_EXPOSURE, Double),
    PM_KEY(RAW_WBTEMPERATURE, Double),
    PM_KEY(RAW_WBTINT, Double),
    PM_KEY(RAW_TONE, Text),
    // EXIF
    PM_KEY(EXIF_HASEXIF, Bool),
    PM_KEY(EXIF_IMAGEDESCRIPTION, Text),
    PM_KEY(EXIF_MAKE, Text),
    PM_KEY(EXIF_MODEL, Text),
    PM_COUPLED(EXIF_ORIENTATION, Int, SetEXIF_Orientation),
    PM_COUPLED(EXIF_XRESOLUTION, Double, SetEXIF_XResolution),
    PM_COUPLED(EXIF_YRESOLUTION, Double, SetEXIF_YResolution),
    PM_KEY(EXIF_RESOLUTIONUNIT, Int),
    PM_KEY(EXIF_SOFTWARE, Text),
    PM_KEY(EXIF_ARTIST, Text),
    PM_KEY(EXIF_DATETIME, Text),
    PM_KEY(EXIF_COPYRIGHT, Text),
    PM_KEY(EXIF_XPTITLE, WideText),
    PM_KEY(EXIF_XPCOMMENT, WideText),
    PM_KEY(EXIF_XPAUTHOR, WideText),
    PM_KEY(EXIF_XPKEYWORDS, WideText),
    PM_KEY(EXIF_XPSUBJECT, WideText),
    PM_KEY(EXIF_EXPOSURETIME, Double),
    PM_KEY(EXIF_FNUMBER, Double),
    PM_KEY(EXIF_EXPOSUREPROGRAM, Int),
    PM_KEY(EXIF_EXIFVERSION, Text),
    PM_KEY(EXIF_DATETIMEORIGINAL, Text),
    PM_KEY(EXIF_DATETIMEDIGITIZED, Text),
    PM_KEY(EXIF_COMPRESSEDBITSPERPIXEL, Double),
    PM_KEY(EXIF_SHUTTERSPEEDVALUE, Double),
    PM_KEY(EXIF_APERTUREVALUE, Double),
    PM_KEY(EXIF_BRIGHTNESSVALUE, Double),
    PM_KEY(EXIF_EXPOSUREBIASVALUE, Double),
    PM_KEY(EXIF_MAXAPERTUREVALUE, Double),
    PM_KEY(EXIF_SUBJECTDISTANCE, Double),
    PM_KEY(EXIF_METERINGMODE, Int),
    PM_KEY(EXIF_LIGHTSOURCE, Int),
    PM_KEY(EXIF_FLASH, Int),
    PM_KEY(EXIF_FOCALLENGTH, Double),
    PM_KEY(EXIF_USERCOMMENTCODE, Text),
    PM_KEY(EXIF_USERCOMMENT, Text),
    PM_KEY(EXIF_SUBSECTIME, Text),
    PM_KEY(EXIF_SUBSECTIMEORIGINAL, Text),
    PM_KEY(EXIF_SUBSECTIMEDIGITIZED, Text),
    PM_KEY(EXIF_FLASHPIXVERSION, Text),
    PM_KEY(EXIF_COLORSPACE, Int),
    PM_KEY(EXIF_EXIFIMAGEWIDTH, Int),
    PM_KEY(EXIF_EXIFIMAGEHEIGHT, Int),
    PM_KEY(EXIF_RELATEDSOUNDFILE, Text),
    PM_KEY(EXIF_FOCALPLANEXRESOLUTION, Double),
    PM_KEY(EXIF_FOCALPLANEYRESOLUTION, Double),
    PM_KEY(EXIF_FOCALPLANERESOLUTIONUNIT, Int),
    PM_KEY(EXIF_EXPOSUREINDEX, Double),
    PM_KEY(EXIF_SENSINGMETHOD, Int),
    PM_KEY(EXIF_FILESOURCE, Int),
    PM_KEY(EXIF_SCENETYPE, Int),
    PM_KEY(EXIF_EXPOSUREMODE, Int),
    PM_KEY(EXIF_WHITEBALANCE, Int),
    PM_KEY(EXIF_DIGITALZOOMRATIO, Double),
    PM_KEY(EXIF_FOCALLENGTHIN35MMFILM, Int),
    PM_KEY(EXIF_SCENECAPTURETYPE, Int),
    PM_KEY(EXIF_GAINCONTROL, Int),
    PM_KEY(EXIF_CONTRAST, Int),
    PM_KEY(EXIF_SATURATION, Int),
    PM_KEY(EXIF_SHARPNESS, Int),
    PM_KEY(EXIF_SUBJECTDISTANCERANGE, Int),
    PM_KEY(EXIF_IMAGEUNIQUEID, Text),
    PM_KEY(EXIF_GPSVERSIONID, Text),
    PM_KEY(EXIF_GPSLATITUDEREF, Text),
    PM_KEY(EXIF_GPSLATITUDEDEGREES, Double),
    PM_KEY(EXIF_GPSLATITUDEMINUTES, Double),
    PM_KEY(EXIF_GPSLATITUDESECONDS, Double),
    PM_KEY(EXIF_GPSLONGITUDEREF, Text),
    PM_KEY(EXIF_GPSLONGITUDEDEGREES, Double),
    PM_KEY(EXIF_GPSLONGITUDEMINUTES, Double),
    PM_KEY(EXIF_GPSLONGITUDESECONDS, Double),
    PM_KEY(EXIF_GPSALTITUDEREF, Text),
    PM_KEY(EXIF_GPSALTITUDE, Double),
    PM_KEY(EXIF_GPSTIMESTAMPHOUR, Double),
    PM_KEY(EXIF_GPSTIMESTAMPMINUTE, Double),
    PM_KEY(EXIF_GPSTIMESTAMPSECOND, Double),
    PM_KEY(EXIF_GPSSATELLITES, Text),
    PM_KEY(EXIF_GPSSTATUS, Text),
    PM_KEY(EXIF_GPSMEASUREMODE, Text),
    PM_KEY(EXIF_GPSDOP, Double),
    PM_KEY(EXIF_GPSSPEEDREF, Text),
    PM_KEY(EXIF_GPSSPEED, Double),
    PM_KEY(EXIF_GPSTRACKREF, Text),
    PM_KEY(EXIF_GPSTRACK, Double),
    PM_KEY(EXIF_GPSIMGDIRECTIONREF, Text),
    PM_KEY(EXIF_GPSIMGDIRECTION, Double),
    PM_KEY(EXIF_GPSMAPDATUM, Text),
    PM_KEY(EXIF_GPSDESTLATITUDEREF, Text),
    PM_KEY(EXIF_GPSDESTLATITUDEDEGREES, Double),
    PM_KEY(EXIF_GPSDESTLATITUDEMINUTES, Double),
    PM_KEY(EXIF_GPSDESTLATITUDESECONDS, Double),
    PM_KEY(EXIF_GPSDESTLONGITUDEREF, Text),
    PM_KEY(EXIF_GPSDESTLONGITUDEDEGREES, Double),
    PM_KEY(EXIF_GPSDESTLONGITUDEMINUTES, Double),
    PM_KEY(EXIF_GPSDESTLONGITUDESECONDS, Double),
    PM_KEY(EXIF_GPSDESTBEARINGREF, Text),
    PM_KEY(EXIF_GPSDESTBEARING, Double),
    PM_KEY(EXIF_GPSDESTDISTANCEREF, Text),
    PM_KEY(EXIF_GPSDESTDISTANCE, Double),
    PM_KEY(EXIF_GPSDATESTAMP, Text),
    // The other codecs
    PM_KEY(DCX_IMAGEINDEX, Int),
    PM_KEY(GIF_VERSION, Text),
    PM_KEY(GIF_IMAGEINDEX, Int),
    PM_READONLY(GIF_IMAGECOUNT, Int),
    PM_KEY(GIF_XPOS, Int),
    PM_KEY(GIF_YPOS, Int),
    PM_KEY(GIF_DELAYTIME, Int),
    PM_KEY(GIF_TRANSPARENT, Bool),
    PM_KEY(GIF_TRANSPCOLOR, Rgb),
    PM_KEY(GIF_INTERLACED, Bool),
    PM_KEY(GIF_WINWIDTH, Int),
    PM_KEY(GIF_WINHEIGHT, Int),
    PM_KEY(GIF_BACKGROUND, Rgb),
    PM_KEY(GIF_RATIO, Int),
    PM_KEY(PCX_VERSION, Int),
    PM_KEY(PCX_COMPRESSION, Int),
    PM_KEY(BMP_VERSION, Int),
    PM_KEY(BMP_COMPRESSION, Int),
    PM_KEY(BMP_HANDLETRANSPARENCY, Bool),
    PM_KEY(ICO_IMAGEINDEX, Int),
    PM_KEY(ICO_BACKGROUND, Rgb),
    PM_KEY(CUR_IMAGEINDEX, Int),
    PM_KEY(CUR_XHOTSPOT, Int),
    PM_KEY(CUR_YHOTSPOT, Int),
    PM_KEY(CUR_BACKGROUND, Rgb),
    PM_KEY(PNG_INTERLACED, Bool),
    PM_KEY(PNG_BACKGROUND, Rgb),
    PM_KEY(PNG_FILTER, Int),
    PM_KEY(PNG_COMPRESSION, Int),
    PM_KEY(PSD_LOADLAYERS, Bool),
    PM_KEY(PSD_REPLACELAYERS, Bool),
    PM_KEY(TGA_XPOS, Int),
    PM_KEY(TGA_YPOS, Int),
    PM_KEY(TGA_COMPRESSED, Bool),
    PM_KEY(TGA_DESCRIPTOR, Text),
    PM_KEY(TGA_AUTHOR, Text),
    PM_KEY(TGA_DATE, Date),
    PM_KEY(TGA_IMAGENAME, Text),
    PM_KEY(TGA_BACKGROUND, Rgb),
    PM_KEY(TGA_ASPECTRATIO, Double),
    PM_KEY(TGA_GAMMA, Double),
    PM_KEY(TGA_GRAYLEVEL, Bool),
    PM_KEY(J2000_COLORSPACE, Int),
    PM_KEY(J2000_RATE, Double),
    PM_KEY(J2000_SCALABLEBY, Int),
    PM_KEY(PS_PAPERWIDTH, Int),
    PM_KEY(PS_PAPERHEIGHT, Int),
    PM_KEY(PS_COMPRESSION, Int),
    PM_KEY(PS_TITLE, Text),
    PM_KEY(PDF_PAPERWIDTH, Int),
    PM_KEY(PDF_PAPERHEIGHT, Int),
    PM_KEY(PDF_COMPRESSION, Int),
    PM_KEY(PDF_TITLE, Text),
    PM_KEY(PDF_AUTHOR, Text),
    PM_KEY(PDF_SUBJECT, Text),
    PM_KEY(PDF_KEYWORDS, Text),
    PM_KEY(PDF_CREATOR, Text),
    PM_KEY(PDF_PRODUCER, Text),
    PM_KEY(MEDIAFILE_FRAMECOUNT, Int),
    PM_KEY(MEDIAFILE_FRAMEDELAYTIME, Int),
    PM_KEY(WEBP_QUALITY, Int),
    PM_KEY(AVIF_QUALITY, Int),
};

#undef PM_KEY
#undef PM_ENUM
#undef PM_COUPLED
#undef PM_READONLY

constexpr size_t kKeyCount = kKeys.size();
// Makes adding or losing a row a deliberate act: the number has to be changed together with the
// table.
static_assert(kKeyCount == 232);

// The access alternative each kind must use.
constexpr size_t accessIndexOf(K kind)
{
    // The numbers are positions in the TIOParamAnyAccess variant, so reordering its alternatives
    // means changing them here. Enum shares the int access and Date the double access; GetProperty
    // and SetProperty tell them apart by kind.
    switch (kind) {
    case K::Int:
    case K::Enum:
        return 0;
    case K::Bool:
        return 1;
    case K::Double:
    case K::Date:
        return 2;
    case K::Text:
        return 3;
    case K::WideText:
        return 4;
    case K::Rgb:
        return 5;
    }
    // Matches no alternative of the variant, so a row of a kind without a case above fails the
    // assertion below instead of passing unnoticed.
    return 99;
}

// Checked at compile time, because the visitors choose their conversion by the access type and not
// by the kind. Declaring an int member as Bool, for example, stops the build here.
static_assert(std::all_of(kKeys.begin(), kKeys.end(),
    [](const TIOParamKey& k) { return k.access.index() == accessIndexOf(k.kind); }));

// Positions in kKeys ordered by name, computed at compile time. Sorting positions instead of rows
// gives a binary search while the table keeps its own order.
constexpr auto kSortedIndex = [] {
    std::array<uint16_t, kKeyCount> index {};
    for (size_t i = 0; i < kKeyCount; ++i)
        index[i] = static_cast<uint16_t>(i);
    // Plain byte order of the names. FindIOParamsKey compares with the same operator, and its
    // search is valid only as long as both agree.
    std::sort(index.begin(), index.end(),
        [](uint16_t a, uint16_t b) { return kKeys[a].name < kKeys[b].name; });
    return index;
}();

// Equal names end up side by side after sorting, so comparing neighbours is enough. With a
// duplicate, the search could reach just one of the two rows.
static_assert(std::adjacent_find(kSortedIndex.begin(), kSortedIndex.end(),
                  [](uint16_t a, uint16_t b) { return kKeys[a].name == kKeys[b].name; })
        == kSortedIndex.end(),
    "duplicate key");

// Used as a prefix: whatever follows it in a key is the palette index, as in "COLORMAPITEM12".
constexpr std::string_view kPaletteKey = "COLORMAPITEM";

} // namespace

// The span refers to a constexpr array with static lifetime, so it may be kept. Code that walks it
// must check `indexed` before calling through `access`, since the palette row has a null getter.
std::span<const TIOParamKey> IOParamsKeyTable()
{
    return kKeys;
}

// The key must already be upper case: "width" finds nothing, "WIDTH" finds its row.
const TIOParamKey* FindIOParamsKey(std::string_view normalizedKey)
{
    // Yields the first row whose name is not less than the key, which for an unknown key is simply
    // its neighbour or the end. Hence the equality test that follows.
    auto it = std::lower_bound(kSortedIndex.begin(), kSortedIndex.end(), normalizedKey,
        [](uint16_t i, std::string_view k) { return kKeys[i].name < k; });
    // The end test must come first, as the other two dereference the iterator. The bare palette
    // name is refused because its row has no accessors to call.
    if (it == kSortedIndex.end() || kKeys[*it].name != normalizedKey || kKeys[*it].indexed)
        return nullptr;
    return &kKeys[*it];
}

// The list is built on the first call and then shared, so the returned reference stays valid. It
// contains the bare "COLORMAPITEM", which GetProperty reads as palette entry 0.
const std::vector<std::string>& TIOParamsVals::AllKeys()
{
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> result;
        for (const auto& k : kKeys)
            result.emplace_back(k.name);
        return result;
    }();
    return keys;
}

// Applied to both keys and values. Spaces stay, so "WIDTH " is not the key "WIDTH", whereas
// "WID\tTH" is.
std::string NormalizeIOParamsText(std::string_view text, bool upper)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of UTF-8 sequences are negative and would be dropped by
        // the test for values below 32. As unsigned they are 128 or more and pass through.
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127)
            continue;
        // Arithmetic on ASCII letters alone, such as 'a' 97 to 'A' 65, keeps the result
        // independent of the process locale and leaves UTF-8 bytes alone.
        result.push_back(upper && u >= 'a' && u <= 'z' ? static_cast<char>(u - 32) : c);
    }
    return result;
}

namespace {

// The longest int, "-2147483648", takes 11 characters, so the buffer cannot overflow. to_chars
// writes no terminating zero, which is why the string is built from the end pointer.
std::string formatInt(int v)
{
    char buffer[16];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// General format, 15 significant digits, always '.' whatever the process locale.
std::string formatDouble(double v)
{
    // Ample for 15 digits with sign, point and exponent. Fifteen digits hide binary rounding (0.1
    // + 0.2 gives "0.3"), but a value that needs 17 digits does not come back bit for bit.
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

// Written without spaces, in the form parseRgb reads back.
std::string formatRgb(TRGB c)
{
    return formatInt(c.r) + "," + formatInt(c.g) + "," + formatInt(c.b);
}

// Handles spaces alone, because tabs and line breaks have already gone in NormalizeIOParamsText.
// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Answers nullopt instead of 0 on failure so that each caller can choose its own substitute: the
// row's fallback in SetProperty, 0 for colour components and palette indices.
std::optional<int> parseInt(std::string_view s)
{
    s = trimmed(s);
    // from_chars accepts no leading plus, so one is removed. "+5" is 5, while "+-5" keeps its plus
    // and is refused; otherwise it would read as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number: "12px" stops early and is refused, and "3000000000" is
    // refused as out of range for int.
    if (s.empty() || r.ec != std::errc {} || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Accepts ',' as the decimal separator too; anything unparsable or not finite is 0.0.
double parseDouble(std::string_view s)
{
    // A copy, because the comma is replaced in place. "1,5" reads as 1.5; "1,234.5" becomes
    // "1.234.5", which does not parse to its end and gives 0.0.
    std::string text(trimmed(s));
    std::replace(text.begin(), text.end(), ',', '.');
    std::string_view t = text;
    if (t.size() > 1 && t.front() == '+' && t[1] != '-')
        t.remove_prefix(1);
    double v = 0.0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars also accepts words such as "inf" and "nan", so the finite test is needed to keep
    // them out of the fields.
    if (t.empty() || r.ec != std::errc {} || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return 0.0;
    return v;
}

// Spaces are not trimmed here, so " 1" is false, as are "yes" and "2".
bool parseBool(std::string_view s)
{
    std::string upper = NormalizeIOParamsText(s, true);
    return upper == "1" || upper == "TRUE" || upper == "T";
}

// Up to three comma-separated components red, green, blue; a missing or unparsable one is 0,
// values beyond a byte are clamped.
TRGB parseRgb(std::string_view s)
{
    // Starting from zeros is what makes missing components 0: "300,-5" gives 255, 0 and, for the
    // blue that is absent, 0.
    uint8_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Without a further comma this is npos, and substr then takes the rest of the text as the
        // last component. Anything after a third comma is ignored.
        size_t comma = s.find(',');
        parts[i]
            = static_cast<uint8_t>(std::clamp(parseInt(s.substr(0, comma)).value_or(0), 0, 255));
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    return CreateRGB(parts[0], parts[1], parts[2]);
}

// Joins several lambdas into one overload set for std::visit, which picks the one matching the
// access type held by the row. If an alternative has no handler, the visit does not compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Clang 14 (the fuzzing compiler) does not deduce aggregate templates by itself.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// A palette key's entry, or nullptr when the index lies outside the palette.
template <class Palette> auto* paletteEntry(Palette& palette, std::string_view key)
{
    // An empty or unreadable suffix counts as index 0, so "COLORMAPITEM" alone names the first
    // entry.
    int index = parseInt(key.substr(kPaletteKey.size())).value_or(0);
    // The sign is tested before the cast; a negative index would otherwise turn into a huge
    // size_t. An empty palette gives nullptr for every index.
    return index >= 0 && static_cast<size_t>(index) < palette.size()
        ? &palette[static_cast<size_t>(index)]
        : nullptr;
}

} // namespace

// An unknown key and a palette index outside the palette both answer kInvalidProperty; nothing is
// thrown for them here.
std::string TIOParamsVals::GetProperty(const std::string& rawKey) const
{
    const std::string key = NormalizeIOParamsText(rawKey, true);
    // Palette keys are caught by prefix before the table search, because their index is part of
    // the key and has no row of its own.
    if (key.starts_with(kPaletteKey)) {
        const TRGB* entry = paletteEntry(ColorMap, key);
        return entry != nullptr ? formatRgb(*entry) : kInvalidProperty;
    }
    const TIOParamKey* def = FindIOParamsKey(key);
    if (def == nullptr)
        return kInvalidProperty;
    const P& self = *this;
    // The getter can be called without a null test: the one row lacking a getter is the indexed
    // one, and FindIOParamsKey does not return it.
    return std::visit(
        Overloaded {
            [&](const TIOParamAccess<int>& a) { return formatInt(a.get(self)); },
            [&](const TIOParamAccess<bool>& a) { return std::string(a.get(self) ? "1" : "0"); },
            [&](const TIOParamAccess<double>& a) {
                // Dates are stored as doubles, so the access type alone cannot tell them from
                // numbers and the kind has to decide.
                return def->kind == K::Date ? FormatIOParamsDate(a.get(self))
                                            : formatDouble(a.get(self));
            },
            [&](const TIOParamAccess<std::string>& a) { return a.get(self); },
            [&](const TIOParamAccess<std::u16string>& a) { return WideToSystemText(a.get(self)); },
            [&](const TIOParamAccess<TRGB>& a) { return formatRgb(a.get(self)); },
        },
        def->access);
}

// Reports nothing back: an unknown key, a read-only key and a palette index outside the palette
// are all silently ignored.
void TIOParamsVals::SetProperty(const std::string& rawKey, const std::string& rawValue)
{
    const std::string key = NormalizeIOParamsText(rawKey, true);
    // The case of the value is kept, but control characters go, line breaks included: "a\nb" is
    // stored as "ab".
    const std::string value = NormalizeIOParamsText(rawValue, false);
    if (key.starts_with(kPaletteKey)) {
        // Replaces an existing entry; the palette is not grown to reach a higher index.
        if (TRGB* entry = paletteEntry(ColorMap, key))
            *entry = parseRgb(value);
        return;
    }
    const TIOParamKey* def = FindIOParamsKey(key);
    if (def == nullptr || def->readOnly())
        return;
    P& self = *this;
    std::visit(
        Overloaded {
            [&](const TIOParamAccess<int>& a) {
                // Bad text still writes something, namely the fallback: TIFF_COMPRESSION has 12 as
                // its highest ordinal, so "13" stores 0. Plain Int values are not range-checked,
                // so JPEG_QUALITY takes "500" as it is.
                std::optional<int> v = parseInt(value);
                bool valid = v && (def->kind != K::Enum || (*v >= 0 && *v <= def->enumMax));
                a.set(self, valid ? *v : def->fallback);
            },
            [&](const TIOParamAccess<bool>& a) { a.set(self, parseBool(value)); },
            [&](const TIOParamAccess<double>& a) {
                // Text that is no date or number stores 0.0; the row's fallback is not consulted
                // for doubles.
                a.set(self, def->kind == K::Date ? ParseIOParamsDate(value) : parseDouble(value));
            },
            [&](const TIOParamAccess<std::string>& a) { a.set(self, value); },
            [&](const TIOParamAccess<std::u16string>& a) { a.set(self, SystemTextToWide(value)); },
            [&](const TIOParamAccess<TRGB>& a) { a.set(self, parseRgb(value)); },
        },
        def->access);
}

} // namespace pelmora
