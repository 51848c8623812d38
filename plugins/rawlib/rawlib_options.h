#pragma once

#include "rawlib/rawlib_host.h"

namespace rawlib {

// The development choices, pulled from the host's record by key before every read.
struct RawOptions {
    bool halfSize = false;         // RAW_HALFSIZE
    double gamma = 0.6;            // RAW_GAMMA: exponent of the output transfer curve
    double bright = 1.0;           // RAW_BRIGHT
    double redScale = 1.0;         // RAW_REDSCALE
    double blueScale = 1.0;        // RAW_BLUESCALE
    bool quickInterpolate = true;  // RAW_QUICKINTERPOLATE
    bool useAutoWB = false;        // RAW_USEAUTOWB
    bool useCameraWB = false;      // RAW_USECAMERAWB
    bool fourColorRGB = false;     // RAW_FOURCOLORRGB
    bool getExifThumbnail = false; // RAW_GETEXIFTHUMBNAIL
    bool autoAdjustColors = false; // RAW_AUTOADJUSTCOLORS
    bool sixteenBits = false;      // ISNATIVEPIXELFORMAT: develop at the sensor's depth
    // RAW_PREVIEWLEASTSIDE, asked by a view for its own size: the embedded preview is reduced
    // while decoding no further than this on its longer side, and a preview smaller than both
    // this and a half-size development is passed over for that development. 0 when not asked:
    // thumbnail-sized, whatever the preview.
    double previewLeastSide = 0;
    // LibRaw's interpolation quality code (RAW_DEMOSAIC by name), or -1: quickInterpolate
    // decides.
    int demosaic = -1;
    int highlight = 0;          // LibRaw's highlight mode (RAW_HIGHLIGHTS by name)
    double denoise = 0.0;       // RAW_DENOISE: wavelet threshold
    int fbdd = 0;               // RAW_FBDD: 0..2
    double exposure = 0.0;      // RAW_EXPOSURE: EV
    double wbTemperature = 0.0; // RAW_WBTEMPERATURE: kelvin, 0 = none
    double wbTint = 1.0;        // RAW_WBTINT
    bool accurateTone = false;  // RAW_TONE "accurate": sRGB curve, no auto brightening

    // Missing, unknown or unparsable keys keep the defaults above; out-of-range numbers are
    // brought back into a range LibRaw handles.
    static RawOptions fromHost(const HostCallbacks& host);
};

} // namespace rawlib
