// The EXIF of Canon's CR3 files lies in four TIFF structures inside the movie box.
#include "core/ie_stream.h"
#include "metadata/cr3_metadata.h"
#include "metadata/exif_source_tags.h"
#include "metadata/io_params_vals.h"
#include "tests/support/cr3_builder.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using test::Cr3Fixture;

bool read(const std::vector<uint8_t>& file, TIOParamsVals& record)
{
    TIEMemoryStream stream(file.data(), file.size());
    stream.Seek(3);
    const bool found = ReadCr3Metadata(stream, 0, record);
    EXPECT_EQ(stream.Position(), 3) << "the position is restored";
    return found;
}

TEST(Cr3Metadata, EveryBoxFillsItsDirectory)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TIOParamsVals record;
        ASSERT_TRUE(read(Cr3Fixture {bigEndian}.file(), record));
        EXPECT_EQ(record.EXIF_MAKE, "Canon");
        EXPECT_EQ(record.EXIF_MODEL, "Canon EOS TEST");
        EXPECT_EQ(record.EXIF_ARTIST, "Camera Owner");
        EXPECT_DOUBLE_EQ(record.EXIF_EXPOSURETIME, 1.0 / 80);
        EXPECT_DOUBLE_EQ(record.EXIF_FNUMBER, 5.6);
        EXPECT_DOUBLE_EQ(record.EXIF_FOCALLENGTH, 15.0);
        EXPECT_EQ(record.GetEXIF_ISOSpeedRatings(0), 400);
        EXPECT_EQ(record.EXIF_DATETIMEORIGINAL, "2024:06:01 08:09:10");
        EXPECT_EQ(record.EXIF_GPSLATITUDEREF, std::string("N\0", 2)); // as the EXIF reader keeps it
        EXPECT_DOUBLE_EQ(record.EXIF_GPSLATITUDEDEGREES, 37);
        EXPECT_TRUE(record.EXIF_HASEXIF);
        // The maker note is kept whole for the writers: its directory and values, its offsets
        // counting from the box's TIFF header, in the box's byte order.
        const TIEExifSourceTags& tags = record.EXIF_SourceTags;
        const ExifSourceEntry* note = tags.find(ExifDirKind::Exif, 37500);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(tags.makerNoteOffset, 8u);
        EXPECT_EQ(tags.makerNoteBigEndian, bigEndian);
        const std::string text(note->value.begin(), note->value.end());
        EXPECT_NE(text.find("Firmware Version 1.0.1"), std::string::npos);
        EXPECT_NE(tags.find(ExifDirKind::Exif, 33434), nullptr);
        EXPECT_NE(tags.find(ExifDirKind::Gps, 2), nullptr);
    }
}

TEST(Cr3Metadata, AFileWithOnlyTheFirstBoxGivesItsFields)
{
    TIOParamsVals record;
    ASSERT_TRUE(read(Cr3Fixture {}.fileWithFirstDirectoryOnly(), record));
    EXPECT_EQ(record.EXIF_MODEL, "Canon EOS TEST");
    EXPECT_EQ(record.EXIF_EXPOSURETIME, 0.0);
    EXPECT_EQ(record.EXIF_SourceTags.find(ExifDirKind::Exif, 37500), nullptr);
}

// Files that are not CR3 files, or whose boxes lie about their sizes, are left to the other
// readers, with nothing read.
TEST(Cr3Metadata, OtherAndDamagedFilesAreNotRead)
{
    const std::vector<uint8_t> good = Cr3Fixture {}.file();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    auto otherBrand = good;
    otherBrand[8] = 'i'; // "irx ": not Canon's brand
    cases.push_back({"another brand", otherBrand});
    auto cut = good;
    cut.resize(60); // inside the Canon box
    cases.push_back({"cut short", cut});
    auto huge = good;
    huge[24] = 0x7F; // the movie box claims 2 GiB
    cases.push_back({"movie box past the end", huge});
    auto tiny = good;
    tiny[3] = 4; // a file type box smaller than its own header
    cases.push_back({"box smaller than its header", tiny});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIOParamsVals record;
        EXPECT_FALSE(read(c.file, record));
        EXPECT_EQ(record.EXIF_MAKE, "");
        EXPECT_TRUE(record.EXIF_SourceTags.empty());
    }
}

} // namespace
} // namespace pelmora
