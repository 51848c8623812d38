#include "codecs/xmp_jpeg_packaging.h"

#include "codecs/md5_digest.h"
#include "codecs/xmp_toolkit_module.h"
#include "core/pelmora_error.h"
#include "metadata/ie_xmp_jpeg_tag.h"

namespace pelmora {

namespace {

// The XMP identifier and its zero byte before the packet in the main block.
constexpr size_t kMainIdLength = sizeof "http://ns.adobe.com/xap/1.0/";
// Stands for the digest until the extension it names is known; same length as a digest.
constexpr char kGuidStandIn[] = "00000000000000000000000000000000";

std::string tooLong(const std::string& packet, const char* why)
{
    return "the XMP packet (" + std::to_string(packet.size())
        + " bytes) is too long for a JPEG segment and " + why;
}

// The stand-in is replaced where the note holds it, so a value of the same text elsewhere in
// the packet stays as it was.
void nameExtension(std::string& main, const std::string& guid)
{
    const size_t note = main.find("HasExtendedXMP");
    const size_t at = note == std::string::npos ? note : main.find(kGuidStandIn, note);
    enforce(at != std::string::npos, ErrorCode::TooLarge,
        "the XMP toolkit did not name the extension packet");
    main.replace(at, guid.size(), guid);
}

} // namespace

JpegXmpBlocks PackageXmpForJpeg(const std::string& packet)
{
    JpegXmpBlocks blocks;
    blocks.main = IESaveXMPToJpegTag(packet);
    if (blocks.main.size() <= kMaxJpegSegmentData)
        return blocks;
    std::string main;
    std::string extension;
    enforce(XmpToolkit().splitExtended(
                packet, kMaxJpegSegmentData - kMainIdLength, kGuidStandIn, main, extension),
        ErrorCode::TooLarge, tooLong(packet, "cannot be split into extended XMP"));
    if (!extension.empty()) {
        const std::string guid = Md5HexDigest(extension);
        nameExtension(main, guid);
        blocks.extension = IESaveExtendedXMPToJpegTags(extension, guid, kMaxJpegSegmentData);
    }
    blocks.main = IESaveXMPToJpegTag(main);
    return blocks;
}

} // namespace pelmora
