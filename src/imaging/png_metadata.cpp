#include "imaging/embedded_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

namespace pelmora {

namespace {

using namespace std::string_view_literals;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Text chunks hold no more than this once inflated: a few megabytes of metadata at most, and a
// compressed chunk may not grow without bound.
constexpr size_t kMaxInflated = size_t {64} << 20;

struct Chunk {
    std::string_view type;
    std::string_view data;
};

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The chunks before IEND; a chunk that runs past the end of the file ends the walk.
std::vector<Chunk> chunks(const std::vector<uint8_t>& file)
{
    std::vector<Chunk> found;
    if (file.size() < sizeof kSignature
        || std::memcmp(file.data(), kSignature, sizeof kSignature) != 0)
        return found;
    size_t at = sizeof kSignature;
    while (file.size() - at >= 12) {
        const uint32_t length = be32(file.data() + at);
        if (length > file.size() - at - 12)
            break;
        const char* base = reinterpret_cast<const char*>(file.data() + at);
        const Chunk chunk {std::string_view(base + 4, 4), std::string_view(base + 8, length)};
        if (chunk.type == "IEND"sv)
            break;
        found.push_back(chunk);
        at += 12 + size_t {length};
    }
    return found;
}

std::optional<std::string> inflated(std::string_view deflated)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(deflated.size(), UINT32_MAX));
    std::string out;
    int result = Z_OK;
    while (result == Z_OK && out.size() < kMaxInflated) {
        char buffer[16384];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

struct Text {
    std::string_view keyword;
    std::string value;
};

// A tEXt, zTXt or iTXt chunk as keyword and (inflated) text.
std::optional<Text> text(const Chunk& chunk)
{
    const size_t zero = chunk.data.find('\0');
    if (zero == std::string_view::npos)
        return std::nullopt;
    Text t {chunk.data.substr(0, zero), {}};
    std::string_view rest = chunk.data.substr(zero + 1);
    if (chunk.type == "tEXt"sv) {
        t.value = rest;
        return t;
    }
    if (chunk.type == "zTXt"sv) {
        if (rest.empty())
            return std::nullopt;
        std::optional<std::string> value = inflated(rest.substr(1)); // after the method byte
        if (!value)
            return std::nullopt;
        t.value = std::move(*value);
        return t;
    }
    // iTXt: compression flag, method, language tag, translated keyword, text.
    if (rest.size() < 2)
        return std::nullopt;
    const bool compressed = rest[0] != 0;
    rest.remove_prefix(2);
    for (int field = 0; field < 2; ++field) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    if (!compressed) {
        t.value = rest;
        return t;
    }
    std::optional<std::string> value = inflated(rest);
    if (!value)
        return std::nullopt;
    t.value = std::move(*value);
    return t;
}

// ImageMagick's "Raw profile type NAME" text: a line with the name, a line with the byte count,
// then the bytes as hexadecimal digits over many lines.
std::vector<uint8_t> rawProfile(std::string_view text)
{
    size_t at = text.find_first_not_of("\n\r "sv);
    at = at == std::string_view::npos ? at : text.find('\n', at); // past the name line
    if (at == std::string_view::npos)
        return {};
    size_t length = 0;
    size_t digits = 0;
    for (++at; at < text.size() && (text[at] == ' ' || std::isdigit(uint8_t(text[at]))); ++at)
        if (text[at] != ' ' && digits++ < 10)
            length = length * 10 + size_t(text[at] - '0');
    if (digits == 0 || length > text.size() / 2)
        return {};
    std::vector<uint8_t> bytes;
    bytes.reserve(length);
    int high = -1;
    for (; at < text.size() && bytes.size() < length; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (std::isspace(c))
            continue;
        if (!std::isxdigit(c))
            return {};
        const int nibble = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes.size() == length ? bytes : std::vector<uint8_t>();
}

void readText(const Text& t, TIEEmbeddedMetadata& metadata)
{
    if (t.keyword == "XML:com.adobe.xmp"sv) {
        if (metadata.xmp.empty())
            metadata.xmp = t.value;
        return;
    }
    if (t.keyword == "Raw profile type exif"sv || t.keyword == "Raw profile type APP1"sv) {
        if (metadata.exif.empty())
            metadata.exif = rawProfile(t.value);
        return;
    }
    if (t.keyword == "Raw profile type xmp"sv && metadata.xmp.empty()) {
        const std::vector<uint8_t> packet = rawProfile(t.value);
        metadata.xmp.assign(packet.begin(), packet.end());
    }
}

// How many bytes `deflated` inflates to, counted up to `budget` + 1 at most.
size_t inflatedSize(std::string_view deflated, size_t budget)
{
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(deflated.size(), UINT32_MAX));
    size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= budget) {
        static thread_local char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        total += sizeof buffer - z.avail_out;
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    return total;
}

struct CompressedPart {
    std::string_view keyword;
    std::string_view deflated;
};

// The name and the deflated part of a compressed chunk; nothing for any other chunk.
std::optional<CompressedPart> compressedPart(const Chunk& chunk)
{
    const size_t zero = chunk.data.find('\0');
    if (zero == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = chunk.data.substr(0, zero);
    std::string_view rest = chunk.data.substr(zero + 1);
    if (chunk.type == "zTXt"sv || chunk.type == "iCCP"sv)
        return rest.empty() ? std::nullopt : std::optional(CompressedPart {name, rest.substr(1)});
    if (chunk.type != "iTXt"sv || rest.size() < 2 || rest[0] == 0)
        return std::nullopt;
    rest.remove_prefix(2);
    for (int field = 0; field < 2; ++field) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    return CompressedPart {name, rest};
}

// A keyword as a message may show it: printable ASCII, others as '?'.
std::string printable(std::string_view keyword)
{
    std::string text(keyword.substr(0, 79));
    for (char& c : text)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    return text;
}

} // namespace

std::string IEPngInflationProblem(const std::vector<uint8_t>& file)
{
    size_t total = 0;
    for (const Chunk& chunk : chunks(file)) {
        const std::optional<CompressedPart> part = compressedPart(chunk);
        if (!part)
            continue;
        total += inflatedSize(part->deflated, kMaxInflated - total);
        if (total > kMaxInflated)
            return "the PNG file's compressed chunks inflate to more than 64 MiB ("
                + std::string(chunk.type) + " \"" + printable(part->keyword)
                + "\"), more than any text or profile needs";
    }
    return std::string();
}

TIEEmbeddedMetadata IEReadPngMetadata(const std::vector<uint8_t>& file)
{
    TIEEmbeddedMetadata metadata;
    // PNG viewers differ on whether an EXIF orientation turns the picture; the program has
    // always shown PNG pictures as they are stored, and writes them so, upright.
    metadata.orientationInContainer = true;
    std::vector<uint8_t> eXIf;
    for (const Chunk& chunk : chunks(file)) {
        if (chunk.type == "eXIf"sv && eXIf.empty()) {
            eXIf.assign(chunk.data.begin(), chunk.data.end());
        } else if (chunk.type == "tEXt"sv || chunk.type == "zTXt"sv || chunk.type == "iTXt"sv) {
            if (const std::optional<Text> t = text(chunk))
                readText(*t, metadata);
        }
    }
    // The standard chunk wins over the older text form of the same block.
    if (!eXIf.empty())
        metadata.exif = std::move(eXIf);
    return metadata;
}

} // namespace pelmora
