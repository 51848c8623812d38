// Every Little CMS call of the program lives in this file.
#include "codecs/colour_management.h"

#include "metadata/icc_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace pelmora {

namespace {

// A profile handle is a plain void*, hence unique_ptr<void>; the early returns below rely on it to
// close what was opened.
struct ProfileCloser {
    void operator()(void* h) const { cmsCloseProfile(h); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

struct CurveDeleter {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using CurvePtr = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// Shared by srgbCurve and neutralResponse. Entry i stands for device value i / 1023, so both 0 and
// 1 are sampled exactly.
constexpr int kCurveEntries = 1024;
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE kSRGBPrimaries
    = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
// The wider gamut DCF cameras offer as their "option" colour space, with its pure gamma 563/256.
constexpr cmsCIExyYTRIPLE kAdobeRGBPrimaries
    = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
constexpr double kAdobeRGBGamma = 563.0 / 256.0;

// Null when the bytes are not an ICC profile or the library cannot open them; callers must test
// the result.
ProfilePtr openProfile(std::span<const uint8_t> bytes)
{
    if (!IEIsICCProfile(bytes))
        return nullptr;
    return ProfilePtr(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// The text is left out without an error when it cannot be allocated. The library stores its own
// duplicate of the tag, so the original is freed here.
void setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (mlu == nullptr)
        return;
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// Version 2 for the widest understanding. The creation date is fixed: the same picture must
// give the same file whenever it is converted.
std::vector<uint8_t> finish(cmsHPROFILE profile, const char* description)
{
    // Must come before the texts: the library chooses a tag's type by the profile version at the
    // moment the tag is written.
    cmsSetProfileVersion(profile, 2.1);
    setText(profile, cmsSigProfileDescriptionTag, description);
    setText(profile, cmsSigCopyrightTag, "No copyright, use freely");
    cmsUInt32Number size = 0;
    // The call without a buffer only measures. 128 is the length of the ICC header, so the date
    // patch below stays inside the vector.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size < 128)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    constexpr uint8_t kDate[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 2024-01-01
    // The header's creation date fills bytes 24 to 35, as six big-endian 16-bit numbers. It is
    // patched into the saved bytes, after the library has written its own.
    std::copy(std::begin(kDate), std::end(kDate), bytes.begin() + 24);
    return bytes;
}

CurvePtr tabulated(const std::vector<cmsUInt16Number>& table)
{
    return CurvePtr(cmsBuildTabulatedToneCurve16(
        nullptr, static_cast<cmsUInt32Number>(table.size()), table.data()));
}

// Device value to linear light, the direction a profile's tone curve has: entry 0 is 0 and entry
// 1023 is 65535.
std::vector<cmsUInt16Number> srgbCurve()
{
    std::vector<cmsUInt16Number> table(kCurveEntries);
    for (int i = 0; i < kCurveEntries; ++i) {
        const double v = i / double(kCurveEntries - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[static_cast<size_t>(i)] = static_cast<cmsUInt16Number>(std::lround(linear * 65535));
    }
    return table;
}

// Owns the curve and frees it on return, as the profile holds its own copy. One curve serves all
// three channels, so equal R, G and B stay neutral. A null curve, from a failed build, gives an
// empty result.
std::vector<uint8_t> rgbProfile(
    CurvePtr curve, const cmsCIExyYTRIPLE& primaries, const char* description)
{
    if (!curve)
        return {};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    ProfilePtr profile(cmsCreateRGBProfile(&kD65, &primaries, curves));
    return profile ? finish(profile.get(), description) : std::vector<uint8_t>();
}

std::vector<uint8_t> rgbProfile(const std::vector<cmsUInt16Number>& table, const char* description)
{
    return rgbProfile(tabulated(table), kSRGBPrimaries, description);
}

// Luminance along the neutral axis of a grey or RGB profile (relative to its white), sampled
// at kCurveEntries device values: the tone response a neutral pixel has.
std::vector<cmsUInt16Number> neutralResponse(std::span<const uint8_t> bytes, bool grey)
{
    ProfilePtr source = openProfile(bytes);
    ProfilePtr xyz(cmsCreateXYZProfile());
    if (!source || !xyz)
        return {};
    // XYZ comes out as doubles, so the dark end is not rounded before it is divided by the white.
    TransformPtr toXyz(cmsCreateTransform(source.get(), grey ? TYPE_GRAY_16 : TYPE_RGB_16,
        xyz.get(), TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!toXyz)
        return {};
    const int channels = grey ? 1 : 3;
    std::vector<cmsUInt16Number> device(static_cast<size_t>(kCurveEntries * channels));
    // The integer division gives all channels of one pixel the same value. For RGB, i = 3, 4 and 5
    // belong to pixel 1, and each becomes 65535 / 1023, rounded to 64.
    for (size_t i = 0; i < device.size(); ++i)
        device[i] = static_cast<cmsUInt16Number>(
            std::lround(double(i / static_cast<size_t>(channels)) * 65535 / (kCurveEntries - 1)));
    std::vector<cmsCIEXYZ> measured(kCurveEntries);
    cmsDoTransform(toXyz.get(), device.data(), measured.data(), kCurveEntries);
    // The last sample is the device's white. Dividing by it makes the table end at 65535; the
    // negated test turns away NaN as well as zero.
    const double white = measured.back().Y;
    if (!(white > 0))
        return {};
    std::vector<cmsUInt16Number> table(kCurveEntries);
    // Highest value so far: measured 0.50, 0.48, 0.52 is stored as 0.50, 0.50, 0.52.
    double previous = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        // Kept rising: a tone curve that turns back cannot be inverted by a reader.
        previous = std::clamp(std::max(previous, measured[i].Y / white), 0.0, 1.0);
        table[i] = static_cast<cmsUInt16Number>(std::lround(previous * 65535));
    }
    return table;
}

} // namespace

// Built once, on the first call; the reference stays valid for the rest of the run. If building
// fails, the empty result is kept too.
const std::vector<uint8_t>& IESRGBProfile()
{
    static const std::vector<uint8_t> profile = rgbProfile(srgbCurve(), "sRGB IEC61966-2.1");
    return profile;
}

std::vector<uint8_t> IEPowerCurveSRGBProfile(double exponent)
{
    // Written as a negation so that NaN is refused too; zero must not reach the division below.
    if (!(exponent > 0) || !std::isfinite(exponent))
        return {};
    // Rounded so that the description, and so the bytes, are the same for the same curve.
    char description[80];
    std::snprintf(description, sizeof(description), "sRGB primaries, power curve %.4g", exponent);
    // The exponent encodes, whereas a profile's curve decodes, hence the reciprocal: exponent 0.5
    // gives gamma 2, and a sample of 0.5 reads as 0.25 linear.
    return rgbProfile(CurvePtr(cmsBuildGamma(nullptr, 1 / exponent)), kSRGBPrimaries, description);
}

const std::vector<uint8_t>& IEAdobeRGBCompatibleProfile()
{
    static const std::vector<uint8_t> profile
        = rgbProfile(CurvePtr(cmsBuildGamma(nullptr, kAdobeRGBGamma)), kAdobeRGBPrimaries,
            "Compatible with Adobe RGB (1998)");
    return profile;
}

// Measures the RGB profile along R = G = B and makes the result the single curve of a grey profile
// with a D50 white, the white of the ICC connection space.
std::vector<uint8_t> IEGreyProfileFromRGB(std::span<const uint8_t> rgbProfile)
{
    if (IEICCColourModel(rgbProfile) != TIEColourModel::Rgb)
        return {};
    const std::vector<cmsUInt16Number> table = neutralResponse(rgbProfile, false);
    CurvePtr curve = table.empty() ? nullptr : tabulated(table);
    if (!curve)
        return {};
    ProfilePtr profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
    return profile ? finish(profile.get(), "Grey, tone response of the picture's RGB profile")
                   : std::vector<uint8_t>();
}

std::vector<uint8_t> IERGBProfileFromGrey(std::span<const uint8_t> greyProfile)
{
    if (IEICCColourModel(greyProfile) != TIEColourModel::Grey)
        return {};
    const std::vector<cmsUInt16Number> table = neutralResponse(greyProfile, true);
    if (table.empty())
        return {};
    // The choice of primaries does not affect grey pixels: with three equal channels only the
    // shared curve decides their tone.
    return rgbProfile(table, "RGB, sRGB primaries, tone response of the picture's grey profile");
}

// Each early return leaves m_transform null. Managed then reports false and Convert uses the plain
// formula, so an unusable profile is not an error.
TIECmykToRgb::TIECmykToRgb(std::span<const uint8_t> profile, bool inverted)
    : m_inverted(inverted)
{
    if (IEICCColourModel(profile) != TIEColourModel::Cmyk)
        return;
    ProfilePtr source = openProfile(profile);
    ProfilePtr srgb = openProfile(IESRGBProfile());
    if (!source || !srgb)
        return;
    // Perceptual rendering needs support in the source profile; without it the colours are matched
    // relative to white.
    const cmsUInt32Number intent
        = cmsIsIntentSupported(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
        ? INTENT_PERCEPTUAL
        : INTENT_RELATIVE_COLORIMETRIC;
    // The transform outlives both profiles, which close when the constructor returns; the library
    // does not need them once it is built. The _REV format reads samples as 255 - ink. A failed
    // creation gives null and so the plain formula.
    m_transform = cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
        srgb.get(), TYPE_BGR_8, intent, cmsFLAGS_BLACKPOINTCOMPENSATION);
}

TIECmykToRgb::~TIECmykToRgb()
{
    if (m_transform != nullptr)
        cmsDeleteTransform(m_transform);
}

void TIECmykToRgb::Convert(const uint8_t* cmyk, uint8_t* bgr, size_t width) const
{
    if (m_transform != nullptr) {
        cmsDoTransform(m_transform, cmyk, bgr, static_cast<cmsUInt32Number>(width));
        return;
    }
    for (size_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        // The light an ink lets through, 255 for no ink, whichever way the samples are stored.
        auto left = [this](uint8_t v) { return m_inverted ? int(v) : 255 - v; };
        const int paper = left(cmyk[3]);
        // Light left by the colour ink times light left by black, where + 127 rounds to nearest:
        // 100 and 200 give 20127 / 255 = 78. Yellow governs blue, magenta green and cyan red.
        bgr[0] = static_cast<uint8_t>((left(cmyk[2]) * paper + 127) / 255);
        bgr[1] = static_cast<uint8_t>((left(cmyk[1]) * paper + 127) / 255);
        bgr[2] = static_cast<uint8_t>((left(cmyk[0]) * paper + 127) / 255);
    }
}

} // namespace pelmora
