#pragma once

#include "core/ie_bitmap.h"
#include "metadata/exif_source_tags.h"
#include "metadata/ie_iptc_info_list.h"
#include "metadata/ie_marker_list.h"
#include "metadata/ie_tags_handler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelmora {

class TIEStream;

// TIFF compression choices; the ordinal is the index of the program's compression list.
enum class TIOTIFFCompression : uint8_t {
    ioTIFF_UNCOMPRESSED,
    ioTIFF_CCITT1D,
    ioTIFF_G3FAX1D,
    ioTIFF_G3FAX2D,
    ioTIFF_G4FAX,
    ioTIFF_LZW,
    ioTIFF_OLDJPEG,
    ioTIFF_JPEG,
    ioTIFF_PACKBITS,
    ioTIFF_ZIP,
    ioTIFF_DEFLATE,
    // Deflate with horizontal differencing (predictor 2) in strips: the small archive choice.
    ioTIFF_ZIP2,
    ioTIFF_UNKNOWN, // read side only
};

enum class TIOTIFFPhotometInterpret : uint8_t {
    ioTIFF_WHITEISZERO,
    ioTIFF_BLACKISZERO,
    ioTIFF_RGB,
    ioTIFF_RGBPALETTE,
    ioTIFF_TRANSPMASK,
    ioTIFF_CMYK,
    ioTIFF_YCBCR,
    ioTIFF_CIELAB,
};

enum class TIOJPEGColorspace : uint8_t {
    ioJPEG_RGB,
    ioJPEG_GRAYLEV,
    ioJPEG_YCbCr,
    ioJPEG_CMYK,
    ioJPEG_YCbCrK
};
enum class TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
// Chroma sampling of ioJPEG_YCbCr and ioJPEG_YCbCrK output: the library's 2 x 2 luminance
// (4:2:0), or every component at full resolution (4:4:4).
enum class TIOJPEGSubsampling : uint8_t { ioJPEG_420, ioJPEG_444 };
enum class TIOJPEGScale : uint8_t {
    ioJPEG_AUTOCALC,
    ioJPEG_FULLSIZE,
    ioJPEG_HALF,
    ioJPEG_QUARTER,
    ioJPEG_EIGHTH
};
enum class TIOByteOrder : uint8_t { ioBigEndian, ioLittleEndian };

// LZW strip encoder hook: a row (or nullptr to finish the strip), its byte count, the output
// stream and the caller-owned state handle (nullptr at the start of a strip; the routine frees
// the state when finishing).
using TIFFLZWCompFunc = void (*)(const uint8_t* row, int count, TIEStream* out, void** state);
// LZW strip decoder hook: answers the number of bytes produced.
using TIFFLZWDecompFunc
    = size_t (*)(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// Start-up sets these to the built-in LZW routines; a record's null hook falls back on them.
extern TIFFLZWCompFunc DefTIFF_LZWCOMPFUNC;
extern TIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC;

// The resolution every record with an owner starts with.
extern int gDefaultDPIX;
extern int gDefaultDPIY;

// A colour profile or annotation block: the bytes as found in the file.
struct TIEBlob {
    std::vector<uint8_t> data;
};

// The load/save object a record belongs to: the record asks it for the current image size and
// tells it about resolution changes. The image platform implements it.
class TIEParamsOwner {
public:
    virtual ~TIEParamsOwner() = default;
    virtual const TIEBitmap* OwnerBitmap() const = 0;
    virtual void OwnerDpiChanged(int /*dpix*/, int /*dpiy*/) { }
};

// Every option and metadata field that travels with an image. Field names are the record's own
// by-name keys (see GetProperty); fields marked "coupled" must be changed through their setter.
// Not thread-safe: one thread at a time, like the image it belongs to.
class TIOParamsVals {
public:
    explicit TIOParamsVals(TIEParamsOwner* owner = nullptr);
    TIOParamsVals(const TIOParamsVals&) = delete;
    TIOParamsVals& operator=(const TIOParamsVals&) = delete;
    ~TIOParamsVals();

    TIEParamsOwner* Owner() const { return m_owner; }

    void SetDefaultParams();
    void ResetEXIF();
    void ResetInfo();
    void Assign(const TIOParamsVals& source);

    // Coupled setters.
    void SetDpiX(int v);
    void SetDpiY(int v);
    void SetDpi(int v);
    void SetEXIF_XResolution(double d);
    void SetEXIF_YResolution(double d);
    void SetEXIF_Orientation(int v);
    void SetTIFF_Orientation(int v);
    void SetImageIndex(int v);
    void SetImageCount(int v);
    void SetGetThumbnail(bool b);
    void SetJPEG_GetExifThumbnail(bool b);
    void SetRAW_GetExifThumbnail(bool b);

    // Array accessors; an index outside the field's range throws PelmoraError(InvalidArgument).
    int GetEXIF_ISOSpeedRatings(int i) const;
    void SetEXIF_ISOSpeedRatings(int i, int v);
    double GetEXIF_WhitePoint(int i) const;
    void SetEXIF_WhitePoint(int i, double v);
    double GetEXIF_PrimaryChromaticities(int i) const;
    void SetEXIF_PrimaryChromaticities(int i, double v);
    double GetEXIF_YCbCrCoefficients(int i) const;
    void SetEXIF_YCbCrCoefficients(int i, double v);
    double GetEXIF_ReferenceBlackWhite(int i) const;
    void SetEXIF_ReferenceBlackWhite(int i, double v);

    // Fills EXIF_Thumbnail with the owner's image, 160 pixels wide, triangle filter.
    void UpdateEXIFThumbnail();

    TIEBlob& GetInputICC();
    TIEBlob& GetDefaultICC();
    TIEBlob& GetOutputICC();
    TIEBlob& GetImagingAnnot();
    bool HasInputICC() const { return InputICC != nullptr; }
    std::string GetFileTypeStr() const;

    // By-name access: key and value texts as the RAW plug-in and the settings code use them.
    std::string GetProperty(const std::string& key) const;
    void SetProperty(const std::string& key, const std::string& value);

    // ---- General ----
    int BITSPERSAMPLE = 8;
    int SAMPLESPERPIXEL = 3;
    int WIDTH = 0;
    int HEIGHT = 0;
    int DPIX = 0; // coupled
    int DPIY = 0; // coupled
    std::string FILENAME;
    int FILETYPE = 0;
    int IMAGEINDEX = 0;        // coupled
    int IMAGECOUNT = 0;        // coupled
    bool GETTHUMBNAIL = false; // coupled
    bool ISNATIVEPIXELFORMAT = false;
    std::vector<TRGB> ColorMap;
    std::string XMP_INFO;
    TIEIPTCInfoList IPTC_Info;
    TIEMarkerList JPEG_SavedMarkers;
    std::unique_ptr<TIEBlob> ImagingAnnot;
    std::unique_ptr<TIEBlob> InputICC;
    std::unique_ptr<TIEBlob> DefaultICC;
    std::unique_ptr<TIEBlob> OutputICC;

    // ---- TIFF ----
    TIOTIFFCompression TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_UNCOMPRESSED;
    TIOTIFFPhotometInterpret TIFF_PHOTOMETINTEPRET = TIOTIFFPhotometInterpret::ioTIFF_RGB;
    int TIFF_IMAGEINDEX = 0; // coupled
    int TIFF_SUBINDEX = -1;
    int TIFF_IMAGECOUNT = 0; // coupled
    int TIFF_PLANARCONF = 1;
    int TIFF_XPOS = 0;
    int TIFF_YPOS = 0;
    std::string TIFF_DOCUMENTNAME;
    std::string TIFF_IMAGEDESCRIPTION;
    std::string TIFF_PAGENAME;
    int TIFF_PAGENUMBER = -1;
    int TIFF_PAGECOUNT = -1;
    int TIFF_ORIENTATION = 1; // coupled
    bool TIFF_ENABLEADJUSTORIENTATION = false;
    int TIFF_JPEGQUALITY = 80;
    TIOJPEGColorspace TIFF_JPEGCOLORSPACE = TIOJPEGColorspace::ioJPEG_YCbCr;
    int TIFF_ZIPCOMPRESSION = 1;
    int TIFF_FILLORDER = 1;
    TIOByteOrder TIFF_BYTEORDER = TIOByteOrder::ioLittleEndian;
    TIFFLZWCompFunc TIFF_LZWCOMPFUNC = nullptr;
    TIFFLZWDecompFunc TIFF_LZWDECOMPFUNC = nullptr;

    // ---- JPEG ----
    TIOJPEGColorspace JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_YCbCr;
    int JPEG_QUALITY = 80;
    TIOJPEGDctMethod JPEG_DCTMETHOD = TIOJPEGDctMethod::ioJPEG_ISLOW;
    bool JPEG_OPTIMALHUFFMAN = false;
    int JPEG_SMOOTH = 0;
    bool JPEG_PROGRESSIVE = false;
    // Not a by-name key: set by the program's JPEG colour choice, read by the writer only.
    TIOJPEGSubsampling JPEG_SUBSAMPLING = TIOJPEGSubsampling::ioJPEG_420;
    TIOJPEGScale JPEG_SCALE = TIOJPEGScale::ioJPEG_FULLSIZE;
    int JPEG_SCALE_USED = 1;
    int JPEG_WARNINGTOT = 0;
    int JPEG_WARNINGCODE = 0;
    int JPEG_ORIGINALWIDTH = 0;
    int JPEG_ORIGINALHEIGHT = 0;
    bool JPEG_ENABLEADJUSTORIENTATION = false;
    bool JPEG_GETEXIFTHUMBNAIL = false; // coupled

    // ---- RAW ----
    bool RAW_HALFSIZE = false;
    double RAW_GAMMA = 0.6;
    double RAW_BRIGHT = 1.0;
    double RAW_REDSCALE = 1.0;
    double RAW_BLUESCALE = 1.0;
    bool RAW_QUICKINTERPOLATE = true;
    bool RAW_USEAUTOWB = false;
    bool RAW_USECAMERAWB = false;
    bool RAW_FOURCOLORRGB = false;
    std::string RAW_CAMERA;
    bool RAW_GETEXIFTHUMBNAIL = false; // coupled
    bool RAW_AUTOADJUSTCOLORS = false;
    // Development choices beyond the white balance and brightness; each default develops as
    // before. Names as raw_development.h gives them.
    std::string RAW_DEMOSAIC;            // empty: RAW_QUICKINTERPOLATE decides
    std::string RAW_HIGHLIGHTS = "clip"; // clip, unclip, blend, rebuild
    double RAW_DENOISE = 0.0;            // wavelet threshold, 0 = none
    int RAW_FBDD = 0;                    // 0 none, 1 light, 2 full
    double RAW_EXPOSURE = 0.0;           // EV
    double RAW_WBTEMPERATURE = 0.0;      // kelvin; 0 = the white balance flags decide
    double RAW_WBTINT = 1.0;             // green gain against that light
    std::string RAW_TONE = "classic";    // classic (power curve) or accurate (sRGB)

    // ---- EXIF (integers of -1 mean "tag absent") ----
    bool EXIF_HASEXIF = false;
    std::unique_ptr<TIEBitmap> EXIF_Thumbnail;
    std::string EXIF_IMAGEDESCRIPTION;
    std::string EXIF_MAKE;
    std::string EXIF_MODEL;
    int EXIF_ORIENTATION = 0;      // coupled
    double EXIF_XRESOLUTION = 0.0; // coupled, dots per inch
    double EXIF_YRESOLUTION = 0.0; // coupled, dots per inch
    int EXIF_RESOLUTIONUNIT = 0;
    std::string EXIF_SOFTWARE;
    std::string EXIF_ARTIST;
    std::string EXIF_DATETIME;
    double EXIF_WhitePoint[2] = {};
    double EXIF_PrimaryChromaticities[6] = {};
    double EXIF_YCbCrCoefficients[3] = {};
    int EXIF_YCbCrPositioning = 0;
    double EXIF_ReferenceBlackWhite[6] = {};
    std::string EXIF_COPYRIGHT;
    std::u16string EXIF_XPTITLE;
    std::u16string EXIF_XPCOMMENT;
    std::u16string EXIF_XPAUTHOR;
    std::u16string EXIF_XPKEYWORDS;
    std::u16string EXIF_XPSUBJECT;
    double EXIF_EXPOSURETIME = 0.0;
    double EXIF_FNUMBER = 0.0;
    int EXIF_EXPOSUREPROGRAM = 0;
    int EXIF_ISOSpeedRatings[2] = {};
    std::string EXIF_EXIFVERSION;
    std::string EXIF_DATETIMEORIGINAL;
    std::string EXIF_DATETIMEDIGITIZED;
    double EXIF_COMPRESSEDBITSPERPIXEL = 0.0;
    double EXIF_SHUTTERSPEEDVALUE = 0.0;
    double EXIF_APERTUREVALUE = 0.0;
    double EXIF_BRIGHTNESSVALUE = 0.0;
    double EXIF_EXPOSUREBIASVALUE = 0.0;
    double EXIF_MAXAPERTUREVALUE = 0.0;
    double EXIF_SUBJECTDISTANCE = 0.0;
    int EXIF_METERINGMODE = 0;
    int EXIF_LIGHTSOURCE = 0;
    int EXIF_FLASH = 0;
    double EXIF_FOCALLENGTH = 0.0;
    TIETagsHandler EXIF_MakerNote;
    // The tags of the source file's EXIF structure as they were, for the writers to carry over
    // what the program did not change.
    TIEExifSourceTags EXIF_SourceTags;
    std::string EXIF_USERCOMMENTCODE;
    std::string EXIF_USERCOMMENT;
    std::string EXIF_SUBSECTIME;
    std::string EXIF_SUBSECTIMEORIGINAL;
    std::string EXIF_SUBSECTIMEDIGITIZED;
    std::string EXIF_FLASHPIXVERSION;
    int EXIF_COLORSPACE = 0;
    int EXIF_EXIFIMAGEWIDTH = 0;
    int EXIF_EXIFIMAGEHEIGHT = 0;
    std::string EXIF_RELATEDSOUNDFILE;
    double EXIF_FOCALPLANEXRESOLUTION = 0.0;
    double EXIF_FOCALPLANEYRESOLUTION = 0.0;
    int EXIF_FOCALPLANERESOLUTIONUNIT = 0;
    double EXIF_EXPOSUREINDEX = 0.0;
    int EXIF_SENSINGMETHOD = 0;
    int EXIF_FILESOURCE = 0;
    int EXIF_SCENETYPE = 0;
    int EXIF_EXPOSUREMODE = -1;
    int EXIF_WHITEBALANCE = -1;
    double EXIF_DIGITALZOOMRATIO = -1.0;
    int EXIF_FOCALLENGTHIN35MMFILM = -1;
    int EXIF_SCENECAPTURETYPE = -1;
    int EXIF_GAINCONTROL = -1;
    int EXIF_CONTRAST = -1;
    int EXIF_SATURATION = -1;
    int EXIF_SHARPNESS = -1;
    int EXIF_SUBJECTDISTANCERANGE = -1;
    std::string EXIF_IMAGEUNIQUEID;
    std::string EXIF_GPSVERSIONID; // dotted decimal, e.g. "2.2.0.0"; non-empty emits the GPS IFD
    std::string EXIF_GPSLATITUDEREF;
    double EXIF_GPSLATITUDEDEGREES = 0.0;
    double EXIF_GPSLATITUDEMINUTES = 0.0;
    double EXIF_GPSLATITUDESECONDS = 0.0;
    std::string EXIF_GPSLONGITUDEREF;
    double EXIF_GPSLONGITUDEDEGREES = 0.0;
    double EXIF_GPSLONGITUDEMINUTES = 0.0;
    double EXIF_GPSLONGITUDESECONDS = 0.0;
    std::string EXIF_GPSALTITUDEREF; // decimal text of the byte value
    double EXIF_GPSALTITUDE = 0.0;
    double EXIF_GPSTIMESTAMPHOUR = 0.0;
    double EXIF_GPSTIMESTAMPMINUTE = 0.0;
    double EXIF_GPSTIMESTAMPSECOND = 0.0;
    std::string EXIF_GPSSATELLITES;
    std::string EXIF_GPSSTATUS;
    std::string EXIF_GPSMEASUREMODE;
    double EXIF_GPSDOP = 0.0;
    std::string EXIF_GPSSPEEDREF;
    double EXIF_GPSSPEED = 0.0;
    std::string EXIF_GPSTRACKREF;
    double EXIF_GPSTRACK = 0.0;
    std::string EXIF_GPSIMGDIRECTIONREF;
    double EXIF_GPSIMGDIRECTION = 0.0;
    std::string EXIF_GPSMAPDATUM;
    std::string EXIF_GPSDESTLATITUDEREF;
    double EXIF_GPSDESTLATITUDEDEGREES = 0.0;
    double EXIF_GPSDESTLATITUDEMINUTES = 0.0;
    double EXIF_GPSDESTLATITUDESECONDS = 0.0;
    std::string EXIF_GPSDESTLONGITUDEREF;
    double EXIF_GPSDESTLONGITUDEDEGREES = 0.0;
    double EXIF_GPSDESTLONGITUDEMINUTES = 0.0;
    double EXIF_GPSDESTLONGITUDESECONDS = 0.0;
    std::string EXIF_GPSDESTBEARINGREF;
    double EXIF_GPSDESTBEARING = 0.0;
    std::string EXIF_GPSDESTDISTANCEREF;
    double EXIF_GPSDESTDISTANCE = 0.0;
    std::string EXIF_GPSDATESTAMP;

    // ---- The other codecs' parameters: plain values reachable by key ----
    // No codec of this program reads them; they are kept so that settings made by name survive.
    int DCX_IMAGEINDEX = 0; // coupled (SetImageIndex)
    std::string GIF_VERSION = "GIF89a";
    int GIF_IMAGEINDEX = 0; // coupled (SetImageIndex)
    int GIF_IMAGECOUNT = 0; // coupled (SetImageCount)
    int GIF_XPOS = 0;
    int GIF_YPOS = 0;
    int GIF_DELAYTIME = 0;
    bool GIF_TRANSPARENT = false;
    TRGB GIF_TRANSPCOLOR {};
    bool GIF_INTERLACED = false;
    int GIF_WINWIDTH = 0;
    int GIF_WINHEIGHT = 0;
    TRGB GIF_BACKGROUND {};
    int GIF_RATIO = 0;
    int PCX_VERSION = 5;
    int PCX_COMPRESSION = 1;
    int BMP_VERSION = 3;
    int BMP_COMPRESSION = 0;
    bool BMP_HANDLETRANSPARENCY = false;
    int ICO_IMAGEINDEX = 0; // coupled (SetImageIndex)
    TRGB ICO_BACKGROUND {};
    int CUR_IMAGEINDEX = 0; // coupled (SetImageIndex)
    int CUR_XHOTSPOT = 0;
    int CUR_YHOTSPOT = 0;
    TRGB CUR_BACKGROUND {};
    bool PNG_INTERLACED = false;
    TRGB PNG_BACKGROUND {};
    int PNG_FILTER = 0;
    int PNG_COMPRESSION = 5;
    bool PSD_LOADLAYERS = false;
    bool PSD_REPLACELAYERS = true;
    int TGA_XPOS = 0;
    int TGA_YPOS = 0;
    bool TGA_COMPRESSED = true;
    std::string TGA_DESCRIPTOR;
    std::string TGA_AUTHOR;
    // Days since 1899-12-30 00:00 (fraction = time of day); by key as "YYYY-MM-DD" or
    // "YYYY-MM-DD HH:MM:SS". 0.0 means no date.
    double TGA_DATE = 0.0;
    std::string TGA_IMAGENAME;
    TRGB TGA_BACKGROUND {};
    double TGA_ASPECTRATIO = 1.0;
    double TGA_GAMMA = 2.2;
    bool TGA_GRAYLEVEL = false;
    int J2000_COLORSPACE = 0;
    double J2000_RATE = 1.0;
    int J2000_SCALABLEBY = 0;
    int PS_PAPERWIDTH = 595;
    int PS_PAPERHEIGHT = 842;
    int PS_COMPRESSION = 0;
    std::string PS_TITLE;
    int PDF_PAPERWIDTH = 595;
    int PDF_PAPERHEIGHT = 842;
    int PDF_COMPRESSION = 0;
    std::string PDF_TITLE;
    std::string PDF_AUTHOR;
    std::string PDF_SUBJECT;
    std::string PDF_KEYWORDS;
    std::string PDF_CREATOR;
    std::string PDF_PRODUCER;
    int MEDIAFILE_FRAMECOUNT = 0;
    int MEDIAFILE_FRAMEDELAYTIME = 0;
    int WEBP_QUALITY = 80; // 1..100, lossy
    int AVIF_QUALITY = 60; // 1..100, lossy

    // Every by-name key in table order (COLORMAPITEM stands for the indexed palette keys).
    static const std::vector<std::string>& AllKeys();
    // The text GetProperty answers for a key that names nothing.
    static constexpr const char* kInvalidProperty = "INVALID PROPERTY";

private:
    // A record holding only the declared initial values, the source of every reset.
    struct InitialValuesTag { };
    explicit TIOParamsVals(InitialValuesTag) { }
    static const TIOParamsVals& initialValues();

    TIEParamsOwner* m_owner = nullptr;
};

} // namespace pelmora
