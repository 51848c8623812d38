#pragma once

#include "codecs/xmp_toolkit_module.h"
#include "metadata/user_description.h"

#include <string>
#include <vector>

namespace pelmora {

class TIOParamsVals;

// `packet` with the user's fields set: dc:rights, dc:creator, dc:title, dc:description,
// dc:subject (a bag of the keywords) and exif:UserComment, each replacing what the packet said;
// every other property stays. An empty packet gets a new one. Fields left empty change
// nothing, and when all are empty the packet is answered unchanged. A packet that is no
// readable XMP is answered unchanged too: it is the source's data, and a new packet in its
// place would lose it.
std::string SetXmpUserDescription(const std::string& packet, const UserDescription& fields);

// The main packet with the properties of its extension packets (the parts of "extended XMP"
// that JPEG files spread over further APP1 segments) merged in, and the note that pointed at
// them removed: one packet, for containers that have no size limit. Answers `packet` unchanged
// when there are no extensions or a packet cannot be read.
std::string MergeExtendedXmp(const std::string& packet, const std::vector<std::string>& extensions);

// The record's XMP packet whole, for containers that have room for it: XMP_INFO with what a
// JPEG source had to put into extension blocks merged in.
std::string WholeXmpPacket(const TIOParamsVals& params);

// `packet` with each of `properties` the packet does not hold yet added (an empty packet gets a
// new one); the properties it holds keep their values. Answers `packet` unchanged when there is
// nothing to add or it cannot be read.
std::string AddMissingXmpProperties(
    const std::string& packet, const std::vector<XmpPropertyValue>& properties);

} // namespace pelmora
