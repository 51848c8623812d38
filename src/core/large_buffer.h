#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace pelmora {

// Memory for one big picture-sized array. Large sizes come straight from the system as
// untouched zero pages (no page is paid for until it is written), advised for huge pages, which
// spares most of the page faults and TLB misses that dominate a first pass over hundreds of
// megabytes. Pages that hold no more needed data can be handed back early.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(size_t bytes); // zero-filled; throws std::bad_alloc
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept { swap(other); }
    LargeBuffer& operator=(LargeBuffer&& other) noexcept
    {
        LargeBuffer(std::move(other)).swap(*this);
        return *this;
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Gives the whole pages inside [offset, offset + length) back to the system; they read as
    // zeros afterwards. Ignored where the system offers no such thing.
    void release(size_t offset, size_t length);
    void swap(LargeBuffer& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_mapped, other.m_mapped);
    }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0; // bytes mapped from the system; 0 when heap-allocated
};

// Gives the whole pages inside [begin, begin + length) of memory that some allocator obtained
// from the system back to it, and advises huge pages for the rest of a fresh allocation. Both
// are hints: nothing happens where the system does not offer them.
void ReleaseMemoryPages(void* begin, size_t length);
void AdviseHugePages(void* begin, size_t length);

} // namespace pelmora
