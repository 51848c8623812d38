#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmora {

class TIEStream;

// One box of an ISO base media file (HEIF, AVIF, CR3 ...): its type and where its contents
// lie in the stream.
struct BmffBox {
    std::array<char, 4> type {};
    int64_t payload = 0; // where the contents start (after a UUID box's UUID when asked for)
    int64_t end = 0;

    bool is(std::string_view name) const { return std::string_view(type.data(), 4) == name; }
};

// The box whose header lies at `at`; nothing when it does not fit before `limit` or is smaller
// than its own header. A size of 0 runs to `limit`.
std::optional<BmffBox> BmffBoxAt(TIEStream& stream, int64_t at, int64_t limit);

// The first box of `type` among the boxes from `from` to `to` whose contents begin with
// `prefix` (a UUID box's UUID, say), its payload then starting after the prefix. Only the first
// few dozen boxes are looked at: a damaged or hostile file cannot keep the search busy.
std::optional<BmffBox> BmffFindBox(TIEStream& stream, int64_t from, int64_t to,
    std::string_view type, const uint8_t* prefix = nullptr, size_t prefixBytes = 0);

} // namespace pelmora
