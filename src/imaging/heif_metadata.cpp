/*
 * Reads the Exif, XMP and colour profile of a HEIF file's primary picture through libheif, and
 * separately answers why that picture cannot be reached. Both entry points parse the caller's
 * bytes in place, so `file` must stay unchanged while the context lives. Once the picture is
 * found, a block that cannot be read leaves its field empty without stopping the rest.
 */
#include "codecs/format_libraries.h"
#include "imaging/embedded_metadata.h"
#include "metadata/heif_exif_item.h"

#include <memory>

namespace pelmora {

namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

std::vector<uint8_t> metadataBlock(const heif_image_handle* handle, heif_item_id id)
{
    // An empty or unreadable block gives an empty vector, which readMetadataItems treats as not
    // found.
    std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
    if (block.empty() || heif_image_handle_get_metadata(handle, id, block.data()).code != 0)
        return {};
    return block;
}

void readMetadataItems(const heif_image_handle* handle, TIEEmbeddedMetadata& metadata)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    std::vector<heif_item_id> ids(static_cast<size_t>(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (heif_item_id id : ids) {
        const std::string type = heif_image_handle_get_metadata_type(handle, id);
        const std::string content = heif_image_handle_get_metadata_content_type(handle, id);
        // The empty() tests let the first usable block of each kind win: if one Exif item yields
        // nothing, the next is still tried.
        if (type == "Exif" && metadata.exif.empty()) {
            // A HEIF Exif item starts with a four-byte offset to its TIFF header, so its bytes are
            // not stored as they come, unlike those of the XMP item.
            metadata.exif = TiffStructureOfHeifExifItem(metadataBlock(handle, id));
        } else if (type == "mime" && content == "application/rdf+xml" && metadata.xmp.empty()) {
            const std::vector<uint8_t> xmp = metadataBlock(handle, id);
            metadata.xmp.assign(xmp.begin(), xmp.end());
        }
    }
}

} // namespace

TIEEmbeddedMetadata IEReadHeifMetadata(const std::vector<uint8_t>& file)
{
    TIEEmbeddedMetadata metadata;
    // Set before any step can fail, so the early returns carry it too.
    metadata.orientationInContainer = true;
    Context context(heif_context_alloc(), &heif_context_free);
    if (!context
        || heif_context_read_from_memory_without_copy(
               context.get(), file.data(), file.size(), nullptr)
                .code
            != 0)
        return metadata;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != 0 || raw == nullptr)
        return metadata;
    // Declared after `context`, so it is destroyed first and the handle is released before the
    // context is freed.
    Handle handle(raw, &heif_image_handle_release);
    readMetadataItems(handle.get(), metadata);
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle.get());
    if (iccSize > 0) {
        metadata.icc.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(handle.get(), metadata.icc.data()).code != 0)
            metadata.icc.clear();
    }
    return metadata;
}

std::string IEHeifProblem(const std::vector<uint8_t>& file)
{
    Context context(heif_context_alloc(), &heif_context_free);
    if (!context)
        return std::string();
    heif_error error = heif_context_read_from_memory_without_copy(
        context.get(), file.data(), file.size(), nullptr);
    heif_image_handle* raw = nullptr;
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context.get(), &raw);
    if (raw != nullptr)
        heif_image_handle_release(raw);
    // The message is copied into the returned string before `context` is destroyed.
    return error.code == heif_error_Ok || error.message == nullptr ? std::string() : error.message;
}

} // namespace pelmora
