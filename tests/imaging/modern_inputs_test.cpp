// Phone and web formats as inputs: their metadata read from the container, pictures that agree
// with the formats' own decoders, the container's turn applied once, and the extension table.
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/exiftool_reader.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <fstream>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;

void run(const std::string& command)
{
    int status = 0;
    const std::string out = test::runCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
}

struct ModernInput {
    const char* name;
    const char* file;
    const char* encoder; // program that writes it from a JPEG, metadata included
    std::string (*encode)(const fs::path& jpeg, const fs::path& out);
    const char* decoder; // the format's own decoder, as the judge of the pixels
    std::string (*decode)(const fs::path& in, const fs::path& png);
    int fileType;
};

const ModernInput kInputs[] = {
    {"heic", "phone.heic", "heif-enc",
        [](const fs::path& jpeg, const fs::path& out) {
            return "heif-enc -q 92 " + shellQuote(jpeg.string()) + " -o "
                + shellQuote(out.string());
        },
        "heif-convert",
        [](const fs::path& in, const fs::path& png) {
            return "heif-convert " + shellQuote(in.string()) + " " + shellQuote(png.string());
        },
        ioHEIF},
    {"avif", "web.avif", "heif-enc",
        [](const fs::path& jpeg, const fs::path& out) {
            return "heif-enc -A -q 92 " + shellQuote(jpeg.string()) + " -o "
                + shellQuote(out.string());
        },
        "avifdec",
        [](const fs::path& in, const fs::path& png) {
            return "avifdec " + shellQuote(in.string()) + " " + shellQuote(png.string());
        },
        ioAVIF},
    {"webp", "web.webp", "cwebp",
        [](const fs::path& jpeg, const fs::path& out) {
            return "cwebp -quiet -q 92 -metadata all " + shellQuote(jpeg.string()) + " -o "
                + shellQuote(out.string());
        },
        "dwebp",
        [](const fs::path& in, const fs::path& png) {
            return "dwebp -quiet " + shellQuote(in.string()) + " -o " + shellQuote(png.string());
        },
        ioWEBP},
    // ImageMagick keeps EXIF in a text chunk of its own ("Raw profile type exif"), XMP in iTXt.
    {"png", "camera.png", "convert",
        [](const fs::path& jpeg, const fs::path& out) {
            return "convert " + shellQuote(jpeg.string()) + " " + shellQuote(out.string());
        },
        "convert",
        [](const fs::path& in, const fs::path& png) {
            return "convert " + shellQuote(in.string()) + " " + shellQuote(png.string());
        },
        ioPNG},
    // exiftool writes the standard eXIf chunk.
    {"png_exif", "tagged.png", "exiftool",
        [](const fs::path& jpeg, const fs::path& out) {
            const std::string o = shellQuote(out.string());
            return "convert " + shellQuote(jpeg.string()) + " -strip " + o
                + " && exiftool -q -overwrite_original -tagsFromFile " + shellQuote(jpeg.string())
                + " -all:all -ICC_Profile " + o;
        },
        "convert",
        [](const fs::path& in, const fs::path& png) {
            return "convert " + shellQuote(in.string()) + " " + shellQuote(png.string());
        },
        ioPNG},
};

class ModernInputTest : public ::testing::TestWithParam<ModernInput> {
protected:
    void SetUp() override
    {
        for (const char* program : {"convert", "exiftool", GetParam().encoder, GetParam().decoder})
            if (!test::haveProgram(program))
                GTEST_SKIP() << program << " is not installed";
    }

    // A camera-like JPEG: EXIF, an XMP title and a colour profile.
    fs::path cameraJpeg()
    {
        const fs::path jpeg = dir / "camera.jpg";
        const fs::path icc = dir / "display.icc";
        // A whole display profile: libpng refuses a profile it cannot use (a bare header).
        const std::vector<uint8_t>& profile = displayProfile;
        std::ofstream(icc, std::ios::binary)
            .write(reinterpret_cast<const char*>(profile.data()),
                static_cast<std::streamsize>(profile.size()));
        test::runConvert("-seed 9 -size 96x64 plasma:orange-navy -blur 0x3 -quality 95 "
            + shellQuote(jpeg.string()));
        run("exiftool -q -overwrite_original -Make=Apple '-Model=iPhone 15' -ISO=125 "
            "'-DateTimeOriginal=2024:07:01 18:30:05' -XMP-dc:Title=Sunset "
            "'-ICC_Profile<="
            + icc.string() + "' " + shellQuote(jpeg.string()));
        return jpeg;
    }

    test::TempDir dir;
    const std::vector<uint8_t> displayProfile = test::adobeRgbProfile();
};

TEST_P(ModernInputTest, PicturesAndMetadataAreRead)
{
    const ModernInput& input = GetParam();
    const fs::path file = dir / input.file;
    run(input.encode(cameraJpeg(), file));

    TImageIO io;
    ASSERT_TRUE(io.LoadFromFile(file.string())) << io.LastError();
    EXPECT_EQ(io.Params().FILETYPE, input.fileType);
    const TIOParamsVals& p = io.Params();
    EXPECT_TRUE(p.EXIF_HASEXIF);
    EXPECT_EQ(p.EXIF_MAKE, "Apple");
    EXPECT_EQ(p.EXIF_MODEL, "iPhone 15");
    EXPECT_EQ(p.GetEXIF_ISOSpeedRatings(0), 125);
    EXPECT_EQ(p.EXIF_DATETIMEORIGINAL, "2024:07:01 18:30:05");
    EXPECT_NE(p.XMP_INFO.find("Sunset"), std::string::npos) << p.XMP_INFO;
    ASSERT_TRUE(p.InputICC);
    EXPECT_EQ(p.InputICC->data, displayProfile);

    const fs::path png = dir / "judge.png";
    run(input.decode(file, png));
    // Decoders of different libraries rebuild the halved colour planes each their own way;
    // a wrong colour conversion would move every pixel by far more.
    const std::string judged = test::magickRgb("PNG", png);
    EXPECT_LT(test::meanDifference(io.Bitmap(), judged), 2.0);
    EXPECT_LE(test::maxDifference(io.Bitmap(), judged), 16);

    // A metadata-only read finds the same.
    TImageIO probe;
    ASSERT_TRUE(probe.ParamsFromFile(file.string()));
    EXPECT_EQ(probe.Params().EXIF_MODEL, "iPhone 15");
    EXPECT_EQ(probe.Params().WIDTH, 96);
}

INSTANTIATE_TEST_SUITE_P(Formats, ModernInputTest, ::testing::ValuesIn(kInputs),
    [](const auto& test) { return std::string(test.param.name); });

// A HEIF file stored sideways with the container's turn (as phones write them) and an EXIF
// orientation that says the same: the decoder turns it, and nothing may turn it again.
void writeTurnedHeif(const fs::path& path, heif_compression_format compression)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, compression, &encoder).code, 0);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(64, 32, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 64, 32, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = plane + y * stride + x * 3;
            p[0] = x < 16 ? 255 : 0; // red on the stored left, blue elsewhere
            p[1] = 0;
            p[2] = x < 16 ? 0 : 255;
        }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation_rotate_90_cw;
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code, 0);
    const uint8_t exif[]
        = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    heif_context_add_exif_metadata(context, handle, exif, sizeof exif);
    ASSERT_EQ(heif_context_write_to_file(context, path.c_str()).code, 0);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

TEST(ModernInputs, TheContainersTurnIsAppliedOnce)
{
    test::TempDir dir;
    for (const auto& [name, compression] :
        {std::pair {"turned.heic", heif_compression_HEVC}, {"turned.avif", heif_compression_AV1}}) {
        const fs::path file = dir / name;
        writeTurnedHeif(file, compression);
        TImageIO io;
        ASSERT_TRUE(io.LoadFromFile(file.string())) << io.LastError();
        ASSERT_EQ(io.Bitmap().Width(), 32) << name;
        ASSERT_EQ(io.Bitmap().Height(), 64) << name;
        // Turned clockwise, the stored left edge is the top.
        EXPECT_GT(io.Bitmap().GetPixelRGB(16, 4).r, 200) << name;
        EXPECT_LT(io.Bitmap().GetPixelRGB(16, 60).r, 60) << name;
        EXPECT_TRUE(io.Params().EXIF_HASEXIF);
        EXPECT_EQ(io.Params().EXIF_ORIENTATION, 1) << name;
    }
}

TEST(ModernInputs, ExtensionsNameTheirCoderAndNothingIsSniffed)
{
    const std::pair<const char*, int> claimed[] = {
        {"heic", ioHEIF}, {"HEIF", ioHEIF}, {"hif", ioHEIF}, {".avif", ioAVIF}, {"WebP", ioWEBP}};
    for (const auto& [extension, type] : claimed) {
        const TIEFileFormatPtr format = IEFileFormatFromExtension(extension);
        ASSERT_TRUE(format) << extension;
        EXPECT_EQ(format->FileType, type) << extension;
        EXPECT_TRUE(format->HasReader());
    }
    // This system's image library has no JPEG XL decoder, so the extension is not offered.
    EXPECT_FALSE(IEIsKnownReadableFile("photo.jxl"));

    if (!test::haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    test::TempDir dir;
    const fs::path png = test::makeSourcePicture(dir);
    for (const char* disguise : {"png.webp", "png.heic", "png.avif"}) {
        fs::copy_file(png, dir / disguise);
        TImageIO io;
        EXPECT_FALSE(io.LoadFromFile((dir / disguise).string())) << disguise;
        EXPECT_TRUE(io.Bitmap().IsEmpty());
    }
}

} // namespace
} // namespace pelmora
