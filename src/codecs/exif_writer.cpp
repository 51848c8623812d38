#include "codecs/exif_writer.h"

#include "codecs/exif_field_rules.h"
#include "codecs/exif_maker_note_block.h"
#include "codecs/exif_standard_types.h"
#include "codecs/exif_value_byte_order.h"
#include "metadata/ie_tags_handler.h"
#include "metadata/io_params_vals.h"

#include <charconv>
#include <string_view>

namespace pelmora {

namespace {

using D = ExifDirKind;
using R = TIOParamsVals;

constexpr uint16_t kExifPointer = 34665;
constexpr uint16_t kGpsPointer = 34853;
constexpr uint16_t kInteropPointer = 40965;
constexpr uint16_t kMakerNote = 37500;
constexpr uint16_t kImageNumber = 37393;
constexpr uint16_t kXResolution = 282;
constexpr uint16_t kYResolution = 283;
constexpr uint16_t kResolutionUnit = 296;
constexpr uint16_t kYCbCrPositioning = 531;
constexpr uint16_t kExifVersion = 36864;
constexpr uint16_t kFlashpixVersion = 40960;
constexpr uint16_t kComponentsConfiguration = 37121;
constexpr uint16_t kCompressedBitsPerPixel = 37122;
constexpr uint16_t kColorSpace = 40961;
constexpr uint16_t kPixelXDimension = 40962;
constexpr uint16_t kPixelYDimension = 40963;
constexpr uint16_t kInteropIndex = 1;
// Tags the TIFF writer writes from the record itself.
constexpr uint16_t kDocumentName = 269;
constexpr uint16_t kPageName = 285;
constexpr uint16_t kPrintImageMatching = 50341;
// Padding a TIFF file may take to keep a maker note at its old offset; past it, the note is
// rebased instead.
constexpr uint32_t kMaxMakerNoteGap = 1u << 20;
constexpr int kDefaultDpi = 300;

// A decimal number, or 0 when the text is not one.
int parseDecimal(std::string_view text)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The source's tags in the byte order of the structure being written.
ExifTagMaps carriedTags(const TIEExifSourceTags& source, bool bigEndian)
{
    const bool turn = source.bigEndian != bigEndian;
    ExifTagMaps maps;
    for (int k = 0; k < kExifDirKinds; ++k) {
        const auto kind = static_cast<D>(k);
        for (const ExifSourceEntry& e : source.dir(kind)) {
            if (kind == D::Exif && e.tag == kMakerNote)
                continue;
            ExifOutValue v {e.type, e.count,
                turn ? ExifValueTurned(e.tag, kind == D::Gps, e.type, e.value, source.bigEndian)
                     : e.value};
            // DNG files keep ImageNumber in their first directory, as TIFF/EP does; EXIF
            // readers know it in the EXIF directory only. A value the source also has there
            // comes later and wins.
            const D placed = kind == D::Ifd0 && e.tag == kImageNumber ? D::Exif : kind;
            if (NormalizeExifValue(placed, e.tag, v, bigEndian))
                maps[placed][e.tag] = std::move(v);
        }
    }
    return maps;
}

// A TIFF file keeps no JPEG compression details and no Interop directory (the DCF rules it
// states are for JPEG files), nor the print hints for the camera's own JPEG rendering (which
// TIFF readers do not know), and writes its document and page names itself.
void dropForContainer(ExifTagMaps& maps, ExifContainer container)
{
    if (container != ExifContainer::Tiff)
        return;
    maps[D::Ifd0].erase(kPrintImageMatching);
    for (uint16_t tag :
        {kComponentsConfiguration, kCompressedBitsPerPixel, kPixelXDimension, kPixelYDimension})
        maps[D::Exif].erase(tag);
    maps[D::Interop].clear();
    maps[D::Ifd0].erase(kDocumentName);
    maps[D::Ifd0].erase(kPageName);
}

ExifOutValue versionValue(const char* text)
{
    return ExifUndefined(std::vector<uint8_t>(text, text + 4));
}

// The components of the JPEG coding the writer is asked for.
std::vector<uint8_t> jpegComponents(TIOJPEGColorspace colorspace)
{
    switch (colorspace) {
    case TIOJPEGColorspace::ioJPEG_RGB:
        return {4, 5, 6, 0};
    case TIOJPEGColorspace::ioJPEG_GRAYLEV:
        return {1, 0, 0, 0};
    default:
        return {1, 2, 3, 0};
    }
}

uint32_t resolution(double exif, int dpi)
{
    if (exif >= 1 && exif < 4294967295.0)
        return static_cast<uint32_t>(exif);
    return static_cast<uint32_t>(dpi > 0 ? dpi : kDefaultDpi);
}

// What the container asks of every file and that describes the written file itself.
void addContainerTags(
    ExifTagMaps& maps, const R& record, const ExifWriteOptions& options, bool hasMakerNote, bool be)
{
    const bool jpeg = options.container == ExifContainer::Jpeg;
    ExifTagMap& ifd0 = maps[D::Ifd0];
    if (jpeg && !ifd0.count(kXResolution) && !ifd0.count(kYResolution)) {
        ifd0[kXResolution]
            = ExifRationalValue(resolution(record.EXIF_XRESOLUTION, record.DPIX), 1, be);
        ifd0[kYResolution]
            = ExifRationalValue(resolution(record.EXIF_YRESOLUTION, record.DPIY), 1, be);
        ifd0[kResolutionUnit] = ExifShort(2, be);
    }
    if (jpeg && !ifd0.count(kYCbCrPositioning))
        ifd0[kYCbCrPositioning] = ExifShort(1, be); // centred, as libjpeg samples
    ExifTagMap& exif = maps[D::Exif];
    if (exif.empty() && maps[D::Interop].empty() && !hasMakerNote)
        return;
    if (!exif.count(kExifVersion))
        exif[kExifVersion] = versionValue("0232");
    if (!exif.count(kFlashpixVersion))
        exif[kFlashpixVersion] = versionValue("0100");
    if (jpeg) {
        if (record.JPEG_COLORSPACE != TIOJPEGColorspace::ioJPEG_CMYK
            && record.JPEG_COLORSPACE != TIOJPEGColorspace::ioJPEG_YCbCrK)
            exif[kComponentsConfiguration] = ExifUndefined(jpegComponents(record.JPEG_COLORSPACE));
        if (options.imageWidth > 0 && options.imageHeight > 0) {
            exif[kPixelXDimension] = ExifLong(static_cast<uint32_t>(options.imageWidth), be);
            exif[kPixelYDimension] = ExifLong(static_cast<uint32_t>(options.imageHeight), be);
        }
    }
}

// Pixels converted to sRGB no longer follow the Adobe RGB rule a DCF file's Interop index
// names.
void followColorSpace(ExifTagMaps& maps, const R& record, const R& asRead)
{
    auto it = maps[D::Interop].find(kInteropIndex);
    if (record.EXIF_COLORSPACE != 1 || asRead.EXIF_COLORSPACE == 1 || it == maps[D::Interop].end())
        return;
    static const uint8_t kR98[] = {'R', '9', '8', 0};
    it->second = {static_cast<uint16_t>(TIFFFieldType::Ascii), 4,
        std::vector<uint8_t>(std::begin(kR98), std::end(kR98))};
}

void addValues(TIFFEntryList& list, const ExifTagMap& tags)
{
    for (const auto& [tag, v] : tags)
        list.addValue(tag, static_cast<TIFFFieldType>(v.type), v.count, v.bytes);
}

void placeSourceMakerNote(TIFFEntryList& exif, const ExifSourceEntry& note, uint32_t sourceOffset,
    const R& record, const ExifWriteOptions& options)
{
    const MakerNoteLayout layout = ClassifyMakerNote(note.value);
    std::vector<uint8_t> bytes = note.value;
    ClearMakerNoteOffsets(bytes, layout, makerNoteDetachedDataTags(record.EXIF_MAKE));
    const std::vector<uint8_t>& preview = record.EXIF_SourceTags.makerNotePreview;
    if (!options.makerNotePreview || !AttachNikonPreview(bytes, preview))
        DropDetachedNikonPreview(bytes);
    const bool fixed = layout.offsets == MakerNoteOffsets::FromTiffHeader
        || layout.offsets == MakerNoteOffsets::Unknown;
    const uint32_t position = exif.currentOffset();
    if (fixed && options.makerNoteAtSourceOffset && sourceOffset >= position
        && sourceOffset - position <= kMaxMakerNoteGap) {
        exif.addValueAt(kMakerNote, note.type, note.count, bytes, sourceOffset);
        return;
    }
    if (bytes.size() <= 4) {
        exif.addValue(kMakerNote, static_cast<TIFFFieldType>(note.type), note.count, bytes);
        return;
    }
    const uint32_t at = exif.align();
    if (layout.offsets == MakerNoteOffsets::FromTiffHeader)
        bytes = RebaseMakerNote(bytes, layout, sourceOffset, at);
    exif.addValueAt(kMakerNote, note.type, note.count, bytes, at);
}

// The record's own little-endian directory, for notes that did not come with source tags (a
// CRW file's).
void placeRecordMakerNote(TIFFEntryList& exif, const R& record)
{
    const std::vector<uint8_t>& source = record.EXIF_MakerNote.Stream();
    if (source.size() < 12)
        return;
    const uint32_t blockOffset = exif.align();
    const std::vector<uint8_t> block
        = buildMakerNoteBlock(source, blockOffset, makerNoteFileOffsetTags(record.EXIF_MAKE));
    exif.addBlob(kMakerNote, TIFFFieldType::Undefined, block);
}

bool hasMakerNote(const R& record, const ExifWriteOptions& options)
{
    if (!options.includeMakerNote)
        return false;
    if (record.EXIF_SourceTags.empty())
        return record.EXIF_MakerNote.Stream().size() >= 12;
    return record.EXIF_SourceTags.find(D::Exif, kMakerNote) != nullptr;
}

// Whether the other values and directories, written from `position` on, leave room for a
// maker note at the offset it had in the source (a bound: every value counted with a pad byte).
bool fitsBeforeMakerNote(const ExifTagMaps& maps, const R& record, uint32_t position)
{
    uint64_t bytes = 0;
    for (const ExifTagMap& dir : maps.dirs) {
        bytes += 2 + 12 * (dir.size() + 2) + 4 + 1;
        for (const auto& [tag, value] : dir)
            bytes += value.bytes.size() > 4 ? value.bytes.size() + 1 : 0;
    }
    return position + bytes <= record.EXIF_SourceTags.makerNoteOffset;
}

void addMakerNote(TIFFEntryList& exif, const R& record, const ExifWriteOptions& options)
{
    if (!hasMakerNote(record, options))
        return;
    const TIEExifSourceTags& source = record.EXIF_SourceTags;
    if (const ExifSourceEntry* note = source.find(D::Exif, kMakerNote))
        placeSourceMakerNote(exif, *note, source.makerNoteOffset, record, options);
    else
        placeRecordMakerNote(exif, record);
}

} // namespace

bool ExifKeepsSourceByteOrder(const TIOParamsVals& record)
{
    const TIEExifSourceTags& source = record.EXIF_SourceTags;
    if (source.find(ExifDirKind::Exif, kMakerNote) != nullptr)
        return source.makerNoteBigEndian;
    return source.bigEndian && !source.empty();
}

bool ExifMakerNoteIsBigEndian(const TIOParamsVals& record)
{
    const TIEExifSourceTags& source = record.EXIF_SourceTags;
    return source.makerNoteBigEndian && source.find(ExifDirKind::Exif, kMakerNote) != nullptr;
}

std::string gpsVersionBytes(const std::string& dotted)
{
    std::string bytes;
    if (dotted.empty())
        return bytes;
    std::string_view rest = dotted;
    for (;;) {
        size_t dot = rest.find('.');
        bytes.push_back(static_cast<char>(parseDecimal(rest.substr(0, dot))));
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    return bytes;
}

void writeExifTags(
    TIFFEntryList& ifd0, const TIOParamsVals& record, const ExifWriteOptions& options)
{
    const bool be = ifd0.bigEndian();
    // What the record held before the program touched it: the reader's reading of the source's
    // tags, or a record's reset values when there were none.
    TIOParamsVals asRead;
    if (!record.EXIF_SourceTags.empty())
        ReadExifFieldsFromSourceTags(record.EXIF_SourceTags, asRead);
    ExifTagMaps maps = carriedTags(record.EXIF_SourceTags, be);
    ApplyChangedExifFields(record, asRead, maps, be);
    followColorSpace(maps, record, asRead);
    dropForContainer(maps, options.container);
    const bool makerNote = hasMakerNote(record, options);
    addContainerTags(maps, record, options, makerNote, be);

    TIFFEntryList exif = ifd0.sibling();
    const bool noteFirst = makerNote && !fitsBeforeMakerNote(maps, record, ifd0.currentOffset());
    if (noteFirst)
        addMakerNote(exif, record, options);
    addValues(ifd0, maps[D::Ifd0]);
    addValues(exif, maps[D::Exif]);
    if (!maps[D::Interop].empty()) {
        TIFFEntryList interop = ifd0.sibling();
        addValues(interop, maps[D::Interop]);
        exif.addLong(kInteropPointer, interop.writeDirectory(0));
    }
    if (!maps[D::Gps].empty()) {
        TIFFEntryList gps = ifd0.sibling();
        addValues(gps, maps[D::Gps]);
        ifd0.addLong(kGpsPointer, gps.writeDirectory(0));
    }
    if (!noteFirst)
        addMakerNote(exif, record, options);
    if (!exif.entries().empty())
        ifd0.addLong(kExifPointer, exif.writeDirectory(0));
}

} // namespace pelmora
