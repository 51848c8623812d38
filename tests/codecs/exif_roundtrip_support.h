#pragma once

// Shared by the EXIF round-trip and oracle tests: reading a written block back with our own
// reader, comparing records field by field, and records built from the camera corpus.

#include "codecs/exif_rational.h"
#include "codecs/exif_standard_buffer_writer.h"
#include "core/ie_stream.h"
#include "metadata/exif_search.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/ie_marker_list.h"
#include "metadata/io_params_vals.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::test {

inline bool readBack(const std::vector<uint8_t>& buffer, TIOParamsVals& into)
{
    return LoadEXIFFromStandardBuffer(buffer.data(), buffer.size(), into);
}

// A double as it reads back after the writer's conversion.
inline double asWritten(double value, bool isUnsigned)
{
    ExifSignedRational r = toExifSRational(value);
    if (r.denominator == 0)
        return 0.0;
    if (isUnsigned && r.numerator < 0)
        return 0.0;
    return static_cast<double>(r.numerator) / r.denominator;
}

inline bool closeTo(double expected, double got)
{
    return std::fabs(expected - got) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

inline std::string withoutTrailingZeros(std::string s)
{
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

inline std::optional<double> number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() ? std::optional<double>(v) : std::nullopt;
}

// Every EXIF field the writer writes reads back as written: texts the same (trailing zeros
// aside), numbers as the rational conversion leaves them, resolutions truncated, the
// orientation as TIFF_ORIENTATION. What the JPEG block states about the file rather than the
// record reads as the writer put it: the pixel dimensions (none here, as no image goes with the
// block), YCbCrPositioning 1, no YCbCr coefficients or reference values (they describe the
// old pixels), versions the record lacks as 0232 and 0100. A colour space other than sRGB or
// uncalibrated, and FileSource and SceneType beyond their one byte, cannot be written.
inline void expectSameExifFields(const TIOParamsVals& written, const TIOParamsVals& read)
{
    static const std::vector<std::string> kSigned
        = {"EXIF_SHUTTERSPEEDVALUE", "EXIF_BRIGHTNESSVALUE", "EXIF_EXPOSUREBIASVALUE"};
    const bool recordOnly = written.EXIF_SourceTags.empty();
    for (const std::string& key : TIOParamsVals::AllKeys()) {
        if (key.rfind("EXIF_", 0) != 0 && key != "TIFF_ORIENTATION")
            continue;
        if (key == "EXIF_RESOLUTIONUNIT")
            continue; // always written as inches, the unit the record keeps resolutions in
        const std::string& source = key == "EXIF_ORIENTATION" ? "TIFF_ORIENTATION" : key;
        std::string want = withoutTrailingZeros(written.GetProperty(source));
        std::string got = withoutTrailingZeros(read.GetProperty(key));
        if (key == "EXIF_GPSALTITUDEREF" && want.empty())
            want = "0"; // a byte in the file: no text is 0
        if (key == "EXIF_EXIFIMAGEWIDTH" || key == "EXIF_EXIFIMAGEHEIGHT") {
            EXPECT_EQ(got, recordOnly ? "0" : want) << key; // the source's, without an image
            continue;
        }
        if (recordOnly && key == "EXIF_COLORSPACE" && want != "1" && want != "65535")
            want = "0";
        if (recordOnly && (key == "EXIF_FILESOURCE" || key == "EXIF_SCENETYPE"))
            want = std::to_string(std::stoi(want) & 0xFF);
        if (key == "EXIF_EXIFVERSION" || key == "EXIF_FLASHPIXVERSION") {
            const std::string added = key == "EXIF_EXIFVERSION" ? "0232" : "0100";
            EXPECT_TRUE(got == (want.empty() ? added : (want + "0000").substr(0, 4))
                || (want.empty() && got.empty()))
                << key << ": wrote \"" << want << "\", read \"" << got << "\"";
            continue;
        }
        if (want == got)
            continue;
        std::optional<double> w = number(want), g = number(got);
        if (key == "EXIF_XRESOLUTION" || key == "EXIF_YRESOLUTION") {
            // A block without a resolution gets the file's (300 dpi without one).
            EXPECT_TRUE(w && g && (*g == std::trunc(*w) || (*w == 0 && *g == 300)))
                << key << ": wrote " << want << ", read " << got;
            continue;
        }
        bool isSigned = std::find(kSigned.begin(), kSigned.end(), key) != kSigned.end();
        EXPECT_TRUE(w && g && closeTo(asWritten(*w, !isSigned), *g))
            << key << ": wrote \"" << want << "\", read \"" << got << "\"";
    }
    EXPECT_EQ(written.EXIF_XPTITLE, read.EXIF_XPTITLE);
    EXPECT_EQ(written.EXIF_XPCOMMENT, read.EXIF_XPCOMMENT);
    EXPECT_EQ(written.EXIF_XPAUTHOR, read.EXIF_XPAUTHOR);
    EXPECT_EQ(written.EXIF_XPKEYWORDS, read.EXIF_XPKEYWORDS);
    EXPECT_EQ(written.EXIF_XPSUBJECT, read.EXIF_XPSUBJECT);
    EXPECT_EQ(read.EXIF_YCbCrPositioning, 1);
    for (int i = 0; i < 2; ++i) {
        const int speed = written.EXIF_ISOSpeedRatings[i] & 0x7FFFFFFF;
        const int want = i == 1 && written.EXIF_ISOSpeedRatings[1] == 0 && recordOnly
            ? std::min(written.EXIF_ISOSpeedRatings[0] & 0x7FFFFFFF, 65535) // one value
            : std::min(speed, 65535);
        EXPECT_EQ(want, read.EXIF_ISOSpeedRatings[i]) << "ISO " << i;
        EXPECT_TRUE(closeTo(asWritten(written.EXIF_WhitePoint[i], true), read.EXIF_WhitePoint[i]));
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(closeTo(asWritten(written.EXIF_PrimaryChromaticities[i], true),
            read.EXIF_PrimaryChromaticities[i]));
        EXPECT_EQ(read.EXIF_ReferenceBlackWhite[i], 0.0);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read.EXIF_YCbCrCoefficients[i], 0.0);
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data of the first APP1 segment before the first SOS, if any.
inline std::optional<std::vector<uint8_t>> firstApp1(const std::vector<uint8_t>& jpeg)
{
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        uint8_t marker = jpeg[at + 1];
        size_t length = (size_t {jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size())
            break;
        if (marker == 0xE1)
            return std::vector<uint8_t>(jpeg.begin() + at + 4, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    return std::nullopt;
}

struct CorpusRecord {
    std::string name;
    std::unique_ptr<TIOParamsVals> record;
};

// The record each corpus file with EXIF data gives, prepared as the program prepares it before
// a save (thumbnail emptied, EXIF_HASEXIF set). Empty when the corpus is absent.
inline std::vector<CorpusRecord> corpusRecords()
{
    std::vector<CorpusRecord> out;
    std::optional<std::filesystem::path> shared = sharedDir();
    if (!shared || !std::filesystem::is_directory(*shared / "corpus/exif/files"))
        return out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(*shared / "corpus/exif/files"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        auto record = std::make_unique<TIOParamsVals>();
        std::string ext = file.extension().string();
        std::transform(
            ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        bool loaded = false;
        if (ext == ".jpg" || ext == ".jpeg") {
            std::optional<std::vector<uint8_t>> app1 = firstApp1(readFile(file));
            loaded = app1 && LoadEXIFFromStandardBuffer(app1->data(), app1->size(), *record);
        } else {
            TIEFileStream stream(file.string(), FileMode::Read);
            int64_t header = IESearchEXIFInfo(stream);
            if (header >= 0) {
                stream.Seek(header);
                loaded = IELoadEXIFFromTIFF(stream, *record);
            }
        }
        if (!loaded || !record->EXIF_HASEXIF)
            continue;
        record->EXIF_Thumbnail.reset();
        out.push_back({file.filename().string(), std::move(record)});
    }
    return out;
}

} // namespace pelmora::test
