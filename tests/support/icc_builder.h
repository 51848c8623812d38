#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora::test {

// A small but well-formed ICC profile (RGB display class, XYZ connection space) whose
// description is `description`: enough for readers to carry it and for exiftool to name it.
std::vector<uint8_t> describedIccProfile(const std::string& description);

} // namespace pelmora::test
