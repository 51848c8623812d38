/*
 * Stores a whole image as one JPEG stream in a single strip and adds the tags that locate it. The
 * new-style form is encoded straight into the output, while the old-style form goes through memory
 * first, because its tags need the position of the scan header. If encoding is aborted, both
 * return before adding their tags.
 */
#include "codecs/tiff_jpeg_strips.h"

#include "codecs/jpeg_writer.h"
#include "codecs/tiff_strip_writer.h"
#include "codecs/tiff_tag_numbers.h"
#include "core/safe_stream_write.h"

#include <algorithm>
#include <array>

namespace pelmora {

namespace {

// Starts from a fresh record, so only the plan's quality and colour space and the given
// subsampling are passed on, not the caller's metadata.
void writeJpeg(TIEStream& stream, const TIFFImagePlan& plan, TProgressRec& progress,
    TIOJPEGSubsampling subsampling = TIOJPEGSubsampling::ioJPEG_420)
{
    TIOParamsVals params;
    params.JPEG_QUALITY = plan.jpegQuality;
    params.JPEG_COLORSPACE = plan.jpegColorspace;
    params.JPEG_SUBSAMPLING = subsampling;
    WriteJPegStream(stream, *plan.bitmap, params, progress);
}

// TIFF lets chroma be halved only where the width and height are whole multiples of the
// halving; libtiff's old-style JPEG reader cannot read the last, half-filled pair of rows of an
// odd-height picture. Such pictures keep their chroma whole.
bool chromaHalved(const TIFFImagePlan& plan)
{
    return plan.bitmap->Width() % 2 == 0 && plan.bitmap->Height() % 2 == 0;
}

size_t scanHeaderOffset(const std::vector<uint8_t>& jpeg)
{
    constexpr std::array<uint8_t, 2> kSos {0xFF, 0xDA};
    auto it = std::search(jpeg.begin(), jpeg.end(), kSos.begin(), kSos.end());
    // If there is no marker, offset 0 makes the strip cover the whole stream.
    return it == jpeg.end() ? 0 : static_cast<size_t>(it - jpeg.begin());
}

} // namespace

void WriteTIFFJpegStrip(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress)
{
    TIEStream& out = ifd.stream();
    const int64_t start = out.Position();
    // Uses the default 4:2:0, which matches TIFF's default YCbCrSubSampling of 2, 2.
    writeJpeg(out, plan, progress);
    if (progress.aborted())
        return;
    ifd.addLong(kTagRowsPerStrip, static_cast<uint32_t>(plan.bitmap->Height()));
    ifd.addLong(kTagStripOffsets, TIFFOffsetOf(ifd, start));
    ifd.addLong(kTagStripByteCounts, static_cast<uint32_t>(out.Position() - start));
}

void WriteTIFFOldJpeg(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress)
{
    const bool halved = chromaHalved(plan);
    TIEMemoryStream memory;
    writeJpeg(memory, plan, progress,
        halved ? TIOJPEGSubsampling::ioJPEG_420 : TIOJPEGSubsampling::ioJPEG_444);
    if (progress.aborted())
        return;
    const std::vector<uint8_t>& jpeg = memory.buffer();
    TIEStream& out = ifd.stream();
    // Taken before the write moves the stream position on.
    const uint32_t position = TIFFOffsetOf(ifd, out.Position());
    SafeStreamWrite(out, progress, jpeg.data(), jpeg.size());
    const auto length = static_cast<uint32_t>(jpeg.size());
    // With position 1000, length 5000 and scan 600, the interchange tags give 1000 and 5000, and
    // the strip tags give 1600 and 4400.
    const auto scan = static_cast<uint32_t>(scanHeaderOffset(jpeg));
    ifd.addLong(kTagJpegInterchangeFormatLength, length);
    ifd.addLong(kTagJpegInterchangeFormat, position);
    ifd.addLong(kTagRowsPerStrip, static_cast<uint32_t>(plan.bitmap->Height()));
    ifd.addLong(kTagStripByteCounts, length - scan);
    ifd.addLong(kTagStripOffsets, position + scan);
    ifd.addShort(kTagJpegProc, 1);
    const uint16_t factor = halved ? 2 : 1;
    const uint16_t subsampling[2] = {factor, factor};
    ifd.addShortArray(kTagYCbCrSubSampling, subsampling);
}

} // namespace pelmora
