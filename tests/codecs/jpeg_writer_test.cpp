// The JPEG writer judged by libjpeg (decoding and a reference compression), djpeg and
// exiftool: header layout for each colour space, pixels, saved markers, errors, short writes
// and the file-level replace-on-success behaviour.

#include "codecs/cmyk_conversion.h"
#include "codecs/exif_standard_buffer_writer.h"
#include "codecs/jpeg_writer.h"
#include "metadata/ie_xmp_jpeg_tag.h"
#include "metadata/io_params_vals.h"
#include "tests/codecs/writer_test_support.h"
#include "tests/support/limited_stream.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace pelmora {
namespace {

using namespace pelmora::test;

// The byte that follows 0xFF in each marker. SOF0 opens a baseline frame and SOF2 a progressive
// one, so the tests tell the two kinds of file apart by which of them is found.
constexpr uint8_t kSOF0 = 0xC0, kSOF2 = 0xC2, kDQT = 0xDB, kSOS = 0xDA, kAPP0 = 0xE0, kAPP1 = 0xE1,
                  kAPP2 = 0xE2, kAPP13 = 0xED, kAPP14 = 0xEE, kCOM = 0xFE;

// What the program sets before every JPEG save.
void programSettings(TIOParamsVals& params, int quality = 75)
{
    params.SetDpi(300);
    params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
    params.JPEG_QUALITY = quality;
    params.JPEG_PROGRESSIVE = true;
    // Tests that compare whole outputs of this setup with each other switch the EXIF block off
    // again.
    params.EXIF_HASEXIF = true;
    params.EXIF_MAKE = "Canon";
    params.EXIF_MODEL = "Canon EOS 5D";
    params.EXIF_SOFTWARE = "Pelmora v1.1";
    params.EXIF_COPYRIGHT = "Test copyright";
    params.EXIF_EXIFVERSION = "0220";
}

// Calls the stream writer directly, without the file-level steps of SaveToFileJpeg. An abort does
// not show in the returned bytes, so a caller who cares must pass `aborted`, which is overwritten
// on every call.
std::vector<uint8_t> writeToMemory(
    const TIEBitmap& bitmap, TIOParamsVals& params, bool* aborted = nullptr)
{
    TIEMemoryStream stream;
    bool flag = false;
    TProgressRec progress;
    progress.Aborting = &flag;
    WriteJPegStream(stream, bitmap, params, progress);
    if (aborted != nullptr)
        *aborted = flag;
    return stream.takeBuffer();
}

// Returns a pointer into the caller's vector, or null if the code does not occur. The vector must
// outlive the use of the result.
const JpegMarker* firstOf(const std::vector<JpegMarker>& markers, uint8_t code)
{
    for (const JpegMarker& m : markers)
        if (m.code == code)
            return &m;
    return nullptr;
}

// The payload is the name (5 bytes), version and two flag words (2 each) and the transform, 12 in
// all, so the transform is byte 11. Transform 0 means RGB or CMYK stored as is, 1 YCbCr and 2
// YCCK. The size is tested first, which keeps the later reads inside the data.
bool isAdobe(const JpegMarker& m, uint8_t transform)
{
    return m.code == kAPP14 && m.data.size() == 12
        && std::string(m.data.begin(), m.data.begin() + 5) == "Adobe" && m.data[11] == transform;
}

TEST(JpegWriter, ProgramSettingsGiveAnRgbProgressiveFileWithTheExifBlockFirst)
{
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(40, 24);
    TIOParamsVals params;
    programSettings(params);
    TProgressRec progress;
    SaveToFileJpeg((dir / "out.jpg").string(), bitmap, params, progress);
    const std::vector<uint8_t> jpeg = readFile(dir / "out.jpg");
    const std::vector<JpegMarker> markers = jpegMarkers(jpeg);

    ASSERT_GE(markers.size(), 4u);
    EXPECT_EQ(markers[0].code, 0xD8);
    // The library writes its own APP14 while starting the compression, before the program can add
    // a marker. The EXIF block therefore comes right after it, at index 2.
    EXPECT_TRUE(isAdobe(markers[1], 0));
    EXPECT_EQ(markers[2].code, kAPP1);
    EXPECT_TRUE(CheckEXIFFromStandardBuffer(markers[2].data.data(), markers[2].data.size()));
    EXPECT_EQ(countMarkers(markers, kAPP0), 0);
    // The library's progressive script for three components other than YCbCr has 2 DC scans and 4
    // AC scans per component: 2 + 4 * 3 = 14.
    EXPECT_EQ(countMarkers(markers, kSOS), 14);
    EXPECT_EQ(countMarkers(markers, kDQT), 1);
    const JpegMarker* sof = firstOf(markers, kSOF2);
    ASSERT_NE(sof, nullptr);
    // A frame header has 6 bytes for precision, height, width and component count, then 3 for each
    // component: its id, sampling and quantisation table. All three components use table 0, which
    // is why one DQT is enough.
    ASSERT_EQ(sof->data.size(), 6u + 3 * 3);
    EXPECT_EQ(sof->data[0], 8);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(sof->data[6 + 3 * c], "RGB"[c]);
        EXPECT_EQ(sof->data[7 + 3 * c], 0x11);
        EXPECT_EQ(sof->data[8 + 3 * c], 0);
    }
    EXPECT_EQ(markers.back().code, 0xD9);
    // The save writes the target's name and type back into the record; programSettings sets
    // neither.
    EXPECT_EQ(params.FILENAME, (dir / "out.jpg").string());
    EXPECT_EQ(params.FILETYPE, 3);

    const DecodedJpeg decoded = decodeJpeg(jpeg);
    EXPECT_TRUE(decoded.progressive);
    EXPECT_EQ(decoded.jpegColorSpace, JCS_RGB);
    EXPECT_LE(maxRgbError(bitmap, decoded.pixels), 12);

    // Progressive files always get optimal tables: the option changes nothing.
    params.JPEG_OPTIMALHUFFMAN = true;
    params.JPEG_SavedMarkers.Clear();
    TIOParamsVals plain;
    programSettings(plain);
    // Without the EXIF block, the two outputs compared below come from the same picture and
    // settings, apart from the table option.
    plain.EXIF_HASEXIF = false;
    plain.JPEG_OPTIMALHUFFMAN = true;
    const std::vector<uint8_t> optimised = writeToMemory(bitmap, plain);
    plain.JPEG_OPTIMALHUFFMAN = false;
    EXPECT_EQ(writeToMemory(bitmap, plain), optimised);
}

TEST(JpegWriter, BaselineWritesOneScanAndOptimalTablesShrinkIt)
{
    TIEBitmap bitmap = gradientBitmap(64, 64);
    TIOParamsVals params;
    programSettings(params);
    params.EXIF_HASEXIF = false;
    // Progressive has to be off, as the table option makes a difference in baseline files alone.
    params.JPEG_PROGRESSIVE = false;
    const std::vector<uint8_t> standard = writeToMemory(bitmap, params);
    params.JPEG_OPTIMALHUFFMAN = true;
    const std::vector<uint8_t> optimised = writeToMemory(bitmap, params);
    const std::vector<JpegMarker> markers = jpegMarkers(standard);
    EXPECT_NE(firstOf(markers, kSOF0), nullptr);
    EXPECT_EQ(countMarkers(markers, kSOS), 1);
    // Tables made for the picture list just the codes it uses, and give short codes to its
    // frequent symbols, so the file shrinks even at this size.
    EXPECT_LT(optimised.size(), standard.size());
    EXPECT_FALSE(decodeJpeg(standard).progressive);
    EXPECT_LE(maxRgbError(bitmap, decodeJpeg(optimised).pixels), 12);
}

TEST(JpegWriter, PureRedStaysRedInAStandardDecoder)
{
    TempDir dir;
    TIEBitmap bitmap(16, 16, TIEPixelFormat::ie24RGB);
    bitmap.Fill(CreateRGB(255, 0, 0));
    TIOParamsVals params;
    // A flat colour has no AC values to lose, so at quality 90 the tolerance can be as small as 2.
    programSettings(params, 90);
    TProgressRec progress;
    SaveToFileJpeg((dir / "red.jpg").string(), bitmap, params, progress);
    const DecodedJpeg decoded = decodeJpeg(readFile(dir / "red.jpg"));
    EXPECT_LE(maxRgbError(bitmap, decoded.pixels), 2);
    // The skip comes after the libjpeg check, so that part is tested on machines without djpeg
    // too.
    if (!haveProgram("djpeg"))
        GTEST_SKIP() << "djpeg not installed";
    const std::string ppm = runCommand("djpeg -pnm " + shellQuote((dir / "red.jpg").string()));
    // The picture takes 3 * 16 * 16 = 768 bytes and follows a text header, so the output must be
    // longer than that. Its last three bytes are then the last pixel in R, G, B order.
    ASSERT_GT(ppm.size(), 3u * 16 * 16);
    const std::string pixel = ppm.substr(ppm.size() - 3);
    // The cast is needed because char may be signed, in which case 255 would read as -1.
    EXPECT_GE(static_cast<uint8_t>(pixel[0]), 253);
    EXPECT_LE(static_cast<uint8_t>(pixel[1]), 2);
    EXPECT_LE(static_cast<uint8_t>(pixel[2]), 2);
}

// Zig-zag order does not matter here: every entry is compared with its own scaled value.
TEST(JpegWriter, QualityScalesTheStandardTableWithBaselineLimits)
{
    TIEBitmap bitmap = gradientBitmap(8, 8);
    struct Case {
        int quality;
        int expectedFirst; // the luminance table's DC entry, 16 in the standard table
        int expectedMax;
    };
    // Quality 100 scales the table to zero and every entry is raised to the minimum of 1. Quality
    // 10 scales by 500 percent: 16 becomes 80, while the largest entry, 121, would become 605 and
    // is cut to the baseline limit of 255.
    for (const Case& c : {Case {100, 1, 1}, Case {10, 80, 255}}) {
        TIOParamsVals params;
        params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
        params.JPEG_QUALITY = c.quality;
        const std::vector<JpegMarker> markers = jpegMarkers(writeToMemory(bitmap, params));
        const JpegMarker* dqt = firstOf(markers, kDQT);
        ASSERT_NE(dqt, nullptr);
        // One byte with precision and table number, then 64 entries. The maximum below skips that
        // first byte.
        ASSERT_EQ(dqt->data.size(), 65u); // table 0 only, 8-bit entries
        EXPECT_EQ(dqt->data[1], c.expectedFirst) << c.quality;
        EXPECT_EQ(*std::max_element(dqt->data.begin() + 1, dqt->data.end()), c.expectedMax)
            << c.quality;
    }
}

TEST(JpegWriter, EachColourSpaceWritesItsHeaderMarkersAndComponents)
{
    // What one colour space should give. In `sampling` the high four bits are the horizontal and
    // the low four the vertical factor, so 0x22 is a component at full resolution next to chroma
    // at 0x11.
    struct Case {
        TIOJPEGColorspace space;
        bool jfif;
        int adobeTransform; // -1: no APP14
        std::vector<uint8_t> ids;
        std::vector<uint8_t> sampling;
    };
    // CMYK is the row with both a JFIF and an Adobe marker. The library on its own turns JFIF on
    // for grey and YCbCr, so the writer has to ask for it here.
    const Case cases[] = {
        {TIOJPEGColorspace::ioJPEG_GRAYLEV, true, -1, {1}, {0x11}},
        {TIOJPEGColorspace::ioJPEG_YCbCr, true, -1, {1, 2, 3}, {0x22, 0x11, 0x11}},
        {TIOJPEGColorspace::ioJPEG_CMYK, true, 0, {'C', 'M', 'Y', 'K'}, {0x11, 0x11, 0x11, 0x11}},
        {TIOJPEGColorspace::ioJPEG_YCbCrK, false, 2, {1, 2, 3, 4}, {0x22, 0x11, 0x11, 0x22}},
        {TIOJPEGColorspace::ioJPEG_RGB, false, 0, {'R', 'G', 'B'}, {0x11, 0x11, 0x11}},
    };
    TIEBitmap bitmap = gradientBitmap(32, 16);
    for (const Case& c : cases) {
        TIOParamsVals params;
        params.JPEG_COLORSPACE = c.space;
        params.JPEG_QUALITY = 95;
        const std::vector<uint8_t> jpeg = writeToMemory(bitmap, params);
        const std::vector<JpegMarker> markers = jpegMarkers(jpeg);
        const JpegMarker* app0 = firstOf(markers, kAPP0);
        EXPECT_EQ(app0 != nullptr, c.jfif);
        if (app0 != nullptr) { // JFIF 1.01, dots per inch, the default 300
            EXPECT_EQ(std::string(app0->data.begin(), app0->data.begin() + 4), "JFIF");
            EXPECT_EQ(app0->data[7], 1);
            // The density is stored high byte first: 1 and 44 make 256 + 44 = 300.
            EXPECT_EQ((app0->data[8] << 8) | app0->data[9], 300);
        }
        const JpegMarker* app14 = firstOf(markers, kAPP14);
        // Checked in both directions, so an APP14 that should not be there fails as well as a
        // missing one.
        EXPECT_EQ(app14 != nullptr, c.adobeTransform >= 0);
        if (app14 != nullptr) {
            EXPECT_TRUE(isAdobe(*app14, static_cast<uint8_t>(c.adobeTransform)));
        }
        const JpegMarker* sof = firstOf(markers, kSOF0);
        ASSERT_NE(sof, nullptr);
        // Fatal on purpose: the loop below indexes three bytes per expected component and would
        // read past a shorter header.
        ASSERT_EQ(sof->data[5], c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(sof->data[6 + 3 * i], c.ids[i]);
            EXPECT_EQ(sof->data[7 + 3 * i], c.sampling[i]);
        }
    }
}

TEST(JpegWriter, CmykDataIsTheInvertedConversionOfTheRows)
{
    TIEBitmap bitmap = gradientBitmap(16, 16);
    TIOParamsVals params;
    params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_CMYK;
    params.JPEG_QUALITY = 100;
    const DecodedJpeg decoded = decodeJpeg(writeToMemory(bitmap, params));
    ASSERT_EQ(decoded.components, 4);
    // One row of 16 pixels with 4 bytes each, hence the step of 64 when indexing the decoded
    // pixels.
    std::vector<uint8_t> expected(16 * 4);
    int worst = 0;
    for (int y = 0; y < 16; ++y) {
        // The expected rows come from the same conversion the program offers, so this checks that
        // the writer applies it unchanged. The tolerance of 4 leaves room for the loss of the
        // compression at quality 100.
        ConvertBGRToInvertedCMYK(bitmap.ScanLine(y), expected.data(), 16);
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(expected[i] - decoded.pixels[y * 64 + i]));
    }
    EXPECT_LE(worst, 4);
    const uint8_t black[3] = {0, 0, 0};
    uint8_t cmyk[4];
    ConvertBGRToInvertedCMYK(black, cmyk, 1);
    EXPECT_EQ(cmyk[3], 1); // max(R,G,B) of black counts as 1
}

// The bitmap's B,G,R rows go straight to the library; the result must be that of R,G,B input.
TEST(JpegWriter, FeedingBgrRowsCompressesExactlyLikeRgbInput)
{
    // Neither side is a multiple of 8, so the filling of incomplete blocks at the edges is
    // compared too.
    TIEBitmap bitmap = gradientBitmap(37, 29);
    for (TIOJPEGColorspace space : {TIOJPEGColorspace::ioJPEG_YCbCr, TIOJPEGColorspace::ioJPEG_RGB,
             TIOJPEGColorspace::ioJPEG_GRAYLEV}) {
        TIOParamsVals params;
        params.JPEG_COLORSPACE = space;
        const std::vector<uint8_t> ours = writeToMemory(bitmap, params);

        jpeg_compress_struct cinfo {};
        jpeg_error_mgr jerr {};
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest(&cinfo, &out, &outSize);
        cinfo.image_width = 37;
        cinfo.image_height = 29;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // Needs the input colour space set above. It also resets the output colour space, density
        // and quality, so those are set after it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_colorspace(&cinfo,
            space == TIOJPEGColorspace::ioJPEG_RGB           ? JCS_RGB
                : space == TIOJPEGColorspace::ioJPEG_GRAYLEV ? JCS_GRAYSCALE
                                                             : JCS_YCbCr);
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = 300;
        // The record above keeps its defaults, so the reference must spell them out: quality 80,
        // 300 dots per inch and a baseline file. If a default of TIOParamsVals changes, this has
        // to follow.
        jpeg_set_quality(&cinfo, 80, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<uint8_t> row(37 * 3);
        // jpeg_write_scanlines advances next_scanline, which ends the loop. Each row is turned
        // from B,G,R into R,G,B before it is handed over.
        while (cinfo.next_scanline < cinfo.image_height) {
            const uint8_t* bgr = bitmap.ScanLine(static_cast<int>(cinfo.next_scanline));
            for (int x = 0; x < 37; ++x) {
                row[x * 3] = bgr[x * 3 + 2];
                row[x * 3 + 1] = bgr[x * 3 + 1];
                row[x * 3 + 2] = bgr[x * 3];
            }
            JSAMPROW p = row.data();
            jpeg_write_scanlines(&cinfo, &p, 1);
        }
        // The buffer address and size are final after this call, so the copy must come after it.
        jpeg_finish_compress(&cinfo);
        const std::vector<uint8_t> reference(out, out + outSize);
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        EXPECT_EQ(ours, reference) << static_cast<int>(space);
    }
}

TEST(JpegWriter, SavedMarkersAreRebuiltSortedAndWrittenWithoutApp14)
{
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(16, 16);
    TIOParamsVals params;
    programSettings(params);
    // As the reader leaves them for a source JPEG: the old EXIF block, an ICC APP2, a
    // comment, an Adobe APP14 of the source, in file order.
    const std::vector<uint8_t> oldExif {
        'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> icc {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    const std::vector<uint8_t> comment {'h', 'e', 'l', 'l', 'o'};
    // The last byte, the transform, is 1 here, while an RGB file gets 0. That lets the check below
    // tell the source's marker from the library's.
    const std::vector<uint8_t> adobe {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
    // Added out of order, with the comment first, so that the expected order below proves the
    // sorting.
    params.JPEG_SavedMarkers.AddMarker(kCOM, comment.data(), comment.size());
    params.JPEG_SavedMarkers.AddMarker(kAPP1, oldExif.data(), oldExif.size());
    params.JPEG_SavedMarkers.AddMarker(kAPP14, adobe.data(), adobe.size());
    params.JPEG_SavedMarkers.AddMarker(kAPP2, icc.data(), icc.size());
    params.XMP_INFO = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    params.IPTC_Info.Add(2, 5, {'T', 'i', 't', 'l', 'e'});
    params.IPTC_Info.UserChanged = true;
    TProgressRec progress;
    SaveToFileJpeg((dir / "m.jpg").string(), bitmap, params, progress);

    std::vector<uint8_t> order;
    for (const JpegMarker& m : jpegMarkers(readFile(dir / "m.jpg")))
        if (m.code >= kAPP0 && m.code <= kCOM && m.code != 0xF0)
            order.push_back(m.code);
    // Sorted by code, APP14 would stand after APP13. It comes first because the library writes its
    // own before any saved marker. The two APP1 are the EXIF block and then the XMP block.
    EXPECT_EQ(order, (std::vector<uint8_t> {kAPP14, kAPP1, kAPP1, kAPP2, kAPP13, kCOM}));
    const std::vector<JpegMarker> markers = jpegMarkers(readFile(dir / "m.jpg"));
    const JpegMarker* exif = firstOf(markers, kAPP1);
    ASSERT_NE(exif, nullptr);
    EXPECT_TRUE(CheckEXIFFromStandardBuffer(exif->data.data(), exif->data.size()));
    EXPECT_NE(exif->data, oldExif);
    EXPECT_TRUE(isAdobe(*firstOf(markers, kAPP14), 0)); // the library's, not the source's
    EXPECT_EQ(firstOf(markers, kAPP2)->data, icc);
    EXPECT_EQ(firstOf(markers, kCOM)->data, comment);
    // Index 0 is the start of the image, 1 the library's APP14, 2 the EXIF block and 3 the XMP
    // block.
    const JpegMarker& xmp = markers[3];
    EXPECT_TRUE(IEFindXMPFromJpegTag(xmp.data.data(), xmp.data.size()));
    // The record keeps the rebuilt list, sorted.
    EXPECT_EQ(params.JPEG_SavedMarkers.GetCount(), 6);
    // The file holds five markers from this list of six. The one held back is the source's APP14,
    // which stays in the record but is not written.
    EXPECT_EQ(params.JPEG_SavedMarkers.GetMarkerType(1), kAPP1);

    // A second save does not add a second EXIF or XMP block.
    SaveToFileJpeg((dir / "m.jpg").string(), bitmap, params, progress);
    EXPECT_EQ(countMarkers(jpegMarkers(readFile(dir / "m.jpg")), kAPP1), 2);
}

TEST(JpegWriter, LibraryErrorsRaiseTheLibraryTextWithPlaceholders)
{
    // A markerLength of 0 means that no marker is added, which leaves the width as the cause of
    // the error.
    struct Case {
        int width;
        size_t markerLength;
        const char* message;
    };
    // The 16-bit length field of a marker counts its own two bytes, so 65533 bytes of data are the
    // most it can describe; 65534 would need 65536. The library accepts up to 65500 pixels a side,
    // so 65501 is the first width refused.
    const Case cases[] = {
        {16, 65534, "Bogus marker length"},
        {16, 65535, "Bogus marker length"},
        {65501, 0, "Maximum supported image dimension is ? pixels"},
    };
    for (const Case& c : cases) {
        TIEBitmap bitmap(c.width, 1, TIEPixelFormat::ie24RGB);
        TIOParamsVals params;
        std::vector<uint8_t> data(c.markerLength, 0x20);
        if (c.markerLength > 0)
            params.JPEG_SavedMarkers.AddMarker(kCOM, data.data(), data.size());
        TIEMemoryStream stream;
        bool aborted = false;
        TProgressRec progress;
        progress.Aborting = &aborted;
        // Caught by hand rather than with EXPECT_THROW, because the text and the code of the
        // exception are checked too.
        try {
            WriteJPegStream(stream, bitmap, params, progress);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const EIEJpegException& e) {
            EXPECT_EQ(e.reason(), c.message);
            EXPECT_EQ(e.code(), ErrorCode::Codec);
        }
        // A library error both throws and raises the owner's flag.
        EXPECT_TRUE(aborted);
    }
    // The largest marker the format allows goes through.
    TIEBitmap bitmap = gradientBitmap(8, 8);
    TIOParamsVals params;
    std::vector<uint8_t> data(65533, 0x20);
    params.JPEG_SavedMarkers.AddMarker(kCOM, data.data(), data.size());
    bool aborted = false;
    EXPECT_EQ(
        firstOf(jpegMarkers(writeToMemory(bitmap, params, &aborted)), kCOM)->data.size(), 65533u);
    EXPECT_FALSE(aborted);
}

TEST(JpegWriter, ShortWritesRaiseTheAbortFlagAndStopWithoutException)
{
    // Noise compresses badly, which makes the output long enough for the limits below.
    TIEBitmap bitmap = noiseBitmap(300, 200);
    TIOParamsVals reference;
    reference.JPEG_QUALITY = 100;
    const size_t full = writeToMemory(bitmap, reference).size();
    ASSERT_GT(full, 65536u); // so that one limit falls on a full buffer
    // The limits stop the output at the very first byte, early in the file, at 65536 bytes and one
    // byte before the end. The last one shows that a failure in the final write is noticed as
    // well.
    for (size_t limit : {size_t(0), size_t(100), size_t(65536), full - 1}) {
        LimitedStream stream(limit);
        bool aborted = false;
        TProgressRec progress;
        progress.Aborting = &aborted;
        // Same quality as the reference, otherwise `full - 1` would not be one byte short for this
        // run.
        TIOParamsVals params;
        params.JPEG_QUALITY = 100;
        EXPECT_NO_THROW(WriteJPegStream(stream, bitmap, params, progress));
        EXPECT_TRUE(aborted) << limit;
        EXPECT_LE(stream.written(), limit);
    }
}

TEST(JpegWriter, EmptyBitmapWritesNothingAndOtherLayoutsKeepTheirFormat)
{
    TIEBitmap empty;
    TIOParamsVals params;
    bool aborted = false;
    // The stream writer answers an empty bitmap with the abort flag and no bytes, not with an
    // exception. The file-level save further down throws for the same bitmap.
    EXPECT_TRUE(writeToMemory(empty, params, &aborted).empty());
    EXPECT_TRUE(aborted);

    TIEBitmap wide = gradientBitmap(12, 10);
    wide.ConvertTo(TIEPixelFormat::ie48RGB);
    params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
    const DecodedJpeg decoded = decodeJpeg(writeToMemory(wide, params, &aborted));
    EXPECT_FALSE(aborted);
    // The stream writer leaves the caller's bitmap in its 48-bit format, unlike the file-level
    // save below.
    EXPECT_EQ(wide.PixelFormat(), TIEPixelFormat::ie48RGB);
    EXPECT_LE(maxRgbError(wide, decoded.pixels), 12);

    TempDir dir;
    TProgressRec progress;
    SaveToFileJpeg((dir / "w.jpg").string(), wide, params, progress);
    EXPECT_EQ(wide.PixelFormat(), TIEPixelFormat::ie24RGB); // converted in place at file level
    TIEBitmap bilevel(9, 9, TIEPixelFormat::ie1g);
    SaveToFileJpeg((dir / "b.jpg").string(), bilevel, params, progress);
    // The conversion at file level does not touch a one-bit bitmap; it is saved and keeps its
    // format.
    EXPECT_EQ(bilevel.PixelFormat(), TIEPixelFormat::ie1g);
    EXPECT_EQ(decodeJpeg(readFile(dir / "b.jpg")).width, 9);
    EXPECT_THROW(SaveToFileJpeg((dir / "e.jpg").string(), empty, params, progress), PelmoraError);
    EXPECT_FALSE(std::filesystem::exists(dir / "e.jpg"));
}

// Records the reported percentages and can raise the owner's abort flag at a chosen one. The
// default of 101 lies above every percentage, so a plain log never stops a save.
struct ProgressLog {
    std::vector<int> percents;
    bool* flag = nullptr;
    int stopAt = 101;
    static void callback(void* sender, int percent)
    {
        auto* log = static_cast<ProgressLog*>(sender);
        // Logged before the test, so the percentage that triggers the stop is the last one in the
        // list.
        log->percents.push_back(percent);
        if (percent >= log->stopAt && log->flag != nullptr)
            *log->flag = true;
    }
};

TEST(JpegWriter, ProgressCountsRowsAndTheOwnersFlagStopsTheSave)
{
    TIEBitmap bitmap = gradientBitmap(20, 50);
    TIOParamsVals params;
    bool aborted = false;
    ProgressLog log;
    TProgressRec progress {ProgressLog::callback, &log, 0, 0, &aborted};
    TIEMemoryStream full;
    WriteJPegStream(full, bitmap, params, progress);
    // One report per row: 50 rows make steps of 2 percent, from 2 to 100.
    ASSERT_EQ(log.percents.size(), 50u);
    EXPECT_EQ(log.percents.front(), 2);
    EXPECT_EQ(log.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));

    // Assigning in place keeps the address that `progress` holds. It also clears the flag pointer
    // and the limit, so both must be set again after each reset.
    log = {};
    log.flag = &aborted;
    log.stopAt = 50;
    TIEMemoryStream stopped;
    WriteJPegStream(stopped, bitmap, params, progress);
    EXPECT_TRUE(aborted);
    // 25 of the 50 rows are done at this point, and no further row is reported after the flag is
    // raised.
    EXPECT_EQ(log.percents.back(), 50);
    EXPECT_EQ(countMarkers(jpegMarkers(stopped.buffer()), 0xD9), 0); // not finished

    TempDir dir;
    writeFile(dir / "keep.jpg", {1, 2, 3});
    log = {};
    log.flag = &aborted;
    log.stopAt = 50;
    try {
        SaveToFileJpeg((dir / "keep.jpg").string(), bitmap, params, progress);
        ADD_FAILURE() << "an aborted save reported success";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Aborted);
    }
    EXPECT_EQ(readFile(dir / "keep.jpg"), (std::vector<uint8_t> {1, 2, 3}));
    // The old file is the single entry left in the folder, so the aborted save has cleaned up
    // after itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(JpegWriter, AFailedFileSaveLeavesNoTargetOrTheOldFileIntact)
{
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(16, 16);
    TProgressRec progress;
    const std::string target = (dir / "photo.jpg").string();
    writeFile(target, {9, 9, 9});

    TIOParamsVals params;
    std::vector<uint8_t> tooLong(65534, 0);
    params.JPEG_SavedMarkers.AddMarker(kCOM, tooLong.data(), tooLong.size());
    // The marker is one byte too long, so the library fails during the save, and the old contents
    // must survive that.
    EXPECT_THROW(SaveToFileJpeg(target, bitmap, params, progress), EIEJpegException);
    EXPECT_EQ(readFile(target), (std::vector<uint8_t> {9, 9, 9}));
    // The record still holds the oversized marker, so the same error hits a target that did not
    // exist before.
    EXPECT_THROW(
        SaveToFileJpeg((dir / "new.jpg").string(), bitmap, params, progress), EIEJpegException);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.jpg"));
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left

    // A fresh record without the bad marker: from here on, failures come from the file system and
    // not from the library.
    TIOParamsVals good;
    EXPECT_THROW(
        SaveToFileJpeg((dir / "missing" / "x.jpg").string(), bitmap, good, progress), PelmoraError);
    // A folder in the target's place must be reported as an I/O error with a reason, and must
    // still be there afterwards.
    std::filesystem::create_directory(dir / "folder.jpg");
    try {
        SaveToFileJpeg((dir / "folder.jpg").string(), bitmap, good, progress);
        ADD_FAILURE() << "a folder was taken for a file";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io);
        EXPECT_FALSE(e.reason().empty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.jpg"));

    SaveToFileJpeg(target, bitmap, good, progress); // and a good save replaces the old file
    EXPECT_EQ(decodeJpeg(readFile(target)).width, 16);
}

TEST(JpegWriter, AReadOnlyFolderFailsWithTheSystemsReason)
{
    // Root is not held back by the permission bits, so the save would succeed and the test would
    // fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    TIEBitmap bitmap = gradientBitmap(8, 8);
    TIOParamsVals params;
    TProgressRec progress;
    try {
        SaveToFileJpeg((dir / "x.jpg").string(), bitmap, params, progress);
        ADD_FAILURE() << "no error";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io);
        EXPECT_EQ(e.reason(), "Permission denied");
    }
    // Gives the write permission back so that the folder can be removed. The checks above do not
    // leave the test when they fail, so this line is still reached.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
}

TEST(JpegWriter, ExiftoolReadsTheExifWithoutWarnings)
{
    if (!haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool not installed";
    TempDir dir;
    TIEBitmap bitmap = gradientBitmap(16, 16);
    TIOParamsVals params;
    programSettings(params);
    // A title outside ASCII, given as UTF-16, to see that such text does not make exiftool
    // complain.
    params.EXIF_XPTITLE = u"제목";
    // 0.004 seconds is 1/250, the form exiftool is expected to print below.
    params.EXIF_EXPOSURETIME = 0.004;
    TProgressRec progress;
    SaveToFileJpeg((dir / "e.jpg").string(), bitmap, params, progress);
    // Warning and Error are requested like ordinary tags. With -s their names are printed when
    // they exist, so finding neither word in the output means that exiftool had no complaint.
    const std::string out
        = runCommand("exiftool -a -s -G1 -Warning -Error -Make -Copyright -Software -ExposureTime "
            + shellQuote((dir / "e.jpg").string()));
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_NE(out.find("Canon"), std::string::npos) << out;
    EXPECT_NE(out.find("Test copyright"), std::string::npos) << out;
    EXPECT_NE(out.find("1/250"), std::string::npos) << out;
}

} // namespace
} // namespace pelmora
