// Text forms of the parameter values: locale-independent numbers, UTF-8/UTF-16, dates.
#include "metadata/io_params_keys.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pelmora {

namespace {

// Lies below 0x10000, so it is a single UTF-16 unit and a valid result for both directions of
// conversion.
constexpr char16_t kReplacement = 0xFFFD;

// Expects a code point that is no surrogate; WideToSystemText replaces those first. Six bits go
// into each trailing byte: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    auto put = [&out](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The 20 bits left after the subtraction are split in two halves of ten: U+1F600 leaves
        // 0xF600 and gives D83D DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. Overlong forms, surrogates and
// truncated sequences answer U+FFFD and consume one byte.
char32_t decodeUtf8(std::string_view text, size_t& pos)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    // Counts the bytes that must follow the lead. 0x80 to 0xBF are continuation bytes, 0xC0 and
    // 0xC1 could start only overlong forms, and from 0xF5 on the result would exceed U+10FFFF, so
    // these are -1.
    int extra = lead < 0x80 ? 0
        : lead < 0xC2       ? -1
        : lead < 0xE0       ? 1
        : lead < 0xF0       ? 2
        : lead < 0xF5       ? 3
                            : -1;
    if (extra == 0) {
        ++pos;
        return lead;
    }
    // pos + extra is the index of the sequence's last byte; it is checked here so that the loop
    // below can read without further tests.
    if (extra < 0 || pos + static_cast<size_t>(extra) >= text.size()) {
        ++pos;
        return kReplacement;
    }
    // Keeps the payload bits of the lead: mask 0x1F for one extra byte, 0x0F for two, 0x07 for
    // three.
    char32_t c = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char b = byte(pos + static_cast<size_t>(i));
        // Skipping just the lead lets the offending byte be decoded on its own: C3 followed by 'A'
        // gives U+FFFD and then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Smallest code point that needs each length, indexed by `extra`. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += static_cast<size_t>(extra) + 1;
    return c;
}

// Days since 0000-03-01 based civil calendar conversions (proleptic Gregorian).
constexpr int64_t kEpochShift = 693899; // days from 0000-03-01 to 1899-12-30

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // Rounds towards minus infinity, which keeps the year within the era in 0..399 for negative
    // years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before the n-th month after March: 31 for April (n =
    // 1), 275 for December (n = 9).
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years. 1899-12-30 gives 4 * 146097 + 109511 -
    // 693899 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - kEpochShift;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += kEpochShift;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365, so that the last day of a
    // leap year does not spill into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 0 to 9 are March to December; 10 and 11 are January and February, for which the next
    // line adds the year back.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(int64_t y, unsigned m)
{
    // Needs m in 1..12; ParseIOParamsDate tests the month before it calls this.
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `width` decimal digits at text[pos].
bool digits(std::string_view text, size_t pos, size_t width, unsigned& value)
{
    if (pos + width > text.size())
        return false;
    // Parsing into an unsigned refuses a minus sign, and the end test refuses a field that stops
    // early, such as "12-4".
    auto r = std::from_chars(text.data() + pos, text.data() + pos + width, value);
    return r.ec == std::errc {} && r.ptr == text.data() + pos + width;
}

} // namespace

std::string WideToSystemText(std::u16string_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // A high surrogate counts only together with the low one after it, and the length is
        // tested before that unit is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00
            && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string SystemTextToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        appendUtf16(out, decodeUtf8(text, pos));
    return out;
}

std::string FormatIOParamsDate(double days)
{
    // Day -693593 is 0001-01-01 and day 2958466 is 10000-01-01. The limits also keep the casts to
    // int64_t below within range.
    if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0) // years 1..9999
        return {};
    // Floor, not truncation, so the time of day stays positive before the epoch: -0.25 is 18:00 on
    // 1899-12-29.
    const double whole = std::floor(days);
    auto seconds = static_cast<int64_t>(std::llround((days - whole) * 86400.0));
    auto day = static_cast<int64_t>(whole);
    // Rounding to whole seconds can reach a full day: 1.999999 gives 86400 seconds, which becomes
    // midnight of day 2.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(day, y, m, d);
    char buffer[40];
    // Midnight is written as the bare date, so 2.0 gives "1900-01-01" and 2.5 gives "1900-01-01
    // 12:00:00".
    int n = seconds == 0
        ? std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(y), m, d)
        : std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d:%02d",
            static_cast<long long>(y), m, d, static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return std::string(buffer, static_cast<size_t>(n));
}

double ParseIOParamsDate(std::string_view text)
{
    unsigned y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // The length test stands before the first direct index, so text[4] and text[7] exist when they
    // are read.
    if (!digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, m)
        || text[7] != '-' || !digits(text, 8, 2, d))
        return 0.0;
    if (text.size() != 10) {
        // Just the two exact lengths, 10 and 19, are accepted. A 'T' between date and time is read
        // as well, though FormatIOParamsDate writes a space.
        if (text.size() != 19 || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, hh)
            || text[13] != ':' || !digits(text, 14, 2, mm) || text[16] != ':'
            || !digits(text, 17, 2, ss))
            return 0.0;
    }
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m) || hh > 23 || mm > 59 || ss > 59)
        return 0.0;
    // "1900-01-01 12:00:00" gives 2 + 0.5. The epoch date 1899-12-30 itself gives 0.0, the same as
    // text that is no date.
    return static_cast<double>(daysFromCivil(y, m, d)) + (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
}

} // namespace pelmora
