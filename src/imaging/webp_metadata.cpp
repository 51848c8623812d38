/*
 * Copies the EXIF, XMP and ICC chunks out of a WebP file held in memory through libwebp's demuxer;
 * a file that does not demux gives empty metadata, and a missing chunk leaves its member empty.
 */
#include "codecs/format_libraries.h"
#include "imaging/embedded_metadata.h"

#include <memory>

namespace pelmora {

namespace {

std::vector<uint8_t> chunk(WebPDemuxer* demux, const char* fourcc)
{
    WebPChunkIterator it;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &it))
        return {};
    // The iterator's bytes belong to the demuxer, so they are copied before the release.
    std::vector<uint8_t> bytes(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

} // namespace

TIEEmbeddedMetadata IEReadWebPMetadata(const std::vector<uint8_t>& file)
{
    TIEEmbeddedMetadata metadata;
    const WebPData data {file.data(), file.size()};
    std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(
        WebPDemux(&data), &WebPDemuxDelete);
    if (!demux)
        return metadata;
    metadata.exif = chunk(demux.get(), "EXIF");
    const std::vector<uint8_t> xmp = chunk(demux.get(), "XMP ");
    metadata.xmp.assign(xmp.begin(), xmp.end());
    metadata.icc = chunk(demux.get(), "ICCP");
    return metadata;
}

} // namespace pelmora
