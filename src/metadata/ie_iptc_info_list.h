#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmora {

// IPTC records (IIM): record number, data-set number and data bytes, in file order.
class TIEIPTCInfoList {
public:
    struct Item {
        uint8_t record = 0;
        uint8_t dataset = 0;
        std::vector<uint8_t> data;
        friend bool operator==(const Item&, const Item&) = default;
    };

    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    void Add(uint8_t record, uint8_t dataset, std::vector<uint8_t> data);
    // Removes every record of that kind.
    void Remove(uint8_t record, uint8_t dataset);
    const Item& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }
    const std::vector<Item>& Items() const { return m_items; }
    std::vector<Item>& Items() { return m_items; }

    // Set whenever the user edits the list; the JPEG writer then rebuilds the APP13 block.
    bool UserChanged = false;

    // The APP13 payload: "Photoshop 3.0\0" + 8BIM resource 0x0404 holding the data sets, in
    // ascending record order. Given the payload it replaces, its other resources are kept (in
    // their order, the IPTC one in its place) except the digest of the old records. Empty
    // when there is nothing to write.
    std::vector<uint8_t> SaveToJpegBlock(std::span<const uint8_t> existing = {}) const;
    // Reads the data sets of an APP13 payload (of every IPTC resource in it); answers false (list
    // unchanged) if it holds none.
    bool LoadFromJpegBlock(const uint8_t* data, size_t length);
    // The tag 33723 block: the records in ascending record order, the application record
    // opening with its Record Version data set (the list's own, else version 2), padded to
    // even length.
    std::vector<uint8_t> SaveToTiffBlock() const;
    bool LoadFromTiffBlock(const uint8_t* data, size_t length);

    friend bool operator==(const TIEIPTCInfoList&, const TIEIPTCInfoList&) = default;

private:
    std::vector<Item> m_items;
};

} // namespace pelmora
