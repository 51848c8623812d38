/*
 * Copies the EXIF part of one record into another by walking tables of pointers to members, one
 * table per value type, and then handling what a table cannot express. Fixed-size arrays go
 * through copyArray, orientation and resolutions go through setters, and the maker note is copied
 * as its byte stream and then refreshed. A new plain field only needs a line in the table of its
 * type; a field found neither in a table nor among the special cases keeps the target's old value.
 */
#include "metadata/exif_field_copy.h"

#include "metadata/io_params_vals.h"

#include <algorithm>
#include <iterator>

namespace pelmora {

namespace {

using P = TIOParamsVals;

// EXIF_IMAGEDESCRIPTION is absent on purpose: copyEXIFFields fills it from a differently named
// source field, which a table of same-field copies cannot do.
constexpr std::string P::*kTexts[] = {
    &P::EXIF_MAKE,
    &P::EXIF_MODEL,
    &P::EXIF_SOFTWARE,
    &P::EXIF_ARTIST,
    &P::EXIF_DATETIME,
    &P::EXIF_COPYRIGHT,
    &P::EXIF_EXIFVERSION,
    &P::EXIF_DATETIMEORIGINAL,
    &P::EXIF_DATETIMEDIGITIZED,
    &P::EXIF_USERCOMMENTCODE,
    &P::EXIF_USERCOMMENT,
    &P::EXIF_SUBSECTIME,
    &P::EXIF_SUBSECTIMEORIGINAL,
    &P::EXIF_SUBSECTIMEDIGITIZED,
    &P::EXIF_FLASHPIXVERSION,
    &P::EXIF_RELATEDSOUNDFILE,
    &P::EXIF_IMAGEUNIQUEID,
    &P::EXIF_GPSVERSIONID,
    &P::EXIF_GPSLATITUDEREF,
    &P::EXIF_GPSLONGITUDEREF,
    &P::EXIF_GPSALTITUDEREF,
    &P::EXIF_GPSSATELLITES,
    &P::EXIF_GPSSTATUS,
    &P::EXIF_GPSMEASUREMODE,
    &P::EXIF_GPSSPEEDREF,
    &P::EXIF_GPSTRACKREF,
    &P::EXIF_GPSIMGDIRECTIONREF,
    &P::EXIF_GPSMAPDATUM,
    &P::EXIF_GPSDESTLATITUDEREF,
    &P::EXIF_GPSDESTLONGITUDEREF,
    &P::EXIF_GPSDESTBEARINGREF,
    &P::EXIF_GPSDESTDISTANCEREF,
    &P::EXIF_GPSDATESTAMP,
};

// A pointer to a std::u16string member has another type than one to a std::string member, so the
// wide texts cannot share kTexts.
constexpr std::u16string P::*kWideTexts[] = {
    &P::EXIF_XPTITLE,
    &P::EXIF_XPCOMMENT,
    &P::EXIF_XPAUTHOR,
    &P::EXIF_XPKEYWORDS,
    &P::EXIF_XPSUBJECT,
};

// EXIF_ORIENTATION must not be added here, because a plain assignment would bypass its setter.
constexpr int P::*kInts[] = {
    &P::EXIF_RESOLUTIONUNIT,
    &P::EXIF_YCbCrPositioning,
    &P::EXIF_EXPOSUREPROGRAM,
    &P::EXIF_METERINGMODE,
    &P::EXIF_LIGHTSOURCE,
    &P::EXIF_FLASH,
    &P::EXIF_COLORSPACE,
    &P::EXIF_EXIFIMAGEWIDTH,
    &P::EXIF_EXIFIMAGEHEIGHT,
    &P::EXIF_FOCALPLANERESOLUTIONUNIT,
    &P::EXIF_SENSINGMETHOD,
    &P::EXIF_FILESOURCE,
    &P::EXIF_SCENETYPE,
    &P::EXIF_EXPOSUREMODE,
    &P::EXIF_WHITEBALANCE,
    &P::EXIF_FOCALLENGTHIN35MMFILM,
    &P::EXIF_SCENECAPTURETYPE,
    &P::EXIF_GAINCONTROL,
    &P::EXIF_CONTRAST,
    &P::EXIF_SATURATION,
    &P::EXIF_SHARPNESS,
    &P::EXIF_SUBJECTDISTANCERANGE,
};

// EXIF_XRESOLUTION and EXIF_YRESOLUTION are kept out for the same reason; the focal plane
// resolutions have no such coupling here and are copied plainly.
constexpr double P::*kDoubles[] = {
    &P::EXIF_EXPOSURETIME,
    &P::EXIF_FNUMBER,
    &P::EXIF_COMPRESSEDBITSPERPIXEL,
    &P::EXIF_SHUTTERSPEEDVALUE,
    &P::EXIF_APERTUREVALUE,
    &P::EXIF_BRIGHTNESSVALUE,
    &P::EXIF_EXPOSUREBIASVALUE,
    &P::EXIF_MAXAPERTUREVALUE,
    &P::EXIF_SUBJECTDISTANCE,
    &P::EXIF_FOCALLENGTH,
    &P::EXIF_FOCALPLANEXRESOLUTION,
    &P::EXIF_FOCALPLANEYRESOLUTION,
    &P::EXIF_EXPOSUREINDEX,
    &P::EXIF_DIGITALZOOMRATIO,
    &P::EXIF_GPSLATITUDEDEGREES,
    &P::EXIF_GPSLATITUDEMINUTES,
    &P::EXIF_GPSLATITUDESECONDS,
    &P::EXIF_GPSLONGITUDEDEGREES,
    &P::EXIF_GPSLONGITUDEMINUTES,
    &P::EXIF_GPSLONGITUDESECONDS,
    &P::EXIF_GPSALTITUDE,
    &P::EXIF_GPSTIMESTAMPHOUR,
    &P::EXIF_GPSTIMESTAMPMINUTE,
    &P::EXIF_GPSTIMESTAMPSECOND,
    &P::EXIF_GPSDOP,
    &P::EXIF_GPSSPEED,
    &P::EXIF_GPSTRACK,
    &P::EXIF_GPSIMGDIRECTION,
    &P::EXIF_GPSDESTLATITUDEDEGREES,
    &P::EXIF_GPSDESTLATITUDEMINUTES,
    &P::EXIF_GPSDESTLATITUDESECONDS,
    &P::EXIF_GPSDESTLONGITUDEDEGREES,
    &P::EXIF_GPSDESTLONGITUDEMINUTES,
    &P::EXIF_GPSDESTLONGITUDESECONDS,
    &P::EXIF_GPSDESTBEARING,
    &P::EXIF_GPSDESTDISTANCE,
};

// Built-in arrays cannot be assigned, hence the element copy. T and N are deduced from both
// arguments, so two arrays of different length or element type do not compile.
template <typename T, size_t N> void copyArray(const T (&from)[N], T (&to)[N])
{
    std::copy(std::begin(from), std::end(from), std::begin(to));
}

} // namespace

void copyEXIFFields(const TIOParamsVals& source, TIOParamsVals& target)
{
    for (auto field : kTexts)
        target.*field = source.*field;
    for (auto field : kWideTexts)
        target.*field = source.*field;
    for (auto field : kInts)
        target.*field = source.*field;
    for (auto field : kDoubles)
        target.*field = source.*field;
    copyArray(source.EXIF_ISOSpeedRatings, target.EXIF_ISOSpeedRatings);
    copyArray(source.EXIF_WhitePoint, target.EXIF_WhitePoint);
    copyArray(source.EXIF_PrimaryChromaticities, target.EXIF_PrimaryChromaticities);
    copyArray(source.EXIF_YCbCrCoefficients, target.EXIF_YCbCrCoefficients);
    copyArray(source.EXIF_ReferenceBlackWhite, target.EXIF_ReferenceBlackWhite);
    target.EXIF_IMAGEDESCRIPTION = source.TIFF_IMAGEDESCRIPTION;
    target.SetEXIF_Orientation(source.EXIF_ORIENTATION);
    // The value is passed on without unit conversion: ReadExifFields has already scaled it, so 100
    // per centimetre arrives here as 254 and must not be multiplied again.
    target.SetEXIF_XResolution(source.EXIF_XRESOLUTION);
    target.SetEXIF_YResolution(source.EXIF_YRESOLUTION);
    target.EXIF_MakerNote.Stream() = source.EXIF_MakerNote.Stream();
    // Update has to follow the replacement of the stream, the same order readExifMakerNote uses.
    target.EXIF_MakerNote.Update();
    target.EXIF_SourceTags = source.EXIF_SourceTags;
}

} // namespace pelmora
