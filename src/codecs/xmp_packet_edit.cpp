#include "codecs/xmp_packet_edit.h"

#include "metadata/ie_xmp_jpeg_tag.h"
#include "metadata/io_params_vals.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <regex>

namespace pelmora {

namespace {

// The XMP toolkit behind the parser keeps global state (its namespace registry); every use
// goes through this lock, and the first one sets it up. The namespaces a packet brings are
// registered for good, so the toolkit is taken down when the program ends, freeing them.
std::mutex& xmpLock()
{
    static std::mutex lock;
    return lock;
}

void prepareToolkit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        std::atexit([] { Exiv2::XmpParser::terminate(); });
    });
}

// The packet's subject (rdf:about of its descriptions), which the toolkit's data model drops.
std::string aboutOf(const std::string& packet)
{
    static const std::regex about(R"(rdf:about=(["'])([^"']*)\1)");
    std::smatch match;
    return std::regex_search(packet, match, about) ? match[2].str() : std::string();
}

std::string withAbout(std::string packet, const std::string& about)
{
    if (about.empty())
        return packet;
    static const std::string empty = "rdf:about=\"\"";
    const std::string named = "rdf:about=\"" + about + "\"";
    for (size_t at = packet.find(empty); at != std::string::npos;
         at = packet.find(empty, at + named.size()))
        packet.replace(at, empty.size(), named);
    return packet;
}

// Serialises `data`, keeping the subject of `original`; answers `original` when that fails.
std::string encode(const Exiv2::XmpData& data, const std::string& original)
{
    std::string out;
    if (Exiv2::XmpParser::encode(out, data) != 0)
        return original;
    return withAbout(std::move(out), aboutOf(original));
}

bool decode(Exiv2::XmpData& data, const std::string& packet)
{
    return packet.empty() || Exiv2::XmpParser::decode(data, packet) == 0;
}

void replace(Exiv2::XmpData& data, const char* key, const Exiv2::Value& value)
{
    const Exiv2::XmpKey xmpKey(key);
    auto it = data.findKey(xmpKey);
    if (it != data.end())
        data.erase(it);
    data.add(xmpKey, &value);
}

void setLangAlt(Exiv2::XmpData& data, const char* key, const std::string& text)
{
    if (text.empty())
        return;
    Exiv2::LangAltValue value;
    value.value_["x-default"] = text;
    replace(data, key, value);
}

void setArray(Exiv2::XmpData& data, const char* key, Exiv2::TypeId type,
    const std::vector<std::string>& items)
{
    if (items.empty())
        return;
    Exiv2::XmpArrayValue value(type);
    for (const std::string& item : items)
        value.read(item);
    replace(data, key, value);
}

} // namespace

std::string SetXmpUserDescription(const std::string& packet, const UserDescription& fields)
{
    if (fields.empty())
        return packet;
    std::lock_guard guard(xmpLock());
    prepareToolkit();
    try {
        Exiv2::XmpData data;
        if (!decode(data, packet))
            return packet;
        setLangAlt(data, "Xmp.dc.rights", fields.copyright);
        if (!fields.author.empty())
            setArray(data, "Xmp.dc.creator", Exiv2::xmpSeq, {fields.author});
        setLangAlt(data, "Xmp.dc.title", fields.title);
        setLangAlt(data, "Xmp.dc.description", fields.subject);
        setArray(data, "Xmp.dc.subject", Exiv2::xmpBag, SplitKeywords(fields.keywords));
        setLangAlt(data, "Xmp.exif.UserComment", fields.comment);
        return encode(data, packet);
    } catch (const Exiv2::AnyError&) {
        return packet;
    }
}

std::string MergeExtendedXmp(const std::string& packet, const std::vector<std::string>& extensions)
{
    if (extensions.empty() || packet.empty())
        return packet;
    std::lock_guard guard(xmpLock());
    prepareToolkit();
    try {
        Exiv2::XmpData data;
        if (!decode(data, packet))
            return packet;
        for (const std::string& extension : extensions) {
            Exiv2::XmpData more;
            if (!decode(more, extension))
                return packet;
            for (const Exiv2::Xmpdatum& datum : more)
                data.add(datum);
        }
        auto note = data.findKey(Exiv2::XmpKey("Xmp.xmpNote.HasExtendedXMP"));
        if (note != data.end())
            data.erase(note);
        return encode(data, packet);
    } catch (const Exiv2::AnyError&) {
        return packet;
    }
}

std::string WholeXmpPacket(const TIOParamsVals& params)
{
    const std::string extension
        = IEExtendedXMPFromJpegTags(params.JPEG_SavedMarkers, params.XMP_INFO);
    return extension.empty() ? params.XMP_INFO : MergeExtendedXmp(params.XMP_INFO, {extension});
}

} // namespace pelmora
