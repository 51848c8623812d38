/*
 * Builds and recognises the JPEG APP1 payloads that carry XMP: the main packet behind its
 * identifier, and an extension packet split over several segments. The main packet announces the
 * extension by a 32-digit GUID. Reading therefore starts from the main packet: its GUID selects
 * the matching segments of the marker list, and the offset in each says where its bytes belong.
 * The functions keep no state between calls, and the payloads leave out the marker code and
 * segment length.
 */
#include "metadata/ie_xmp_jpeg_tag.h"

#include "core/checked_size.h"
#include "core/pelmora_error.h"
#include "metadata/ie_marker_list.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kIdLength = sizeof kXmpNamespace; // the terminating zero belongs to it
constexpr char kExtensionNamespace[] = "http://ns.adobe.com/xmp/extension/";
constexpr size_t kGuidLength = 32;
// Identifier with its zero byte, GUID, full length and offset of this part (32 bits each).
constexpr size_t kExtensionHeader = sizeof kExtensionNamespace + kGuidLength + 8;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint32_t kMaxExtensionBytes = 64u << 20;

// The bytes are widened before the shift, as a top byte of 0x80 or more would not fit a signed int
// when shifted by 24.
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void putBe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

std::vector<uint8_t> IESaveXMPToJpegTag(const std::string& packet)
{
    std::string text(kXmpNamespace);
    // Appended separately because building the string from the literal stops at its zero, which
    // IEFindXMPFromJpegTag compares as part of the identifier.
    text.push_back('\0');
    text += packet;
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool IEFindXMPFromJpegTag(const uint8_t* data, size_t length)
{
    return data != nullptr && length >= kIdLength
        && std::memcmp(data, kXmpNamespace, kIdLength) == 0;
}

// Read by hand: the packet comes from the file and may be of any length.
std::string IEAnnouncedExtendedXMPGuid(const std::string& packet)
{
    static const std::string note = "HasExtendedXMP";
    // The name may be followed by = and a quoted value (attribute form) or by > and the text
    // (element form). An occurrence that fits neither, or has no 32 hex digits after it, is passed
    // over and the search resumes one character further on.
    for (size_t at = packet.find(note); at != std::string::npos; at = packet.find(note, at + 1)) {
        size_t i = packet.find_first_not_of(" \t\r\n", at + note.size());
        if (i == std::string::npos)
            break;
        if (packet[i] == '=') {
            i = packet.find_first_not_of(" \t\r\n", i + 1);
            if (i == std::string::npos || (packet[i] != '"' && packet[i] != '\''))
                continue;
        } else if (packet[i] != '>') {
            continue;
        }
        i = packet.find_first_not_of(" \t\r\n", i + 1);
        if (i == std::string::npos || packet.size() - i < kGuidLength)
            continue;
        const std::string guid = packet.substr(i, kGuidLength);
        if (std::all_of(guid.begin(), guid.end(), isHexDigit))
            return guid;
    }
    return std::string();
}

bool IEIsExtendedXMPJpegTag(const uint8_t* data, size_t length)
{
    // Strictly longer than the header, so a segment without any extension bytes does not count.
    return data != nullptr && length > kExtensionHeader
        && std::memcmp(data, kExtensionNamespace, sizeof kExtensionNamespace) == 0;
}

std::vector<std::vector<uint8_t>> IESaveExtendedXMPToJpegTags(
    const std::string& extension, const std::string& guid, size_t maxBlock)
{
    enforce(guid.size() == kGuidLength && maxBlock > kExtensionHeader
            && extension.size() <= kMaxExtensionBytes,
        ErrorCode::InvalidArgument, "an extension packet cannot be split into JPEG segments");
    // The header takes 35 + 32 + 8 = 75 bytes of each block. With maxBlock 65533 a part holds
    // 65458 bytes, so 100000 bytes make two blocks, at offsets 0 and 65458, the second with 34542
    // bytes. An empty extension makes none.
    const size_t partSize = maxBlock - kExtensionHeader;
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t offset = 0; offset < extension.size(); offset += partSize) {
        std::vector<uint8_t> block(
            kExtensionNamespace, kExtensionNamespace + sizeof kExtensionNamespace);
        block.insert(block.end(), guid.begin(), guid.end());
        putBe32(block, static_cast<uint32_t>(extension.size()));
        putBe32(block, static_cast<uint32_t>(offset));
        const size_t part = std::min(partSize, extension.size() - offset);
        block.insert(block.end(), extension.begin() + offset, extension.begin() + offset + part);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string IEExtendedXMPFromJpegTags(const TIEMarkerList& markers, const std::string& packet)
{
    const std::string guid = IEAnnouncedExtendedXMPGuid(packet);
    if (guid.empty())
        return {};
    std::string whole;
    uint64_t filled = 0;
    for (int i = 0; i < markers.GetCount(); ++i) {
        const uint8_t* data = markers.GetMarkerData(i);
        const size_t length = markers.GetMarkerLength(i);
        // The length test comes first, so the comparisons stay inside the segment. The GUID is
        // compared byte for byte, so the case of its letters matters.
        if (markers.GetMarkerType(i) != kApp1 || length <= kExtensionHeader
            || std::memcmp(data, kExtensionNamespace, sizeof kExtensionNamespace) != 0
            || std::memcmp(data + sizeof kExtensionNamespace, guid.data(), kGuidLength) != 0)
            continue;
        const uint8_t* numbers = data + sizeof kExtensionNamespace + kGuidLength;
        const uint32_t total = be32(numbers);
        const uint32_t offset = be32(numbers + 4);
        const size_t part = length - kExtensionHeader;
        // The total comes from the file, so it is limited before it sizes the buffer. Later parts
        // must repeat the total of the first, and each part must lie inside it; one that breaks
        // this drops the whole extension.
        if (total > kMaxExtensionBytes || (!whole.empty() && whole.size() != total)
            || !rangeInside(offset, part, total))
            return {};
        // Allocates at the first part and changes nothing afterwards, as the totals are equal.
        // Parts can thus arrive in any order.
        whole.resize(total);
        std::memcpy(whole.data() + offset, data + kExtensionHeader, part);
        filled += part;
    }
    // The copied bytes must add up to the total: a single part of 60 bytes out of 100 gives an
    // empty string, as does finding no part.
    return !whole.empty() && filled == whole.size() ? whole : std::string();
}

} // namespace pelmora
