/*
 * Provides zero-filled memory for large arrays. On Linux, requests from kMappedFrom up get their
 * own mapping, aligned and advised for huge pages; smaller ones, and all requests elsewhere, use
 * calloc. A nonzero m_mapped records which way was taken, and both the destructor and release
 * depend on it.
 */
#include "core/large_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define PELMORA_HAVE_MMAP 1
#endif

namespace pelmora {

namespace {

// Below this a plain heap block is cheaper than a mapping of its own.
constexpr size_t kMappedFrom = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

#if PELMORA_HAVE_MMAP
size_t pageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}
#endif

} // namespace

// Rounds inward, since a page shared with neighbouring data would lose that data too. With
// 4096-byte pages, address 5000 and length 10000 release only 8192 to 12288.
void ReleaseMemoryPages(void* begin, size_t length)
{
#if PELMORA_HAVE_MMAP
    const size_t page = pageSize();
    const auto first = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t start = (first + page - 1) / page * page;
    const uintptr_t end = (first + length) / page * page;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
    (void)begin;
    (void)length;
#endif
}

void AdviseHugePages(void* begin, size_t length)
{
#if PELMORA_HAVE_MMAP && defined(MADV_HUGEPAGE)
    const auto first = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t start = (first + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t end = (first + length) / kHugePage * kHugePage;
    // A range without one whole aligned huge page is left alone.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)length;
#endif
}

LargeBuffer::LargeBuffer(size_t bytes)
{
    if (bytes == 0)
        return;
#if PELMORA_HAVE_MMAP
    if (bytes >= kMappedFrom) {
        // Mapped with a huge page of slack so that the data can start on a huge-page boundary.
        const size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* base
            = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        const auto first = reinterpret_cast<uintptr_t>(base);
        const uintptr_t aligned = (first + kHugePage - 1) / kHugePage * kHugePage;
        // For 5 MiB, 8 MiB are mapped. If the base lies 1 MiB before a boundary, head is 1 MiB and
        // tail 1 MiB, leaving 6 MiB.
        const size_t head = aligned - first;
        if (head > 0)
            munmap(base, head);
        const size_t tail = mapped - head - (mapped - kHugePage);
        if (tail > 0)
            munmap(reinterpret_cast<void*>(aligned + mapped - kHugePage), tail);
        m_data = reinterpret_cast<uint8_t*>(aligned);
        // This is the length left after trimming, which the destructor passes to munmap; m_size
        // keeps the requested bytes.
        m_mapped = mapped - kHugePage;
        m_size = bytes;
        AdviseHugePages(m_data, m_mapped);
        return;
    }
#endif
    m_data = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (m_data == nullptr)
        throw std::bad_alloc();
    m_size = bytes;
}

LargeBuffer::~LargeBuffer()
{
#if PELMORA_HAVE_MMAP
    if (m_mapped != 0) {
        munmap(m_data, m_mapped);
        return;
    }
#endif
    // An empty or moved-from buffer ends here with a null pointer, which free accepts.
    std::free(m_data);
}

void LargeBuffer::release(size_t offset, size_t length)
{
    if (offset >= m_size)
        return;
    // Clamped by subtraction because offset + length could overflow.
    length = std::min(length, m_size - offset);
    if (m_mapped != 0)
        ReleaseMemoryPages(m_data + offset, length);
}

} // namespace pelmora
