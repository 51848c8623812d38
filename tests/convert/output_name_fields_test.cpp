// The shot's date and camera for output names, read from the headers of RAW and HEIF files as
// from the other files: the same fields as the program's full metadata read gives.
#include "convert/output_name_fields.h"
#include "imaging/image_io.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/convert/batch_test_support.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Saves a small picture of one colour whose make, model and date come only from Params, so the
// values expected later are known without a sample file.
void writeAvif(const fs::path& path)
{
    TImageIO io;
    io.Bitmap().Allocate(64, 48, TIEPixelFormat::ie24RGB);
    io.Bitmap().Fill(TRGB {30, 120, 200});
    TIOParamsVals& p = io.Params();
    p.EXIF_HASEXIF = true;
    p.EXIF_MAKE = "Apple";
    p.EXIF_MODEL = "iPhone Test";
    p.EXIF_DATETIMEORIGINAL = "2022:03:04 05:06:07";
    io.SaveToFileAVIF(path.string());
}

// What the name fields should hold for one file. The EXIF date "2021:07:08 09:10:11" turns into
// "2021-07-08" with dashes and "091011" without separators.
struct Expected {
    const char* file;
    const char* date;
    const char* time;
    const char* camera;
};

TEST(OutputNameFields, RawAndHeifFilesAreNamedFromTheirHeaders)
{
    // The plug-in is registered before any file is read, and the test ends here if it did not
    // load.
    ASSERT_TRUE(IERegisterExtIOPluginFrom(PELMORA_BIN_DIR, "rawlib").loaded);
    test::TempDir dir;
    test::DngSpec dng;
    dng.model = "DNG Camera";
    dng.dateTimeOriginal = "2021:07:08 09:10:11";
    writeBytes(dir / "shot.dng", test::buildDng(dng));
    writeAvif(dir / "phone.avif");
    std::vector<Expected> cases = {
        {"shot.dng", "2021-07-08", "091011", "DNG Camera"},
        {"phone.avif", "2022-03-04", "050607", "iPhone Test"},
    };
    // The HEIC case is added only where heif-enc is installed; the DNG and AVIF cases run either
    // way.
    if (test::haveProgram("heif-enc")) {
        test::writeCameraJpeg(dir / "camera.jpg", 64, 48, "Z 9");
        // Starts at a failing value, so the check below passes only if runCommand has stored a 0.
        int status = -1;
        test::runCommand("heif-enc -q 50 " + test::shellQuote((dir / "camera.jpg").string())
                + " -o " + test::shellQuote((dir / "phone.heic").string()) + " >/dev/null 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        cases.push_back({"phone.heic", "2023-11-02", "091542", "Z 9"});
    }
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.file);
        const std::string path = (dir / e.file).string();
        // The number 3 is the caller's own sequence number and must come back unchanged in seq.
        const OutputNameFields fields = outputNameFields(path, 3, true);
        EXPECT_EQ(fields.date, e.date);
        EXPECT_EQ(fields.time, e.time);
        EXPECT_EQ(fields.camera, e.camera);
        EXPECT_EQ(fields.seq, 3u);
        // The program's full metadata read names the same shot.
        TImageIO io;
        // The same file is read again through TImageIO, and its fields are filled from Params. If
        // the two ways disagreed, a name would depend on which one had been used.
        ASSERT_TRUE(io.ParamsFromFile(path)) << io.LastError();
        OutputNameFields full;
        fillNameFieldsFromExif(io.Params(), full);
        EXPECT_EQ(full.date, fields.date);
        EXPECT_EQ(full.camera, fields.camera);
    }
}

// Nothing readable in a RAW file's header: the file's own date, as for any unreadable file.
TEST(OutputNameFields, ARawFileWithoutMetadataTakesItsFilesDate)
{
    ASSERT_TRUE(IERegisterExtIOPluginFrom(PELMORA_BIN_DIR, "rawlib").loaded);
    test::TempDir dir;
    // 4096 equal bytes have the extension of a DNG but no header to read.
    writeBytes(dir / "x.dng", std::vector<uint8_t>(4096, 0x33));
    // Access and modification time are both set, so the file's date is known and differs from the
    // day the test runs.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "x.dng").c_str(), times, 0), 0);
    const OutputNameFields fields = outputNameFields((dir / "x.dng").string(), 1, true);
    const time_t seconds = 1600000000;
    // The expected date is worked out in local time, as the day depends on the time zone:
    // 1600000000 is 2020-09-13 12:26:40 in UTC, but already the 14th at UTC+12.
    std::tm local {};
    localtime_r(&seconds, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    EXPECT_EQ(fields.date, date);
    // Only the date has a fallback; the camera stays empty.
    EXPECT_EQ(fields.camera, "");
}

} // namespace
} // namespace pelmora
