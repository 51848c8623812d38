/*
 * Builds in memory a small ICC profile whose only tag is its description. The buffer is sized and
 * zeroed first, then big-endian numbers and text are written at fixed offsets, so whatever is not
 * written stays zero.
 */
#include "tests/support/icc_builder.h"

namespace pelmora::test {

namespace {

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void putText(std::vector<uint8_t>& out, size_t at, const char* text)
{
    // The terminator is not copied; the zeroed buffer already supplies it.
    for (size_t i = 0; text[i] != '\0'; ++i)
        out[at + i] = static_cast<uint8_t>(text[i]);
}

} // namespace

std::vector<uint8_t> describedIccProfile(const std::string& description)
{
    // Header, a one-entry tag table, and a version 2 textDescriptionType holding the text.
    constexpr size_t kTagTable = 128;
    constexpr size_t kDescAt = kTagTable + 4 + 12;
    const size_t descSize = 12 + description.size() + 1 + 4 + 4 + 3 + 67;
    // Rounds the total up to a multiple of 4: a 4-character description gives descSize 95, and 144
    // + 95 = 239 becomes 240.
    std::vector<uint8_t> icc((kDescAt + descSize + 3) / 4 * 4);
    put32(icc, 0, static_cast<uint32_t>(icc.size()));
    put32(icc, 8, 0x02100000);
    putText(icc, 12, "mntr");
    putText(icc, 16, "RGB ");
    putText(icc, 20, "XYZ ");
    putText(icc, 36, "acsp");
    put32(icc, 68, 0x0000F6D6); // D50 illuminant
    put32(icc, 72, 0x00010000);
    put32(icc, 76, 0x0000D32D);
    put32(icc, kTagTable, 1);
    putText(icc, kTagTable + 4, "desc");
    put32(icc, kTagTable + 8, static_cast<uint32_t>(kDescAt));
    put32(icc, kTagTable + 12, static_cast<uint32_t>(descSize));
    putText(icc, kDescAt, "desc");
    put32(icc, kDescAt + 8, static_cast<uint32_t>(description.size() + 1));
    putText(icc, kDescAt + 12, description.c_str());
    return icc;
}

} // namespace pelmora::test
