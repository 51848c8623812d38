#pragma once

#include "metadata/io_params_vals.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace pelmora {

// The value kinds of the by-name keys and their text forms:
//   Int, Enum  decimal ("-1"); Enum values outside the enumeration are refused (fallback)
//   Bool       "1" / "0"; set: "1", "TRUE", "T" in any case are true, anything else false
//   Double     up to 15 significant digits, '.' as decimal separator ("0.6", "1e+20")
//   Text       as is; WideText: UTF-8 (the system code page of this program)
//   Rgb        "red,green,blue" in decimal ("255,128,0")
//   Date       "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (see TIOParamsVals::TGA_DATE)
enum class TIOParamKind : uint8_t { Int, Enum, Bool, Double, Text, WideText, Rgb, Date };

// Typed access to one field; a null `set` makes the key read-only.
template <class V> struct TIOParamAccess {
    V (*get)(const TIOParamsVals&) = nullptr;
    void (*set)(TIOParamsVals&, V) = nullptr;
};

using TIOParamAnyAccess
    = std::variant<TIOParamAccess<int>, TIOParamAccess<bool>, TIOParamAccess<double>,
        TIOParamAccess<std::string>, TIOParamAccess<std::u16string>, TIOParamAccess<TRGB>>;

// One row of the key table.
struct TIOParamKey {
    std::string_view name;
    TIOParamKind kind = TIOParamKind::Int;
    TIOParamAnyAccess access;
    int fallback = 0;     // stored when an Int/Enum text does not parse
    int enumMax = 0;      // Enum: the highest ordinal
    bool indexed = false; // COLORMAPITEM<n>: the palette entry n, handled apart

    bool readOnly() const
    {
        return indexed ? false : std::visit([](const auto& a) { return a.set == nullptr; }, access);
    }
};

// Every key, in table order (COLORMAPITEM stands for the palette keys).
std::span<const TIOParamKey> IOParamsKeyTable();
// The row of an already normalised key (palette keys not included), or nullptr. O(log n).
const TIOParamKey* FindIOParamsKey(std::string_view normalizedKey);
// Removes characters below 32 and 127; with `upper` also upper-cases ASCII letters.
std::string NormalizeIOParamsText(std::string_view text, bool upper);

// Conversions between the wide text fields and this program's 8-bit texts (UTF-8). Invalid
// sequences become U+FFFD.
std::string WideToSystemText(std::u16string_view wide);
std::u16string SystemTextToWide(std::string_view text);

// The date form of TGA_DATE: days since 1899-12-30, fraction = time of day.
std::string FormatIOParamsDate(double days);
// Answers 0.0 for a text that is no valid date.
double ParseIOParamsDate(std::string_view text);

} // namespace pelmora
