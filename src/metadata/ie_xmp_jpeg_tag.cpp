#include "metadata/ie_xmp_jpeg_tag.h"

#include "core/checked_size.h"
#include "metadata/ie_marker_list.h"

#include <cstring>
#include <regex>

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

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string announcedGuid(const std::string& packet)
{
    static const std::regex note(R"(HasExtendedXMP\s*(?:=\s*["']|>)\s*([0-9A-Fa-f]{32}))");
    std::smatch match;
    return std::regex_search(packet, match, note) ? match[1].str() : std::string();
}

} // namespace

std::vector<uint8_t> IESaveXMPToJpegTag(const std::string& packet)
{
    std::string text(kXmpNamespace);
    text.push_back('\0');
    text += packet;
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool IEFindXMPFromJpegTag(const uint8_t* data, size_t length)
{
    return data != nullptr && length >= kIdLength
        && std::memcmp(data, kXmpNamespace, kIdLength) == 0;
}

std::string IEExtendedXMPFromJpegTags(const TIEMarkerList& markers, const std::string& packet)
{
    const std::string guid = announcedGuid(packet);
    if (guid.empty())
        return {};
    std::string whole;
    uint64_t filled = 0;
    for (int i = 0; i < markers.GetCount(); ++i) {
        const uint8_t* data = markers.GetMarkerData(i);
        const size_t length = markers.GetMarkerLength(i);
        if (markers.GetMarkerType(i) != kApp1 || length <= kExtensionHeader
            || std::memcmp(data, kExtensionNamespace, sizeof kExtensionNamespace) != 0
            || std::memcmp(data + sizeof kExtensionNamespace, guid.data(), kGuidLength) != 0)
            continue;
        const uint8_t* numbers = data + sizeof kExtensionNamespace + kGuidLength;
        const uint32_t total = be32(numbers);
        const uint32_t offset = be32(numbers + 4);
        const size_t part = length - kExtensionHeader;
        if (total > kMaxExtensionBytes || (!whole.empty() && whole.size() != total)
            || !rangeInside(offset, part, total))
            return {};
        whole.resize(total);
        std::memcpy(whole.data() + offset, data + kExtensionHeader, part);
        filled += part;
    }
    return !whole.empty() && filled == whole.size() ? whole : std::string();
}

} // namespace pelmora
