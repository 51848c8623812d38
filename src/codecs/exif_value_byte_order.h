#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

// The value of a tag of `type`, held in the byte order `valueBigEndian` says, in the other byte
// order: every number of the type turned around. A few UNDEFINED tags of the standard hold
// numbers or UCS-2 text in the byte order of their structure (CFAPattern, OECF,
// SpatialFrequencyResponse, DeviceSettingDescription, a UserComment, GPSProcessingMethod or
// GPSAreaInformation in the "UNICODE" code); `tag` and `gpsDirectory` select those, and their
// inner numbers are turned around as well. Values of other types stay as they are.
std::vector<uint8_t> ExifValueTurned(uint16_t tag, bool gpsDirectory, uint16_t type,
    std::span<const uint8_t> value, bool valueBigEndian);

} // namespace pelmora
