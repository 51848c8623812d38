#pragma once

#include "core/pelmora_error.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace pelmora {

// Size arithmetic on values that may come from a file: an overflow is an error, never a wrap.
inline size_t checkedMul(size_t a, size_t b)
{
    size_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throw PelmoraError(ErrorCode::TooLarge, "size computation overflows");
    return r;
}

inline size_t checkedAdd(size_t a, size_t b)
{
    size_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw PelmoraError(ErrorCode::TooLarge, "size computation overflows");
    return r;
}

// True when [offset, offset + length) lies inside [0, size), without overflowing.
inline bool rangeInside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

} // namespace pelmora
