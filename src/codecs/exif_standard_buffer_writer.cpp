/*
 * Builds the EXIF block of a JPEG file by trying smaller and smaller contents until one fits the
 * segment. Each try writes a complete TIFF structure into a fresh memory stream: a placeholder
 * header, the tags and IFD0, the thumbnail directory if there is one, then the final header. The
 * identifier is put in front only once a try fits, so offsets inside the structure count from its
 * own header.
 */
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

    const bool thumbnail = thumbnailWriter && hasThumbnail(record);
    // Only a JPEG block follows the source's byte order; a structure for another container is
    // little-endian.
    const bool bigEndian
        = options.container == ExifContainer::Jpeg && ExifKeepsSourceByteOrder(record);
    const int64_t base = StartNewTIFFStructure(stream, progress);
    TIFFEntryList ifd0(stream, progress, base, bigEndian);
    writeExifTags(ifd0, record, options);
    const uint32_t ifd0Offset = ifd0.writeDirectory(0);
    if (thumbnail) {
        // IFD0 was written with a next offset of 0; this is the place of that field, which the
        // thumbnail writer fills once it knows where its directory lies.
        const int64_t nextField = base + TIFFNextFieldOffset(ifd0Offset, ifd0.entries().size());
        stream.Seek(0, SeekOrigin::End);
        thumbnailWriter(stream, progress, record, nextField, bigEndian);
    }
    // The header is completed last because IFD0's offset is known only after the directory is
    // written.
    FinishNewTIFFStructure(stream, progress, base, ifd0Offset, bigEndian);
    enforce(!aborting, ErrorCode::Aborted, "EXIF block could not be written");
    return stream.takeBuffer();
}

std::vector<uint8_t> SaveEXIFToStandardBuffer(const TIOParamsVals& record,
    const ExifThumbnailWriter& thumbnailWriter, int imageWidth, int imageHeight)
{
    // Each further try drops what is least worth keeping: a thumbnail can be made again from
    // the image; a maker note kept at its old offset may leave a gap, a rebased one none; the
    // maker note itself cannot be made again, so a camera's preview carried with it goes first.
    struct Attempt {
        bool thumbnail;
        bool makerNote;
        bool makerNoteAtSourceOffset;
        bool makerNotePreview = true;
    };
    // The thumbnail flag may be true without a thumbnail or a writer, since buildExifTIFFStructure
    // checks for both.
    std::vector<Attempt> attempts {{true, true, true}};
    if (thumbnailWriter && hasThumbnail(record))
        attempts.push_back({false, true, true});
    // Without a maker note or source tags these tries would only repeat the same block.
    if (record.EXIF_MakerNote.Stream().size() >= 12 || !record.EXIF_SourceTags.empty()) {
        attempts.push_back({false, true, false});
        if (!record.EXIF_SourceTags.makerNotePreview.empty())
            attempts.push_back({false, true, false, false});
        attempts.push_back({false, false, false});
    }

    for (const Attempt& attempt : attempts) {
        ExifWriteOptions options;
        options.imageWidth = imageWidth;
        options.imageHeight = imageHeight;
        options.includeMakerNote = attempt.makerNote;
        options.makerNoteAtSourceOffset = attempt.makerNoteAtSourceOffset;
        options.makerNotePreview = attempt.makerNotePreview;
        std::vector<uint8_t> structure = buildExifTIFFStructure(
            record, options, attempt.thumbnail ? thumbnailWriter : ExifThumbnailWriter());
        // The identifier's 6 bytes count too, so the structure itself may take at most 65527.
        if (structure.size() + sizeof kExifIdentifier <= kMaxExifStandardBufferLength) {
            structure.insert(
                structure.begin(), std::begin(kExifIdentifier), std::end(kExifIdentifier));
            return structure;
        }
    }
    throw PelmoraError(ErrorCode::TooLarge, "EXIF data does not fit in one JPEG APP1 segment");
}

} // namespace pelmora
