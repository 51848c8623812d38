/*
 * Makes colour profiles, image files and reference colour values for tests, and decodes finished
 * files back into raw samples. Profiles travel as byte vectors: saveProfile serialises them, the
 * image writers embed those bytes, and the reference functions reopen them through open. The
 * numeric side runs on Little CMS transforms built anew in each call, so no state is carried from
 * one call to the next. The writers and decoders go straight to libjpeg, libtiff and zlib, whose
 * calls must come in a fixed order: settings, then header, then profile, then rows, then the
 * closing call.
 */
#include "tests/support/colour_fixtures.h"

#include "tests/support/test_paths.h"

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace pelmora::test {

namespace {

// Little CMS handles are plain void pointers, so the deleter type is what keeps a Profile from
// being released as a Transform. unique_ptr skips the deleter for null, so a failed create call
// can be wrapped first and tested afterwards.
struct ProfileCloser {
    void operator()(void* h) const { cmsCloseProfile(h); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Throws on a null handle too, so callers can pass on the result of a create call without testing
// it themselves.
std::vector<uint8_t> saveProfile(cmsHPROFILE profile)
{
    // With a null buffer the first call only reports the size needed; the second fills a vector of
    // exactly that size.
    cmsUInt32Number size = 0;
    if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size))
        throw std::runtime_error("Little CMS could not save a test profile");
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// Stores the text as the profile's one en-US description. cmsWriteTag keeps its own copy, so the
// MLU is freed here.
void describe(cmsHPROFILE profile, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

Profile open(const std::vector<uint8_t>& bytes)
{
    Profile p(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!p)
        throw std::runtime_error("Little CMS cannot read the profile");
    return p;
}

// The made-up press: linear-light reflectance of the inks over a warm paper.
constexpr double kPaper[3] = {0.92, 0.91, 0.86};
// How much of each of R, G, B light one ink absorbs at full coverage.
constexpr double kAbsorb[4][3]
    = {{0.95, 0.30, 0.10}, {0.12, 0.92, 0.25}, {0.03, 0.10, 0.90}, {0.92, 0.92, 0.92}};

cmsCIELab pressLab(const double inks[4])
{
    double linear[3] = {kPaper[0], kPaper[1], kPaper[2]};
    for (int i = 0; i < 4; ++i) {
        // The exponent below 1 lifts the midtones and leaves 0 and 1 in place: half coverage acts
        // as 0.5^0.75, about 0.59.
        const double dot = std::pow(std::clamp(inks[i], 0.0, 1.0), 0.75); // dot gain
        for (int c = 0; c < 3; ++c)
            linear[c] *= 1.0 - kAbsorb[i][c] * dot;
    }
    // Keeps the darkest overprints off zero. All four inks at full coverage would give red about
    // 0.0031, which becomes 0.004, while blue at about 0.0046 stays as it is.
    for (double& v : linear)
        v = std::max(v, 0.004);
    // sRGB primaries, D65, then to the D50 connection space.
    const cmsCIEXYZ d65 {linear[0] * 0.4124 + linear[1] * 0.3576 + linear[2] * 0.1805,
        linear[0] * 0.2126 + linear[1] * 0.7152 + linear[2] * 0.0722,
        linear[0] * 0.0193 + linear[1] * 0.1192 + linear[2] * 0.9505};
    // This white agrees with the row sums of the matrix above, so equal linear values stay neutral
    // after the adaptation to D50.
    const cmsCIEXYZ d65White {0.95047, 1.0, 1.08883};
    cmsCIEXYZ d50;
    cmsAdaptToIlluminant(&d50, &d65White, cmsD50_XYZ(), &d65);
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &d50);
    return lab;
}

// Little CMS calls this once for each grid node, with coordinates spread over 0..65535. Returning
// TRUE lets the sampling go on; the unused last parameter is the cargo pointer, passed as null by
// clutPipeline.
int sampleInksToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double inks[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    const cmsCIELab lab = pressLab(inks);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// A rough inverse (no black generation): enough for a complete output profile.
int sampleLabToInks(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    cmsCIEXYZ xyz;
    cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
    // Takes D50 XYZ straight to linear light in sRGB's primaries, so no separate adaptation step
    // is needed on the way back.
    const double rgb[3] = {3.1339 * xyz.X - 1.6169 * xyz.Y - 0.4906 * xyz.Z,
        -0.9788 * xyz.X + 1.9161 * xyz.Y + 0.0335 * xyz.Z,
        0.0719 * xyz.X - 0.2290 * xyz.Y + 1.4052 * xyz.Z};
    // Each of C, M and Y is the share of the paper's own light that is missing in R, G and B. Red
    // light of 0.46 gives 1 - 0.46 / 0.92 = 0.5, stored as 32768; a colour brighter than the paper
    // goes negative and is clamped to no ink.
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<cmsUInt16Number>(
            std::lround(std::clamp(1.0 - rgb[c] / kPaper[c], 0.0, 1.0) * 65535));
    out[3] = 0;
    return TRUE;
}

// Nine grid points per input channel put a node at every eighth of the range, with interpolation
// between them: 9^4 = 6561 nodes for four inks, 9^3 = 729 for Lab. The table is allocated without
// values, and the sampler fills it. The pipeline owns the stage once inserted, so the caller frees
// only the pipeline.
cmsPipeline* clutPipeline(int in, int out, cmsSAMPLER16 sampler)
{
    cmsPipeline* pipeline = cmsPipelineAlloc(
        nullptr, static_cast<cmsUInt32Number>(in), static_cast<cmsUInt32Number>(out));
    cmsStage* clut = cmsStageAllocCLut16bit(
        nullptr, 9, static_cast<cmsUInt32Number>(in), static_cast<cmsUInt32Number>(out), nullptr);
    cmsStageSampleCLut16bit(clut, sampler, nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    return pipeline;
}

// PNG stores its integers with the high byte first, whatever the host's order: 16 becomes 0, 0, 0,
// 16.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length field counts the data alone, while the CRC covers type and data but not the length.
// That is why start is taken after the length has been written. type must have at least four
// characters.
void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    appendBigEndian(png,
        static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Yields a zlib stream, the form PNG wants in both IDAT and iCCP. compressBound sizes the buffer
// for the worst case; compress2 then sets size to the bytes really written, and the resize trims
// the rest.
std::vector<uint8_t> deflate(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// libjpeg to memory; the caller sets the colour space and feeds the rows.
struct JpegWriter {
    // cinfo keeps pointers to err, buffer and size inside this same object, so a JpegWriter must
    // stay where it was constructed and not be copied.
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr err {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegWriter()
    {
        // The error manager has to be in place before jpeg_create_compress, which may already
        // report through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        // Given a null buffer, libjpeg allocates the memory and grows it as needed. Freeing it is
        // left to the caller, hence the std::free in the destructor.
        jpeg_mem_dest(&cinfo, &buffer, &size);
    }
    ~JpegWriter()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
    // Needs jpeg_start_compress to have run, and rows to hold image_height rows of rowBytes each,
    // without padding beyond that stride.
    void finish(const std::filesystem::path& path, const uint8_t* rows, size_t rowBytes)
    {
        // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its
        // own.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rows + cinfo.next_scanline * rowBytes);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Finishing flushes the last data and settles buffer and size, so the file can be written
        // only after it.
        jpeg_finish_compress(&cinfo);
        writeBytes(path, std::vector<uint8_t>(buffer, buffer + size));
    }
};

// Call between jpeg_start_compress and the first scanline, the only place libjpeg accepts these
// markers. It splits a long profile over several APP2 segments. An empty vector means an untagged
// file.
void embedProfile(JpegWriter& writer, const std::vector<uint8_t>& profile)
{
    if (!profile.empty())
        jpeg_write_icc_profile(
            &writer.cinfo, profile.data(), static_cast<unsigned int>(profile.size()));
}

} // namespace

std::vector<uint8_t> adobeRgbProfile()
{
    const cmsCIExyY d65 {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563/256 is 2.19921875, which the 8.8 fixed-point gamma of a version 2 curve holds exactly.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // One curve serves all three channels. The profile takes copies, so it is freed once, right
    // after the profile is created.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    Profile profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(gamma);
    cmsSetProfileVersion(profile.get(), 2.1);
    describe(profile.get(), "Adobe RGB (1998)");
    return saveProfile(profile.get());
}

// The white is D50, the connection space's own, so greys come out neutral without adaptation.
std::vector<uint8_t> greyGammaProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    describe(profile.get(), "Grey test profile");
    return saveProfile(profile.get());
}

std::vector<uint8_t> littleCmsSrgbProfile()
{
    Profile profile(cmsCreate_sRGBProfile());
    return saveProfile(profile.get());
}

// The device class, colour space and connection space in the header must fit the tables: AToB0
// goes from 4 inks to 3 Lab values, BToA0 from 3 Lab values to 4 inks.
std::vector<uint8_t> pressCmykProfile()
{
    Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    cmsSetColorSpace(profile.get(), cmsSigCmykData);
    cmsSetPCS(profile.get(), cmsSigLabData);
    describe(profile.get(), "Made-up press CMYK");
    // The tag names plain D50, while the paper's tint sits in the AToB0 table: with no ink,
    // pressLab gives an L* of about 96, not 100.
    cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* toLab = clutPipeline(4, 3, sampleInksToLab);
    cmsPipeline* toInks = clutPipeline(3, 4, sampleLabToInks);
    cmsWriteTag(profile.get(), cmsSigAToB0Tag, toLab);
    cmsWriteTag(profile.get(), cmsSigBToA0Tag, toInks);
    // cmsWriteTag duplicated both pipelines, so these originals are still ours to free.
    cmsPipelineFree(toLab);
    cmsPipelineFree(toInks);
    return saveProfile(profile.get());
}

std::vector<Rgb> cmykToSrgbReference(
    const std::vector<std::array<uint8_t, 4>>& inks, const std::vector<uint8_t>& profile)
{
    Profile cmyk = open(profile);
    Profile srgb(cmsCreate_sRGBProfile());
    // TYPE_CMYK_8 reads 0 as no ink and 255 as full ink, the same sense as inks. Arrays of bytes
    // lie packed in a vector, so they pass as pixel rows, and the count is in pixels, not bytes.
    Transform t(cmsCreateTransform(cmyk.get(), TYPE_CMYK_8, srgb.get(), TYPE_RGB_8,
        INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION));
    std::vector<Rgb> out(inks.size());
    cmsDoTransform(t.get(), inks.data(), out.data(), static_cast<cmsUInt32Number>(inks.size()));
    return out;
}

// Both colours go through one transform to Lab and are compared there. Profiles and transform are
// rebuilt on each call, which adds up when comparing many pixels.
double deltaE76(const Rgb& a, const Rgb& b)
{
    Profile srgb(cmsCreate_sRGBProfile());
    Profile lab(cmsCreateLab4Profile(nullptr));
    Transform t(cmsCreateTransform(
        srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    cmsCIELab la, lb;
    cmsDoTransform(t.get(), a.data(), &la, 1);
    cmsDoTransform(t.get(), b.data(), &lb, 1);
    return cmsDeltaE(&la, &lb);
}

std::array<double, 3> labThroughProfile(
    const std::vector<uint8_t>& profile, const std::vector<uint8_t>& device)
{
    Profile source = open(profile);
    Profile lab(cmsCreateLab4Profile(nullptr));
    // One byte selects grey; another length is read as RGB, so device then needs at least three
    // bytes.
    Transform t(cmsCreateTransform(source.get(), device.size() == 1 ? TYPE_GRAY_8 : TYPE_RGB_8,
        lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    // Little CMS returns no transform when the pixel format does not suit the profile's colour
    // space, such as a single grey byte with an RGB profile.
    if (!t)
        throw std::runtime_error("Little CMS cannot use the profile for these pixels");
    cmsCIELab result;
    cmsDoTransform(t.get(), device.data(), &result, 1);
    return {result.L, result.a, result.b};
}

namespace {

// sRGB's primaries and white with a linear tone curve: scene light in sRGB coordinates.
Profile linearSrgb()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries
        = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    Profile profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(linear);
    return profile;
}

} // namespace

std::array<double, 3> linearSrgbFromLab(const std::array<double, 3>& lab)
{
    Profile from(cmsCreateLab4Profile(nullptr));
    Profile to = linearSrgb();
    // Double formats at both ends keep the calculation in floating point, without rounding to 8 or
    // 16 bits. The flags turn off the one-pixel cache and the merging of pipeline steps. Lab 100,
    // 0, 0 comes out as about 1, 1, 1.
    Transform t(cmsCreateTransform(from.get(), TYPE_Lab_DBL, to.get(), TYPE_RGB_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    const cmsCIELab in {lab[0], lab[1], lab[2]};
    double out[3] = {0, 0, 0};
    cmsDoTransform(t.get(), &in, out, 1);
    return {out[0], out[1], out[2]};
}

std::array<double, 3> labFromLinearSrgb(const std::array<double, 3>& rgb)
{
    // The reverse of linearSrgbFromLab, with the same profiles, intent and flags, so that a round
    // trip returns close to its start.
    Profile from = linearSrgb();
    Profile to(cmsCreateLab4Profile(nullptr));
    Transform t(cmsCreateTransform(from.get(), TYPE_RGB_DBL, to.get(), TYPE_Lab_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    cmsCIELab out;
    cmsDoTransform(t.get(), rgb.data(), &out, 1);
    return {out.L, out.a, out.b};
}

double deltaE2000(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    const cmsCIELab x {a[0], a[1], a[2]};
    const cmsCIELab y {b[0], b[1], b[2]};
    // The three ones are the lightness, chroma and hue weights, so the difference is unscaled.
    return cmsCIE2000DeltaE(&x, &y, 1, 1, 1);
}

std::vector<uint8_t> blueLogoOverHiddenRed(int width, int height, int edge)
{
    std::vector<uint8_t> rgba;
    // With width 4 and edge 1, each row is one blue pixel and three transparent red ones. An edge
    // of 0 gives no blue, and an edge of width or more gives no transparent part.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(),
                x < edge ? std::initializer_list<uint8_t> {0, 0, 255, 255}
                         : std::initializer_list<uint8_t> {255, 0, 0, 0});
    return rgba;
}

void writeJpeg(const std::filesystem::path& path, int width, int height, int channels,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& profile)
{
    JpegWriter writer;
    writer.cinfo.image_width = static_cast<JDIMENSION>(width);
    writer.cinfo.image_height = static_cast<JDIMENSION>(height);
    writer.cinfo.input_components = channels;
    writer.cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults are chosen from in_color_space, so that is set first. They also reset the
    // quality, so jpeg_set_quality comes after. Colour images keep libjpeg's default 2x2 chroma
    // subsampling even at quality 98, which softens sharp colour edges.
    jpeg_set_defaults(&writer.cinfo);
    jpeg_set_quality(&writer.cinfo, 98, TRUE);
    jpeg_start_compress(&writer.cinfo, TRUE);
    embedProfile(writer, profile);
    writer.finish(path, pixels.data(), static_cast<size_t>(width) * channels);
}

void writeCmykJpeg(const std::filesystem::path& path, int width, int height,
    const std::vector<std::array<uint8_t, 4>>& inks, const std::vector<uint8_t>& profile)
{
    JpegWriter writer;
    writer.cinfo.image_width = static_cast<JDIMENSION>(width);
    writer.cinfo.image_height = static_cast<JDIMENSION>(height);
    writer.cinfo.input_components = 4;
    writer.cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&writer.cinfo);
    jpeg_set_quality(&writer.cinfo, 100, TRUE);
    // The Adobe marker goes out with the file header in jpeg_start_compress, so the flag must be
    // set before that call and after jpeg_set_defaults, which sets it too.
    writer.cinfo.write_Adobe_marker = TRUE;
    jpeg_start_compress(&writer.cinfo, TRUE);
    embedProfile(writer, profile);
    // libjpeg passes CMYK samples through unchanged, so the inversion is done here: no ink 0 is
    // stored as 255, full ink 255 as 0.
    std::vector<uint8_t> stored;
    for (const auto& pixel : inks)
        for (uint8_t ink : pixel)
            stored.push_back(static_cast<uint8_t>(255 - ink));
    writer.finish(path, stored.data(), static_cast<size_t>(width) * 4);
}

void writeTiff(const std::filesystem::path& path, int width, int height, int samples,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& profile, bool cmyk,
    uint16_t alphaKind)
{
    TIFF* tif = TIFFOpen(path.string().c_str(), "w");
    if (tif == nullptr)
        throw std::runtime_error("libtiff cannot create " + path.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Puts the whole image into a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    const uint16_t photometric = cmyk ? PHOTOMETRIC_SEPARATED
        : samples >= 3                ? PHOTOMETRIC_RGB
                                      : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    // Only alpha is declared as an extra sample. With cmyk the fourth sample is the black ink and
    // part of the photometric, so alphaKind is ignored, as it is for 1 and 3 samples.
    if ((samples == 4 && !cmyk) || samples == 2)
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alphaKind);
    // TIFFSetField takes variable arguments and converts nothing, so the count must be passed as
    // exactly 32 bits.
    if (!profile.empty())
        TIFFSetField(
            tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    const size_t rowBytes = static_cast<size_t>(width) * samples;
    // Rows go in ascending order, as LZW strips can only be written in sequence.
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(
            tif, const_cast<uint8_t*>(pixels.data() + y * rowBytes), static_cast<uint32_t>(y), 0);
    // Closing flushes the strip and writes the directory; before that the file is not a readable
    // TIFF.
    TIFFClose(tif);
}

void writePng(const std::filesystem::path& path, int width, int height, int samples,
    const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& profile)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, static_cast<uint32_t>(width));
    appendBigEndian(header, static_cast<uint32_t>(height));
    // Bit depth 8, then colour type 6 for RGBA or 2 for RGB, then zeros for compression, filter
    // and no interlacing. A samples value other than 4 is labelled RGB, so only 3 and 4 make
    // sense.
    header.insert(header.end(), {8, static_cast<uint8_t>(samples == 4 ? 6 : 2), 0, 0, 0});
    appendChunk(png, "IHDR", header);
    // iCCP has to stand between IHDR and IDAT.
    if (!profile.empty()) {
        std::vector<uint8_t> iccp = {'t', 'e', 's', 't', 0, 0}; // name, zero, method 0
        const std::vector<uint8_t> packed = deflate(profile);
        iccp.insert(iccp.end(), packed.begin(), packed.end());
        appendChunk(png, "iCCP", iccp);
    }
    // Each row is preceded by its filter byte, so a 16 by 8 RGB image gives 8 * (1 + 48) = 392
    // bytes before compression.
    std::vector<uint8_t> raw;
    const size_t rowBytes = static_cast<size_t>(width) * samples;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
            pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    appendChunk(png, "IDAT", deflate(raw));
    appendChunk(png, "IEND", {});
    writeBytes(path, png);
}

DecodedImage decodeJpeg(const std::filesystem::path& path)
{
    DecodedImage image;
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path.string());
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr err {};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    // APP2 segments are dropped unless saving is requested before the header is read, and
    // jpeg_read_icc_profile would then find nothing. 0xFFFF keeps each segment whole.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // Returns false when there is no usable profile, leaving image.profile empty. The joined
    // profile is malloc memory that belongs to the caller.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) {
        image.profile.assign(icc, icc + iccSize);
        std::free(icc);
    }
    jpeg_start_decompress(&cinfo);
    // Output size and component count are final only once decompression has started.
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    image.samples = cinfo.output_components;
    const size_t rowBytes = static_cast<size_t>(image.width) * image.samples;
    image.pixels.resize(rowBytes * image.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.pixels.data() + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return image;
}

DecodedImage decodeTiff(const std::filesystem::path& path)
{
    DecodedImage image;
    TIFF* tif = TIFFOpen(path.string().c_str(), "r");
    if (tif == nullptr)
        throw std::runtime_error("libtiff cannot open " + path.string());
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, compression = 1, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted getter supplies the standard's value when the tag is absent, such as one
    // sample per pixel.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &image.photometric);
    // extra, like icc below, points into memory libtiff owns, so the values are copied before
    // TIFFClose.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        image.extraSamples.assign(extra, extra + extraCount);
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc))
        image.profile.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
    // Asks libtiff to turn JPEG-coded YCbCr into RGB rows. It must precede TIFFScanlineSize, whose
    // result depends on it. image.photometric was read earlier and still reports YCbCr, as the
    // file says.
    if (compression == COMPRESSION_JPEG && image.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.samples = samples;
    const size_t rowBytes = static_cast<size_t>(width) * samples;
    image.pixels.resize(rowBytes * height);
    // libtiff writes a full scan line of its own size while the copy takes rowBytes; the larger of
    // the two covers both.
    std::vector<uint8_t> row(
        std::max<size_t>(rowBytes, static_cast<size_t>(TIFFScanlineSize(tif))));
    for (uint32_t y = 0; y < height; ++y) {
        // ADD_FAILURE marks the test as failed without leaving the function, so the remaining rows
        // are still read and reported.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            ADD_FAILURE() << "libtiff cannot read row " << y << " of " << path;
        std::memcpy(image.pixels.data() + y * rowBytes, row.data(), rowBytes);
    }
    TIFFClose(tif);
    return image;
}

} // namespace pelmora::test
