#pragma once

#include <string>

namespace pelmora {

class TIEIPTCInfoList;

// `packet` with the IPTC records' values added as the XMP properties that stand for them
// (dc:title, dc:subject, dc:creator, dc:rights, dc:description, photoshop:Headline, City,
// Credit ... by the Metadata Working Group's mapping), for containers that hold XMP but no IPTC.
// A property the packet already has keeps its value; a packet that cannot be read, or records
// with nothing to map, leave the packet as it was.
std::string XmpWithIptcValues(const std::string& packet, const TIEIPTCInfoList& iptc);

} // namespace pelmora
