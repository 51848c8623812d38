/*
 * Finds the rating stored inside a picture file. cameraRating loads the file's metadata, asks the
 * XMP packet first and turns to the EXIF tag when the packet gives no answer. Both paths cap the
 * result at kMaxStars, and 0 stands for no rating.
 */
#include "convert/decision_sidecar.h"

#include "codecs/xmp_decisions_edit.h"
#include "core/pelmora_error.h"
#include "imaging/image_io.h"
#include "metadata/exif_source_tags.h"

namespace pelmora {

namespace {

constexpr uint16_t kExifRatingTag = 0x4746;
constexpr uint16_t kShortType = 3;

int exifRating(const TIEExifSourceTags& tags)
{
    const ExifSourceEntry* entry = tags.find(ExifDirKind::Ifd0, kExifRatingTag);
    if (entry == nullptr || entry->type != kShortType || entry->value.size() < 2)
        return 0;
    const uint8_t* v = entry->value.data();
    // The two bytes are in the file's own byte order: 04 00 in a little-endian file and 00 04 in a
    // big-endian one both give 4. The value is unsigned, so EXIF can never yield a rejection.
    const int value = tags.bigEndian ? (v[0] << 8) | v[1] : (v[1] << 8) | v[0];
    return std::min(value, PictureDecision::kMaxStars);
}

// Only a packet that names a rating is parsed, so that most files never load the XMP toolkit.
bool xmpRating(const std::string& packet, int& rating)
{
    if (packet.find("Rating") == std::string::npos)
        return false;
    try {
        const XmpDecisionFields fields = ReadXmpDecisions(packet);
        if (!fields.hasRating)
            return false;
        rating = fields.rating < 0 ? PictureDecision::kRejected
                                   : std::min(fields.rating, PictureDecision::kMaxStars);
        return true;
    } catch (const PelmoraError&) {
        // A packet that cannot be parsed counts as having no rating, which lets the EXIF tag
        // answer.
        return false;
    }
}

} // namespace

int cameraRating(const std::string& picture)
{
    TImageIO io;
    if (!io.ParamsFromFile(picture))
        return 0;
    int rating = 0;
    // An XMP rating of 0 is an answer too: it is returned and the EXIF tag is not asked.
    if (xmpRating(io.Params().XMP_INFO, rating))
        return rating;
    return exifRating(io.Params().EXIF_SourceTags);
}

} // namespace pelmora
