#pragma once

// Internal to the JPEG writer: the library's output goes through a 64 KB buffer into a
// TIEStream. A short write raises the abort flag; the library is always told the write went
// through, and the writer stops feeding rows at its next poll of the flag.

#include "core/ie_stream.h"
#include "core/progress_rec.h"

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <type_traits>
#include <vector>

namespace pelmora {

struct JpegStreamDestination {
    static constexpr size_t kBufferSize = 65536;

    jpeg_destination_mgr pub {};
    TIEStream* stream = nullptr;
    TProgressRec* progress = nullptr;
    std::vector<uint8_t> buffer; // owned here, so it is released on every path
};

// The library hands back &pub; that is the address of the whole object only for this layout.
static_assert(std::is_standard_layout_v<JpegStreamDestination>);

// Binds `dest` to the stream and installs it as cinfo.dest.
void AttachJpegStreamDestination(jpeg_compress_struct& cinfo, JpegStreamDestination& dest,
    TIEStream& stream, TProgressRec& progress);

} // namespace pelmora
