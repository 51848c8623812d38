/*
 * Encodes a bitmap into WebP bytes in memory and writes them out in one piece. The save entry
 * first picks the pixels to store, then enters the replace-file step, whose callback runs the
 * encoder, adds the metadata chunks and streams the result. The progress record travels through
 * the encoder as its user pointer, so a stop request ends the encoding itself. The encoder's
 * picture and output buffer sit in small owners, so an exception on the way releases them.
 */
#include "codecs/webp_writer.h"

#include "codecs/container_metadata.h"
#include "codecs/file_level_save.h"
#include "codecs/format_libraries.h"
#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace pelmora {

namespace {

constexpr int kWebPFileType = 26;

const char* encoderReason(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "not enough memory for the WebP encoder";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "WebP holds at most 16383 x 16383 pixels";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "the picture is too detailed for one WebP partition; lower the quality";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the WebP file would exceed 4 GB";
    default:
        return "the WebP encoder failed";
    }
}

struct Picture {
    // The init call comes before any other use, so the destructor's free is valid even when no
    // pixels were imported.
    WebPPicture pic;
    Picture() { WebPPictureInit(&pic); }
    ~Picture() { WebPPictureFree(&pic); }
};

struct MemoryWriter {
    WebPMemoryWriter writer;
    MemoryWriter() { WebPMemoryWriterInit(&writer); }
    ~MemoryWriter() { WebPMemoryWriterClear(&writer); }
};

// The rows as libwebp imports them: B, G, R as the bitmap stores them, or B, G, R, A.
void importPixels(const TIEBitmap& bitmap, WebPPicture& pic)
{
    pic.width = bitmap.Width();
    pic.height = bitmap.Height();
    // Must be set before the import, which fills either the ARGB plane or the YUV planes according
    // to it.
    pic.use_argb = 1;
    const int stride = static_cast<int>(bitmap.RowLen());
    int ok = 0;
    if (const TIEBitmap* alpha = bitmap.AlphaChannelOrNull()) {
        const size_t width = static_cast<size_t>(bitmap.Width());
        // libwebp wants alpha interleaved, while the bitmap keeps it as a separate plane. For a
        // width of 5, the 15 bytes of B, G, R in a row become a packed row of 20 bytes, the stride
        // passed below.
        std::vector<uint8_t> bgra(width * 4 * static_cast<size_t>(bitmap.Height()));
        for (int y = 0; y < bitmap.Height(); ++y) {
            const uint8_t* in = bitmap.ScanLine(y);
            const uint8_t* a = alpha->ScanLine(y);
            uint8_t* out = bgra.data() + static_cast<size_t>(y) * width * 4;
            for (size_t x = 0; x < width; ++x, in += 3, out += 4) {
                std::copy(in, in + 3, out);
                out[3] = a[x];
            }
        }
        ok = WebPPictureImportBGRA(&pic, bgra.data(), static_cast<int>(width * 4));
    } else {
        // One call reads the whole picture from row 0 onward, so the rows must lie RowLen bytes
        // apart in one block, top row first.
        ok = WebPPictureImportBGR(&pic, bitmap.ScanLine(0), stride);
    }
    if (!ok)
        throw PelmoraError(ErrorCode::TooLarge, "not enough memory for the WebP picture");
}

// Called by libwebp during the encoding. Answering 0 makes WebPEncode fail with
// VP8_ENC_ERROR_USER_ABORT, which encode() turns into ErrorCode::Aborted.
int reportProgress(int percent, const WebPPicture* pic)
{
    auto* progress = static_cast<TProgressRec*>(pic->user_data);
    progress->report(percent);
    return progress->aborted() ? 0 : 1;
}

std::vector<uint8_t> encode(const TIEBitmap& bitmap, int quality, TProgressRec& progress)
{
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, static_cast<float>(quality)))
        throw PelmoraError(ErrorCode::Codec, "the WebP library does not match its headers");
    config.method = 4;
    Picture picture;
    importPixels(bitmap, picture.pic);
    MemoryWriter memory;
    // The encoder appends its output to `memory` through this pair, so `memory` has to outlive
    // WebPEncode.
    picture.pic.writer = WebPMemoryWrite;
    picture.pic.custom_ptr = &memory.writer;
    picture.pic.progress_hook = reportProgress;
    picture.pic.user_data = &progress;
    if (!WebPEncode(&config, &picture.pic)) {
        // Tested ahead of the other errors: a stop by the user is no encoder failure and keeps its
        // own code.
        if (picture.pic.error_code == VP8_ENC_ERROR_USER_ABORT)
            throw PelmoraError(ErrorCode::Aborted, "the save was stopped");
        const ErrorCode code = picture.pic.error_code == VP8_ENC_ERROR_BAD_DIMENSION
            ? ErrorCode::Unsupported
            : ErrorCode::Codec;
        throw PelmoraError(code, encoderReason(picture.pic.error_code));
    }
    // Copies the bytes out before MemoryWriter's destructor frees its buffer.
    return {memory.writer.mem, memory.writer.mem + memory.writer.size};
}

// The plain bitstream becomes an extended file with the metadata chunks.
std::vector<uint8_t> withChunks(std::vector<uint8_t> bitstream, const ContainerMetadata& blocks)
{
    if (blocks.exif.empty() && blocks.xmp.empty() && blocks.icc.empty())
        return bitstream;
    std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxNew(), &WebPMuxDelete);
    auto data = [](const auto& bytes) {
        return WebPData {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    };
    // The final 0 in the mux calls means that no data is copied. The mux keeps pointing into
    // `bitstream` and `blocks`, so both must stay unchanged until WebPMuxAssemble is done.
    const WebPData image = data(bitstream);
    bool ok = mux && WebPMuxSetImage(mux.get(), &image, 0) == WEBP_MUX_OK;
    const std::pair<const char*, WebPData> chunks[]
        = {{"ICCP", data(blocks.icc)}, {"EXIF", data(blocks.exif)}, {"XMP ", data(blocks.xmp)}};
    // `ok` carries the first failure through the loop, and later chunks are then skipped. An empty
    // block adds no chunk. A chunk name needs four characters, hence the space in "XMP ".
    for (const auto& [fourcc, chunk] : chunks)
        if (ok && chunk.size > 0)
            ok = WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) == WEBP_MUX_OK;
    WebPData assembled {nullptr, 0};
    if (!ok || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        throw PelmoraError(ErrorCode::Codec, "the WebP metadata chunks could not be assembled");
    std::vector<uint8_t> file(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return file;
}

} // namespace

void SaveToFileWebP(
    const std::string& path, const TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress)
{
    std::optional<TIEBitmap> copy;
    // `source` may lead to `copy`, which therefore lives in this scope until the save ends. Sizes
    // are taken from `source` below because a quarter turn swaps them: 4000 x 3000 becomes 3000 x
    // 4000.
    const TIEBitmap* source = &containerPixels(bitmap, params.EXIF_ORIENTATION, copy);
    SaveThroughReplaceFile(path, *source, progress, [&](TIEStream& stream, TProgressRec& rec) {
        const int quality = std::clamp(params.WEBP_QUALITY, 1, 100);
        const std::vector<uint8_t> file = withChunks(encode(*source, quality, rec),
            collectContainerMetadata(params, source->Width(), source->Height()));
        SafeStreamWrite(stream, rec, file.data(), file.size());
    });
    // Reached when the save did not throw, so a failed one leaves the record's name and type as
    // they were.
    params.FILENAME = path;
    params.FILETYPE = kWebPFileType;
}

} // namespace pelmora
