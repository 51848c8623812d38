#include "codecs/exif_writer.h"

#include "codecs/exif_rational.h"
#include "core/checked_size.h"
#include "metadata/ie_tags_handler.h"
#include "metadata/io_params_vals.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>
#include <type_traits>
#include <variant>

namespace pelmora {

namespace {

using R = TIOParamsVals;

// A record field as the tag tables see it.
using FieldValue
    = std::variant<int, double, std::string, std::u16string, std::vector<double>, std::vector<int>>;
using FieldGetter = FieldValue (*)(const R&);

enum class Kind {
    Short,     // low 16 bits
    Dimension, // SHORT, or LONG when the value does not fit 16 bits
    ShortPair, // two SHORTs in the entry, saturated at 65535
    Byte,
    Rational,
    SRational,
    Resolution, // truncated over 1
    RationalArray,
    Ascii,
    ShortAscii,
    XPText,
};

enum class When { Always, NotEmpty, NotMinusOne, NotZero };

struct TagRule {
    uint16_t tag;
    Kind kind;
    When when;
    FieldGetter get;
};

template <auto Member> FieldValue field(const R& r)
{
    return FieldValue(r.*Member);
}

template <auto Member> FieldValue array(const R& r)
{
    const auto& values = r.*Member;
    using Element = std::remove_cvref_t<decltype(values[0])>;
    return FieldValue(std::vector<Element>(std::begin(values), std::end(values)));
}

template <auto A, auto B, auto C> FieldValue triple(const R& r)
{
    return FieldValue(std::vector<double> {r.*A, r.*B, r.*C});
}

FieldValue userComment(const R& r)
{
    return r.EXIF_USERCOMMENTCODE + r.EXIF_USERCOMMENT;
}

FieldValue gpsVersion(const R& r)
{
    return gpsVersionBytes(r.EXIF_GPSVERSIONID);
}

// A decimal number, or 0 when the text is not one.
int parseDecimal(std::string_view text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

FieldValue gpsAltitudeRef(const R& r)
{
    return parseDecimal(r.EXIF_GPSALTITUDEREF);
}

// The order of each table is the order in which values land in the stream.
const TagRule kIfd0Rules[] = {
    {270, Kind::Ascii, When::NotEmpty, field<&R::EXIF_IMAGEDESCRIPTION>},
    {282, Kind::Resolution, When::NotZero, field<&R::EXIF_XRESOLUTION>},
    {283, Kind::Resolution, When::NotZero, field<&R::EXIF_YRESOLUTION>},
    {274, Kind::Short, When::Always, field<&R::TIFF_ORIENTATION>},
    {296, Kind::Short, When::Always, [](const R&) { return FieldValue(2); }},
    {305, Kind::Ascii, When::NotEmpty, field<&R::EXIF_SOFTWARE>},
    {40091, Kind::XPText, When::NotEmpty, field<&R::EXIF_XPTITLE>},
    {40092, Kind::XPText, When::NotEmpty, field<&R::EXIF_XPCOMMENT>},
    {40093, Kind::XPText, When::NotEmpty, field<&R::EXIF_XPAUTHOR>},
    {40094, Kind::XPText, When::NotEmpty, field<&R::EXIF_XPKEYWORDS>},
    {40095, Kind::XPText, When::NotEmpty, field<&R::EXIF_XPSUBJECT>},
    {315, Kind::Ascii, When::NotEmpty, field<&R::EXIF_ARTIST>},
    {271, Kind::Ascii, When::NotEmpty, field<&R::EXIF_MAKE>},
    {272, Kind::Ascii, When::NotEmpty, field<&R::EXIF_MODEL>},
    {306, Kind::Ascii, When::NotEmpty, field<&R::EXIF_DATETIME>},
    {318, Kind::RationalArray, When::Always, array<&R::EXIF_WhitePoint>},
    {531, Kind::Short, When::Always, field<&R::EXIF_YCbCrPositioning>},
    {319, Kind::RationalArray, When::Always, array<&R::EXIF_PrimaryChromaticities>},
    {529, Kind::RationalArray, When::Always, array<&R::EXIF_YCbCrCoefficients>},
    {532, Kind::RationalArray, When::Always, array<&R::EXIF_ReferenceBlackWhite>},
    {33432, Kind::Ascii, When::NotEmpty, field<&R::EXIF_COPYRIGHT>},
};

const TagRule kExifRules[] = {
    {33434, Kind::Rational, When::Always, field<&R::EXIF_EXPOSURETIME>},
    {33437, Kind::Rational, When::Always, field<&R::EXIF_FNUMBER>},
    {34850, Kind::Short, When::Always, field<&R::EXIF_EXPOSUREPROGRAM>},
    {34855, Kind::ShortPair, When::Always, array<&R::EXIF_ISOSpeedRatings>},
    {36864, Kind::ShortAscii, When::Always, field<&R::EXIF_EXIFVERSION>},
    {36867, Kind::Ascii, When::NotEmpty, field<&R::EXIF_DATETIMEORIGINAL>},
    {36868, Kind::Ascii, When::NotEmpty, field<&R::EXIF_DATETIMEDIGITIZED>},
    {37122, Kind::Rational, When::Always, field<&R::EXIF_COMPRESSEDBITSPERPIXEL>},
    {37377, Kind::SRational, When::Always, field<&R::EXIF_SHUTTERSPEEDVALUE>},
    {37378, Kind::Rational, When::Always, field<&R::EXIF_APERTUREVALUE>},
    {37379, Kind::SRational, When::Always, field<&R::EXIF_BRIGHTNESSVALUE>},
    {37380, Kind::SRational, When::Always, field<&R::EXIF_EXPOSUREBIASVALUE>},
    {37381, Kind::Rational, When::Always, field<&R::EXIF_MAXAPERTUREVALUE>},
    {37382, Kind::Rational, When::Always, field<&R::EXIF_SUBJECTDISTANCE>},
    {37383, Kind::Short, When::Always, field<&R::EXIF_METERINGMODE>},
    {37384, Kind::Short, When::Always, field<&R::EXIF_LIGHTSOURCE>},
    {37385, Kind::Short, When::Always, field<&R::EXIF_FLASH>},
    {37386, Kind::Rational, When::Always, field<&R::EXIF_FOCALLENGTH>},
    {37520, Kind::Ascii, When::NotEmpty, field<&R::EXIF_SUBSECTIME>},
    {37521, Kind::Ascii, When::NotEmpty, field<&R::EXIF_SUBSECTIMEORIGINAL>},
    {37522, Kind::Ascii, When::NotEmpty, field<&R::EXIF_SUBSECTIMEDIGITIZED>},
    {40960, Kind::ShortAscii, When::NotEmpty, field<&R::EXIF_FLASHPIXVERSION>},
    {40961, Kind::Short, When::Always, field<&R::EXIF_COLORSPACE>},
    {40962, Kind::Dimension, When::Always, field<&R::EXIF_EXIFIMAGEWIDTH>},
    {40963, Kind::Dimension, When::Always, field<&R::EXIF_EXIFIMAGEHEIGHT>},
    {40964, Kind::Ascii, When::NotEmpty, field<&R::EXIF_RELATEDSOUNDFILE>},
    {41486, Kind::Rational, When::Always, field<&R::EXIF_FOCALPLANEXRESOLUTION>},
    {41487, Kind::Rational, When::Always, field<&R::EXIF_FOCALPLANEYRESOLUTION>},
    {41488, Kind::Short, When::Always, field<&R::EXIF_FOCALPLANERESOLUTIONUNIT>},
    {41493, Kind::Rational, When::Always, field<&R::EXIF_EXPOSUREINDEX>},
    {41495, Kind::Short, When::Always, field<&R::EXIF_SENSINGMETHOD>},
    {41728, Kind::Short, When::Always, field<&R::EXIF_FILESOURCE>},
    {41729, Kind::Short, When::Always, field<&R::EXIF_SCENETYPE>},
    {41986, Kind::Short, When::NotMinusOne, field<&R::EXIF_EXPOSUREMODE>},
    {41987, Kind::Short, When::NotMinusOne, field<&R::EXIF_WHITEBALANCE>},
    {41988, Kind::Rational, When::NotMinusOne, field<&R::EXIF_DIGITALZOOMRATIO>},
    {41989, Kind::Short, When::NotMinusOne, field<&R::EXIF_FOCALLENGTHIN35MMFILM>},
    {41990, Kind::Short, When::NotMinusOne, field<&R::EXIF_SCENECAPTURETYPE>},
    {41991, Kind::Short, When::NotMinusOne, field<&R::EXIF_GAINCONTROL>},
    {41992, Kind::Short, When::NotMinusOne, field<&R::EXIF_CONTRAST>},
    {41993, Kind::Short, When::NotMinusOne, field<&R::EXIF_SATURATION>},
    {41994, Kind::Short, When::NotMinusOne, field<&R::EXIF_SHARPNESS>},
    {41996, Kind::Short, When::NotMinusOne, field<&R::EXIF_SUBJECTDISTANCERANGE>},
    {42016, Kind::Ascii, When::NotEmpty, field<&R::EXIF_IMAGEUNIQUEID>},
    {37510, Kind::Ascii, When::NotEmpty, userComment},
};

const TagRule kGpsRules[] = {
    {0, Kind::ShortAscii, When::NotEmpty, gpsVersion},
    {1, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSLATITUDEREF>},
    {2, Kind::RationalArray, When::Always,
        triple<&R::EXIF_GPSLATITUDEDEGREES, &R::EXIF_GPSLATITUDEMINUTES,
            &R::EXIF_GPSLATITUDESECONDS>},
    {3, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSLONGITUDEREF>},
    {4, Kind::RationalArray, When::Always,
        triple<&R::EXIF_GPSLONGITUDEDEGREES, &R::EXIF_GPSLONGITUDEMINUTES,
            &R::EXIF_GPSLONGITUDESECONDS>},
    {5, Kind::Byte, When::Always, gpsAltitudeRef},
    {6, Kind::Rational, When::Always, field<&R::EXIF_GPSALTITUDE>},
    {7, Kind::RationalArray, When::Always,
        triple<&R::EXIF_GPSTIMESTAMPHOUR, &R::EXIF_GPSTIMESTAMPMINUTE,
            &R::EXIF_GPSTIMESTAMPSECOND>},
    {8, Kind::Ascii, When::NotEmpty, field<&R::EXIF_GPSSATELLITES>},
    {9, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSSTATUS>},
    {10, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSMEASUREMODE>},
    {11, Kind::Rational, When::Always, field<&R::EXIF_GPSDOP>},
    {12, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSSPEEDREF>},
    {13, Kind::Rational, When::Always, field<&R::EXIF_GPSSPEED>},
    {14, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSTRACKREF>},
    {15, Kind::Rational, When::Always, field<&R::EXIF_GPSTRACK>},
    {16, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSIMGDIRECTIONREF>},
    {17, Kind::Rational, When::Always, field<&R::EXIF_GPSIMGDIRECTION>},
    {18, Kind::Ascii, When::NotEmpty, field<&R::EXIF_GPSMAPDATUM>},
    {19, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSDESTLATITUDEREF>},
    {20, Kind::RationalArray, When::Always,
        triple<&R::EXIF_GPSDESTLATITUDEDEGREES, &R::EXIF_GPSDESTLATITUDEMINUTES,
            &R::EXIF_GPSDESTLATITUDESECONDS>},
    {21, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSDESTLONGITUDEREF>},
    {22, Kind::RationalArray, When::Always,
        triple<&R::EXIF_GPSDESTLONGITUDEDEGREES, &R::EXIF_GPSDESTLONGITUDEMINUTES,
            &R::EXIF_GPSDESTLONGITUDESECONDS>},
    {23, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSDESTBEARINGREF>},
    {24, Kind::Rational, When::Always, field<&R::EXIF_GPSDESTBEARING>},
    {25, Kind::ShortAscii, When::Always, field<&R::EXIF_GPSDESTDISTANCEREF>},
    {26, Kind::Rational, When::Always, field<&R::EXIF_GPSDESTDISTANCE>},
    {29, Kind::Ascii, When::NotEmpty, field<&R::EXIF_GPSDATESTAMP>},
};

bool wanted(When when, const FieldValue& value)
{
    switch (when) {
    case When::Always:
        return true;
    case When::NotEmpty:
        if (const auto* text = std::get_if<std::string>(&value))
            return !text->empty();
        return !std::get<std::u16string>(value).empty();
    case When::NotMinusOne:
        if (const auto* number = std::get_if<double>(&value))
            return *number != -1.0;
        return std::get<int>(value) != -1;
    case When::NotZero:
        return std::get<double>(value) != 0.0;
    }
    return false;
}

uint16_t low16(int v)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}

// A count such as ISO 102400 does not fit a SHORT; 65535 is the reading that says "this much
// or more", where its low 16 bits would claim some unrelated small speed.
uint16_t saturated16(int v)
{
    return v > 0xFFFF ? 0xFFFF : low16(v);
}

void addRule(TIFFEntryList& list, const TagRule& rule, const FieldValue& value)
{
    const uint16_t tag = rule.tag;
    switch (rule.kind) {
    case Kind::Short:
        list.addShort(tag, low16(std::get<int>(value)));
        break;
    case Kind::Dimension: {
        int v = std::get<int>(value);
        if (v > 0xFFFF)
            list.addLong(tag, static_cast<uint32_t>(v));
        else
            list.addShort(tag, low16(v));
        break;
    }
    case Kind::ShortPair: {
        const auto& v = std::get<std::vector<int>>(value);
        const uint16_t pair[2] = {saturated16(v.at(0)), saturated16(v.at(1))};
        list.addShortArray(tag, pair);
        break;
    }
    case Kind::Byte:
        list.addByte(tag, static_cast<uint8_t>(std::get<int>(value)));
        break;
    case Kind::Rational: {
        TIFFRationalValue r = toExifRational(std::get<double>(value));
        list.addRational(tag, r.numerator, r.denominator);
        break;
    }
    case Kind::SRational:
        addSRational(list, tag, std::get<double>(value));
        break;
    case Kind::Resolution: {
        TIFFRationalValue r = toExifResolution(std::get<double>(value));
        list.addRational(tag, r.numerator, r.denominator);
        break;
    }
    case Kind::RationalArray: {
        std::vector<TIFFRationalValue> values;
        for (double d : std::get<std::vector<double>>(value))
            values.push_back(toExifRational(d));
        list.addRationalArray(tag, values);
        break;
    }
    case Kind::Ascii:
        list.addAscii(tag, std::get<std::string>(value));
        break;
    case Kind::ShortAscii:
        addShortAscii(list, tag, std::get<std::string>(value));
        break;
    case Kind::XPText:
        addXPText(list, tag, std::get<std::u16string>(value));
        break;
    }
}

void addRules(TIFFEntryList& list, std::span<const TagRule> rules, const R& record)
{
    for (const TagRule& rule : rules) {
        FieldValue value = rule.get(record);
        if (wanted(rule.when, value))
            addRule(list, rule, value);
    }
}

bool carriesData(const FieldValue& value)
{
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_arithmetic_v<T>)
                return v != 0;
            else if constexpr (std::is_same_v<T,
                                   std::vector<double>> || std::is_same_v<T, std::vector<int>>)
                return std::any_of(v.begin(), v.end(), [](auto x) { return x != 0; });
            else
                return !v.empty();
        },
        value);
}

// The GPS directory is written when the record holds a GPS version or any other GPS value: some
// phones and action cameras record a position without GPSVersionID, and that position must not
// be lost in conversion.
bool hasGpsData(const R& record)
{
    return std::any_of(std::begin(kGpsRules), std::end(kGpsRules),
        [&record](const TagRule& rule) { return carriesData(rule.get(record)); });
}

void addMakerNote(TIFFEntryList& exif, const TIETagsHandler& makerNote, std::string_view make)
{
    const std::vector<uint8_t>& source = makerNote.Stream();
    if (source.size() < 12)
        return;
    uint32_t blockOffset = exif.align();
    std::vector<uint8_t> block
        = buildMakerNoteBlock(source, blockOffset, makerNoteFileOffsetTags(make));
    exif.addBlob(37500, TIFFFieldType::Undefined, block);
}

} // namespace

void addShortAscii(TIFFEntryList& list, uint16_t tag, std::string_view text)
{
    if (text.size() > 4) {
        list.addAscii(tag, text);
        return;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    list.addValue(tag, TIFFFieldType::Ascii, static_cast<uint32_t>(bytes.size()), bytes);
}

void addXPText(TIFFEntryList& list, uint16_t tag, std::u16string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(checkedAdd(checkedMul(text.size(), 2), 2));
    for (char16_t unit : text)
        appendLE16(bytes, static_cast<uint16_t>(unit));
    appendLE16(bytes, 0);
    enforce(bytes.size() <= std::numeric_limits<uint32_t>::max(), ErrorCode::TooLarge,
        "XP text too long");
    list.addValue(tag, TIFFFieldType::Byte, static_cast<uint32_t>(bytes.size()), bytes);
}

void addSRational(TIFFEntryList& list, uint16_t tag, double value)
{
    ExifSignedRational r = toExifSRational(value);
    std::vector<uint8_t> bytes;
    appendLE32(bytes, static_cast<uint32_t>(r.numerator));
    appendLE32(bytes, static_cast<uint32_t>(r.denominator));
    list.addOutOfLine(tag, TIFFFieldType::SRational, 1, bytes);
}

std::string gpsVersionBytes(const std::string& dotted)
{
    std::string bytes;
    if (dotted.empty())
        return bytes;
    std::string_view rest = dotted;
    for (;;) {
        size_t dot = rest.find('.');
        bytes.push_back(static_cast<char>(parseDecimal(rest.substr(0, dot))));
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    return bytes;
}

std::span<const uint16_t> makerNoteFileOffsetTags(std::string_view make)
{
    // Make prefix | tags holding an offset into the camera's file
    struct MakeTags {
        std::string_view makePrefix;
        std::span<const uint16_t> tags;
    };
    static constexpr uint16_t kCanon[] = {0x0083}; // OriginalDecisionDataOffset
    static constexpr uint16_t kMinolta[]
        = {0x0088, 0x0089}; // PreviewImageStart, PreviewImageLength
    static constexpr MakeTags kTable[] = {
        {"canon", kCanon},
        {"minolta", kMinolta},
        {"konica minolta", kMinolta},
    };
    std::string lower(make);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const MakeTags& entry : kTable) {
        if (lower.starts_with(entry.makePrefix))
            return entry.tags;
    }
    return {};
}

std::vector<uint8_t> buildMakerNoteBlock(
    std::span<const uint8_t> makerNote, uint32_t blockOffset, std::span<const uint16_t> dropTags)
{
    constexpr uint64_t kMaxKeptValue = 1024;
    if (makerNote.size() < 12)
        return {};
    const size_t declared = loadLE16(makerNote.data());
    const size_t present = std::min(declared, (makerNote.size() - 2) / 12);

    std::vector<TIFFDirEntry> kept;
    std::vector<std::span<const uint8_t>>
        values; // the out-of-line value of each kept entry, or empty
    for (size_t i = 0; i < present; ++i) {
        const uint8_t* p = makerNote.data() + 2 + i * 12;
        TIFFDirEntry e {loadLE16(p), loadLE16(p + 2), loadLE32(p + 4), loadLE32(p + 8)};
        uint64_t size = uint64_t {e.count} * static_cast<uint64_t>(TIFFTypeSize(e.type));
        if (size >= kMaxKeptValue
            || std::find(dropTags.begin(), dropTags.end(), e.tag) != dropTags.end())
            continue;
        if (size > 4 && !rangeInside(e.valueOrOffset, size, makerNote.size()))
            continue; // its value is not in the maker note: copying it would invent data
        kept.push_back(e);
        values.push_back(
            size > 4 ? makerNote.subspan(e.valueOrOffset, size) : std::span<const uint8_t>());
    }

    std::vector<uint8_t> block;
    appendLE16(block, static_cast<uint16_t>(kept.size()));
    std::vector<uint8_t> data;
    const size_t dataStart = 2 + kept.size() * 12 + 4;
    for (size_t i = 0; i < kept.size(); ++i) {
        TIFFDirEntry e = kept[i];
        if (!values[i].empty()) {
            uint64_t offset = uint64_t {blockOffset} + dataStart + data.size();
            enforce(offset <= std::numeric_limits<uint32_t>::max(), ErrorCode::TooLarge,
                "maker note beyond 4 GiB");
            e.valueOrOffset = static_cast<uint32_t>(offset);
            data.insert(data.end(), values[i].begin(), values[i].end());
            if (data.size() % 2 != 0)
                data.push_back(0);
        }
        appendLE16(block, e.tag);
        appendLE16(block, e.type);
        appendLE32(block, e.count);
        appendLE32(block, e.valueOrOffset);
    }
    appendLE32(block, 0); // next directory: none
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

void writeExifTags(
    TIFFEntryList& ifd0, const TIOParamsVals& record, const ExifWriteOptions& options)
{
    addRules(ifd0, kIfd0Rules, record);

    TIFFEntryList exif = ifd0.sibling();
    addRules(exif, kExifRules, record);
    if (options.includeMakerNote)
        addMakerNote(exif, record.EXIF_MakerNote, record.EXIF_MAKE);
    ifd0.addLong(34665, exif.writeDirectory(0));

    if (hasGpsData(record)) {
        TIFFEntryList gps = ifd0.sibling();
        addRules(gps, kGpsRules, record);
        ifd0.addLong(34853, gps.writeDirectory(0));
    }
}

} // namespace pelmora
