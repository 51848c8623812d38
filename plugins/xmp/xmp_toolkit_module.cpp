// libexiv2's XMP parser behind the table of xmp_toolkit_module.h: the program loads this module,
// and with it libexiv2 and its XML parser, only when it edits a packet.
#include "codecs/xmp_toolkit_module.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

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

// Whether the "about=" at `at` is the rdf:about attribute: written with its prefix, or bare
// after a blank, as early writers put it (about='uuid:...').
bool isAboutAttribute(const std::string& packet, size_t at)
{
    if (at >= 4 && packet.compare(at - 4, 4, "rdf:") == 0)
        return true;
    return at > 0
        && (packet[at - 1] == ' ' || packet[at - 1] == '\t' || packet[at - 1] == '\n'
            || packet[at - 1] == '\r');
}

// The packet's subject (rdf:about of its descriptions), which the toolkit's data model drops:
// the first rdf:about="..." or rdf:about='...' (or bare about=...) whose value holds no quote of
// either kind. The packet comes from the source file and may be of any length, so it is scanned
// by hand, in one pass and without recursion.
std::string aboutOf(const std::string& packet)
{
    static const std::string attribute = "about=";
    for (size_t at = packet.find(attribute); at != std::string::npos;
         at = packet.find(attribute, at + 1)) {
        if (!isAboutAttribute(packet, at))
            continue;
        const size_t open = at + attribute.size();
        if (open >= packet.size() || (packet[open] != '"' && packet[open] != '\''))
            continue;
        const size_t close = packet.find_first_of("\"'", open + 1);
        if (close != std::string::npos && packet[close] == packet[open])
            return packet.substr(open + 1, close - open - 1);
    }
    return std::string();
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

// `packet` changed by `edit`, under the toolkit's lock; a packet that cannot be read, or that
// `edit` refuses (false), comes back as it was.
template <typename Edit> std::string editPacket(const std::string& packet, Edit edit)
{
    std::lock_guard guard(xmpLock());
    prepareToolkit();
    try {
        Exiv2::XmpData data;
        if (!decode(data, packet) || !edit(data))
            return packet;
        return encode(data, packet);
    } catch (const Exiv2::AnyError&) {
        return packet;
    }
}

std::string setUserFields(const std::string& packet, const XmpUserFields& fields)
{
    return editPacket(packet, [&](Exiv2::XmpData& data) {
        setLangAlt(data, "Xmp.dc.rights", fields.copyright);
        if (!fields.author.empty())
            setArray(data, "Xmp.dc.creator", Exiv2::xmpSeq, {fields.author});
        setLangAlt(data, "Xmp.dc.title", fields.title);
        setLangAlt(data, "Xmp.dc.description", fields.subject);
        setArray(data, "Xmp.dc.subject", Exiv2::xmpBag, fields.keywords);
        setLangAlt(data, "Xmp.exif.UserComment", fields.comment);
        return true;
    });
}

void addValue(Exiv2::XmpData& data, const XmpPropertyValue& property)
{
    using Form = XmpPropertyValue::Form;
    if (property.values.empty())
        return;
    switch (property.form) {
    case Form::Text:
        replace(data, property.key.c_str(), Exiv2::XmpTextValue(property.values.front()));
        break;
    case Form::LangAlt:
        setLangAlt(data, property.key.c_str(), property.values.front());
        break;
    case Form::Bag:
        setArray(data, property.key.c_str(), Exiv2::xmpBag, property.values);
        break;
    case Form::Seq:
        setArray(data, property.key.c_str(), Exiv2::xmpSeq, property.values);
        break;
    }
}

std::string addMissing(const std::string& packet, const std::vector<XmpPropertyValue>& properties)
{
    return editPacket(packet, [&](Exiv2::XmpData& data) {
        for (const XmpPropertyValue& property : properties)
            if (data.findKey(Exiv2::XmpKey(property.key)) == data.end())
                addValue(data, property);
        return true;
    });
}

std::string mergeExtended(const std::string& packet, const std::vector<std::string>& extensions)
{
    return editPacket(packet, [&](Exiv2::XmpData& data) {
        for (const std::string& extension : extensions) {
            Exiv2::XmpData more;
            if (!decode(more, extension))
                return false;
            for (const Exiv2::Xmpdatum& datum : more)
                data.add(datum);
        }
        // Looked up by its text: making a key of a namespace the packet did not bring throws.
        for (auto it = data.begin(); it != data.end(); ++it)
            if (it->key() == "Xmp.xmpNote.HasExtendedXMP") {
                data.erase(it);
                break;
            }
        return true;
    });
}

// The text of one simple property, or false when the packet does not hold it.
bool simpleText(const Exiv2::XmpData& data, const char* key, std::string& text)
{
    auto it = data.findKey(Exiv2::XmpKey(key));
    if (it == data.end())
        return false;
    text = it->toString();
    return true;
}

bool readDecisions(const std::string& packet, XmpDecisionFields& out)
{
    std::lock_guard guard(xmpLock());
    prepareToolkit();
    try {
        Exiv2::XmpData data;
        if (packet.empty() || Exiv2::XmpParser::decode(data, packet) != 0)
            return false;
        XmpDecisionFields read;
        std::string rating;
        if (simpleText(data, "Xmp.xmp.Rating", rating)) {
            char* end = nullptr;
            const double value = std::strtod(rating.c_str(), &end);
            read.hasRating = end != rating.c_str();
            read.rating = read.hasRating ? static_cast<int>(value) : 0;
        }
        read.hasLabel = simpleText(data, "Xmp.xmp.Label", read.label);
        out = read;
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// Only the two properties change: every other one, foreign namespaces and an editor's history
// included, goes through the toolkit's model and comes out with the same meaning.
bool setDecisions(const std::string& packet, const XmpDecisionFields& fields, std::string& out)
{
    std::lock_guard guard(xmpLock());
    prepareToolkit();
    try {
        Exiv2::XmpData data;
        if (!decode(data, packet))
            return false;
        if (fields.hasRating)
            replace(data, "Xmp.xmp.Rating", Exiv2::XmpTextValue(std::to_string(fields.rating)));
        if (fields.hasLabel && !fields.label.empty())
            replace(data, "Xmp.xmp.Label", Exiv2::XmpTextValue(fields.label));
        else if (auto it = data.findKey(Exiv2::XmpKey("Xmp.xmp.Label"));
                 fields.hasLabel && it != data.end())
            data.erase(it);
        std::string encoded;
        if (Exiv2::XmpParser::encode(encoded, data) != 0)
            return false;
        out = withAbout(std::move(encoded), aboutOf(packet));
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

constexpr char kNoteNamespace[] = "http://ns.adobe.com/xmp/note/";
constexpr char kNoteKey[] = "Xmp.xmpNote.HasExtendedXMP";

// Serialised in compact form without padding, keeping the subject of `original`.
bool encodeCompact(
    const Exiv2::XmpData& data, const std::string& original, uint16_t flags, std::string& out)
{
    if (Exiv2::XmpParser::encode(out, data, Exiv2::XmpParser::useCompactFormat | flags, 0) != 0)
        return false;
    out = withAbout(std::move(out), aboutOf(original));
    return true;
}

// The top-level property a datum belongs to: "Xmp.xmpMM.History[2]/stEvt:action" is part of
// "Xmp.xmpMM.History".
std::string topLevelKey(const std::string& key)
{
    const size_t name = key.find('.', 4);
    return key.substr(0, key.find_first_of("[/", name == std::string::npos ? 0 : name));
}

// Top-level properties with a rough size each (their keys and values), largest first.
std::vector<std::pair<std::string, size_t>> propertiesBySize(const Exiv2::XmpData& data)
{
    std::map<std::string, size_t> sizes;
    for (const Exiv2::Xmpdatum& datum : data)
        sizes[topLevelKey(datum.key())] += datum.key().size() + datum.toString().size();
    std::vector<std::pair<std::string, size_t>> ordered(sizes.begin(), sizes.end());
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const auto& a, const auto& b) { return a.second > b.second; });
    return ordered;
}

void moveProperty(Exiv2::XmpData& from, Exiv2::XmpData& to, const std::string& property)
{
    for (auto it = from.begin(); it != from.end();) {
        if (topLevelKey(it->key()) == property) {
            to.add(*it);
            it = from.erase(it);
        } else {
            ++it;
        }
    }
}

void setNote(Exiv2::XmpData& data, const std::string& guid)
{
    if (Exiv2::XmpProperties::prefix(kNoteNamespace).empty())
        Exiv2::XmpProperties::registerNs(kNoteNamespace, "xmpNote");
    replace(data, kNoteKey, Exiv2::XmpTextValue(guid));
}

// Moves the largest properties out, as many at a time as the estimate says are needed, until
// the main packet is short enough; the estimate only saves serialisations, the real length
// decides.
bool splitInto(Exiv2::XmpData& data, const std::string& original, size_t mainLimit,
    std::string& main, std::string& extension)
{
    Exiv2::XmpData moved;
    auto properties = propertiesBySize(data);
    auto next = properties.begin();
    std::string trial;
    while (encodeCompact(data, original, 0, trial)) {
        if (trial.size() <= mainLimit) {
            if (!encodeCompact(moved, original, Exiv2::XmpParser::omitPacketWrapper, extension))
                return false;
            main = std::move(trial);
            return true;
        }
        if (next == properties.end())
            return false;
        for (size_t excess = trial.size() - mainLimit; excess > 0 && next != properties.end();
             ++next) {
            if (next->first == kNoteKey)
                continue;
            moveProperty(data, moved, next->first);
            excess -= std::min(excess, next->second);
        }
    }
    return false;
}

bool splitExtended(const std::string& packet, size_t mainLimit, const std::string& guid,
    std::string& main, std::string& extension)
{
    std::lock_guard guard(xmpLock());
    prepareToolkit();
    try {
        Exiv2::XmpData data;
        std::string compact;
        if (packet.empty() || !decode(data, packet) || !encodeCompact(data, packet, 0, compact))
            return false;
        if (compact.size() <= mainLimit) {
            main = std::move(compact);
            extension.clear();
            return true;
        }
        setNote(data, guid);
        return splitInto(data, packet, mainLimit, main, extension);
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

} // namespace

} // namespace pelmora

extern "C" __attribute__((visibility("default"))) const pelmora::XmpToolkitFunctions*
pelmora_xmp_toolkit_table(size_t size)
{
    static const pelmora::XmpToolkitFunctions table {sizeof(pelmora::XmpToolkitFunctions),
        pelmora::setUserFields, pelmora::mergeExtended, pelmora::addMissing, pelmora::readDecisions,
        pelmora::setDecisions, pelmora::splitExtended};
    return size == sizeof table ? &table : nullptr;
}
