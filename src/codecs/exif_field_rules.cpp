/*
 * Carries edits of the metadata record over to the planned EXIF tags. A table pairs each tag with
 * its directory, an output form and a getter; ApplyChangedExifFields runs the getter on the record
 * and on the record as read, and acts on a row when the two values differ. Such a value removes
 * its tag, leaves the source's tag alone, or is encoded by build in the requested byte order and
 * put in the tag's place. The resolution unit is settled after the loop, because it depends on
 * what the loop did to both resolution tags.
 */
#include "codecs/exif_field_rules.h"

#include "codecs/exif_rational.h"
#include "codecs/exif_writer.h"
#include "codecs/tiff_directory_writer.h"
#include "metadata/io_params_vals.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

namespace pelmora {

namespace {

using R = TIOParamsVals;
using D = ExifDirKind;

// A record field as the tag tables see it.
using FieldValue
    = std::variant<int, double, std::string, std::u16string, std::vector<double>, std::vector<int>>;
using FieldGetter = FieldValue (*)(const R&);

// Each kind writes the standard type of its tags.
enum class Kind {
    Short,
    Dimension,     // LONG
    SpeedRatings,  // SHORT, one value unless the second differs
    Byte,          // one BYTE
    UndefinedByte, // one UNDEFINED byte (FileSource, SceneType)
    Rational,
    SRational,
    Resolution, // truncated over 1
    RationalArray,
    Ascii,         // with its terminating zero
    Version,       // four UNDEFINED characters (ExifVersion, FlashpixVersion)
    GpsVersion,    // four BYTEs
    UndefinedText, // UNDEFINED bytes as they are (UserComment: code and text)
    XPText,
};

// What counts as "no value" for a field: such a field removes its tag. A colour space or an
// orientation outside the standard's values is no instruction at all: the source's tag stays.
enum class Absent { Zero, MinusOne, ColorSpace, Orientation };

// The getter must yield the variant alternative that build expects for `kind`: int for Short,
// double for Rational, std::string for Ascii. A mismatch still compiles, and std::get throws
// std::bad_variant_access once such a value has to be built.
struct TagRule {
    D dir;
    uint16_t tag;
    Kind kind;
    FieldGetter get;
    // Rows that name no mode get Zero, which also covers empty text and arrays holding nothing but
    // zeros.
    Absent absent = Absent::Zero;
};

// The member pointer is a template argument, so each instance is a plain function that fits
// FieldGetter. The member's declared type picks the variant alternative.
template <auto Member> FieldValue field(const R& r)
{
    return FieldValue(r.*Member);
}

// Copies the elements into a vector so that the variant can hold them and compare them by value.
// The element type must be double or int, as the variant has no other vector alternatives.
template <auto Member> FieldValue array(const R& r)
{
    const auto& values = r.*Member;
    using Element = std::remove_cvref_t<decltype(values[0])>;
    return FieldValue(std::vector<Element>(std::begin(values), std::end(values)));
}

// Joins three fields into one tag value. A change to one of them rewrites all three rationals, and
// the value counts as absent only when all three are zero: 48, 0, 0 is kept.
template <auto A, auto B, auto C> FieldValue triple(const R& r)
{
    return FieldValue(std::vector<double> {r.*A, r.*B, r.*C});
}

FieldValue userComment(const R& r)
{
    // The code comes first and the text follows directly. The sum is empty, and the tag removed,
    // only when both fields are empty.
    return r.EXIF_USERCOMMENTCODE + r.EXIF_USERCOMMENT;
}

FieldValue gpsVersion(const R& r)
{
    // Compares and writes the converted form, so two texts that gpsVersionBytes turns into the
    // same bytes count as no change.
    return gpsVersionBytes(r.EXIF_GPSVERSIONID);
}

// The reader puts a first directory's description into the TIFF field; the EXIF field copy
// moves it to the EXIF one. Either holds the text of tag 270.
FieldValue description(const R& r)
{
    // The EXIF field wins when both hold text. Record and source both pass through here, so text
    // that merely moved from one field to the other compares equal and tag 270 stays untouched.
    return r.EXIF_IMAGEDESCRIPTION.empty() ? r.TIFF_IMAGEDESCRIPTION : r.EXIF_IMAGEDESCRIPTION;
}

// Held as decimal text. 0 (above sea level) is also what readers assume without the tag.
FieldValue gpsAltitudeRef(const R& r)
{
    // Text without a leading number gives 0, just like "0", and a change to either removes the
    // tag. "1" is written as the byte 1.
    return std::atoi(r.EXIF_GPSALTITUDEREF.c_str());
}

// Row order does not matter for the output, as the maps sort by tag. Tag 296 has no row because it
// follows from 282 and 283. The MinusOne rows are those where 0 is a real value to be written, so
// they need another mark for "not set".
const TagRule kRules[] = {
    {D::Ifd0, 270, Kind::Ascii, description},
    {D::Ifd0, 271, Kind::Ascii, field<&R::EXIF_MAKE>},
    {D::Ifd0, 272, Kind::Ascii, field<&R::EXIF_MODEL>},
    {D::Ifd0, 274, Kind::Short, field<&R::TIFF_ORIENTATION>, Absent::Orientation},
    {D::Ifd0, 282, Kind::Resolution, field<&R::EXIF_XRESOLUTION>},
    {D::Ifd0, 283, Kind::Resolution, field<&R::EXIF_YRESOLUTION>},
    {D::Ifd0, 305, Kind::Ascii, field<&R::EXIF_SOFTWARE>},
    {D::Ifd0, 306, Kind::Ascii, field<&R::EXIF_DATETIME>},
    {D::Ifd0, 315, Kind::Ascii, field<&R::EXIF_ARTIST>},
    {D::Ifd0, 318, Kind::RationalArray, array<&R::EXIF_WhitePoint>},
    {D::Ifd0, 319, Kind::RationalArray, array<&R::EXIF_PrimaryChromaticities>},
    {D::Ifd0, 33432, Kind::Ascii, field<&R::EXIF_COPYRIGHT>},
    {D::Ifd0, 40091, Kind::XPText, field<&R::EXIF_XPTITLE>},
    {D::Ifd0, 40092, Kind::XPText, field<&R::EXIF_XPCOMMENT>},
    {D::Ifd0, 40093, Kind::XPText, field<&R::EXIF_XPAUTHOR>},
    {D::Ifd0, 40094, Kind::XPText, field<&R::EXIF_XPKEYWORDS>},
    {D::Ifd0, 40095, Kind::XPText, field<&R::EXIF_XPSUBJECT>},
    {D::Exif, 33434, Kind::Rational, field<&R::EXIF_EXPOSURETIME>},
    {D::Exif, 33437, Kind::Rational, field<&R::EXIF_FNUMBER>},
    {D::Exif, 34850, Kind::Short, field<&R::EXIF_EXPOSUREPROGRAM>},
    {D::Exif, 34855, Kind::SpeedRatings, array<&R::EXIF_ISOSpeedRatings>},
    {D::Exif, 36864, Kind::Version, field<&R::EXIF_EXIFVERSION>},
    {D::Exif, 36867, Kind::Ascii, field<&R::EXIF_DATETIMEORIGINAL>},
    {D::Exif, 36868, Kind::Ascii, field<&R::EXIF_DATETIMEDIGITIZED>},
    {D::Exif, 37122, Kind::Rational, field<&R::EXIF_COMPRESSEDBITSPERPIXEL>},
    {D::Exif, 37377, Kind::SRational, field<&R::EXIF_SHUTTERSPEEDVALUE>},
    {D::Exif, 37378, Kind::Rational, field<&R::EXIF_APERTUREVALUE>},
    {D::Exif, 37379, Kind::SRational, field<&R::EXIF_BRIGHTNESSVALUE>},
    {D::Exif, 37380, Kind::SRational, field<&R::EXIF_EXPOSUREBIASVALUE>},
    {D::Exif, 37381, Kind::Rational, field<&R::EXIF_MAXAPERTUREVALUE>},
    {D::Exif, 37382, Kind::Rational, field<&R::EXIF_SUBJECTDISTANCE>},
    {D::Exif, 37383, Kind::Short, field<&R::EXIF_METERINGMODE>},
    {D::Exif, 37384, Kind::Short, field<&R::EXIF_LIGHTSOURCE>},
    {D::Exif, 37385, Kind::Short, field<&R::EXIF_FLASH>},
    {D::Exif, 37386, Kind::Rational, field<&R::EXIF_FOCALLENGTH>},
    {D::Exif, 37510, Kind::UndefinedText, userComment},
    {D::Exif, 37520, Kind::Ascii, field<&R::EXIF_SUBSECTIME>},
    {D::Exif, 37521, Kind::Ascii, field<&R::EXIF_SUBSECTIMEORIGINAL>},
    {D::Exif, 37522, Kind::Ascii, field<&R::EXIF_SUBSECTIMEDIGITIZED>},
    {D::Exif, 40960, Kind::Version, field<&R::EXIF_FLASHPIXVERSION>},
    {D::Exif, 40961, Kind::Short, field<&R::EXIF_COLORSPACE>, Absent::ColorSpace},
    {D::Exif, 40964, Kind::Ascii, field<&R::EXIF_RELATEDSOUNDFILE>},
    {D::Exif, 41486, Kind::Rational, field<&R::EXIF_FOCALPLANEXRESOLUTION>},
    {D::Exif, 41487, Kind::Rational, field<&R::EXIF_FOCALPLANEYRESOLUTION>},
    {D::Exif, 41488, Kind::Short, field<&R::EXIF_FOCALPLANERESOLUTIONUNIT>},
    {D::Exif, 41493, Kind::Rational, field<&R::EXIF_EXPOSUREINDEX>},
    {D::Exif, 41495, Kind::Short, field<&R::EXIF_SENSINGMETHOD>},
    {D::Exif, 41728, Kind::UndefinedByte, field<&R::EXIF_FILESOURCE>},
    {D::Exif, 41729, Kind::UndefinedByte, field<&R::EXIF_SCENETYPE>},
    {D::Exif, 41986, Kind::Short, field<&R::EXIF_EXPOSUREMODE>, Absent::MinusOne},
    {D::Exif, 41987, Kind::Short, field<&R::EXIF_WHITEBALANCE>, Absent::MinusOne},
    {D::Exif, 41988, Kind::Rational, field<&R::EXIF_DIGITALZOOMRATIO>, Absent::MinusOne},
    {D::Exif, 41989, Kind::Short, field<&R::EXIF_FOCALLENGTHIN35MMFILM>, Absent::MinusOne},
    {D::Exif, 41990, Kind::Short, field<&R::EXIF_SCENECAPTURETYPE>, Absent::MinusOne},
    {D::Exif, 41991, Kind::Short, field<&R::EXIF_GAINCONTROL>, Absent::MinusOne},
    {D::Exif, 41992, Kind::Short, field<&R::EXIF_CONTRAST>, Absent::MinusOne},
    {D::Exif, 41993, Kind::Short, field<&R::EXIF_SATURATION>, Absent::MinusOne},
    {D::Exif, 41994, Kind::Short, field<&R::EXIF_SHARPNESS>, Absent::MinusOne},
    {D::Exif, 41996, Kind::Short, field<&R::EXIF_SUBJECTDISTANCERANGE>, Absent::MinusOne},
    {D::Exif, 42016, Kind::Ascii, field<&R::EXIF_IMAGEUNIQUEID>},
    {D::Gps, 0, Kind::GpsVersion, gpsVersion},
    {D::Gps, 1, Kind::Ascii, field<&R::EXIF_GPSLATITUDEREF>},
    {D::Gps, 2, Kind::RationalArray,
        triple<&R::EXIF_GPSLATITUDEDEGREES, &R::EXIF_GPSLATITUDEMINUTES,
            &R::EXIF_GPSLATITUDESECONDS>},
    {D::Gps, 3, Kind::Ascii, field<&R::EXIF_GPSLONGITUDEREF>},
    {D::Gps, 4, Kind::RationalArray,
        triple<&R::EXIF_GPSLONGITUDEDEGREES, &R::EXIF_GPSLONGITUDEMINUTES,
            &R::EXIF_GPSLONGITUDESECONDS>},
    {D::Gps, 5, Kind::Byte, gpsAltitudeRef},
    {D::Gps, 6, Kind::Rational, field<&R::EXIF_GPSALTITUDE>},
    {D::Gps, 7, Kind::RationalArray,
        triple<&R::EXIF_GPSTIMESTAMPHOUR, &R::EXIF_GPSTIMESTAMPMINUTE,
            &R::EXIF_GPSTIMESTAMPSECOND>},
    {D::Gps, 8, Kind::Ascii, field<&R::EXIF_GPSSATELLITES>},
    {D::Gps, 9, Kind::Ascii, field<&R::EXIF_GPSSTATUS>},
    {D::Gps, 10, Kind::Ascii, field<&R::EXIF_GPSMEASUREMODE>},
    {D::Gps, 11, Kind::Rational, field<&R::EXIF_GPSDOP>},
    {D::Gps, 12, Kind::Ascii, field<&R::EXIF_GPSSPEEDREF>},
    {D::Gps, 13, Kind::Rational, field<&R::EXIF_GPSSPEED>},
    {D::Gps, 14, Kind::Ascii, field<&R::EXIF_GPSTRACKREF>},
    {D::Gps, 15, Kind::Rational, field<&R::EXIF_GPSTRACK>},
    {D::Gps, 16, Kind::Ascii, field<&R::EXIF_GPSIMGDIRECTIONREF>},
    {D::Gps, 17, Kind::Rational, field<&R::EXIF_GPSIMGDIRECTION>},
    {D::Gps, 18, Kind::Ascii, field<&R::EXIF_GPSMAPDATUM>},
    {D::Gps, 19, Kind::Ascii, field<&R::EXIF_GPSDESTLATITUDEREF>},
    {D::Gps, 20, Kind::RationalArray,
        triple<&R::EXIF_GPSDESTLATITUDEDEGREES, &R::EXIF_GPSDESTLATITUDEMINUTES,
            &R::EXIF_GPSDESTLATITUDESECONDS>},
    {D::Gps, 21, Kind::Ascii, field<&R::EXIF_GPSDESTLONGITUDEREF>},
    {D::Gps, 22, Kind::RationalArray,
        triple<&R::EXIF_GPSDESTLONGITUDEDEGREES, &R::EXIF_GPSDESTLONGITUDEMINUTES,
            &R::EXIF_GPSDESTLONGITUDESECONDS>},
    {D::Gps, 23, Kind::Ascii, field<&R::EXIF_GPSDESTBEARINGREF>},
    {D::Gps, 24, Kind::Rational, field<&R::EXIF_GPSDESTBEARING>},
    {D::Gps, 25, Kind::Ascii, field<&R::EXIF_GPSDESTDISTANCEREF>},
    {D::Gps, 26, Kind::Rational, field<&R::EXIF_GPSDESTDISTANCE>},
    {D::Gps, 29, Kind::Ascii, field<&R::EXIF_GPSDATESTAMP>},
};

bool isAbsent(Absent absent, const FieldValue& value)
{
    return std::visit(
        [absent](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            // Numbers alone look at `absent`; texts and arrays have a single notion of empty,
            // whatever the row says.
            if constexpr (std::is_arithmetic_v<T>) {
                switch (absent) {
                case Absent::MinusOne:
                    // Serves double fields too: the digital zoom ratio marks absence with -1.0.
                    return v == -1;
                case Absent::ColorSpace:
                    // 1 and 0xFFFF are the two values taken as real; 0 and 2 both count as absent.
                    return v != 1 && v != 0xFFFF;
                case Absent::Orientation:
                    return v < 1 || v > 8;
                case Absent::Zero:
                    return v == 0;
                }
                // The switch handles each enumerator, so this is reached only with a value outside
                // the enum.
                return false;
            } else if constexpr (std::is_same_v<T,
                                     std::vector<double>> || std::is_same_v<T, std::vector<int>>) {
                // all_of is true for an empty range, so an empty array is absent as well. Speed
                // ratings of {0, 200} are not absent.
                return std::all_of(v.begin(), v.end(), [](auto x) { return x == 0; });
            } else {
                return v.empty();
            }
        },
        value);
}

// `count` is in units of the type, not in bytes, which is why it is passed separately: three
// rationals have a count of 3 and 24 bytes.
ExifOutValue fromBytes(TIFFFieldType type, uint32_t count, std::vector<uint8_t> bytes)
{
    return {static_cast<uint16_t>(type), count, std::move(bytes)};
}

// Numerator, then denominator, four bytes each. Signed pairs come through here as well, as their
// unsigned bit patterns.
std::vector<uint8_t> rationalBytes(TIFFRationalValue r, bool be)
{
    std::vector<uint8_t> bytes;
    appendU32(bytes, r.numerator, be);
    appendU32(bytes, r.denominator, be);
    return bytes;
}

// Clamps, because a bare cast would wrap: 70000 becomes 65535 instead of 4464, and -5 becomes 0.
uint16_t saturated16(int v)
{
    return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF));
}

// Four characters of a version text ("0232"), padded with zeros.
std::vector<uint8_t> versionBytes(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Sets the length to exactly four, so longer text is cut: "02321" becomes "0232". The padding
    // is the character '0', not a zero byte.
    bytes.resize(4, '0');
    return bytes;
}

// Encodes a value that isAbsent has already let through. The caller guarantees that the variant
// alternative suits the kind; `be` reaches just the kinds made of units wider than a byte, XPText
// excepted.
ExifOutValue build(Kind kind, const FieldValue& value, bool be)
{
    switch (kind) {
    case Kind::Short:
        return ExifShort(saturated16(std::get<int>(value)), be);
    case Kind::Dimension:
        // A negative value becomes 0 before the cast, which would otherwise turn -1 into
        // 4294967295.
        return ExifLong(static_cast<uint32_t>(std::max(0, std::get<int>(value))), be);
    case Kind::SpeedRatings: {
        // The array must have at least two elements, or at() throws.
        const auto& v = std::get<std::vector<int>>(value);
        std::vector<uint8_t> bytes;
        appendU16(bytes, saturated16(v.at(0)), be);
        // {400, 0} and {400, 400} give one SHORT; {400, 800} gives two. The count passed below has
        // to follow the same decision as the bytes.
        const bool second = v.at(1) != 0 && v.at(1) != v.at(0);
        if (second)
            appendU16(bytes, saturated16(v.at(1)), be);
        return fromBytes(TIFFFieldType::Short, second ? 2 : 1, std::move(bytes));
    }
    case Kind::Byte:
        return fromBytes(TIFFFieldType::Byte, 1, {static_cast<uint8_t>(std::get<int>(value))});
    case Kind::UndefinedByte:
        return ExifUndefined({static_cast<uint8_t>(std::get<int>(value))});
    case Kind::Rational:
        return fromBytes(
            TIFFFieldType::Rational, 1, rationalBytes(toExifRational(std::get<double>(value)), be));
    case Kind::SRational: {
        const ExifSignedRational r = toExifSRational(std::get<double>(value));
        // The casts keep the two's complement bits, so -1/3 is stored with the numerator
        // 0xFFFFFFFF and reads back as -1 under the SRATIONAL type.
        return fromBytes(TIFFFieldType::SRational, 1,
            rationalBytes(
                {static_cast<uint32_t>(r.numerator), static_cast<uint32_t>(r.denominator)}, be));
    }
    case Kind::Resolution:
        return fromBytes(TIFFFieldType::Rational, 1,
            rationalBytes(toExifResolution(std::get<double>(value)), be));
    case Kind::RationalArray: {
        std::vector<uint8_t> bytes;
        const auto& v = std::get<std::vector<double>>(value);
        // Each number takes eight bytes, while the count stays the number of rationals: 48, 51,
        // 29.5 gives 24 bytes and a count of 3.
        for (double d : v) {
            const std::vector<uint8_t> one = rationalBytes(toExifRational(d), be);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return fromBytes(
            TIFFFieldType::Rational, static_cast<uint32_t>(v.size()), std::move(bytes));
    }
    case Kind::Ascii: {
        const auto& text = std::get<std::string>(value);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        // Counts the terminating zero, so "abc" has a count of 4. It is taken before the call
        // because the move may empty `bytes` before another argument is evaluated.
        const auto count = static_cast<uint32_t>(bytes.size());
        return fromBytes(TIFFFieldType::Ascii, count, std::move(bytes));
    }
    case Kind::Version:
        return ExifUndefined(versionBytes(std::get<std::string>(value)));
    case Kind::GpsVersion: {
        std::vector<uint8_t> bytes(
            std::get<std::string>(value).begin(), std::get<std::string>(value).end());
        // Pads with zero bytes, unlike versionBytes, since these are numbers and not characters.
        bytes.resize(4, 0);
        return fromBytes(TIFFFieldType::Byte, 4, std::move(bytes));
    }
    case Kind::UndefinedText: {
        // No terminator is added; the count is exactly the length of code plus text.
        const auto& text = std::get<std::string>(value);
        return ExifUndefined(std::vector<uint8_t>(text.begin(), text.end()));
    }
    case Kind::XPText: {
        std::vector<uint8_t> bytes;
        for (char16_t unit : std::get<std::u16string>(value))
            appendLE16(bytes, static_cast<uint16_t>(unit)); // Windows' UTF-16LE in any structure
        // The terminator is a whole 16-bit unit, and the count is in bytes: "Hi" gives 6. `be`
        // plays no part in this kind.
        appendLE16(bytes, 0);
        const auto count = static_cast<uint32_t>(bytes.size());
        return fromBytes(TIFFFieldType::Byte, count, std::move(bytes));
    }
    }
    return {};
}

} // namespace

ExifOutValue ExifShort(uint16_t value, bool be)
{
    std::vector<uint8_t> bytes;
    appendU16(bytes, value, be);
    return fromBytes(TIFFFieldType::Short, 1, std::move(bytes));
}

ExifOutValue ExifLong(uint32_t value, bool be)
{
    std::vector<uint8_t> bytes;
    appendU32(bytes, value, be);
    return fromBytes(TIFFFieldType::Long, 1, std::move(bytes));
}

// Stores the pair as given, without reducing it, for callers that already have an exact fraction.
ExifOutValue ExifRationalValue(uint32_t numerator, uint32_t denominator, bool be)
{
    return fromBytes(TIFFFieldType::Rational, 1, rationalBytes({numerator, denominator}, be));
}

// Takes the bytes in their final order, hence no byte order parameter. The count equals the number
// of bytes.
ExifOutValue ExifUndefined(std::vector<uint8_t> bytes)
{
    const auto count = static_cast<uint32_t>(bytes.size());
    return fromBytes(TIFFFieldType::Undefined, count, std::move(bytes));
}

void ApplyChangedExifFields(
    const TIOParamsVals& record, const TIOParamsVals& asRead, ExifTagMaps& maps, bool be)
{
    bool resolutionChanged = false;
    for (const TagRule& rule : kRules) {
        const FieldValue value = rule.get(record);
        // The comparison is exact, doubles included, and is made before encoding. A tiny change
        // therefore rewrites the tag even if it encodes to the same rational.
        if (value == rule.get(asRead))
            continue;
        ExifTagMap& dir = maps[rule.dir];
        const bool keepsSource
            = rule.absent == Absent::ColorSpace || rule.absent == Absent::Orientation;
        // Has to come before the removal below: an orientation changed to 0 would otherwise erase
        // the source's tag.
        if (isAbsent(rule.absent, value) && keepsSource)
            continue;
        // Erasing a tag the source never had does nothing. Assigning replaces type, count and
        // bytes together, so a source tag stored in another type comes out in the standard one.
        if (isAbsent(rule.absent, value))
            dir.erase(rule.tag);
        else
            dir[rule.tag] = build(rule.kind, value, be);
        // Also set when a resolution was removed, so the check after the loop must look at what is
        // left.
        resolutionChanged = resolutionChanged || rule.kind == Kind::Resolution;
    }
    // If neither resolution tag remains, no unit is written. Otherwise 2 (inch) replaces whatever
    // unit the source had; with a source unit of centimetres, a new value in dots per inch would
    // be read at the wrong scale.
    if (resolutionChanged && maps[D::Ifd0].count(282) + maps[D::Ifd0].count(283) > 0)
        maps[D::Ifd0][296] = ExifShort(2, be);
}

} // namespace pelmora
