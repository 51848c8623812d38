#pragma once

#include "rawlib/rawlib_host.h"
#include "rawlib/rawlib_image.h"

#include <libraw_types.h>

#include <memory>
#include <string>

namespace rawlib {

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const;
};

// The outcome of one read: the picture (empty for a parameters-only read, which still gives
// the size) or LibRaw's reason for refusing the file.
struct DecodeResult {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    // The rows are in one of these: the developed picture as LibRaw made it (R, G, B, no
    // padding), or a picture of our own (the preview).
    std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter> developed;
    bool delivered = false;   // written into the host's destination instead
    bool srgb = false;        // developed into sRGB (a camera preview's colours are its own)
    bool sixteenBits = false; // the rows hold 16-bit samples (a development, never a preview)
    // The exponent of the plain power curve the development was encoded with, or 0 for the sRGB
    // curve.
    double toneExponent = 0.0;
    RgbImage image;

    uint8_t* rows();
};

// Where the host offered to take a full development: one buffer for each depth, or none.
struct Destinations {
    const IEX_Destination* rgb24 = nullptr;
    const IEX_Destination* rgb48 = nullptr;
};

// Develops the file behind the host's callbacks with the options found in the host's record.
// Never throws.
// A full development goes into the host's destination of its depth when it offered one and the
// picture fits.
DecodeResult decodeRaw(
    const HostCallbacks& host, bool parametersOnly, const Destinations& destinations = {});

// Answers whether LibRaw recognises the file; `error` receives the reason when it does not.
bool probeRaw(const HostCallbacks& host, std::string& error);

} // namespace rawlib
