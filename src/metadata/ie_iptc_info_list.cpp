#include "metadata/ie_iptc_info_list.h"

#include "core/checked_size.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr char kPhotoshopId[] = "Photoshop 3.0"; // followed by its zero byte in the block
constexpr uint16_t kIptcResource = 0x0404;
constexpr uint16_t kIptcDigestResource = 0x0425;

void putBE(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t getBE(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The data sets of the list, each 0x1C record dataset length data. Lengths from 32768 on
// use the extended form with a 4-byte length. The Record Version data set is left to the
// caller; empty data sets are not written.
std::vector<uint8_t> dataSets(const std::vector<TIEIPTCInfoList::Item>& items, bool keepVersion)
{
    std::vector<uint8_t> out;
    for (const auto& item : items) {
        if (item.data.empty() || (!keepVersion && item.record == 2 && item.dataset == 0))
            continue;
        out.push_back(kTagMarker);
        out.push_back(item.record);
        out.push_back(item.dataset);
        if (item.data.size() < 32768) {
            putBE(out, item.data.size(), 2);
        } else {
            out.push_back(0x80);
            out.push_back(0x04);
            putBE(out, item.data.size(), 4);
        }
        out.insert(out.end(), item.data.begin(), item.data.end());
    }
    return out;
}

// Parses data sets until the bytes stop looking like one (padding, end of block).
std::vector<TIEIPTCInfoList::Item> parseDataSets(const uint8_t* p, size_t length)
{
    std::vector<TIEIPTCInfoList::Item> items;
    size_t pos = 0;
    while (pos + 5 <= length && p[pos] == kTagMarker) {
        TIEIPTCInfoList::Item item;
        item.record = p[pos + 1];
        item.dataset = p[pos + 2];
        uint64_t size = getBE(p + pos + 3, 2);
        pos += 5;
        if (size & 0x8000) {
            int lengthBytes = static_cast<int>(size & 0x7FFF);
            if (lengthBytes < 1 || lengthBytes > 8 || !rangeInside(pos, lengthBytes, length))
                break;
            size = getBE(p + pos, lengthBytes);
            pos += static_cast<size_t>(lengthBytes);
        }
        if (!rangeInside(pos, size, length))
            break;
        item.data.assign(p + pos, p + pos + size);
        pos += static_cast<size_t>(size);
        items.push_back(std::move(item));
    }
    return items;
}

// One image resource of a Photoshop block: "8BIM", id, Pascal name padded to even length,
// 4-byte size, data padded to even length. [start, end) is the whole record.
struct Resource {
    uint16_t id = 0;
    size_t start = 0;
    size_t end = 0;
    size_t dataStart = 0;
    size_t dataSize = 0;
};

// Calls `visit` for each resource of a Photoshop block until it answers false or the block ends
// or breaks off.
template <typename Visit> void walkResources(const uint8_t* data, size_t length, Visit visit)
{
    if (data == nullptr || length < sizeof kPhotoshopId
        || std::memcmp(data, kPhotoshopId, sizeof kPhotoshopId) != 0)
        return;
    size_t pos = sizeof kPhotoshopId;
    while (pos + 7 <= length && std::memcmp(data + pos, "8BIM", 4) == 0) {
        Resource r;
        r.start = pos;
        r.id = static_cast<uint16_t>(getBE(data + pos + 4, 2));
        const size_t nameField = (static_cast<size_t>(data[pos + 6]) + 2) & ~size_t(1);
        const size_t sizeAt = pos + 6 + nameField;
        if (!rangeInside(sizeAt, 4, length))
            return;
        const uint64_t size = getBE(data + sizeAt, 4);
        r.dataStart = sizeAt + 4;
        if (!rangeInside(r.dataStart, size, length))
            return;
        r.dataSize = static_cast<size_t>(size);
        r.end = std::min(length, r.dataStart + r.dataSize + (r.dataSize & 1));
        if (!visit(r))
            return;
        pos = r.end;
    }
}

} // namespace

void TIEIPTCInfoList::Clear()
{
    m_items.clear();
    UserChanged = false;
}

void TIEIPTCInfoList::Add(uint8_t record, uint8_t dataset, std::vector<uint8_t> data)
{
    m_items.push_back(Item {record, dataset, std::move(data)});
}

void TIEIPTCInfoList::Remove(uint8_t record, uint8_t dataset)
{
    std::erase_if(m_items,
        [&](const Item& item) { return item.record == record && item.dataset == dataset; });
}

std::vector<uint8_t> TIEIPTCInfoList::SaveToJpegBlock(std::span<const uint8_t> existing) const
{
    std::vector<Item> ordered = m_items;
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const Item& a, const Item& b) { return a.record < b.record; });
    const std::vector<uint8_t> sets = dataSets(ordered, true);
    std::vector<uint8_t> iptc;
    if (!sets.empty()) {
        for (char c : {'8', 'B', 'I', 'M'})
            iptc.push_back(static_cast<uint8_t>(c));
        putBE(iptc, kIptcResource, 2);
        putBE(iptc, 0, 2); // empty resource name, padded to even length
        putBE(iptc, sets.size(), 4);
        iptc.insert(iptc.end(), sets.begin(), sets.end());
        if (sets.size() % 2 != 0)
            iptc.push_back(0); // resource data is padded to even length
    }
    // The other resources of the block stay, the IPTC one in its place; the digest of the old
    // records goes, as it no longer matches.
    std::vector<uint8_t> others;
    bool placed = false;
    walkResources(existing.data(), existing.size(), [&](const Resource& r) {
        if (r.id == kIptcResource && !placed) {
            others.insert(others.end(), iptc.begin(), iptc.end());
            placed = true;
        } else if (r.id != kIptcResource && r.id != kIptcDigestResource) {
            others.insert(others.end(), existing.begin() + static_cast<ptrdiff_t>(r.start),
                existing.begin() + static_cast<ptrdiff_t>(r.end));
        }
        return true;
    });
    if (!placed)
        others.insert(others.end(), iptc.begin(), iptc.end());
    if (others.empty())
        return {};
    std::vector<uint8_t> out(kPhotoshopId, kPhotoshopId + sizeof kPhotoshopId);
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

bool TIEIPTCInfoList::LoadFromJpegBlock(const uint8_t* data, size_t length)
{
    // Every IPTC resource of the block counts: a block joined from several segments may hold
    // one per segment.
    std::vector<Item> all;
    walkResources(data, length, [&](const Resource& r) {
        if (r.id == kIptcResource) {
            auto items = parseDataSets(data + r.dataStart, r.dataSize);
            all.insert(all.end(), items.begin(), items.end());
        }
        return true;
    });
    if (all.empty())
        return false;
    m_items = std::move(all);
    return true;
}

std::vector<uint8_t> TIEIPTCInfoList::SaveToTiffBlock() const
{
    if (m_items.empty())
        return {};
    // Records in ascending order, as IIM wants them; the application record starts with its
    // version, the source's own when it had one.
    std::vector<Item> envelope;
    std::vector<Item> application {Item {2, 0, {0x00, 0x02}}};
    std::vector<Item> later;
    for (const Item& item : m_items) {
        if (item.record == 2 && item.dataset == 0)
            application.front().data = item.data;
        else
            (item.record < 2 ? envelope : item.record == 2 ? application : later).push_back(item);
    }
    std::vector<uint8_t> out;
    for (const auto* group : {&envelope, &application, &later}) {
        const std::vector<uint8_t> sets = dataSets(*group, true);
        out.insert(out.end(), sets.begin(), sets.end());
    }
    if (out.size() % 2 != 0)
        out.push_back(0);
    return out;
}

bool TIEIPTCInfoList::LoadFromTiffBlock(const uint8_t* data, size_t length)
{
    if (data == nullptr)
        return false;
    auto items = parseDataSets(data, length);
    if (items.empty())
        return false;
    m_items = std::move(items);
    return true;
}

} // namespace pelmora
