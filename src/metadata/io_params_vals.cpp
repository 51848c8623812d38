/*
 * Holds the behaviour of the parameters record: resetting it, copying it and keeping fields that
 * describe the same thing in step. Resets and copies walk lists of member pointers, with a shared
 * record of initial values as the source for a reset, while owned objects are reset or cloned one
 * by one. The setters write a value to its related fields, and those for resolution also notify
 * the owner, if there is one. Assign and the resets copy fields directly and so bypass that
 * coupling, except where SetDefaultParams calls the setters itself.
 */
#include "metadata/io_params_vals.h"

#include "core/pelmora_error.h"
#include "core/resample.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>

namespace pelmora {

// These hooks are copied into a record by SetDefaultParams, so a change here reaches existing
// records only when they are next reset.
TIFFLZWCompFunc DefTIFF_LZWCOMPFUNC = nullptr;
TIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC = nullptr;
// Applied to records that have an owner; one without keeps the resolution of the initial values.
int gDefaultDPIX = 300;
int gDefaultDPIY = 300;

namespace {

using P = TIOParamsVals;

// Field groups as member lists, so that resets and copies walk one list instead of naming
// every field again. Owned objects and the coupled resolution fields are handled apart.
constexpr auto kGeneralFields = std::make_tuple(&P::BITSPERSAMPLE, &P::SAMPLESPERPIXEL, &P::WIDTH,
    &P::HEIGHT, &P::DPIX, &P::DPIY, &P::FILENAME, &P::FILETYPE, &P::IMAGEINDEX, &P::IMAGECOUNT,
    &P::GETTHUMBNAIL, &P::ISNATIVEPIXELFORMAT, &P::ColorMap, &P::XMP_INFO);

// A field missing from these lists is neither reset nor copied by Assign, unless those methods
// name it themselves, so a new field has to be entered here.
constexpr auto kTiffFields = std::make_tuple(&P::TIFF_COMPRESSION, &P::TIFF_PHOTOMETINTEPRET,
    &P::TIFF_IMAGEINDEX, &P::TIFF_SUBINDEX, &P::TIFF_IMAGECOUNT, &P::TIFF_PLANARCONF, &P::TIFF_XPOS,
    &P::TIFF_YPOS, &P::TIFF_DOCUMENTNAME, &P::TIFF_IMAGEDESCRIPTION, &P::TIFF_PAGENAME,
    &P::TIFF_PAGENUMBER, &P::TIFF_PAGECOUNT, &P::TIFF_ORIENTATION, &P::TIFF_ENABLEADJUSTORIENTATION,
    &P::TIFF_JPEGQUALITY, &P::TIFF_JPEGCOLORSPACE, &P::TIFF_ZIPCOMPRESSION, &P::TIFF_FILLORDER,
    &P::TIFF_BYTEORDER, &P::TIFF_LZWCOMPFUNC, &P::TIFF_LZWDECOMPFUNC);

// Includes fields without a by-name key, such as JPEG_SUBSAMPLING, so this list and the key table
// have to be maintained separately.
constexpr auto kJpegRawFields
    = std::make_tuple(&P::JPEG_COLORSPACE, &P::JPEG_QUALITY, &P::JPEG_DCTMETHOD,
        &P::JPEG_OPTIMALHUFFMAN, &P::JPEG_SMOOTH, &P::JPEG_PROGRESSIVE, &P::JPEG_SUBSAMPLING,
        &P::JPEG_SCALE, &P::JPEG_SCALE_USED, &P::JPEG_WARNINGTOT, &P::JPEG_WARNINGCODE,
        &P::JPEG_ORIGINALWIDTH, &P::JPEG_ORIGINALHEIGHT, &P::JPEG_ENABLEADJUSTORIENTATION,
        &P::JPEG_GETEXIFTHUMBNAIL, &P::RAW_HALFSIZE, &P::RAW_GAMMA, &P::RAW_BRIGHT,
        &P::RAW_REDSCALE, &P::RAW_BLUESCALE, &P::RAW_QUICKINTERPOLATE, &P::RAW_USEAUTOWB,
        &P::RAW_USECAMERAWB, &P::RAW_FOURCOLORRGB, &P::RAW_CAMERA, &P::RAW_GETEXIFTHUMBNAIL,
        &P::RAW_AUTOADJUSTCOLORS, &P::RAW_DEMOSAIC, &P::RAW_HIGHLIGHTS, &P::RAW_DENOISE,
        &P::RAW_FBDD, &P::RAW_EXPOSURE, &P::RAW_WBTEMPERATURE, &P::RAW_WBTINT, &P::RAW_TONE);

// Every EXIF value field (not the thumbnail or the maker note).
constexpr auto kExifFields = std::make_tuple(&P::EXIF_HASEXIF, &P::EXIF_SourceTags,
    &P::EXIF_IMAGEDESCRIPTION, &P::EXIF_MAKE, &P::EXIF_MODEL, &P::EXIF_ORIENTATION,
    &P::EXIF_XRESOLUTION, &P::EXIF_YRESOLUTION, &P::EXIF_RESOLUTIONUNIT, &P::EXIF_SOFTWARE,
    &P::EXIF_ARTIST, &P::EXIF_DATETIME, &P::EXIF_WhitePoint, &P::EXIF_PrimaryChromaticities,
    &P::EXIF_YCbCrCoefficients, &P::EXIF_YCbCrPositioning, &P::EXIF_ReferenceBlackWhite,
    &P::EXIF_COPYRIGHT, &P::EXIF_XPTITLE, &P::EXIF_XPCOMMENT, &P::EXIF_XPAUTHOR,
    &P::EXIF_XPKEYWORDS, &P::EXIF_XPSUBJECT, &P::EXIF_EXPOSURETIME, &P::EXIF_FNUMBER,
    &P::EXIF_EXPOSUREPROGRAM, &P::EXIF_ISOSpeedRatings, &P::EXIF_EXIFVERSION,
    &P::EXIF_DATETIMEORIGINAL, &P::EXIF_DATETIMEDIGITIZED, &P::EXIF_COMPRESSEDBITSPERPIXEL,
    &P::EXIF_SHUTTERSPEEDVALUE, &P::EXIF_APERTUREVALUE, &P::EXIF_BRIGHTNESSVALUE,
    &P::EXIF_EXPOSUREBIASVALUE, &P::EXIF_MAXAPERTUREVALUE, &P::EXIF_SUBJECTDISTANCE,
    &P::EXIF_METERINGMODE, &P::EXIF_LIGHTSOURCE, &P::EXIF_FLASH, &P::EXIF_FOCALLENGTH,
    &P::EXIF_USERCOMMENTCODE, &P::EXIF_USERCOMMENT, &P::EXIF_SUBSECTIME,
    &P::EXIF_SUBSECTIMEORIGINAL, &P::EXIF_SUBSECTIMEDIGITIZED, &P::EXIF_FLASHPIXVERSION,
    &P::EXIF_COLORSPACE, &P::EXIF_EXIFIMAGEWIDTH, &P::EXIF_EXIFIMAGEHEIGHT,
    &P::EXIF_RELATEDSOUNDFILE, &P::EXIF_FOCALPLANEXRESOLUTION, &P::EXIF_FOCALPLANEYRESOLUTION,
    &P::EXIF_FOCALPLANERESOLUTIONUNIT, &P::EXIF_EXPOSUREINDEX, &P::EXIF_SENSINGMETHOD,
    &P::EXIF_FILESOURCE, &P::EXIF_SCENETYPE, &P::EXIF_EXPOSUREMODE, &P::EXIF_WHITEBALANCE,
    &P::EXIF_DIGITALZOOMRATIO, &P::EXIF_FOCALLENGTHIN35MMFILM, &P::EXIF_SCENECAPTURETYPE,
    &P::EXIF_GAINCONTROL, &P::EXIF_CONTRAST, &P::EXIF_SATURATION, &P::EXIF_SHARPNESS,
    &P::EXIF_SUBJECTDISTANCERANGE, &P::EXIF_IMAGEUNIQUEID, &P::EXIF_GPSVERSIONID,
    &P::EXIF_GPSLATITUDEREF, &P::EXIF_GPSLATITUDEDEGREES, &P::EXIF_GPSLATITUDEMINUTES,
    &P::EXIF_GPSLATITUDESECONDS, &P::EXIF_GPSLONGITUDEREF, &P::EXIF_GPSLONGITUDEDEGREES,
    &P::EXIF_GPSLONGITUDEMINUTES, &P::EXIF_GPSLONGITUDESECONDS, &P::EXIF_GPSALTITUDEREF,
    &P::EXIF_GPSALTITUDE, &P::EXIF_GPSTIMESTAMPHOUR, &P::EXIF_GPSTIMESTAMPMINUTE,
    &P::EXIF_GPSTIMESTAMPSECOND, &P::EXIF_GPSSATELLITES, &P::EXIF_GPSSTATUS,
    &P::EXIF_GPSMEASUREMODE, &P::EXIF_GPSDOP, &P::EXIF_GPSSPEEDREF, &P::EXIF_GPSSPEED,
    &P::EXIF_GPSTRACKREF, &P::EXIF_GPSTRACK, &P::EXIF_GPSIMGDIRECTIONREF, &P::EXIF_GPSIMGDIRECTION,
    &P::EXIF_GPSMAPDATUM, &P::EXIF_GPSDESTLATITUDEREF, &P::EXIF_GPSDESTLATITUDEDEGREES,
    &P::EXIF_GPSDESTLATITUDEMINUTES, &P::EXIF_GPSDESTLATITUDESECONDS, &P::EXIF_GPSDESTLONGITUDEREF,
    &P::EXIF_GPSDESTLONGITUDEDEGREES, &P::EXIF_GPSDESTLONGITUDEMINUTES,
    &P::EXIF_GPSDESTLONGITUDESECONDS, &P::EXIF_GPSDESTBEARINGREF, &P::EXIF_GPSDESTBEARING,
    &P::EXIF_GPSDESTDISTANCEREF, &P::EXIF_GPSDESTDISTANCE, &P::EXIF_GPSDATESTAMP);

// No coupled setters are involved when this list is walked: each index, such as GIF_IMAGEINDEX, is
// copied with its own value.
constexpr auto kCodecFields = std::make_tuple(&P::DCX_IMAGEINDEX, &P::GIF_VERSION,
    &P::GIF_IMAGEINDEX, &P::GIF_IMAGECOUNT, &P::GIF_XPOS, &P::GIF_YPOS, &P::GIF_DELAYTIME,
    &P::GIF_TRANSPARENT, &P::GIF_TRANSPCOLOR, &P::GIF_INTERLACED, &P::GIF_WINWIDTH,
    &P::GIF_WINHEIGHT, &P::GIF_BACKGROUND, &P::GIF_RATIO, &P::PCX_VERSION, &P::PCX_COMPRESSION,
    &P::BMP_VERSION, &P::BMP_COMPRESSION, &P::BMP_HANDLETRANSPARENCY, &P::ICO_IMAGEINDEX,
    &P::ICO_BACKGROUND, &P::CUR_IMAGEINDEX, &P::CUR_XHOTSPOT, &P::CUR_YHOTSPOT, &P::CUR_BACKGROUND,
    &P::PNG_INTERLACED, &P::PNG_BACKGROUND, &P::PNG_FILTER, &P::PNG_COMPRESSION, &P::PSD_LOADLAYERS,
    &P::PSD_REPLACELAYERS, &P::TGA_XPOS, &P::TGA_YPOS, &P::TGA_COMPRESSED, &P::TGA_DESCRIPTOR,
    &P::TGA_AUTHOR, &P::TGA_DATE, &P::TGA_IMAGENAME, &P::TGA_BACKGROUND, &P::TGA_ASPECTRATIO,
    &P::TGA_GAMMA, &P::TGA_GRAYLEVEL, &P::J2000_COLORSPACE, &P::J2000_RATE, &P::J2000_SCALABLEBY,
    &P::PS_PAPERWIDTH, &P::PS_PAPERHEIGHT, &P::PS_COMPRESSION, &P::PS_TITLE, &P::PDF_PAPERWIDTH,
    &P::PDF_PAPERHEIGHT, &P::PDF_COMPRESSION, &P::PDF_TITLE, &P::PDF_AUTHOR, &P::PDF_SUBJECT,
    &P::PDF_KEYWORDS, &P::PDF_CREATOR, &P::PDF_PRODUCER, &P::MEDIAFILE_FRAMECOUNT,
    &P::MEDIAFILE_FRAMEDELAYTIME, &P::WEBP_QUALITY, &P::AVIF_QUALITY);

// Built-in arrays cannot be assigned with "=", so members such as EXIF_WhitePoint are copied
// element by element.
template <class T> void copyValue(T& target, const T& source)
{
    if constexpr (std::is_array_v<T>)
        std::copy(std::begin(source), std::end(source), std::begin(target));
    else
        target = source;
}

template <class Fields> void copyFields(const Fields& fields, P& target, const P& source)
{
    // Unpacks the tuple into member pointers and copies each in turn, so fields of different types
    // can share one list.
    std::apply([&](auto... member) { (copyValue(target.*member, source.*member), ...); }, fields);
}

// A null source gives null, so "not present" survives the copy. Otherwise the target gets an
// object of its own and the two records share nothing.
template <class T> std::unique_ptr<T> deepCopy(const std::unique_ptr<T>& source)
{
    return source ? std::make_unique<T>(*source) : nullptr;
}

// Returns a reference, so the same check serves reading and writing. An index outside the array
// throws InvalidArgument with the field's name; the sign is tested before the cast to size_t.
template <class T, size_t N> T& element(T (&array)[N], int i, const char* name)
{
    if (i < 0 || static_cast<size_t>(i) >= N)
        throw PelmoraError(ErrorCode::InvalidArgument, std::string(name) + ": index out of range");
    return array[i];
}

// 0xE1 is the APP1 marker, which XMP packets use as well, so the type alone is not enough and the
// data must be recognised too.
bool isExifApp1(const TIEMarkerList& list, int i)
{
    const auto& data = list.GetMarkerBytes(i);
    return list.GetMarkerType(i) == 0xE1 && CheckEXIFFromStandardBuffer(data.data(), data.size());
}

} // namespace

// The tag selects another constructor on purpose: the one taking an owner runs SetDefaultParams,
// which calls this function and would re-enter the initialisation of the static.
const TIOParamsVals& TIOParamsVals::initialValues()
{
    static const TIOParamsVals initial {InitialValuesTag {}};
    return initial;
}

// The owner may be null. If given, it is called back from within this constructor through
// OwnerBitmap and OwnerDpiChanged, so it must already be able to answer.
TIOParamsVals::TIOParamsVals(TIEParamsOwner* owner)
    : m_owner(owner)
{
    SetDefaultParams();
}

TIOParamsVals::~TIOParamsVals() = default;

// The order matters: the lists lay down initial values first, and the owner's size and the global
// defaults then overwrite some of them. ResetEXIF runs last, so the EXIF resolution and
// orientation end at their initial values and not at what the setters in between wrote.
void TIOParamsVals::SetDefaultParams()
{
    const P& initial = initialValues();
    copyFields(kGeneralFields, *this, initial);
    copyFields(kTiffFields, *this, initial);
    copyFields(kJpegRawFields, *this, initial);
    copyFields(kCodecFields, *this, initial);
    if (m_owner != nullptr) {
        // With an owner but no bitmap, the size stays at the initial values while the resolution
        // is still set.
        if (const TIEBitmap* image = m_owner->OwnerBitmap()) {
            WIDTH = image->Width();
            HEIGHT = image->Height();
        }
        // Goes through the setters so that the owner is told. The first call reports the new DPIX
        // together with the initial DPIY; the second reports both.
        SetDpiX(gDefaultDPIX);
        SetDpiY(gDefaultDPIY);
    }
    SetTIFF_Orientation(1);
    // Replaces the hooks just copied from the initial values with whatever the globals hold now.
    TIFF_LZWCOMPFUNC = DefTIFF_LZWCOMPFUNC;
    TIFF_LZWDECOMPFUNC = DefTIFF_LZWDECOMPFUNC;
    JPEG_SavedMarkers.Clear();
    IPTC_Info.Clear();
    ImagingAnnot.reset();
    InputICC.reset();
    DefaultICC.reset();
    OutputICC.reset();
    ResetEXIF();
}

// DPIX, DPIY and TIFF_ORIENTATION keep their values, because the fields are copied directly and
// not through the coupled setters.
void TIOParamsVals::ResetEXIF()
{
    copyFields(kExifFields, *this, initialValues());
    EXIF_Thumbnail.reset();
    EXIF_MakerNote.Clear();
    // Removes the first APP1 block recognised as EXIF and leaves other saved markers alone.
    // Leaving the loop at once means no index is used after the list has changed.
    for (int i = 0; i < JPEG_SavedMarkers.GetCount(); ++i) {
        if (isExifApp1(JPEG_SavedMarkers, i)) {
            JPEG_SavedMarkers.DeleteMarker(i);
            break;
        }
    }
}

// Clears what describes the picture and keeps its size, its resolution in DPIX and DPIY, and the
// codec settings.
void TIOParamsVals::ResetInfo()
{
    IPTC_Info.Clear();
    ImagingAnnot.reset();
    JPEG_SavedMarkers.Clear();
    ResetEXIF();
    TIFF_DOCUMENTNAME.clear();
    TIFF_IMAGEDESCRIPTION.clear();
    TIFF_PAGENAME.clear();
    TGA_DESCRIPTOR.clear();
    TGA_AUTHOR.clear();
    TGA_IMAGENAME.clear();
    XMP_INFO.clear();
    // The colour profile stays: it is part of the picture's colours, not of its description,
    // and without it the pixels would be read in another colour space.
}

// The owner is not taken over and not notified: m_owner stays, and the resolution is written
// without OwnerDpiChanged. Direct copies also preserve pairs that differ, such as DPIX 72 with
// EXIF_XRESOLUTION 72.5, which the setters would make equal.
void TIOParamsVals::Assign(const TIOParamsVals& source)
{
    if (&source == this)
        return;
    copyFields(kGeneralFields, *this, source);
    copyFields(kTiffFields, *this, source);
    copyFields(kJpegRawFields, *this, source);
    copyFields(kCodecFields, *this, source);
    copyFields(kExifFields, *this, source);
    IPTC_Info = source.IPTC_Info;
    JPEG_SavedMarkers = source.JPEG_SavedMarkers;
    EXIF_MakerNote = source.EXIF_MakerNote;
    EXIF_Thumbnail = deepCopy(source.EXIF_Thumbnail);
    ImagingAnnot = deepCopy(source.ImagingAnnot);
    InputICC = deepCopy(source.InputICC);
    DefaultICC = deepCopy(source.DefaultICC);
    OutputICC = deepCopy(source.OutputICC);
}

// Also overwrites the EXIF resolution, so a fraction stored there is lost. The owner is notified
// even if the value has not changed, and after both fields are written.
void TIOParamsVals::SetDpiX(int v)
{
    DPIX = v;
    EXIF_XRESOLUTION = v;
    if (m_owner != nullptr)
        m_owner->OwnerDpiChanged(DPIX, DPIY);
}

void TIOParamsVals::SetDpiY(int v)
{
    DPIY = v;
    EXIF_YRESOLUTION = v;
    if (m_owner != nullptr)
        m_owner->OwnerDpiChanged(DPIX, DPIY);
}

// The owner hears of this twice, the first time with the new horizontal and the old vertical
// value.
void TIOParamsVals::SetDpi(int v)
{
    SetDpiX(v);
    SetDpiY(v);
}

namespace {

// Resolutions come from files: a value outside int's range truncates to the nearest bound
// instead of being undefined.
int truncateToInt(double d)
{
    // True for NaN alone, the one value unequal to itself. std::clamp would pass it through, and
    // converting it to int is undefined.
    if (!(d == d))
        return 0;
    // Both bounds are exact as doubles, so the clamped value fits an int: 1e12 gives 2147483647
    // and 72.9 gives 72.
    return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
}

} // namespace

// SetDpiX must come first because it writes the truncated value into EXIF_XRESOLUTION too. For
// 72.5, DPIX becomes 72 and the second line restores 72.5; in the other order the fraction would
// be lost. The owner's callback runs between the two.
void TIOParamsVals::SetEXIF_XResolution(double d)
{
    SetDpiX(truncateToInt(d));
    EXIF_XRESOLUTION = d;
}

// Same order as for the horizontal value, and for the same reason.
void TIOParamsVals::SetEXIF_YResolution(double d)
{
    SetDpiY(truncateToInt(d));
    EXIF_YRESOLUTION = d;
}

// Both fields describe one orientation and are kept equal, whichever of the two setters is called.
void TIOParamsVals::SetEXIF_Orientation(int v)
{
    EXIF_ORIENTATION = v;
    TIFF_ORIENTATION = v;
}

void TIOParamsVals::SetTIFF_Orientation(int v)
{
    SetEXIF_Orientation(v);
}

// Keeps the general index and those of the multi-image formats equal. By name, IMAGEINDEX and
// TIFF_IMAGEINDEX come through here, while a key such as GIF_IMAGEINDEX changes its own field
// alone.
void TIOParamsVals::SetImageIndex(int v)
{
    for (int P::*index : {&P::IMAGEINDEX, &P::TIFF_IMAGEINDEX, &P::DCX_IMAGEINDEX,
             &P::GIF_IMAGEINDEX, &P::ICO_IMAGEINDEX, &P::CUR_IMAGEINDEX})
        this->*index = v;
}

// TIFF_IMAGECOUNT and GIF_IMAGECOUNT are read-only by name, so setting them through a key works by
// way of IMAGECOUNT, which calls this.
void TIOParamsVals::SetImageCount(int v)
{
    for (int P::*count : {&P::IMAGECOUNT, &P::TIFF_IMAGECOUNT, &P::GIF_IMAGECOUNT})
        this->*count = v;
}

// The general switch drives both format switches, but the way back differs: the JPEG setter also
// changes GETTHUMBNAIL, the RAW setter does not.
void TIOParamsVals::SetGetThumbnail(bool b)
{
    GETTHUMBNAIL = b;
    JPEG_GETEXIFTHUMBNAIL = b;
    RAW_GETEXIFTHUMBNAIL = b;
}

// Leaves the RAW switch alone: after SetGetThumbnail(true), passing false here clears two of the
// three fields and RAW_GETEXIFTHUMBNAIL stays true.
void TIOParamsVals::SetJPEG_GetExifThumbnail(bool b)
{
    GETTHUMBNAIL = b;
    JPEG_GETEXIFTHUMBNAIL = b;
}

void TIOParamsVals::SetRAW_GetExifThumbnail(bool b)
{
    RAW_GETEXIFTHUMBNAIL = b;
}

// Like the other indexed accessors below, throws for an index outside the array, so nothing is
// read or written beyond it.
int TIOParamsVals::GetEXIF_ISOSpeedRatings(int i) const
{
    return element(EXIF_ISOSpeedRatings, i, "EXIF_ISOSpeedRatings");
}

void TIOParamsVals::SetEXIF_ISOSpeedRatings(int i, int v)
{
    element(EXIF_ISOSpeedRatings, i, "EXIF_ISOSpeedRatings") = v;
}

double TIOParamsVals::GetEXIF_WhitePoint(int i) const
{
    return element(EXIF_WhitePoint, i, "EXIF_WhitePoint");
}

void TIOParamsVals::SetEXIF_WhitePoint(int i, double v)
{
    element(EXIF_WhitePoint, i, "EXIF_WhitePoint") = v;
}

double TIOParamsVals::GetEXIF_PrimaryChromaticities(int i) const
{
    return element(EXIF_PrimaryChromaticities, i, "EXIF_PrimaryChromaticities");
}

void TIOParamsVals::SetEXIF_PrimaryChromaticities(int i, double v)
{
    element(EXIF_PrimaryChromaticities, i, "EXIF_PrimaryChromaticities") = v;
}

double TIOParamsVals::GetEXIF_YCbCrCoefficients(int i) const
{
    return element(EXIF_YCbCrCoefficients, i, "EXIF_YCbCrCoefficients");
}

void TIOParamsVals::SetEXIF_YCbCrCoefficients(int i, double v)
{
    element(EXIF_YCbCrCoefficients, i, "EXIF_YCbCrCoefficients") = v;
}

double TIOParamsVals::GetEXIF_ReferenceBlackWhite(int i) const
{
    return element(EXIF_ReferenceBlackWhite, i, "EXIF_ReferenceBlackWhite");
}

void TIOParamsVals::SetEXIF_ReferenceBlackWhite(int i, double v)
{
    element(EXIF_ReferenceBlackWhite, i, "EXIF_ReferenceBlackWhite") = v;
}

// Afterwards EXIF_Thumbnail is not null: without an owner or a picture it holds an emptied bitmap,
// otherwise a reduced copy of the owner's current picture. It is not refreshed when that picture
// changes later.
void TIOParamsVals::UpdateEXIFThumbnail()
{
    const TIEBitmap* image = m_owner != nullptr ? m_owner->OwnerBitmap() : nullptr;
    if (!EXIF_Thumbnail)
        EXIF_Thumbnail = std::make_unique<TIEBitmap>();
    // Leaves before the division by Width() below.
    if (image == nullptr || image->IsEmpty()) {
        EXIF_Thumbnail->FreeImage();
        return;
    }
    // The width is fixed, so a picture narrower than this is enlarged.
    constexpr int kThumbnailWidth = 160;
    // Height in proportion, rounded, never below one row.
    int64_t height = (static_cast<int64_t>(image->Height()) * kThumbnailWidth + image->Width() / 2)
        / image->Width();
    // A 4000 x 3000 picture gives (480000 + 2000) / 4000 = 120. One of 10000 x 10 gives 6600 /
    // 10000 = 0, which is raised to 1.
    height = std::clamp<int64_t>(height, 1, TIEBitmap::kMaxDimension);
    *EXIF_Thumbnail = ResampleTriangle(*image, kThumbnailWidth, static_cast<int>(height));
}

namespace {

// Creates the blob on first use so that the getters below can return a reference. Merely calling
// one therefore turns "no blob" into an empty blob.
TIEBlob& created(std::unique_ptr<TIEBlob>& blob)
{
    if (!blob)
        blob = std::make_unique<TIEBlob>();
    return *blob;
}

} // namespace

// The reference lasts until the record drops or replaces the blob, as SetDefaultParams and Assign
// do.
TIEBlob& TIOParamsVals::GetInputICC()
{
    return created(InputICC);
}
TIEBlob& TIOParamsVals::GetDefaultICC()
{
    return created(DefaultICC);
}
TIEBlob& TIOParamsVals::GetOutputICC()
{
    return created(OutputICC);
}
// ResetInfo also destroys this blob, unlike the three colour profiles, so a reference must not be
// kept across it.
TIEBlob& TIOParamsVals::GetImagingAnnot()
{
    return created(ImagingAnnot);
}

std::string TIOParamsVals::GetFileTypeStr() const
{
    // Codes in the order of the format registry: 1 TIFF ... 3 JPEG ... 17 PSD, 20 camera RAW,
    // 24 HEIF, 25 AVIF, 26 WebP;
    // plug-in formats are numbered from 4096.
    static constexpr std::array<const char*, 27> kNames = {"Unknown", "TIFF Bitmap",
        "CompuServe Bitmap", "JPEG Bitmap", "PaintBrush", "Windows Bitmap", "Windows Icon",
        "Windows Cursor", "Portable Network Graphics", "Windows Metafile",
        "Enhanced Windows Metafile", "Targa Bitmap", "Portable Pixmap, GrayMap, BitMap",
        "Wireless Bitmap", "JPEG2000", "JPEG2000 Code Stream", "Multipage PCX", "Photoshop PSD",
        "Vectorial objects", "Layers", "Camera RAW", "PostScript Level 2", "Adobe PDF",
        "Layers and objects", "HEIF Image", "AV1 Image File", "WebP Image"};
    constexpr int kFirstPluginType = 4096;
    // Tested before the table, since plug-in codes lie far beyond its end.
    if (FILETYPE >= kFirstPluginType)
        return "Plug-in format";
    // Negative codes and those from 27 to 4095 have no name and read as "Unknown". The position in
    // kNames is the code, so a new name must go in at its own number.
    if (FILETYPE < 0 || static_cast<size_t>(FILETYPE) >= kNames.size())
        return kNames[0];
    return kNames[static_cast<size_t>(FILETYPE)];
}

} // namespace pelmora
