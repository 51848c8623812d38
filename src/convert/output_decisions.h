#pragma once

#include <string>

namespace pelmora {

class TIOParamsVals;

// The stars and label of `source`'s sidecar set in the record's XMP packet, so that the
// converted file carries them; nothing changes when the source has no sidecar or it cannot be
// read (the conversion goes on). A rating the camera wrote is already in the carried metadata.
void applySidecarDecisions(TIOParamsVals& params, const std::string& source);

} // namespace pelmora
