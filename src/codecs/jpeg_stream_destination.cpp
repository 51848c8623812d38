/*
 * Supplies the three destination callbacks through which libjpeg hands over its compressed bytes.
 * The library fills the buffer through the pointer and count in pub, full buffers go to the stream
 * one by one, and the remainder follows when compression finishes.
 */
#include "codecs/jpeg_stream_destination.h"

#include "core/safe_stream_write.h"

namespace pelmora {

namespace {

JpegStreamDestination& self(j_compress_ptr cinfo)
{
    return *reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo)
{
    JpegStreamDestination& dest = self(cinfo);
    dest.buffer.resize(JpegStreamDestination::kBufferSize);
    dest.pub.next_output_byte = dest.buffer.data();
    dest.pub.free_in_buffer = dest.buffer.size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegStreamDestination& dest = self(cinfo);
    // The whole buffer is written whatever free_in_buffer says, as the library's contract for this
    // callback requires.
    SafeStreamWrite(*dest.stream, *dest.progress, dest.buffer.data(), dest.buffer.size());
    dest.pub.next_output_byte = dest.buffer.data();
    dest.pub.free_in_buffer = dest.buffer.size();
    // FALSE would ask the library to suspend.
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JpegStreamDestination& dest = self(cinfo);
    // With 65000 bytes still free of 65536, the last 536 are written.
    const size_t used = dest.buffer.size() - dest.pub.free_in_buffer;
    SafeStreamWrite(*dest.stream, *dest.progress, dest.buffer.data(), used);
}

} // namespace

void AttachJpegStreamDestination(jpeg_compress_struct& cinfo, JpegStreamDestination& dest,
    TIEStream& stream, TProgressRec& progress)
{
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    dest.stream = &stream;
    dest.progress = &progress;
    cinfo.dest = &dest.pub;
}

} // namespace pelmora
