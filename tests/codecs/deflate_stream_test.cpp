/*
 * Checks the zlib stream that TZCompressionStream packs into an output stream. Rows go in through
 * Write, and Finish or the destructor ends the stream. The result is then unpacked by two
 * independent decoders, zlib itself and libtiff. The other tests cover the end of a stream's life:
 * a repeated Finish, a Write after it, and an output that refuses bytes, where the error must come
 * out of Write or Finish but never out of the destructor.
 */
#include "codecs/deflate_stream.h"

#include "tests/support/limited_stream.h"
#include "tests/support/tiff_strip_wrapper.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <type_traits>

using namespace pelmora;

namespace {

std::vector<uint8_t> inflateAll(const std::vector<uint8_t>& packed, size_t expectedSize)
{
    // One byte more than expected, so a stream that unpacks to too much shows as a wrong size or
    // status, and an expected size of 0 still gives zlib a real buffer.
    std::vector<uint8_t> result(expectedSize + 1);
    uLongf size = static_cast<uLongf>(result.size());
    const int status = uncompress(result.data(), &size, packed.data(), packed.size());
    EXPECT_EQ(status, Z_OK);
    result.resize(size);
    return result;
}

// Feeds the image row by row, as the TIFF writer does, and lets the destructor finish.
std::vector<uint8_t> deflateRows(const std::vector<uint8_t>& image, size_t rowBytes, int zip)
{
    TIEMemoryStream out;
    {
        TZCompressionStream stream(out, zCompressionLevelFor(zip));
        for (size_t pos = 0; pos < image.size(); pos += rowBytes)
            stream.Write(image.data() + pos, std::min(rowBytes, image.size() - pos));
    }
    // Taken only after the inner scope has closed, because the destructor writes the stream's last
    // bytes.
    return out.takeBuffer();
}

} // namespace

TEST(DeflateStream, LevelsShowInTheHeaderAndInflateAndDecodeInLibtiff)
{
    const auto layout = test::TiffStripLayout::eightBit(500, 120, 3, COMPRESSION_DEFLATE);
    // Mostly noise, so the compressed stream spans several 64 KB blocks.
    const std::vector<uint8_t> image = test::variedBytes(layout.rowBytes() * layout.height, 4);
    // The second byte of a zlib header keeps the level class in its top two bits: 0 for 0x01, 2
    // for 0x9C and 3 for 0xDA.
    const uint8_t levelByte[3] = {0x01, 0x9C, 0xDA};
    for (int zip = 0; zip < 3; ++zip) {
        SCOPED_TRACE(zip);
        const std::vector<uint8_t> packed = deflateRows(image, layout.rowBytes(), zip);
        // The image has 500 * 3 * 120 = 180000 bytes. Without this check a well-packed image could
        // pass without ever crossing a block border.
        ASSERT_GT(packed.size(), 65536u);
        EXPECT_EQ(packed[0], 0x78);
        EXPECT_EQ(packed[1], levelByte[zip]);
        EXPECT_TRUE(inflateAll(packed, image.size()) == image);
        const test::LibtiffDecoded decoded = test::decodeWithLibtiff(layout, {packed});
        ASSERT_EQ(decoded.error, "");
        EXPECT_TRUE(decoded.rows == image);
    }
}

TEST(DeflateStream, FinishIsExplicitOnceAndEmptyInputIsAValidStream)
{
    TIEMemoryStream out;
    TZCompressionStream stream(out, TZCompressionLevel::zcDefault);
    // Called twice on purpose: the second call must neither throw nor add bytes, which the size
    // comparison below would show.
    stream.Finish();
    stream.Finish();
    EXPECT_TRUE(stream.finished());
    EXPECT_EQ(stream.compressedSize(), out.size());
    EXPECT_TRUE(inflateAll(out.buffer(), 0).empty());
    const uint8_t row[4] = {1, 2, 3, 4};
    EXPECT_THROW(stream.Write(row, sizeof row), PelmoraError);
}

TEST(DeflateStream, OnlyTheThreeZipChoicesAreValid)
{
    EXPECT_EQ(zCompressionLevelFor(0), TZCompressionLevel::zcFastest);
    EXPECT_EQ(zCompressionLevelFor(1), TZCompressionLevel::zcDefault);
    EXPECT_EQ(zCompressionLevelFor(2), TZCompressionLevel::zcMax);
    for (int bad : {-1, 3, 9})
        EXPECT_THROW(zCompressionLevelFor(bad), PelmoraError) << bad;
    static_assert(std::is_base_of_v<PelmoraError, EZCompressionError>);
    EXPECT_EQ(EZCompressionError("stream error").code(), ErrorCode::Codec);
}

TEST(DeflateStream, ShortWriteThrowsFromWriteOrFinishButNotFromTheDestructor)
{
    const std::vector<uint8_t> noise = test::variedBytes(400000, 8);
    {
        // More than a block of output: the first refused block surfaces in Write.
        test::LimitedStream out(1000);
        TZCompressionStream stream(out, TZCompressionLevel::zcFastest);
        // The refusal may come from any Write or from Finish, depending on when a block is full,
        // so the try holds both.
        try {
            for (size_t pos = 0; pos < noise.size(); pos += 4000)
                stream.Write(noise.data() + pos, 4000);
            stream.Finish();
            FAIL() << "a refused block went unnoticed";
        } catch (const PelmoraError& error) {
            EXPECT_EQ(error.code(), ErrorCode::Io);
        }
        // A failed stream stays failed: a later Finish reports it again instead of passing for
        // success.
        EXPECT_THROW(stream.Finish(), PelmoraError);
    }
    {
        // Less than a block: the refusal comes at Finish.
        test::LimitedStream out(10);
        TZCompressionStream stream(out, TZCompressionLevel::zcDefault);
        // 5000 bytes do not fill a block, so this Write has to succeed although the output takes
        // only 10 bytes.
        stream.Write(noise.data(), 5000);
        EXPECT_THROW(stream.Finish(), PelmoraError);
    }
    {
        // Left to the destructor, the same failure is swallowed.
        test::LimitedStream out(10);
        // Declared after out, so it is destroyed first and can still write to it. An exception
        // leaving the destructor would end the whole test program.
        TZCompressionStream stream(out, TZCompressionLevel::zcDefault);
        stream.Write(noise.data(), 5000);
    }
}
