#pragma once

// Internal to the JPEG writer: the library's error hooks. Library errors leave through a C++
// exception thrown from error_exit; the library is built with unwind tables, so the exception
// crosses its frames safely, and everything it allocated is released by jpeg_destroy_compress
// in the owner's destructor.

#include "core/progress_rec.h"

#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <type_traits>

namespace pelmora {

// The library's message for the error or warning last raised on `err`, with every printf
// placeholder replaced by "?".
std::string JpegMessageText(const jpeg_error_mgr& err);

// Thrown instead of EIEJpegException for the one error that only stops the save: finishing
// with rows still missing. The abort flag is already set when it is thrown.
struct JpegTooFewScanlines { };

// Error hooks bound to one compression: errors set the abort flag and throw (EIEJpegException,
// or JpegTooFewScanlines); warnings are only counted in `pub.num_warnings`.
struct JpegErrorManager {
    jpeg_error_mgr pub {};
    TProgressRec* progress = nullptr;
};

// The library hands back &pub; that is the address of the whole object only for this layout.
static_assert(std::is_standard_layout_v<JpegErrorManager>);

// Fills `manager` and answers the pointer to hand to the library as cinfo.err.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, TProgressRec& progress);

} // namespace pelmora
