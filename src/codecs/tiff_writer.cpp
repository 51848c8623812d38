/*
 * Assembles a TIFF image around its pixel data, either as a new structure or as a page added to an
 * existing one. TIFFWriteStream settles the target and byte order, and TIFFWriteImage then writes
 * the tags, pixels and directory before linking the directory in. That link comes last, so an
 * aborted write leaves the new directory unreachable. Failures travel through the abort flag,
 * which is tested between the stages.
 */
#include "codecs/tiff_writer.h"

#include "codecs/exif_writer.h"
#include "codecs/file_level_save.h"
#include "codecs/tiff_image_tags.h"
#include "codecs/tiff_jpeg_strips.h"
#include "codecs/tiff_strip_writer.h"
#include "codecs/tiff_tag_numbers.h"

#include <optional>

namespace pelmora {

namespace {

// The tags that stand for the whole image: the EXIF tag set, or description and resolution.
// Every TIFF file states its resolution; the EXIF set carries the source's when it had one.
void writeDescriptiveTags(TIFFEntryList& ifd, const TIOParamsVals& params, const TIEBitmap* bitmap)
{
    if (params.EXIF_HASEXIF) {
        ExifWriteOptions options;
        options.container = ExifContainer::Tiff;
        // Without a bitmap the image size in the options keeps its default.
        if (bitmap != nullptr) {
            options.imageWidth = bitmap->Width();
            options.imageHeight = bitmap->Height();
        }
        writeExifTags(ifd, params, options);
    } else {
        ifd.addAscii(kTagImageDescription, params.TIFF_IMAGEDESCRIPTION);
    }
    // Zero or negative resolutions fall back to gDefaultDPIX, on the vertical axis as well.
    const auto dpi = [](int v) { return static_cast<uint32_t>(v > 0 ? v : gDefaultDPIX); };
    // The EXIF set may already have added these tags; the checks keep a tag from appearing twice
    // in the directory.
    if (!ifd.has(kTagXResolution))
        ifd.addRational(kTagXResolution, dpi(params.DPIX), 1);
    if (!ifd.has(kTagYResolution))
        ifd.addRational(kTagYResolution, dpi(params.DPIY), 1);
    // Unit 2 means inches, matching the dots-per-inch values above.
    if (!ifd.has(kTagResolutionUnit))
        ifd.addShort(kTagResolutionUnit, 2);
}

void writeImageData(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress)
{
    if (plan.compression == kTiffOldJpeg)
        WriteTIFFOldJpeg(ifd, plan, progress);
    else if (plan.compression == kTiffJpeg)
        WriteTIFFJpegStrip(ifd, plan, progress);
    else
        WriteTIFFStrips(ifd, plan, progress);
}

// Header (new structure) or chain link (insertion) to the directory just written.
void linkDirectory(
    TIEStream& stream, TProgressRec& progress, const TIFFImageTarget& target, uint32_t directory)
{
    if (target.insertion)
        PatchTIFFLong(stream, progress, target.point.patchPosition, directory, target.bigEndian);
    else
        FinishNewTIFFStructure(stream, progress, target.base, directory, target.bigEndian);
}

} // namespace

int TIFFWriteImage(TIEStream& stream, const TIFFImageTarget& target, const TIEBitmap* bitmap,
    TIOParamsVals& params, TProgressRec& progress)
{
    std::optional<TIFFImagePlan> plan;
    if (bitmap != nullptr) {
        plan = PlanTIFFImage(*bitmap, params);
        // The byte order belongs to the target structure, so it is set here, before any 16-bit
        // sample is prepared.
        plan->bigEndian = target.bigEndian;
    }
    TIFFEntryList ifd(stream, progress, target.base, target.bigEndian);
    writeDescriptiveTags(ifd, params, bitmap);
    if (plan) {
        WriteTIFFImageTags(ifd, *plan, params);
        writeImageData(ifd, *plan, progress);
        if (progress.aborted())
            return 0;
        WriteTIFFTrailingTags(ifd, *plan, params);
    }
    if (progress.aborted())
        return 0;
    // An inserted directory takes over the link to the page that followed its insertion point; 0
    // marks the end of the chain.
    const uint32_t directory = ifd.writeDirectory(target.insertion ? target.point.nextOffset : 0);
    if (progress.aborted())
        return 0;
    linkDirectory(stream, progress, target, directory);
    return target.insertion ? target.point.directoryCount + 1 : 1;
}

int TIFFWriteStream(TIEStream& stream, bool insert, TIEBitmap* bitmap, TIOParamsVals& params,
    TProgressRec& progress)
{
    bool localFlag = false;
    // The copy shares the caller's abort flag when there is one, so an abort raised below is
    // visible to the caller; otherwise the local flag lets the stages below still detect failures.
    TProgressRec rec = progress;
    if (rec.Aborting == nullptr)
        rec.Aborting = &localFlag;
    // An empty bitmap aborts, unlike a null one, which asks for the tags alone.
    if (bitmap != nullptr && bitmap->IsEmpty()) {
        rec.abort();
        return 0;
    }
    TIFFImageTarget target;
    target.insertion = insert;
    if (insert) {
        // Taken before the search, while the stream still stands at the structure's header.
        target.base = stream.Position();
        target.point = FindTIFFInsertionPoint(stream, rec, params.TIFF_IMAGEINDEX);
        if (!target.point.found)
            return 0;
        target.bigEndian = target.point.bigEndian;
    } else {
        target.base = StartNewTIFFStructure(stream, rec);
        target.bigEndian = params.EXIF_HASEXIF && ExifMakerNoteIsBigEndian(params);
    }
    return TIFFWriteImage(stream, target, bitmap, params, rec);
}

void SaveToFileTIFF(
    const std::string& path, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    constexpr int kTiffFileType = 1;
    // The returned count is not used here; a failed write shows through the abort flag in `rec`.
    SaveThroughReplaceFile(path, bitmap, progress, [&](TIEStream& stream, TProgressRec& rec) {
        TIFFWriteStream(stream, false, &bitmap, params, rec);
    });
    // Reached only when the save did not throw, so a failed save leaves both fields as they were.
    params.FILENAME = path;
    params.FILETYPE = kTiffFileType;
}

} // namespace pelmora
