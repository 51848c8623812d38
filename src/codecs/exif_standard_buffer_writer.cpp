#include "codecs/exif_standard_buffer_writer.h"

#include "core/pelmora_error.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

namespace {

constexpr uint8_t kExifIdentifier[6] = {'E', 'x', 'i', 'f', 0, 0};

bool hasThumbnail(const TIOParamsVals& record)
{
    return record.EXIF_Thumbnail != nullptr && !record.EXIF_Thumbnail->IsEmpty();
}

} // namespace

std::vector<uint8_t> buildExifTIFFStructure(const TIOParamsVals& record,
    const ExifWriteOptions& options, const ExifThumbnailWriter& thumbnailWriter)
{
    TIEMemoryStream stream;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;

    const int64_t base = StartNewTIFFStructure(stream, progress);
    TIFFEntryList ifd0(stream, progress, base);
    writeExifTags(ifd0, record, options);
    const uint32_t ifd0Offset = ifd0.writeDirectory(0);
    if (thumbnailWriter && hasThumbnail(record)) {
        const int64_t nextField = base + TIFFNextFieldOffset(ifd0Offset, ifd0.entries().size());
        stream.Seek(0, SeekOrigin::End);
        thumbnailWriter(stream, progress, record, nextField);
    }
    FinishNewTIFFStructure(stream, progress, base, ifd0Offset);
    enforce(!aborting, ErrorCode::Aborted, "EXIF block could not be written");
    return stream.takeBuffer();
}

std::vector<uint8_t> SaveEXIFToStandardBuffer(
    const TIOParamsVals& record, const ExifThumbnailWriter& thumbnailWriter)
{
    // Each further try drops what is least worth keeping: a thumbnail can be made again from
    // the image, the maker note cannot.
    struct Attempt {
        bool thumbnail;
        bool makerNote;
    };
    std::vector<Attempt> attempts {{true, true}};
    if (thumbnailWriter && hasThumbnail(record))
        attempts.push_back({false, true});
    if (record.EXIF_MakerNote.Stream().size() >= 12)
        attempts.push_back({false, false});

    for (const Attempt& attempt : attempts) {
        ExifWriteOptions options;
        options.includeMakerNote = attempt.makerNote;
        std::vector<uint8_t> structure = buildExifTIFFStructure(
            record, options, attempt.thumbnail ? thumbnailWriter : ExifThumbnailWriter());
        if (structure.size() + sizeof kExifIdentifier <= kMaxExifStandardBufferLength) {
            structure.insert(
                structure.begin(), std::begin(kExifIdentifier), std::end(kExifIdentifier));
            return structure;
        }
    }
    throw PelmoraError(ErrorCode::TooLarge, "EXIF data does not fit in one JPEG APP1 segment");
}

} // namespace pelmora
