// The Exif item of a HEIF file read from its metadata boxes alone: the same bytes libheif finds,
// with nothing of the coded picture read.
#include "core/ie_stream.h"
#include "imaging/embedded_metadata.h"
#include "metadata/heif_exif_item.h"
#include "tests/support/camera_exif.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <random>

namespace pelmora {
namespace {

// A memory stream that counts the bytes read through it.
class CountingStream final : public TIEStream {
public:
    explicit CountingStream(const std::vector<uint8_t>& bytes)
        : m_inner(bytes.data(), bytes.size())
    {
    }
    size_t Read(void* buffer, size_t count) override
    {
        // Counts the bytes delivered, not those asked for, so a generous request near the end of
        // the file does not inflate the total.
        const size_t got = m_inner.Read(buffer, count);
        m_read += got;
        return got;
    }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin) override
    {
        // Seeking is not counted. A reader that jumps over the coded picture therefore stays
        // within the byte limit set in the test, and one that reads through it does not.
        return m_inner.Seek(offset, origin);
    }
    int64_t Position() const override { return m_inner.Position(); }
    int64_t Size() override { return m_inner.Size(); }
    size_t read() const { return m_read; }

private:
    TIEMemoryStream m_inner;
    size_t m_read = 0;
};

// The callback libheif writes the file through; the last argument is the pointer given to
// heif_context_write, here the target vector. Appending keeps earlier data if it is called more
// than once.
heif_error writeToVector(heif_context*, const void* data, size_t size, void* into)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(into);
    bytes.insert(
        bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// A picture of noise (so that its coded data is large) with a camera's EXIF structure.
std::vector<uint8_t> heifFile(heif_compression_format compression, const std::vector<uint8_t>& exif)
{
    constexpr int kSide = 256;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // The EXPECT form is used because the fatal ASSERT macros can only stand in functions that
    // return void.
    EXPECT_EQ(heif_context_get_encoder_for_format(context, compression, &encoder).code, 0);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(kSide, kSide, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, kSide, kSide, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    std::mt19937 noise(7);
    // Rows are addressed by the stride libheif reports, which may be larger than the 768 bytes of
    // 256 RGB pixels.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide * 3; ++x)
            plane[y * stride + x] = static_cast<uint8_t>(noise());
    heif_image_handle* handle = nullptr;
    // Encoding yields the handle that the Exif item is attached to, so it comes before adding the
    // metadata, and both come before writing the file.
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code, 0);
    heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size()));
    std::vector<uint8_t> bytes;
    heif_writer writer {1, writeToVector};
    EXPECT_EQ(heif_context_write(context, &writer, &bytes).code, 0);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

struct Kind {
    const char* name;
    heif_compression_format compression;
};

// Both kinds keep the Exif item in the same box structure; just the coding of the picture differs.
const Kind kKinds[] = {{"HEIC", heif_compression_HEVC}, {"AVIF", heif_compression_AV1}};

TEST(HeifExifItem, TheItemLibheifFindsFromAFewBytes)
{
    const std::vector<uint8_t> exif = test::CameraExif {true, ""}.tiff();
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::vector<uint8_t> file = heifFile(kind.compression, exif);
        // Without a large file the byte limit below would prove nothing, since even reading
        // everything might stay under it.
        ASSERT_GT(file.size(), 40000u) << "the coded picture is large";
        CountingStream stream(file);
        // Starting at an odd position shows that the function finds the start of the file by
        // itself and puts the caller's position back afterwards.
        stream.Seek(5);
        const std::vector<uint8_t> item = ReadHeifExifItem(stream);
        // Two comparisons: libheif has to extract the same bytes from the file, and these have to
        // be the bytes that went in.
        EXPECT_EQ(item, IEReadHeifMetadata(file).exif) << "libheif's reading";
        EXPECT_EQ(item, exif);
        EXPECT_LT(stream.read(), exif.size() + 2048) << "the boxes and the item only";
        EXPECT_EQ(stream.Position(), 5);
    }
}

// The expected answer for unsuitable input is an empty item, without an exception. The cases go
// from no bytes at all, through another container that does hold an Exif block, to a HEIC file cut
// short or without the item.
TEST(HeifExifItem, DamagedAndOtherFilesGiveNothing)
{
    const std::vector<uint8_t> exif = test::CameraExif {false, ""}.tiff();
    const std::vector<uint8_t> heic = heifFile(heif_compression_HEVC, exif);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"a JPEG file", test::jpegWithExifBlock(exif)});
    cases.push_back({"cut inside the metadata box", {heic.begin(), heic.begin() + 200}});
    auto noItem = heic;
    // Overwriting one letter in place turns "Exif" into "Xxif" wherever it occurs. The length does
    // not change, so the box sizes and offsets stay valid and the item's type is the thing that no
    // longer matches.
    for (size_t at = 0; at + 4 <= noItem.size(); ++at)
        if (std::equal(noItem.begin() + long(at), noItem.begin() + long(at) + 4, "Exif"))
            noItem[at] = 'X'; // the item is no longer of type Exif
    cases.push_back({"no Exif item", noItem});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingStream stream(c.file);
        EXPECT_TRUE(ReadHeifExifItem(stream).empty());
    }
}

} // namespace
} // namespace pelmora
