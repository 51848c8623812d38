#include "convert/output_depth.h"

#include "codecs/pixel_profile.h"
#include "imaging/image_io.h"

namespace pelmora {

namespace {

// Indexes of the compression list (see TIOTIFFCompression).
constexpr int kCcitt1d = 1;
constexpr int kG4Fax = 4;
constexpr int kOldJpeg = 6;
constexpr int kJpeg = 7;

} // namespace

bool TiffCompressionHoldsSixteenBits(int compressionIndex)
{
    const bool fax = compressionIndex >= kCcitt1d && compressionIndex <= kG4Fax;
    return !fax && compressionIndex != kOldJpeg && compressionIndex != kJpeg;
}

bool WritesSixteenBits(int depth, int compressionIndex)
{
    return depth == kTiffDepthDeep && TiffCompressionHoldsSixteenBits(compressionIndex);
}

void RequestSourceDepth(TImageIO& io, bool sixteenBits)
{
    io.Params().ISNATIVEPIXELFORMAT = sixteenBits;
}

void SetWorkingDepth(TImageIO& io, bool sixteenBits)
{
    TIEBitmap& bitmap = io.Bitmap();
    // A reader asked for the file's own layout leaves CMYK inks as they are; they reach RGB
    // the way the reader takes them there otherwise, through the file's profile.
    if (bitmap.PixelFormat() == TIEPixelFormat::ieCMYK)
        bitmap = IECmykPictureToSRGB(bitmap, io.Params());
    if (!bitmap.IsEmpty())
        bitmap.ConvertTo(sixteenBits ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB);
    io.Params().BITSPERSAMPLE = sixteenBits ? 16 : 8;
    io.Params().SAMPLESPERPIXEL = 3;
}

} // namespace pelmora
