#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmora {

// True when the buffer is an EXIF standard buffer: at least 6 bytes, and the bytes before the
// first zero byte spell exactly "Exif".
bool CheckEXIFFromStandardBuffer(const uint8_t* buffer, size_t length);

// The JPEG marker segments kept from a read and written back by the JPEG writer, in order.
// Each entry is a marker code (0xE0..0xEF for APPn, 0xFE for COM) and at most 65535 data bytes;
// longer data throws PelmoraError(InvalidArgument). Indexes outside 0..GetCount()-1 throw too.
class TIEMarkerList {
public:
    struct Marker {
        uint8_t type = 0;
        std::vector<uint8_t> data;
    };

    static constexpr size_t kMaxMarkerLength = 65535;

    int AddMarker(uint8_t type, const uint8_t* data, size_t length); // answers the new index
    void InsertMarker(int index, uint8_t type, const uint8_t* data, size_t length);
    void SetMarker(int index, uint8_t type, const uint8_t* data, size_t length);
    void DeleteMarker(int index);
    int IndexOf(uint8_t type) const; // first entry with that code, or -1
    void Clear() { m_markers.clear(); }
    int GetCount() const { return static_cast<int>(m_markers.size()); }
    uint8_t GetMarkerType(int index) const;
    size_t GetMarkerLength(int index) const;
    const uint8_t* GetMarkerData(int index) const;
    const std::vector<uint8_t>& GetMarkerBytes(int index) const;

    // By code ascending; then every EXIF APP1 is swapped into the first APP1 position.
    void Sort();

    friend bool operator==(const TIEMarkerList& a, const TIEMarkerList& b);

private:
    const Marker& at(int index) const;
    std::vector<Marker> m_markers;
};

bool operator==(const TIEMarkerList::Marker& a, const TIEMarkerList::Marker& b);

} // namespace pelmora
