// The formats ImageMagick reads, at the program's own limits rather than the system policy's:
// pictures wider or taller than 16 000 pixels read (made by code, as the system's own tools
// refuse them), a refusal names the size and the limit, and a PNG whose compressed chunks
// inflate without bound fails at once with the reason instead of filling memory.
#include "imaging/image_io.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

namespace pelmora {
namespace {

using test::TempDir;
using Bytes = std::string;

Bytes be32(uint32_t v)
{
    return Bytes {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

Bytes le(uint32_t v, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(v >> (8 * i)));
    return out;
}

Bytes chunk(const std::string& type, const Bytes& data)
{
    const Bytes typed = type + data;
    return be32(static_cast<uint32_t>(data.size())) + typed
        + be32(static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// `mebibytes` MiB of `fill` as one zlib stream, made cheaply: after a full flush the deflater
// starts afresh, so every further MiB compresses to the same bytes, which are repeated; an
// empty final block and the checksum close the stream.
Bytes deflatedFill(size_t mebibytes, char fill)
{
    const Bytes piece(1 << 20, fill);
    z_stream z {};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    auto flushed = [&] {
        Bytes out;
        char buffer[65536];
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, Z_FULL_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    Bytes stream = flushed();
    const Bytes again = flushed();
    deflateEnd(&z);
    const uLong pieceSum
        = adler32(1, reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size()));
    uLong sum = pieceSum;
    for (size_t i = 1; i < mebibytes; ++i) {
        stream += again;
        sum = adler32_combine(sum, pieceSum, z_off_t(piece.size()));
    }
    return stream + Bytes("\x03\x00", 2) + be32(uint32_t(sum));
}

// Grey 8-bit rows whose value is (x + 3y) mod 251, so a misplaced row shows.
uint8_t greyAt(int x, int y)
{
    return static_cast<uint8_t>((x + 3 * y) % 251);
}

Bytes pngFile(int width, int height, const std::vector<Bytes>& middle = {})
{
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < width; ++x)
            rows.push_back(char(greyAt(x, y)));
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes idat(size, '\0');
    compress(reinterpret_cast<Bytef*>(idat.data()), &size,
        reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
    idat.resize(size);
    Bytes file = Bytes("\x89PNG\r\n\x1a\n", 8)
        + chunk("IHDR", be32(uint32_t(width)) + be32(uint32_t(height)) + Bytes {8, 0, 0, 0, 0});
    for (const Bytes& c : middle)
        file += c;
    return file + chunk("IDAT", idat) + chunk("IEND", "");
}

// 24-bit BMP, bottom-up rows padded to four bytes, each pixel grey as greyAt.
Bytes bmpFile(int width, int height)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    Bytes pixels;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row += Bytes(3, char(greyAt(x, y)));
        row.resize(stride, '\0');
        pixels += row;
    }
    const Bytes info = le(40, 4) + le(uint32_t(width), 4) + le(uint32_t(height), 4) + le(1, 2)
        + le(24, 2) + le(0, 4) + le(static_cast<uint32_t>(pixels.size()), 4) + le(2835, 4)
        + le(2835, 4) + le(0, 4) + le(0, 4);
    return "BM" + le(static_cast<uint32_t>(14 + info.size() + pixels.size()), 4) + le(0, 4)
        + le(static_cast<uint32_t>(14 + info.size()), 4) + info + pixels;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

struct SizeCase {
    const char* file;
    int width;
    int height;
};

TEST(MagickLimits, PicturesBeyondTheSystemPolicyButWithinTheProgramsLimitsRead)
{
    TempDir dir;
    const SizeCase cases[] = {{"wide.png", 20000, 3}, {"tall.png", 3, 20000},
        {"wide.bmp", 17000, 2}, {"tall.bmp", 2, 17000}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        writeFile(dir / name,
            name.ends_with(".png") ? pngFile(c.width, c.height) : bmpFile(c.width, c.height));
        TImageIO io;
        ASSERT_TRUE(io.LoadFromFile((dir / name).string())) << io.LastError();
        const TIEBitmap& bitmap = io.Bitmap();
        ASSERT_EQ(bitmap.Width(), c.width);
        ASSERT_EQ(bitmap.Height(), c.height);
        for (const auto& [x, y] : {std::pair {0, 0}, {c.width - 1, c.height - 1},
                 {c.width / 2, c.height / 2}, {c.width - 1, 0}}) {
            const TRGB pixel = bitmap.GetPixelRGB(x, y);
            EXPECT_EQ(pixel.r, greyAt(x, y)) << x << "," << y;
            EXPECT_EQ(pixel.b, greyAt(x, y)) << x << "," << y;
        }
    }
}

TEST(MagickLimits, ARefusedBmpNamesItsSizeAndTheLimit)
{
    TempDir dir;
    Bytes bmp = bmpFile(4, 1);
    bmp.replace(18, 4, le(1100000, 4)); // the header claims more than the data holds
    writeFile(dir / "huge.bmp", bmp);
    TImageIO io;
    EXPECT_FALSE(io.LoadFromFile((dir / "huge.bmp").string()));
    EXPECT_EQ(io.LastError(),
        (dir / "huge.bmp").string()
            + ": the picture is too large: 1100000 x 1 pixels, where the limit is 268435456 "
              "pixels in all and 1048576 on a side");
}

Bytes keyword(const std::string& name, const Bytes& rest)
{
    return name + Bytes(1, '\0') + rest;
}

Bytes zTXt(const std::string& name, size_t mebibytes)
{
    return chunk("zTXt", keyword(name, Bytes(1, '\0') + deflatedFill(mebibytes, 'a')));
}

struct BombCase {
    const char* label;
    std::vector<Bytes> chunks;
    std::string reason; // empty: the picture reads
};

TEST(MagickLimits, CompressedPngChunksThatInflateWithoutBoundAreRefused)
{
    const Bytes thirty = zTXt("Part", 30);
    const std::vector<BombCase> cases = {
        {"a comment of 100 MiB", {zTXt("Comment", 100)}, "zTXt \"Comment\""},
        {"three of 30 MiB", {thirty, thirty, thirty}, "zTXt \"Part\""},
        {"compressed international text",
            {chunk("iTXt",
                keyword("Description",
                    Bytes {1, 0} + "ko" + Bytes(1, '\0') + Bytes(1, '\0')
                        + deflatedFill(100, 'b')))},
            "iTXt \"Description\""},
        {"a colour profile", {chunk("iCCP", keyword("ICC", Bytes(1, '\0') + deflatedFill(100, 0)))},
            "iCCP \"ICC\""},
        {"a comment of 2 MiB", {zTXt("Comment", 2)}, ""},
    };
    TempDir dir;
    for (const BombCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = dir / "bomb.png";
        writeFile(path, pngFile(5, 4, c.chunks));
        TImageIO io;
        const bool read = io.LoadFromFile(path.string());
        if (c.reason.empty()) {
            EXPECT_TRUE(read) << io.LastError();
            EXPECT_EQ(io.Bitmap().Width(), 5);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(io.LastError(),
            path.string() + ": the PNG file's compressed chunks inflate to more than 64 MiB ("
                + c.reason + "), more than any text or profile needs");
        EXPECT_TRUE(io.Bitmap().IsEmpty());
    }
}

} // namespace
} // namespace pelmora

namespace pelmora {
namespace {

struct ReasonCase {
    const char* file;
    Bytes bytes;
    const char* start; // the message after the file's name begins so, and goes on with a reason
};

// A file the library cannot read fails with the library's (or libheif's) reason, without the
// program's name, an empty file name or a source location around it.
TEST(MagickLimits, AFailedReadKeepsTheLibrarysReason)
{
    const Bytes heifStart = be32(24) + "ftypheic" + be32(0) + "mif1heic";
    const ReasonCase cases[] = {
        {"signature.png", Bytes("\x89PNG\r\n\x1a\n", 8), "not a readable PNG file: "},
        {"no-meta.heic", heifStart, "not a readable HEIC file: "},
        {"noise.avif", Bytes(100, '\x5a'), "not a readable AVIF file: "},
    };
    TempDir dir;
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir / c.file, c.bytes);
        TImageIO io;
        ASSERT_FALSE(io.LoadFromFile((dir / c.file).string()));
        const std::string prefix = (dir / c.file).string() + ": " + c.start;
        ASSERT_TRUE(io.LastError().starts_with(prefix)) << io.LastError();
        const std::string reason = io.LastError().substr(prefix.size());
        EXPECT_GE(reason.size(), 8u) << io.LastError();
        for (const char* framing : {"@ error/", "`", "pelmora"})
            EXPECT_EQ(reason.find(framing), std::string::npos) << io.LastError();
    }
}

} // namespace
} // namespace pelmora
