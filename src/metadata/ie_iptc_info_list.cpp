#include "metadata/ie_iptc_info_list.h"

#include "core/checked_size.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr char kPhotoshopId[] = "Photoshop 3.0"; // followed by its zero byte in the block
constexpr uint16_t kIptcResource = 0x0404;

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

std::vector<uint8_t> TIEIPTCInfoList::SaveToJpegBlock() const
{
    std::vector<uint8_t> sets = dataSets(m_items, true);
    if (sets.empty())
        return {};
    std::vector<uint8_t> out(kPhotoshopId, kPhotoshopId + sizeof kPhotoshopId);
    for (char c : {'8', 'B', 'I', 'M'})
        out.push_back(static_cast<uint8_t>(c));
    putBE(out, kIptcResource, 2);
    putBE(out, 0, 2); // empty resource name, padded to even length
    putBE(out, sets.size(), 4);
    out.insert(out.end(), sets.begin(), sets.end());
    if (sets.size() % 2 != 0)
        out.push_back(0); // resource data is padded to even length
    return out;
}

bool TIEIPTCInfoList::LoadFromJpegBlock(const uint8_t* data, size_t length)
{
    if (data == nullptr || length < sizeof kPhotoshopId
        || std::memcmp(data, kPhotoshopId, sizeof kPhotoshopId) != 0)
        return false;
    size_t pos = sizeof kPhotoshopId;
    // Image resources: "8BIM", id, Pascal name padded to even, size, data padded to even.
    while (pos + 7 <= length && std::memcmp(data + pos, "8BIM", 4) == 0) {
        uint16_t id = static_cast<uint16_t>(getBE(data + pos + 4, 2));
        size_t nameField = (static_cast<size_t>(data[pos + 6]) + 2) & ~size_t(1);
        pos += 6;
        if (!rangeInside(pos, nameField + 4, length))
            return false;
        pos += nameField;
        uint64_t size = getBE(data + pos, 4);
        pos += 4;
        if (!rangeInside(pos, size, length))
            return false;
        if (id == kIptcResource) {
            auto items = parseDataSets(data + pos, static_cast<size_t>(size));
            if (items.empty())
                return false;
            m_items = std::move(items);
            return true;
        }
        pos += static_cast<size_t>(size) + (size & 1);
    }
    return false;
}

std::vector<uint8_t> TIEIPTCInfoList::SaveToTiffBlock() const
{
    if (m_items.empty())
        return {};
    std::vector<uint8_t> sets = dataSets(m_items, false);
    std::vector<uint8_t> out {kTagMarker, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
    out.insert(out.end(), sets.begin(), sets.end());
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
