/*
 * Fills a parameter record from the TIFF structure in a stream. TIFFReadStreamMetadata checks the
 * byte-order mark, walks to the wanted directory, follows its pointer tags to the sub-directories,
 * and passes three of them to ReadExifFields. Most of the fields are described by tables that pair
 * a tag with a member of the record, and readFields runs through these before treating the tags
 * that need special conversion. Source tags, XMP and IPTC are read in parameters-only mode, while
 * the image is decoded only in the other mode.
 */
#include "metadata/exif_metadata_read.h"

#include "core/ie_stream.h"
#include "metadata/exif_chain_walk.h"
#include "metadata/exif_directory.h"
#include "metadata/exif_maker_note.h"
#include "metadata/exif_source_tags.h"
#include "metadata/exif_thumbnail.h"
#include "metadata/io_params_vals.h"
#include "metadata/xmp_text_encoding.h"

#include <string>

namespace pelmora {

namespace {

using P = TIOParamsVals;

// The values index Contexts::dirs, so their order must match the pointer order in ReadExifFields.
enum Ctx { Ifd0, Exif, Gps };

struct TextField {
    Ctx ctx;
    uint16_t tag;
    std::string P::*field;
};
struct IntField {
    Ctx ctx;
    uint16_t tag;
    int P::*field;
};
struct RationalField {
    Ctx ctx;
    uint16_t tag;
    double P::*field;
};
struct WideField {
    uint16_t tag;
    std::u16string P::*field;
};
struct TripleField {
    uint16_t tag;
    double P::*first;
    double P::*second;
    double P::*third;
};
// The target arrays differ in length and thus in type, so the table stores an indexed setter,
// called for 0 to count - 1, instead of a pointer to the array.
struct ArrayField {
    uint16_t tag;
    int count;
    void (P::*set)(int, double);
};

// Texts and short texts read alike.
const TextField kTextFields[] = {
    {Ifd0, 270, &P::TIFF_IMAGEDESCRIPTION},
    {Ifd0, 271, &P::EXIF_MAKE},
    {Ifd0, 272, &P::EXIF_MODEL},
    {Ifd0, 305, &P::EXIF_SOFTWARE},
    {Ifd0, 306, &P::EXIF_DATETIME},
    {Ifd0, 315, &P::EXIF_ARTIST},
    {Ifd0, 33432, &P::EXIF_COPYRIGHT},
    {Exif, 36864, &P::EXIF_EXIFVERSION},
    {Exif, 36867, &P::EXIF_DATETIMEORIGINAL},
    {Exif, 36868, &P::EXIF_DATETIMEDIGITIZED},
    {Exif, 37520, &P::EXIF_SUBSECTIME},
    {Exif, 37521, &P::EXIF_SUBSECTIMEORIGINAL},
    {Exif, 37522, &P::EXIF_SUBSECTIMEDIGITIZED},
    {Exif, 40960, &P::EXIF_FLASHPIXVERSION},
    {Exif, 40964, &P::EXIF_RELATEDSOUNDFILE},
    {Exif, 42016, &P::EXIF_IMAGEUNIQUEID},
    {Gps, 1, &P::EXIF_GPSLATITUDEREF},
    {Gps, 3, &P::EXIF_GPSLONGITUDEREF},
    {Gps, 8, &P::EXIF_GPSSATELLITES},
    {Gps, 9, &P::EXIF_GPSSTATUS},
    {Gps, 10, &P::EXIF_GPSMEASUREMODE},
    {Gps, 12, &P::EXIF_GPSSPEEDREF},
    {Gps, 14, &P::EXIF_GPSTRACKREF},
    {Gps, 16, &P::EXIF_GPSIMGDIRECTIONREF},
    {Gps, 18, &P::EXIF_GPSMAPDATUM},
    {Gps, 19, &P::EXIF_GPSDESTLATITUDEREF},
    {Gps, 21, &P::EXIF_GPSDESTLONGITUDEREF},
    {Gps, 23, &P::EXIF_GPSDESTBEARINGREF},
    {Gps, 25, &P::EXIF_GPSDESTDISTANCEREF},
    {Gps, 29, &P::EXIF_GPSDATESTAMP},
};

// Single values; absent reads as 0 (the -1 reset values included).
const IntField kIntFields[] = {
    {Ifd0, 531, &P::EXIF_YCbCrPositioning},
    {Exif, 34850, &P::EXIF_EXPOSUREPROGRAM},
    {Exif, 37383, &P::EXIF_METERINGMODE},
    {Exif, 37384, &P::EXIF_LIGHTSOURCE},
    {Exif, 37385, &P::EXIF_FLASH},
    {Exif, 40961, &P::EXIF_COLORSPACE},
    {Exif, 40962, &P::EXIF_EXIFIMAGEWIDTH},
    {Exif, 40963, &P::EXIF_EXIFIMAGEHEIGHT},
    {Exif, 41488, &P::EXIF_FOCALPLANERESOLUTIONUNIT},
    {Exif, 41495, &P::EXIF_SENSINGMETHOD},
    {Exif, 41728, &P::EXIF_FILESOURCE},
    {Exif, 41729, &P::EXIF_SCENETYPE},
    {Exif, 41986, &P::EXIF_EXPOSUREMODE},
    {Exif, 41987, &P::EXIF_WHITEBALANCE},
    {Exif, 41989, &P::EXIF_FOCALLENGTHIN35MMFILM},
    {Exif, 41990, &P::EXIF_SCENECAPTURETYPE},
    {Exif, 41991, &P::EXIF_GAINCONTROL},
    {Exif, 41992, &P::EXIF_CONTRAST},
    {Exif, 41993, &P::EXIF_SATURATION},
    {Exif, 41994, &P::EXIF_SHARPNESS},
    {Exif, 41996, &P::EXIF_SUBJECTDISTANCERANGE},
};

const RationalField kRationalFields[] = {
    {Exif, 33434, &P::EXIF_EXPOSURETIME},
    {Exif, 33437, &P::EXIF_FNUMBER},
    {Exif, 37122, &P::EXIF_COMPRESSEDBITSPERPIXEL},
    {Exif, 37377, &P::EXIF_SHUTTERSPEEDVALUE},
    {Exif, 37378, &P::EXIF_APERTUREVALUE},
    {Exif, 37379, &P::EXIF_BRIGHTNESSVALUE},
    {Exif, 37380, &P::EXIF_EXPOSUREBIASVALUE},
    {Exif, 37381, &P::EXIF_MAXAPERTUREVALUE},
    {Exif, 37382, &P::EXIF_SUBJECTDISTANCE},
    {Exif, 37386, &P::EXIF_FOCALLENGTH},
    {Exif, 41486, &P::EXIF_FOCALPLANEXRESOLUTION},
    {Exif, 41487, &P::EXIF_FOCALPLANEYRESOLUTION},
    {Exif, 41493, &P::EXIF_EXPOSUREINDEX},
    {Exif, 41988, &P::EXIF_DIGITALZOOMRATIO},
    {Gps, 6, &P::EXIF_GPSALTITUDE},
    {Gps, 11, &P::EXIF_GPSDOP},
    {Gps, 13, &P::EXIF_GPSSPEED},
    {Gps, 15, &P::EXIF_GPSTRACK},
    {Gps, 17, &P::EXIF_GPSIMGDIRECTION},
    {Gps, 24, &P::EXIF_GPSDESTBEARING},
    {Gps, 26, &P::EXIF_GPSDESTDISTANCE},
};

// These carry no context because readFields looks them up in Ifd0 only.
const WideField kWideFields[] = {
    {40091, &P::EXIF_XPTITLE},
    {40092, &P::EXIF_XPCOMMENT},
    {40093, &P::EXIF_XPAUTHOR},
    {40094, &P::EXIF_XPKEYWORDS},
    {40095, &P::EXIF_XPSUBJECT},
};

// Each tag holds three rationals in a row, at index 0, 1 and 2. A latitude of 48/1, 51/1, 2960/100
// gives 48 degrees, 51 minutes and 29.6 seconds.
const TripleField kGpsTriples[] = {
    {2, &P::EXIF_GPSLATITUDEDEGREES, &P::EXIF_GPSLATITUDEMINUTES, &P::EXIF_GPSLATITUDESECONDS},
    {4, &P::EXIF_GPSLONGITUDEDEGREES, &P::EXIF_GPSLONGITUDEMINUTES, &P::EXIF_GPSLONGITUDESECONDS},
    {7, &P::EXIF_GPSTIMESTAMPHOUR, &P::EXIF_GPSTIMESTAMPMINUTE, &P::EXIF_GPSTIMESTAMPSECOND},
    {20, &P::EXIF_GPSDESTLATITUDEDEGREES, &P::EXIF_GPSDESTLATITUDEMINUTES,
        &P::EXIF_GPSDESTLATITUDESECONDS},
    {22, &P::EXIF_GPSDESTLONGITUDEDEGREES, &P::EXIF_GPSDESTLONGITUDEMINUTES,
        &P::EXIF_GPSDESTLONGITUDESECONDS},
};

const ArrayField kIfd0Arrays[] = {
    {318, 2, &P::SetEXIF_WhitePoint},
    {319, 6, &P::SetEXIF_PrimaryChromaticities},
    {529, 3, &P::SetEXIF_YCbCrCoefficients},
    {532, 6, &P::SetEXIF_ReferenceBlackWhite},
};

constexpr uint16_t kExifPointer = 34665;
constexpr uint16_t kGpsPointer = 34853;
constexpr uint16_t kInteropPointer = 40965;
constexpr uint16_t kXmpTag = 700;
constexpr uint16_t kIptcTag = 33723;
// XMP packets and IPTC blocks beyond this size are damage, not descriptions of a picture.
constexpr uint64_t kMaxBlockBytes = 16u << 20;
constexpr uint16_t kUserComment = 37510;
constexpr size_t kUserCommentCodeBytes = 8;

// Holds borrowed pointers only; the directories must outlive it, which they do because it exists
// just for the readFields call.
struct Contexts {
    const ExifDirectory* dirs[3];
    const ExifDirectory& operator[](Ctx c) const { return *dirs[c]; }
};

// Loads the sub-directory a pointer tag names; answers whether the tag was set.
bool loadSubDirectory(const ExifDirectory& parent, uint16_t pointerTag, ExifDirectory& into)
{
    // An absent tag reads as 0 and an offset of 0x80000000 or more turns negative, so one test
    // refuses both.
    auto offset = static_cast<int32_t>(parent.singleValue(pointerTag, 0));
    if (offset <= 0)
        return false;
    // The outcome of the walk is not passed on: true means that the pointer was usable, not that
    // entries were loaded.
    walkExifChain(into, static_cast<uint32_t>(offset), 0, false);
    return true;
}

std::string dottedBytes(const std::string& bytes)
{
    std::string out;
    // With a plain char, bytes above 127 could come out as negative numbers.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += '.';
        out += std::to_string(c);
    }
    return out;
}

// Assigns every listed field even when its tag is absent, so values left in the record by an
// earlier read are replaced by the absent value.
void readFields(const Contexts& c, P& params)
{
    for (const TextField& f : kTextFields)
        params.*f.field = c[f.ctx].text(f.tag);
    for (const IntField& f : kIntFields)
        params.*f.field = static_cast<int>(c[f.ctx].singleValue(f.tag, 0));
    for (const RationalField& f : kRationalFields)
        params.*f.field = c[f.ctx].rational(f.tag);
    for (const WideField& f : kWideFields)
        params.*f.field = c[Ifd0].wideText(f.tag);
    for (const TripleField& f : kGpsTriples) {
        params.*f.first = c[Gps].rationalAt(f.tag, 0);
        params.*f.second = c[Gps].rationalAt(f.tag, 1);
        params.*f.third = c[Gps].rationalAt(f.tag, 2);
    }
    for (const ArrayField& f : kIfd0Arrays)
        for (int i = 0; i < f.count; ++i)
            (params.*f.set)(i, c[Ifd0].rationalAt(f.tag, static_cast<uint32_t>(i)));
    // A missing tag reads as 1, so the field alone cannot tell whether the file had one;
    // IEAdoptXmpOrientation asks EXIF_SourceTags for that.
    params.SetEXIF_Orientation(static_cast<int>(c[Ifd0].singleValue(274, 1)));
    for (int i = 0; i < 2; ++i)
        params.SetEXIF_ISOSpeedRatings(i, c[Exif].integerAt(34855, static_cast<uint32_t>(i)));

    // The value starts with an 8-byte character code, followed by the comment itself: 13 bytes
    // split into 8 and 5. The size test is needed because substr throws when its start lies beyond
    // the end of a shorter text.
    std::string comment = c[Exif].text(kUserComment);
    params.EXIF_USERCOMMENTCODE = comment.substr(0, kUserCommentCodeBytes);
    params.EXIF_USERCOMMENT = comment.size() > kUserCommentCodeBytes
        ? comment.substr(kUserCommentCodeBytes)
        : std::string();
    readExifMakerNote(c[Exif], params.EXIF_MakerNote);

    // The version is stored as numeric bytes, not as readable characters, hence the conversion.
    params.EXIF_GPSVERSIONID = dottedBytes(c[Gps].text(0));
    // The reference is a number in the file but a text in the record; an absent tag gives "0".
    params.EXIF_GPSALTITUDEREF = std::to_string(c[Gps].singleValue(5, 0));

    const int unit = static_cast<int>(c[Ifd0].singleValue(296, 2));
    // Unit 3 is the centimetre, and the record keeps resolutions per inch: 100 per centimetre
    // becomes 254. The unit field still says 3 afterwards, so it describes the file and not the
    // scale of the stored values.
    const double factor = unit == 3 ? 2.54 : 1.0;
    params.SetEXIF_XResolution(c[Ifd0].rational(282) * factor);
    params.SetEXIF_YResolution(c[Ifd0].rational(283) * factor);
    params.EXIF_RESOLUTIONUNIT = unit;
}

// The XMP packet and the IPTC records a TIFF structure keeps in its first directory.
void readBlocks(const ExifDirectory& ifd0, P& params)
{
    // Without the tag XMP_INFO keeps its earlier content. With a tag whose value is too large or
    // cut off, wholeValue is empty and an empty packet is converted instead.
    if (const ExifEntry* xmp = ifd0.find(kXmpTag)) {
        std::vector<uint8_t> packet = ifd0.wholeValue(*xmp, kMaxBlockBytes);
        params.XMP_INFO = XmpPacketAsUtf8(std::string(packet.begin(), packet.end()));
    }
    if (const ExifEntry* iptc = ifd0.find(kIptcTag)) {
        std::vector<uint8_t> block = ifd0.wholeValue(*iptc, kMaxBlockBytes);
        if (!block.empty())
            params.IPTC_Info.LoadFromTiffBlock(block.data(), block.size());
    }
}

} // namespace

void ReadExifFields(const ExifDirectory& ifd0, const ExifDirectory& exif, const ExifDirectory& gps,
    TIOParamsVals& params)
{
    // Listed in the order of Ctx: Ifd0, Exif, Gps.
    readFields(Contexts {{&ifd0, &exif, &gps}}, params);
}

bool TIFFReadStreamMetadata(
    TIEStream& stream, TIOParamsVals& params, const TIFFMetadataReadOptions& options)
{
    // The position must be taken before the Seek below, since it becomes the base of all offsets.
    const int64_t base = options.baseAtPosition ? stream.Position() : 0;
    const int64_t size = stream.Size();
    uint8_t header[8];
    stream.Seek(base);
    // A stream with fewer than eight bytes left is treated like a wrong mark and raises the abort
    // flag too. The failures further down return false without raising it.
    if (!stream.ReadExact(header, sizeof header) || header[0] != header[1]
        || (header[0] != 0x49 && header[0] != 0x4D)) {
        if (options.aborting != nullptr)
            *options.aborting = true;
        return false;
    }
    // All directories share stream, base and byte order but start without entries, so a
    // sub-directory that is never loaded simply answers its tags as absent.
    ExifDirectory dirs[kExifDirKinds];
    for (ExifDirectory& d : dirs)
        d = ExifDirectory(stream, base, size, header[0] == 0x4D);
    ExifDirectory& ifd0 = dirs[int(ExifDirKind::Ifd0)];
    ExifDirectory& exif = dirs[int(ExifDirKind::Exif)];
    // Bytes 4 to 7 hold the offset of the first directory. u32 relies on the byte order set in the
    // loop above: 08 00 00 00 after an II mark is 8.
    const uint32_t first = ifd0.u32(header + 4);
    if (first == 0)
        return false;
    ExifChainWalk walk = walkExifChain(ifd0, first, params.TIFF_IMAGEINDEX, true);
    if (!walk.found)
        return false;
    params.SetImageCount(walk.directoryCount);
    // The flag is only ever raised here, so a record that is reused keeps an earlier true.
    if (loadSubDirectory(ifd0, kExifPointer, exif))
        params.EXIF_HASEXIF = true;
    loadSubDirectory(ifd0, kGpsPointer, dirs[int(ExifDirKind::Gps)]);
    // The interoperability pointer lives in the EXIF directory, which therefore has to be loaded
    // first; if that is empty, nothing is loaded here either.
    loadSubDirectory(exif, kInteropPointer, dirs[int(ExifDirKind::Interop)]);
    ReadExifFields(ifd0, exif, dirs[int(ExifDirKind::Gps)], params);
    if (options.paramsOnly) {
        // The list names four directories; were kExifDirKinds to grow, the added elements would be
        // null until they are listed here.
        const ExifDirectory* all[kExifDirKinds] = {&dirs[0], &dirs[1], &dirs[2], &dirs[3]};
        CaptureExifSourceTags(all, params.EXIF_SourceTags);
        readBlocks(ifd0, params);
    }
    // The result of the decoding does not affect the return value, which reports on the fields.
    if (!options.paramsOnly && options.thumbnail != nullptr)
        decodeDirectoryImage(ifd0, params.TIFF_IMAGEINDEX, *options.thumbnail);
    return true;
}

} // namespace pelmora
