#include "metadata/embedded_previews.h"

#include "metadata/io_params_vals.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

constexpr uint8_t kAPP0 = 0xE0;
constexpr uint8_t kAPP2 = 0xE2;
constexpr uint8_t kAPP13 = 0xED;
constexpr char kPhotoshopId[] = "Photoshop 3.0"; // followed by a zero byte
// Photoshop 4.0 thumbnail (B, G, R order) and the later thumbnail resource.
constexpr uint16_t kThumbnailResources[] = {0x0409, 0x040C};

bool startsWith(const std::vector<uint8_t>& data, const char* text, size_t length)
{
    return data.size() >= length && std::memcmp(data.data(), text, length) == 0;
}

// JFXX extension segments exist only to hold a thumbnail; a JFIF segment holds one when its
// thumbnail size is not 0 x 0.
bool app0WithThumbnail(const std::vector<uint8_t>& data)
{
    if (startsWith(data, "JFXX", 5))
        return true;
    return startsWith(data, "JFIF", 5) && data.size() >= 14 && (data[12] != 0 || data[13] != 0);
}

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool isThumbnailResource(uint16_t id)
{
    for (uint16_t t : kThumbnailResources)
        if (id == t)
            return true;
    return false;
}

} // namespace

std::optional<std::vector<uint8_t>> IEPhotoshopBlockWithoutThumbnails(
    const std::vector<uint8_t>& app13)
{
    const size_t header = sizeof kPhotoshopId;
    if (!startsWith(app13, kPhotoshopId, header))
        return std::nullopt;
    std::vector<uint8_t> kept(app13.begin(), app13.begin() + static_cast<long>(header));
    bool anyKept = false;
    size_t at = header;
    while (at < app13.size()) {
        // "8BIM", id, a Pascal name padded to an even length, size, data padded to even.
        if (app13.size() - at < 12 || std::memcmp(&app13[at], "8BIM", 4) != 0)
            return std::nullopt;
        const uint16_t id = static_cast<uint16_t>((app13[at + 4] << 8) | app13[at + 5]);
        size_t name = 1 + size_t(app13[at + 6]);
        name += name % 2;
        const size_t sizeAt = at + 6 + name;
        if (sizeAt + 4 > app13.size())
            return std::nullopt;
        uint64_t length = bigEndian32(&app13[sizeAt]);
        length += length % 2;
        const uint64_t end = sizeAt + 4 + length;
        // Writers do not pad the last resource; its end may be the segment's end plus one.
        if (end > app13.size() + 1)
            return std::nullopt;
        const size_t stop = static_cast<size_t>(std::min<uint64_t>(end, app13.size()));
        if (!isThumbnailResource(id)) {
            kept.insert(kept.end(), app13.begin() + static_cast<long>(at),
                app13.begin() + static_cast<long>(stop));
            anyKept = true;
        }
        at = stop;
    }
    if (!anyKept)
        kept.clear();
    return kept;
}

void IEDropEmbeddedPreviews(TIOParamsVals& params)
{
    if (params.EXIF_Thumbnail)
        params.EXIF_Thumbnail->FreeImage();
    TIEMarkerList& markers = params.JPEG_SavedMarkers;
    for (int i = markers.GetCount() - 1; i >= 0; --i) {
        const std::vector<uint8_t>& data = markers.GetMarkerBytes(i);
        switch (markers.GetMarkerType(i)) {
        case kAPP0:
            if (app0WithThumbnail(data))
                markers.DeleteMarker(i);
            break;
        case kAPP2:
            if (startsWith(data, "FPXR", 5))
                markers.DeleteMarker(i);
            break;
        case kAPP13:
            if (auto block = IEPhotoshopBlockWithoutThumbnails(data)) {
                if (block->empty())
                    markers.DeleteMarker(i);
                else if (block->size() != data.size())
                    markers.SetMarker(i, kAPP13, block->data(), block->size());
            }
            break;
        default:
            break;
        }
    }
}

} // namespace pelmora
