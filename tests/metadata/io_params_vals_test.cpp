/*
 * Tests the record of file parameters and metadata: its defaults, its two levels of reset, its
 * linked fields and its deep copy. A record may have an owner, which supplies the image size and
 * is told when the resolution changes. Linked fields stay in step only when changed through their
 * setters; a direct assignment changes one field alone. One helper fills a record as if a JPEG had
 * been loaded, and the reset and copy tests then check what is left or carried over.
 */
#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace pelmora;

namespace {

// Stands in for the owning image and notes the last resolution it was told. The record keeps a
// pointer to it, so the tests declare the owner first, which makes it outlive the record.
class FakeOwner : public TIEParamsOwner {
public:
    // Empty until a test allocates it.
    TIEBitmap image;
    int dpiCalls = 0;
    int lastDpiX = 0;
    int lastDpiY = 0;

    const TIEBitmap* OwnerBitmap() const override { return &image; }
    void OwnerDpiChanged(int dpix, int dpiy) override
    {
        ++dpiCalls;
        lastDpiX = dpix;
        lastDpiY = dpiy;
    }
};

// Takes the length explicitly because the identifiers contain zero bytes.
std::vector<uint8_t> bytes(const char* text, size_t length)
{
    return std::vector<uint8_t>(text, text + length);
}

const std::vector<uint8_t> kExifApp1 = bytes("Exif\0\0II*\0", 10);
const std::vector<uint8_t> kXmpApp1 = bytes("http://ns.adobe.com/xap/1.0/\0<x/>", 33);

// Fills a record the way a JPEG load with EXIF, IPTC, XMP and a profile would.
void fillAsLoadedJpeg(TIOParamsVals& p)
{
    p.JPEG_SavedMarkers.AddMarker(0xE1, kExifApp1.data(), kExifApp1.size());
    // The payload is arbitrary; the tests only need a second marker that is not APP1.
    p.JPEG_SavedMarkers.AddMarker(0xED, kXmpApp1.data(), 4);
    p.IPTC_Info.Add(2, 120, {'h', 'i'});
    // The getter creates the profile object on first use, so filling it also makes HasInputICC
    // true.
    p.GetInputICC().data = {1, 2, 3};
    p.GetImagingAnnot().data = {9};
    p.XMP_INFO = "<x/>";
    p.EXIF_HASEXIF = true;
    p.EXIF_MAKE = "Canon";
    p.EXIF_XPAUTHOR = u"Kim";
    // Goes through the setter, so TIFF_ORIENTATION becomes 6 as well; the next line likewise sets
    // DPIX to 72.
    p.SetEXIF_Orientation(6);
    p.SetEXIF_XResolution(72.0);
    p.EXIF_EXPOSUREMODE = 1;
    p.EXIF_DIGITALZOOMRATIO = 2.0;
    p.SetEXIF_ISOSpeedRatings(0, 400);
    p.SetEXIF_ReferenceBlackWhite(5, 255.0);
    p.EXIF_GPSVERSIONID = "2.2.0.0";
    p.EXIF_Thumbnail = std::make_unique<TIEBitmap>(4, 4, TIEPixelFormat::ie24RGB);
    // A little-endian directory with one entry: tag 1, type 3 (SHORT), count 1, value 7. It can be
    // read by tag only after Update.
    p.EXIF_MakerNote.Stream() = {1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0};
    p.EXIF_MakerNote.Update();
    p.TIFF_DOCUMENTNAME = "doc";
    p.TIFF_IMAGEDESCRIPTION = "desc";
    p.TIFF_PAGENAME = "page";
    p.TGA_AUTHOR = "author";
    p.TGA_DESCRIPTOR = "descriptor";
    p.TGA_IMAGENAME = "name";
    p.JPEG_QUALITY = 95;
}

void expectExifAtResetValues(const TIOParamsVals& p)
{
    EXPECT_FALSE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "");
    EXPECT_EQ(p.EXIF_XPAUTHOR, u"");
    EXPECT_EQ(p.EXIF_ORIENTATION, 0);
    EXPECT_EQ(p.EXIF_XRESOLUTION, 0.0);
    // These fields reset to -1 because 0 is a legal value for them in the EXIF standard.
    EXPECT_EQ(p.EXIF_EXPOSUREMODE, -1);
    EXPECT_EQ(p.EXIF_WHITEBALANCE, -1);
    EXPECT_EQ(p.EXIF_SUBJECTDISTANCERANGE, -1);
    EXPECT_EQ(p.EXIF_DIGITALZOOMRATIO, -1.0);
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(0), 0);
    EXPECT_EQ(p.GetEXIF_ReferenceBlackWhite(5), 0.0);
    EXPECT_EQ(p.EXIF_GPSVERSIONID, "");
    EXPECT_EQ(p.EXIF_Thumbnail, nullptr);
    EXPECT_TRUE(p.EXIF_MakerNote.IsEmpty());
    EXPECT_TRUE(p.EXIF_MakerNote.Stream().empty());
}

TEST(TIOParamsVals, NewRecordWithOwnerHasDefaults)
{
    FakeOwner owner;
    // The image must have its size before the record is created, since the constructor copies
    // width and height.
    owner.image.Allocate(640, 480, TIEPixelFormat::ie24RGB);
    TIOParamsVals p(&owner);
    EXPECT_EQ(p.WIDTH, 640);
    EXPECT_EQ(p.HEIGHT, 480);
    EXPECT_EQ(p.DPIX, 300);
    EXPECT_EQ(p.DPIY, 300);
    // The default resolution and orientation do not spread to the EXIF fields, which stay at 0 for
    // "not set".
    EXPECT_EQ(p.EXIF_XRESOLUTION, 0.0);
    EXPECT_EQ(p.EXIF_YRESOLUTION, 0.0);
    EXPECT_EQ(p.TIFF_ORIENTATION, 1);
    EXPECT_EQ(p.EXIF_ORIENTATION, 0);
    EXPECT_EQ(p.EXIF_EXPOSUREMODE, -1);
    EXPECT_EQ(p.EXIF_DIGITALZOOMRATIO, -1.0);
    EXPECT_EQ(p.JPEG_QUALITY, 80);
    EXPECT_EQ(p.BITSPERSAMPLE, 8);
    EXPECT_EQ(p.SAMPLESPERPIXEL, 3);
    EXPECT_EQ(p.TIFF_SUBINDEX, -1);
    EXPECT_EQ(p.TIFF_PAGENUMBER, -1);
    EXPECT_EQ(p.TIFF_COMPRESSION, TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
    EXPECT_EQ(p.TIFF_PHOTOMETINTEPRET, TIOTIFFPhotometInterpret::ioTIFF_RGB);
    EXPECT_EQ(p.TIFF_BYTEORDER, TIOByteOrder::ioLittleEndian);
    EXPECT_EQ(p.JPEG_COLORSPACE, TIOJPEGColorspace::ioJPEG_YCbCr);
    EXPECT_EQ(p.JPEG_SCALE, TIOJPEGScale::ioJPEG_FULLSIZE);
    EXPECT_EQ(p.RAW_GAMMA, 0.6);
    EXPECT_TRUE(p.RAW_QUICKINTERPOLATE);
    EXPECT_FALSE(p.HasInputICC());
    EXPECT_EQ(p.ImagingAnnot, nullptr);
    EXPECT_EQ(p.Owner(), &owner);
    // The exact number of notifications is left open; what matters is that the last one carries
    // both final values.
    EXPECT_GE(owner.dpiCalls, 2);
    EXPECT_EQ(owner.lastDpiX, 300);
    EXPECT_EQ(owner.lastDpiY, 300);
}

TEST(TIOParamsVals, NewRecordWithoutOwnerHasNoResolution)
{
    TIOParamsVals p;
    // The default of 300 is used only with an owner; the TIFF orientation is 1 either way.
    EXPECT_EQ(p.DPIX, 0);
    EXPECT_EQ(p.DPIY, 0);
    EXPECT_EQ(p.WIDTH, 0);
    EXPECT_EQ(p.TIFF_ORIENTATION, 1);
}

TEST(TIOParamsVals, GlobalDefaultsApplyAtReset)
{
    FakeOwner owner;
    int savedX = gDefaultDPIX;
    gDefaultDPIX = 96;
    TIOParamsVals p(&owner);
    // Put back at once so that later tests see the usual default. The record has already copied
    // the 96.
    gDefaultDPIX = savedX;
    EXPECT_EQ(p.DPIX, 96);
    EXPECT_EQ(p.DPIY, gDefaultDPIY);
}

TEST(TIOParamsVals, SetDefaultParamsUndoesEdits)
{
    FakeOwner owner;
    TIOParamsVals p(&owner);
    fillAsLoadedJpeg(p);
    p.SetDpi(72);
    p.SetTIFF_Orientation(8);
    p.TIFF_COMPRESSION = TIOTIFFCompression::ioTIFF_LZW;
    p.ColorMap.push_back(CreateRGB(1, 2, 3));
    p.GIF_BACKGROUND = CreateRGB(9, 9, 9);
    p.SetImageIndex(4);
    p.GetOutputICC().data = {5};
    // Goes further than ResetInfo: options return to their defaults, and the input profile is
    // dropped too.
    p.SetDefaultParams();
    EXPECT_EQ(p.DPIX, 300);
    EXPECT_EQ(p.TIFF_ORIENTATION, 1);
    EXPECT_EQ(p.TIFF_COMPRESSION, TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
    EXPECT_EQ(p.JPEG_QUALITY, 80);
    EXPECT_TRUE(p.ColorMap.empty());
    EXPECT_EQ(p.GIF_BACKGROUND, TRGB {});
    EXPECT_EQ(p.IMAGEINDEX, 0);
    EXPECT_EQ(p.GIF_IMAGEINDEX, 0);
    EXPECT_EQ(p.JPEG_SavedMarkers.GetCount(), 0);
    EXPECT_EQ(p.IPTC_Info.Count(), 0);
    EXPECT_EQ(p.XMP_INFO, "");
    // The profile objects themselves are gone, not just emptied.
    EXPECT_EQ(p.OutputICC, nullptr);
    EXPECT_EQ(p.InputICC, nullptr);
    EXPECT_EQ(p.ImagingAnnot, nullptr);
    expectExifAtResetValues(p);
}

TEST(TIOParamsVals, ResetInfoForgetsMetadataButKeepsOptions)
{
    FakeOwner owner;
    TIOParamsVals p(&owner);
    fillAsLoadedJpeg(p);
    // Comes after the fill, which had set DPIX to 72 through the EXIF resolution.
    p.SetDpi(150);
    p.SetTIFF_Orientation(6);
    p.ResetInfo();
    EXPECT_EQ(p.JPEG_SavedMarkers.GetCount(), 0);
    EXPECT_EQ(p.IPTC_Info.Count(), 0);
    EXPECT_TRUE(p.HasInputICC()) << "the colour profile belongs to the pixels";
    EXPECT_EQ(p.ImagingAnnot, nullptr);
    EXPECT_EQ(p.XMP_INFO, "");
    EXPECT_EQ(p.TIFF_DOCUMENTNAME, "");
    EXPECT_EQ(p.TIFF_IMAGEDESCRIPTION, "");
    EXPECT_EQ(p.TIFF_PAGENAME, "");
    EXPECT_EQ(p.TGA_AUTHOR, "");
    EXPECT_EQ(p.TGA_DESCRIPTOR, "");
    EXPECT_EQ(p.TGA_IMAGENAME, "");
    // The EXIF orientation and resolution drop to 0 without passing through their setters;
    // otherwise the TIFF orientation and DPI checked below would be lost with them.
    expectExifAtResetValues(p);
    // Options, resolution and orientation survive.
    EXPECT_EQ(p.TIFF_ORIENTATION, 6);
    EXPECT_EQ(p.DPIX, 150);
    EXPECT_EQ(p.DPIY, 150);
    EXPECT_EQ(p.JPEG_QUALITY, 95);
}

TEST(TIOParamsVals, ResetExifDeletesOnlyTheFirstExifApp1)
{
    TIOParamsVals p;
    auto& m = p.JPEG_SavedMarkers;
    m.AddMarker(0xE0, kXmpApp1.data(), 4);
    m.AddMarker(0xE1, kXmpApp1.data(), kXmpApp1.size());
    m.AddMarker(0xE2, kExifApp1.data(), kExifApp1.size()); // not APP1: kept
    m.AddMarker(0xE1, kExifApp1.data(), kExifApp1.size());
    m.AddMarker(0xE1, kExifApp1.data(), kExifApp1.size());
    // Both the APP1 code and the EXIF identifier must match, so indexes 0 to 2 are passed over and
    // index 3 is deleted. The second EXIF marker then moves from 4 to 3.
    p.ResetEXIF();
    ASSERT_EQ(m.GetCount(), 4);
    EXPECT_EQ(m.GetMarkerType(1), 0xE1);
    EXPECT_EQ(m.GetMarkerBytes(1), kXmpApp1);
    EXPECT_EQ(m.GetMarkerType(2), 0xE2);
    EXPECT_EQ(m.GetMarkerType(3), 0xE1);
    EXPECT_EQ(m.GetMarkerBytes(3), kExifApp1);
}

TEST(TIOParamsVals, CoupledResolutionSetters)
{
    FakeOwner owner;
    TIOParamsVals p(&owner);
    // The integer resolution is cut, not rounded, while the EXIF field keeps the exact value.
    p.SetEXIF_XResolution(299.9);
    EXPECT_EQ(p.DPIX, 299);
    EXPECT_DOUBLE_EQ(p.EXIF_XRESOLUTION, 299.9);
    EXPECT_EQ(owner.lastDpiX, 299);
    p.SetEXIF_YResolution(72.5);
    EXPECT_EQ(p.DPIY, 72);
    EXPECT_DOUBLE_EQ(p.EXIF_YRESOLUTION, 72.5);
    EXPECT_EQ(owner.lastDpiY, 72);
    // Writes both axes and both EXIF fields.
    p.SetDpi(180);
    EXPECT_EQ(p.DPIX, 180);
    EXPECT_EQ(p.DPIY, 180);
    EXPECT_EQ(p.EXIF_XRESOLUTION, 180.0);
    EXPECT_EQ(p.EXIF_YRESOLUTION, 180.0);
    // Hostile resolutions clamp instead of overflowing.
    p.SetEXIF_XResolution(1e300);
    // Converting a double beyond the int range is undefined in C++, so the setter has to clamp
    // first. NaN has no nearest limit and becomes 0.
    EXPECT_EQ(p.DPIX, 2147483647);
    p.SetEXIF_XResolution(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.DPIX, 0);
}

TEST(TIOParamsVals, CoupledPageAndThumbnailSetters)
{
    TIOParamsVals p;
    // The orientation link works in both directions, whichever setter is used.
    p.SetEXIF_Orientation(3);
    EXPECT_EQ(p.TIFF_ORIENTATION, 3);
    p.SetTIFF_Orientation(5);
    EXPECT_EQ(p.EXIF_ORIENTATION, 5);
    p.SetImageIndex(2);
    for (int v : {p.IMAGEINDEX, p.TIFF_IMAGEINDEX, p.GIF_IMAGEINDEX, p.DCX_IMAGEINDEX,
             p.ICO_IMAGEINDEX, p.CUR_IMAGEINDEX})
        EXPECT_EQ(v, 2);
    p.SetImageCount(7);
    EXPECT_EQ(p.IMAGECOUNT, 7);
    EXPECT_EQ(p.TIFF_IMAGECOUNT, 7);
    EXPECT_EQ(p.GIF_IMAGECOUNT, 7);
    p.SetGetThumbnail(true);
    EXPECT_TRUE(p.GETTHUMBNAIL && p.JPEG_GETEXIFTHUMBNAIL && p.RAW_GETEXIFTHUMBNAIL);
    // Turning off one format clears the general flag but not the flag of the other format.
    p.SetJPEG_GetExifThumbnail(false);
    EXPECT_FALSE(p.GETTHUMBNAIL);
    EXPECT_FALSE(p.JPEG_GETEXIFTHUMBNAIL);
    EXPECT_TRUE(p.RAW_GETEXIFTHUMBNAIL);
    p.SetRAW_GetExifThumbnail(false);
    EXPECT_FALSE(p.RAW_GETEXIFTHUMBNAIL);
}

TEST(TIOParamsVals, ArrayAccessorsCheckTheirRange)
{
    TIOParamsVals p;
    // Gives integer and floating-point accessors one common shape, so a single loop can check all
    // five arrays.
    struct Range {
        const char* name;
        int size;
        std::function<void(int)> set;
        std::function<double(int)> get;
    };
    const Range ranges[] = {
        {"iso", 2, [&](int i) { p.SetEXIF_ISOSpeedRatings(i, 100 + i); },
            [&](int i) { return p.GetEXIF_ISOSpeedRatings(i); }},
        {"white point", 2, [&](int i) { p.SetEXIF_WhitePoint(i, 100 + i); },
            [&](int i) { return p.GetEXIF_WhitePoint(i); }},
        {"primaries", 6, [&](int i) { p.SetEXIF_PrimaryChromaticities(i, 100 + i); },
            [&](int i) { return p.GetEXIF_PrimaryChromaticities(i); }},
        {"ycbcr", 3, [&](int i) { p.SetEXIF_YCbCrCoefficients(i, 100 + i); },
            [&](int i) { return p.GetEXIF_YCbCrCoefficients(i); }},
        {"black white", 6, [&](int i) { p.SetEXIF_ReferenceBlackWhite(i, 100 + i); },
            [&](int i) { return p.GetEXIF_ReferenceBlackWhite(i); }},
    };
    for (const auto& r : ranges) {
        // Every element is written before any is read, so a setter that hit a neighbouring element
        // would be caught.
        for (int i = 0; i < r.size; ++i)
            r.set(i);
        for (int i = 0; i < r.size; ++i)
            EXPECT_EQ(r.get(i), 100 + i) << r.name;
        // The size itself is the first bad index, and negative ones are refused too.
        EXPECT_THROW(r.set(r.size), PelmoraError) << r.name;
        EXPECT_THROW(r.set(-1), PelmoraError) << r.name;
        EXPECT_THROW(r.get(r.size), PelmoraError) << r.name;
    }
    // The accessors work on the public array, so the last value written is visible there directly.
    EXPECT_EQ(p.EXIF_PrimaryChromaticities[5], 105.0);
}

TEST(TIOParamsVals, AssignCopiesFieldsAndOwnedObjectsDeeply)
{
    FakeOwner ownerA;
    FakeOwner ownerB;
    TIOParamsVals source(&ownerA);
    fillAsLoadedJpeg(source);
    source.SetDpi(123);
    // Set directly so that it disagrees with DPIX, which is 123. If Assign used the linked
    // setters, one of the two would overwrite the other.
    source.EXIF_XRESOLUTION = 72.0;
    source.ColorMap = {CreateRGB(1, 2, 3)};
    source.TGA_DATE = 45000.5;
    source.GetOutputICC().data = {7, 7};
    source.TIFF_LZWCOMPFUNC = nullptr;
    TIOParamsVals target(&ownerB);
    target.Assign(source);
    // The owner belongs to the target and is not copied.
    EXPECT_EQ(target.Owner(), &ownerB);
    EXPECT_EQ(target.DPIX, 123);
    EXPECT_EQ(target.EXIF_XRESOLUTION, 72.0); // copied as is, not re-derived
    EXPECT_EQ(target.EXIF_ORIENTATION, 6);
    EXPECT_EQ(target.JPEG_QUALITY, 95);
    EXPECT_EQ(target.EXIF_MAKE, "Canon");
    EXPECT_EQ(target.EXIF_XPAUTHOR, u"Kim");
    EXPECT_EQ(target.GetEXIF_ISOSpeedRatings(0), 400);
    EXPECT_EQ(target.GetEXIF_ReferenceBlackWhite(5), 255.0);
    EXPECT_EQ(target.ColorMap, source.ColorMap);
    EXPECT_EQ(target.TGA_DATE, 45000.5);
    EXPECT_EQ(target.IPTC_Info, source.IPTC_Info);
    EXPECT_TRUE(target.JPEG_SavedMarkers == source.JPEG_SavedMarkers);
    EXPECT_EQ(target.EXIF_MakerNote.GetInteger(1), 7);
    ASSERT_NE(target.EXIF_Thumbnail, nullptr);
    // Different objects with equal content: a shared or moved thumbnail would fail one of these
    // checks.
    EXPECT_NE(target.EXIF_Thumbnail.get(), source.EXIF_Thumbnail.get());
    EXPECT_TRUE(target.EXIF_Thumbnail->SameContent(*source.EXIF_Thumbnail));
    ASSERT_TRUE(target.HasInputICC());
    EXPECT_NE(target.InputICC.get(), source.InputICC.get());
    EXPECT_EQ(target.InputICC->data, source.InputICC->data);
    EXPECT_EQ(target.OutputICC->data, (std::vector<uint8_t> {7, 7}));
    // A profile the source does not have stays null in the copy.
    EXPECT_EQ(target.DefaultICC, nullptr);
    // Independent afterwards.
    source.GetInputICC().data.clear();
    EXPECT_EQ(target.InputICC->data.size(), 3u);
    // Self-assignment must not clear the fields before copying them.
    target.Assign(target);
    EXPECT_EQ(target.EXIF_MAKE, "Canon");
}

TEST(TIOParamsVals, UpdateExifThumbnailIs160WideInProportion)
{
    FakeOwner owner;
    owner.image.Allocate(640, 427, TIEPixelFormat::ie24RGB);
    owner.image.Fill(CreateRGB(200, 100, 50));
    TIOParamsVals p(&owner);
    p.UpdateEXIFThumbnail();
    ASSERT_NE(p.EXIF_Thumbnail, nullptr);
    EXPECT_EQ(p.EXIF_Thumbnail->Width(), 160);
    // 427 * 160 / 640 = 106.75, rounded to 107.
    EXPECT_EQ(p.EXIF_Thumbnail->Height(), 107);
    EXPECT_EQ(p.EXIF_Thumbnail->PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(p.EXIF_Thumbnail->GetPixelRGB(80, 50), CreateRGB(200, 100, 50));

    // A very wide image still gets one row; no owner image empties the thumbnail.
    owner.image.Allocate(10000, 3, TIEPixelFormat::ie8g);
    p.UpdateEXIFThumbnail();
    // 3 * 160 / 10000 is about 0.05 and would round to 0, so the height is held at 1 or more.
    EXPECT_EQ(p.EXIF_Thumbnail->Height(), 1);
    owner.image.FreeImage();
    p.UpdateEXIFThumbnail();
    // The thumbnail object remains and is merely empty, so callers must test IsEmpty as well as
    // null.
    ASSERT_NE(p.EXIF_Thumbnail, nullptr);
    EXPECT_TRUE(p.EXIF_Thumbnail->IsEmpty());
}

TEST(TIOParamsVals, ProfilesAreCreatedOnFirstUse)
{
    TIOParamsVals p;
    // Asking whether a profile exists must not create one.
    EXPECT_FALSE(p.HasInputICC());
    p.GetInputICC().data = {1};
    EXPECT_TRUE(p.HasInputICC());
    // A second call returns the stored object, so the data set above is still there.
    EXPECT_EQ(&p.GetInputICC(), p.InputICC.get());
    EXPECT_EQ(p.GetInputICC().data.size(), 1u);
    EXPECT_NE(&p.GetDefaultICC(), &p.GetOutputICC());
    EXPECT_NE(&p.GetImagingAnnot(), nullptr);
}

TEST(TIOParamsVals, FileTypeText)
{
    TIOParamsVals p;
    EXPECT_EQ(p.GetFileTypeStr(), "Unknown");
    p.FILETYPE = 1;
    EXPECT_EQ(p.GetFileTypeStr(), "TIFF Bitmap");
    p.FILETYPE = 3;
    EXPECT_EQ(p.GetFileTypeStr(), "JPEG Bitmap");
    // Negative numbers and gaps such as 1000 must not be used to index a name table.
    p.FILETYPE = -4;
    EXPECT_EQ(p.GetFileTypeStr(), "Unknown");
    p.FILETYPE = 1000;
    EXPECT_EQ(p.GetFileTypeStr(), "Unknown");
    p.FILETYPE = 20;
    EXPECT_EQ(p.GetFileTypeStr(), "Camera RAW");
    // Has no name of its own and is reported as a plug-in format, unlike 1000.
    p.FILETYPE = 4096;
    EXPECT_EQ(p.GetFileTypeStr(), "Plug-in format");
}

} // namespace
