/*
 * Collects the IPTC values that have an XMP counterpart and hands them to AddMissingXmpProperties
 * as one list. The table drives the work: for each row the IPTC items are searched for its
 * dataset, and rows without usable text add nothing. Date and time are joined into one property
 * outside the table, since they come from two datasets.
 */
#include "codecs/iptc_in_xmp.h"

#include "codecs/xmp_packet_edit.h"
#include "metadata/ie_iptc_info_list.h"
#include "metadata/user_description.h"

#include <cstdint>

namespace pelmora {

namespace {

using Form = XmpPropertyValue::Form;

constexpr uint8_t kApplication = 2;
constexpr uint8_t kDateCreated = 55;
constexpr uint8_t kTimeCreated = 60;

struct Mapping {
    uint8_t dataset;
    const char* key;
    Form form;
};

// The order of the rows is the order in which the properties are handed over.
constexpr Mapping kMappings[] = {
    {5, "Xmp.dc.title", Form::LangAlt},
    {10, "Xmp.photoshop.Urgency", Form::Text},
    {15, "Xmp.photoshop.Category", Form::Text},
    {20, "Xmp.photoshop.SupplementalCategories", Form::Bag},
    {25, "Xmp.dc.subject", Form::Bag},
    {40, "Xmp.photoshop.Instructions", Form::Text},
    {80, "Xmp.dc.creator", Form::Seq},
    {85, "Xmp.photoshop.AuthorsPosition", Form::Text},
    {90, "Xmp.photoshop.City", Form::Text},
    {92, "Xmp.iptc.Location", Form::Text},
    {95, "Xmp.photoshop.State", Form::Text},
    {100, "Xmp.iptc.CountryCode", Form::Text},
    {101, "Xmp.photoshop.Country", Form::Text},
    {103, "Xmp.photoshop.TransmissionReference", Form::Text},
    {105, "Xmp.photoshop.Headline", Form::Text},
    {110, "Xmp.photoshop.Credit", Form::Text},
    {115, "Xmp.photoshop.Source", Form::Text},
    {116, "Xmp.dc.rights", Form::LangAlt},
    {120, "Xmp.dc.description", Form::LangAlt},
    {122, "Xmp.photoshop.CaptionWriter", Form::Text},
};

// Keeps the items' order and strips trailing NULs and spaces. A value that is empty after that is
// dropped, so callers can take the first element as the first one with text.
std::vector<std::string> texts(const TIEIPTCInfoList& iptc, uint8_t dataset)
{
    std::vector<std::string> values;
    for (const auto& item : iptc.Items())
        if (item.record == kApplication && item.dataset == dataset) {
            std::string text = IptcTextAsUtf8(item.data);
            while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
                text.pop_back();
            if (!text.empty())
                values.push_back(std::move(text));
        }
    return values;
}

// DateCreated (CCYYMMDD) and TimeCreated (HHMMSS+HHMM) as one XMP date; empty when the date is
// not eight digits.
std::string dateCreated(const TIEIPTCInfoList& iptc)
{
    const auto dates = texts(iptc, kDateCreated);
    if (dates.empty() || dates.front().size() != 8)
        return {};
    // "20010203" becomes "2001-02-03".
    const std::string& d = dates.front();
    std::string out = d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    const auto times = texts(iptc, kTimeCreated);
    // The time is optional: without at least six characters the date stands alone. "101530+0100"
    // has eleven and adds "T10:15:30+01:00"; with another length from six up, the zone is left
    // out.
    if (!times.empty() && times.front().size() >= 6) {
        const std::string& t = times.front();
        out += "T" + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
        if (t.size() == 11)
            out += t.substr(6, 3) + ":" + t.substr(9, 2);
    }
    return out;
}

} // namespace

std::string XmpWithIptcValues(const std::string& packet, const TIEIPTCInfoList& iptc)
{
    if (iptc.Count() == 0)
        return packet;
    std::vector<XmpPropertyValue> properties;
    for (const Mapping& m : kMappings) {
        std::vector<std::string> values = texts(iptc, m.dataset);
        if (values.empty())
            continue;
        // These two forms carry a single value, so the first one wins, while bags and sequences
        // keep all of them. The list is not empty here, so the resize can only shorten it.
        if (m.form == Form::Text || m.form == Form::LangAlt)
            values.resize(1);
        properties.push_back({m.key, m.form, std::move(values)});
    }
    if (const std::string date = dateCreated(iptc); !date.empty())
        properties.push_back({"Xmp.photoshop.DateCreated", Form::Text, {date}});
    return AddMissingXmpProperties(packet, properties);
}

} // namespace pelmora
