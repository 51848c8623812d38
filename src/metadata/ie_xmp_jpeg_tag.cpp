#include "metadata/ie_xmp_jpeg_tag.h"

#include <cstring>

namespace pelmora {

namespace {

constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kIdLength = sizeof kXmpNamespace; // the terminating zero belongs to it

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

} // namespace pelmora
