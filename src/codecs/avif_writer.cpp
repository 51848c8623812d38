/*
 * Saves a bitmap as an AVIF file through libheif with an AV1 encoder. SaveToFileAVIF picks the
 * pixels to store and hands encode to the replace-file helper as the step that fills the stream.
 * encode collects the metadata, sets up encoder, picture and colour description, compresses,
 * attaches Exif and XMP to the compressed picture and then writes the container. libheif's objects
 * are held by owning pointers, so an exception at any step between releases them, and its error
 * codes become PelmoraError in check.
 */
#include "codecs/avif_writer.h"

#include "codecs/container_metadata.h"
#include "codecs/file_level_save.h"
#include "codecs/format_libraries.h"
#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace pelmora {

namespace {

constexpr int kAvifFileType = 25;
// AV1's frame size fields hold 16 bits.
constexpr int kMaxAvifSide = 65536;
// From this quality up the colour planes keep full resolution (4:4:4); below it they are halved in
// both directions (4:2:0). So 90 gives "444" and 89 gives "420".
constexpr int kFullColourQuality = 90;

// A unique_ptr whose deleter is one of libheif's C release functions. The deleter is a function
// pointer, so it has to be passed to the constructor along with the object.
template <typename T, auto Free> using Owned = std::unique_ptr<T, decltype(Free)>;

// Turns a libheif error into an exception, with `what` naming the step that failed. The message is
// copied into a string at once, so it does not depend on libheif's memory later.
void check(heif_error error, const char* what)
{
    if (error.code != heif_error_Ok)
        throw PelmoraError(ErrorCode::Codec, std::string(what) + ": " + error.message);
}

// libaom's multi-row threading gives the same bitstream for any thread count from 2 up, while
// one thread takes another path; never using one keeps files identical on every machine.
int encoderThreads()
{
    // hardware_concurrency may answer 0 when the count is unknown; the clamp makes that 2, and 16
    // becomes 8.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
}

Owned<heif_encoder, &heif_encoder_release> av1Encoder(heif_context* context, int quality)
{
    heif_encoder* raw = nullptr;
    check(heif_context_get_encoder_for_format(context, heif_compression_AV1, &raw),
        "no AV1 encoder is available");
    // Owned before the settings are made, so the encoder is released if one of them is refused and
    // check throws.
    Owned<heif_encoder, &heif_encoder_release> encoder(raw, &heif_encoder_release);
    check(heif_encoder_set_lossy_quality(encoder.get(), quality), "AV1 quality");
    check(heif_encoder_set_parameter_string(
              encoder.get(), "chroma", quality >= kFullColourQuality ? "444" : "420"),
        "AV1 chroma");
    check(heif_encoder_set_parameter_integer(encoder.get(), "threads", encoderThreads()),
        "AV1 threads");
    return encoder;
}

// Copies the bitmap into a new libheif picture with interleaved 8-bit channels. The alpha channel
// is a bitmap of its own with one byte per pixel, and its presence decides between four and three
// channels.
Owned<heif_image, &heif_image_release> rgbImage(const TIEBitmap& bitmap)
{
    const TIEBitmap* alpha = bitmap.AlphaChannelOrNull();
    heif_image* raw = nullptr;
    check(heif_image_create(bitmap.Width(), bitmap.Height(), heif_colorspace_RGB,
              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw),
        "AVIF picture");
    Owned<heif_image, &heif_image_release> image(raw, &heif_image_release);
    check(heif_image_add_plane(
              image.get(), heif_channel_interleaved, bitmap.Width(), bitmap.Height(), 8),
        "AVIF picture");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const size_t step = alpha ? 4 : 3;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* in = bitmap.ScanLine(y);
        // Rows are found through the stride libheif answers, which may be larger than width times
        // step because of padding.
        uint8_t* out = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < bitmap.Width(); ++x, in += 3, out += step) {
            // The bitmap stores blue, green, red and libheif expects red, green, blue, so the
            // outer two are swapped.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (alpha)
                out[3] = alpha->ScanLine(y)[x];
        }
    }
    return image;
}

// sRGB-style YCbCr (BT.601 matrix, full range). With an ICC profile, the profile describes the
// colours and the nclx box only how the YCbCr planes were made.
Owned<heif_color_profile_nclx, &heif_nclx_color_profile_free> nclxProfile(bool withIcc)
{
    Owned<heif_color_profile_nclx, &heif_nclx_color_profile_free> nclx(
        heif_nclx_color_profile_alloc(), &heif_nclx_color_profile_free);
    if (!nclx)
        throw PelmoraError(ErrorCode::TooLarge, "not enough memory for the AVIF colour profile");
    nclx->color_primaries
        = withIcc ? heif_color_primaries_unspecified : heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = withIcc ? heif_transfer_characteristic_unspecified
                                             : heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    return nclx;
}

// Called by libheif with pieces of the finished file. `userdata` is the pair that encode builds,
// since the callback has only one pointer to carry both the stream and the progress record.
heif_error writeToStream(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* target = static_cast<std::pair<TIEStream*, TProgressRec*>*>(userdata);
    SafeStreamWrite(*target->first, *target->second, data, size);
    return heif_error {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

void encode(
    const TIEBitmap& bitmap, TIOParamsVals& params, TIEStream& stream, TProgressRec& progress)
{
    // Refused here rather than by the encoder, whose failure path does not free all it took.
    if (bitmap.Width() > kMaxAvifSide || bitmap.Height() > kMaxAvifSide)
        throw PelmoraError(ErrorCode::Unsupported, "AVIF holds at most 65536 x 65536 pixels");
    const ContainerMetadata blocks
        = collectContainerMetadata(params, bitmap.Width(), bitmap.Height());
    // Declared before encoder, picture and handle. Locals are destroyed in reverse order, so the
    // context goes after everything that was made from it.
    Owned<heif_context, &heif_context_free> context(heif_context_alloc(), &heif_context_free);
    // The quality is forced into 1 to 100: 0 becomes 1 and 150 becomes 100.
    const auto encoder = av1Encoder(context.get(), std::clamp(params.AVIF_QUALITY, 1, 100));
    const auto image = rgbImage(bitmap);
    // Set on the picture before encoding, because the encoder takes the colour profile from there.
    if (!blocks.icc.empty())
        check(heif_image_set_raw_color_profile(
                  image.get(), "prof", blocks.icc.data(), blocks.icc.size()),
            "AVIF colour profile");
    const auto nclx = nclxProfile(!blocks.icc.empty());
    Owned<heif_encoding_options, &heif_encoding_options_free> options(
        heif_encoding_options_alloc(), &heif_encoding_options_free);
    // Asks for both colour boxes when there is an ICC profile, so that a reader finds the profile
    // as well as the matrix and range needed to turn YCbCr back into RGB.
    options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    // The options only borrow this pointer, so `nclx` has to live until the encode call has
    // returned.
    options->output_nclx_profile = nclx.get();
    // The pixels are stored as containerPixels gave them, and the container asks for no further
    // turn or mirroring.
    options->image_orientation = heif_orientation_normal;
    // Progress moves in fixed marks, 10 before the compression and 90 after it; nothing is
    // reported here while the encoder runs.
    progress.report(10);
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_encode_image(
              context.get(), image.get(), encoder.get(), options.get(), &rawHandle),
        "AV1 encoding failed");
    Owned<heif_image_handle, &heif_image_handle_release> handle(
        rawHandle, &heif_image_handle_release);
    progress.report(90);
    // Exif and XMP are attached through the handle, which exists only after encoding, and must be
    // in the context before it is written out. An empty block is left out altogether.
    if (!blocks.exif.empty())
        check(heif_context_add_exif_metadata(context.get(), handle.get(), blocks.exif.data(),
                  static_cast<int>(blocks.exif.size())),
            "AVIF Exif item");
    if (!blocks.xmp.empty())
        check(heif_context_add_XMP_metadata(context.get(), handle.get(), blocks.xmp.data(),
                  static_cast<int>(blocks.xmp.size())),
            "AVIF XMP item");
    // Lives on this stack frame, which is enough because heif_context_write uses it only during
    // the call.
    std::pair<TIEStream*, TProgressRec*> target {&stream, &progress};
    heif_writer writer {1, writeToStream};
    check(heif_context_write(context.get(), &writer, &target), "AVIF file");
    progress.report(100);
}

} // namespace

void SaveToFileAVIF(
    const std::string& path, const TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    // Storage for pixels that containerPixels may have to make. It is declared out here because
    // `source` may point into it and is used until the save is over.
    std::optional<TIEBitmap> copy;
    const TIEBitmap* source = &containerPixels(bitmap, params.EXIF_ORIENTATION, copy);
    SaveThroughReplaceFile(path, *source, progress,
        [&](TIEStream& stream, TProgressRec& rec) { encode(*source, params, stream, rec); });
    // Set only after the save has returned, so a save that throws leaves the former name and type
    // in place.
    params.FILENAME = path;
    params.FILETYPE = kAvifFileType;
}

} // namespace pelmora
