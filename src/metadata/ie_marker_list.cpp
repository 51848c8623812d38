/*
 * Keeps JPEG marker segments as an ordered list, each entry a type byte with its own copy of the
 * data. Adding, inserting and replacing build the new entry in makeMarker, which checks length and
 * pointer before the list is touched; the getters, replacement and deletion take their range check
 * from at. Indexes are plain positions, so an insert, a delete or Sort can change which entry an
 * index means.
 */
#include "metadata/ie_marker_list.h"

#include "core/pelmora_error.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

bool CheckEXIFFromStandardBuffer(const uint8_t* buffer, size_t length)
{
    // The comparison below covers five bytes, the four letters and their zero. The sixth must be
    // present, but its value is not looked at.
    if (buffer == nullptr || length < 6)
        return false;
    static constexpr char kId[] = "Exif";
    // The identifier must be followed by its terminating zero inside the buffer.
    return std::memcmp(buffer, kId, sizeof kId) == 0;
}

namespace {

TIEMarkerList::Marker makeMarker(uint8_t type, const uint8_t* data, size_t length)
{
    enforce(length <= TIEMarkerList::kMaxMarkerLength, ErrorCode::InvalidArgument,
        "a JPEG marker holds at most 65535 bytes");
    // A null pointer is accepted with length 0 and gives a marker without data.
    enforce(data != nullptr || length == 0, ErrorCode::InvalidArgument, "marker data missing");
    TIEMarkerList::Marker marker;
    marker.type = type;
    if (length > 0)
        marker.data.assign(data, data + length);
    return marker;
}

bool isExifApp1(const TIEMarkerList::Marker& m)
{
    return m.type == 0xE1 && CheckEXIFFromStandardBuffer(m.data.data(), m.data.size());
}

} // namespace

const TIEMarkerList::Marker& TIEMarkerList::at(int index) const
{
    enforce(
        index >= 0 && index < GetCount(), ErrorCode::InvalidArgument, "marker index out of range");
    return m_markers[static_cast<size_t>(index)];
}

int TIEMarkerList::AddMarker(uint8_t type, const uint8_t* data, size_t length)
{
    m_markers.push_back(makeMarker(type, data, length));
    return GetCount() - 1;
}

void TIEMarkerList::InsertMarker(int index, uint8_t type, const uint8_t* data, size_t length)
{
    // Unlike at, this accepts index == GetCount(), which appends.
    enforce(
        index >= 0 && index <= GetCount(), ErrorCode::InvalidArgument, "marker index out of range");
    m_markers.insert(m_markers.begin() + index, makeMarker(type, data, length));
}

void TIEMarkerList::SetMarker(int index, uint8_t type, const uint8_t* data, size_t length)
{
    // Called only for its range check, which throws before the entry is replaced.
    at(index);
    m_markers[static_cast<size_t>(index)] = makeMarker(type, data, length);
}

void TIEMarkerList::DeleteMarker(int index)
{
    at(index);
    m_markers.erase(m_markers.begin() + index);
}

int TIEMarkerList::IndexOf(uint8_t type) const
{
    auto it = std::find_if(
        m_markers.begin(), m_markers.end(), [type](const Marker& m) { return m.type == type; });
    return it == m_markers.end() ? -1 : static_cast<int>(it - m_markers.begin());
}

uint8_t TIEMarkerList::GetMarkerType(int index) const
{
    return at(index).type;
}

size_t TIEMarkerList::GetMarkerLength(int index) const
{
    return at(index).data.size();
}

// The pointer leads into the list's own storage, so fetch it again after the list changes.
const uint8_t* TIEMarkerList::GetMarkerData(int index) const
{
    return at(index).data.data();
}

const std::vector<uint8_t>& TIEMarkerList::GetMarkerBytes(int index) const
{
    return at(index).data;
}

void TIEMarkerList::Sort()
{
    std::stable_sort(m_markers.begin(), m_markers.end(),
        [](const Marker& a, const Marker& b) { return a.type < b.type; });
    int first = IndexOf(0xE1);
    if (first < 0)
        return;
    // Readers expect the EXIF block to be the first APP1 of a file.
    auto lead = m_markers.begin() + first;
    // The stable sort has put all APP1 entries side by side, so the loop can stop at the first
    // other type. A swap moves the displaced entry to the place the EXIF block had: XMP, EXIF
    // becomes EXIF, XMP.
    for (auto it = lead + 1; it != m_markers.end() && it->type == 0xE1; ++it)
        if (isExifApp1(*it))
            std::swap(*lead, *it);
}

bool operator==(const TIEMarkerList::Marker& a, const TIEMarkerList::Marker& b)
{
    return a.type == b.type && a.data == b.data;
}

bool operator==(const TIEMarkerList& a, const TIEMarkerList& b)
{
    return a.m_markers == b.m_markers;
}

} // namespace pelmora
