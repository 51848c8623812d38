// The image platform's ImageMagick reader, as a module of its own so that ImageMagick is
// loaded only when one of its formats is read (magick_module_abi.h). Nothing escapes an entry
// point as an exception.
#include "imaging/magick_module_abi.h"

#include <Magick++.h>
#include <magick/policy.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// Gives a host ImageMagick's decoders through three C functions. PMG_Initialize starts the library
// once, with resource limits and a policy that lets only the named coders read, so it has to come
// before the first read. PMG_Read decodes one picture from memory, describes it to the host's sink
// and, if the sink accepts, writes the pixels row by row into memory the sink supplies.
// PMG_CoderReadable asks the policy about one coder. Failures leave as result codes, from PMG_Read
// with a message.
std::string securityPolicy(const char* const* coders, int32_t count)
{
    std::string list;
    // The comma goes before every name but the first: PSD and HEIC become "PSD,HEIC", and the
    // pattern below "{PSD,HEIC}".
    for (int32_t i = 0; i < count; ++i)
        list += std::string(list.empty() ? "" : ",") + coders[i];
    // The order of the coder rules matters: the last matching rule decides, so the general refusal
    // must stand before the permission for the listed names. The other two rules stop external
    // helper programs and file names starting with @, which ImageMagick would take as a file to
    // read from.
    return "<policymap>"
           "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
           "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
           "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
           "<policy domain=\"coder\" rights=\"read\" pattern=\"{"
        + list + "}\"/></policymap>";
}

// The module's own resource limits as a policy file. The system's policy file caps every limit
// a program sets (Debian's at 16 000 pixels a side, 128 MP and 256 MiB), below the program's
// own; the library keeps the first policy of a name it loads.
std::string resourcePolicy(const PMG_Limits& limits)
{
    auto entry = [](const char* name, uint64_t value) {
        return std::string("<policy domain=\"resource\" name=\"") + name + "\" value=\""
            + std::to_string(value) + "\"/>";
    };
    // Memory and map each get the full maxMemory, so the two together can reach twice that figure.
    return "<policymap>" + entry("width", limits.maxDimension)
        + entry("height", limits.maxDimension) + entry("area", limits.maxPixels)
        + entry("memory", limits.maxMemory) + entry("map", limits.maxMemory)
        + entry("list-length", limits.maxFrames) + "</policymap>";
}

// A folder holding the module's policy file while the library starts. The library reads the
// folders MAGICK_CONFIGURE_PATH names before the system's, and loads its policies once, at
// start: the variable names the folder (before any folder the user named) only for that moment.
class PolicyFolder {
public:
    // If the folder cannot be made, m_folder stays empty, the environment is untouched and the
    // destructor has nothing to undo.
    explicit PolicyFolder(const std::string& policy)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern
            = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelmora-magick-XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_folder = pattern;
        std::ofstream(m_folder + "/policy.xml") << policy;
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        const char* old = std::getenv(kVariable);
        m_hadOld = old != nullptr;
        m_old = m_hadOld ? old : "";
        // With an old value of /home/me/magick the variable becomes
        // "/tmp/pelmora-magick-Ab12Cd:/home/me/magick".
        setenv(kVariable, (m_folder + (m_hadOld ? ":" + m_old : std::string())).c_str(), 1);
    }
    // Puts the variable back first, then deletes. rmdir only removes an empty folder, so the
    // policy file has to go before it.
    ~PolicyFolder()
    {
        if (m_folder.empty())
            return;
        if (m_hadOld)
            setenv(kVariable, m_old.c_str(), 1);
        else
            unsetenv(kVariable);
        std::remove((m_folder + "/policy.xml").c_str());
        rmdir(m_folder.c_str());
    }
    // A copy would restore the variable and delete the folder a second time.
    PolicyFolder(const PolicyFolder&) = delete;
    PolicyFolder& operator=(const PolicyFolder&) = delete;

private:
    static constexpr const char* kVariable = "MAGICK_CONFIGURE_PATH";
    std::string m_folder;
    std::string m_old;
    // Tells a variable that was set but empty from one that was not set at all; the first is
    // restored, the second removed.
    bool m_hadOld = false;
};

// Only the first completed call counts: later calls get its result and their coders and limits are
// ignored. If the start throws, the flag stays unset and the next call tries again.
bool initialise(const char* const* coders, int32_t count, const PMG_Limits& limits)
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [&] {
        {
            // The inner block ends this object's life, and with it the changed environment, as
            // soon as the policies are loaded.
            const PolicyFolder policy(resourcePolicy(limits));
            Magick::InitializeMagick(nullptr);
            // Loads the policies now, while the folder is named.
            MagickCore::DestroyString(MagickCore::GetPolicyValue("resource:width"));
        }
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::SetMagickSecurityPolicy(securityPolicy(coders, count).c_str(), exception);
        MagickCore::DestroyExceptionInfo(exception);
        // These come after the policy file is loaded, so that they are measured against the
        // module's own ceilings and not cut to lower ones.
        Magick::ResourceLimits::width(limits.maxDimension);
        Magick::ResourceLimits::height(limits.maxDimension);
        Magick::ResourceLimits::area(limits.maxPixels);
        Magick::ResourceLimits::memory(limits.maxMemory);
        Magick::ResourceLimits::listLength(limits.maxFrames);
        ready = true;
    });
    return ready;
}

// Cuts the text to fit and always ends it with a NUL: a capacity of 8 keeps at most 7 bytes. An
// empty text still clears the buffer; a null buffer or a capacity of 0 or less is left alone.
void setMessage(char* message, int32_t capacity, const std::string& text)
{
    if (message == nullptr || capacity <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

// Converts to whole dots per inch, dropping the fraction: 100 per centimetre gives 254. Values
// below 1, from a million up, or not a number give 0, which describe takes as unknown.
int32_t dpi(double value, Magick::ResolutionType units)
{
    if (units == Magick::PixelsPerCentimeterResolution)
        value *= 2.54;
    return value >= 1 && value < 1e6 ? static_cast<int32_t>(value) : 0;
}

void describe(Magick::Image& image, PMG_ImageInfo& info)
{
    // Resolution, palette size and profile are filled in only when present, so zero means absent.
    std::memset(&info, 0, sizeof info);
    // A palette of more than 256 colours is not reported as one.
    const bool palette = image.classType() == Magick::PseudoClass && image.colorMapSize() <= 256;
    const bool grey = image.colorSpace() == Magick::GRAYColorspace
        || image.type() == Magick::BilevelType || image.type() == Magick::GrayscaleType
        || image.type() == Magick::GrayscaleMatteType;
    info.width = static_cast<int32_t>(std::min<size_t>(image.columns(), INT32_MAX));
    info.height = static_cast<int32_t>(std::min<size_t>(image.rows(), INT32_MAX));
    info.depth = static_cast<int32_t>(std::clamp<size_t>(image.depth(), 1, 16));
    info.hasAlpha = image.matte() ? 1 : 0;
    info.samples = (palette || grey ? 1 : 3) + info.hasAlpha;
    info.cmyk = image.colorSpace() == Magick::CMYKColorspace ? 1 : 0;
    if (palette) {
        info.paletteSize = static_cast<int32_t>(image.colorMapSize());
        for (size_t i = 0; i < image.colorMapSize(); ++i) {
            const Magick::ColorRGB c = image.colorMap(i);
            auto byte = [](double v) {
                // Adding 0.5 rounds to nearest: 0.5 gives 128, and 1.0 gives 255.
                return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
            };
            info.palette[i][0] = byte(c.red());
            info.palette[i][1] = byte(c.green());
            info.palette[i][2] = byte(c.blue());
        }
    }
    const Magick::Geometry density = image.density();
    const int32_t dx = dpi(density.width(), image.resolutionUnits());
    const int32_t dy = dpi(density.height(), image.resolutionUnits());
    // The resolution is reported only if both axes are usable; one alone is dropped.
    if (dx > 0 && dy > 0) {
        info.dpiX = dx;
        info.dpiY = dy;
    }
}

// Some decoders (HEIF) hand over their YCbCr planes as they are; the host wants RGB.
void makeRgb(Magick::Image& image)
{
    switch (image.colorSpace()) {
    case Magick::YCbCrColorspace:
    case Magick::Rec601YCbCrColorspace:
    case Magick::Rec709YCbCrColorspace:
    case Magick::YUVColorspace:
        image.colorSpace(Magick::sRGBColorspace);
        break;
    // CMYK has to stay unconverted, because exportPixels writes it out as four channels.
    default:
        break;
    }
}

// Writes each row straight into the sink's memory, so a row must hold 3 bytes a pixel for BGR8, 4
// for CMYK8 and 6 for RGB16: 18000, 24000 or 36000 bytes at 6000 pixels. The host can stop after
// any row by returning zero from rowDone.
int32_t exportPixels(
    Magick::Image& image, const PMG_ImageInfo& info, int32_t layout, const PMG_PixelSink& sink)
{
    const size_t width = static_cast<size_t>(info.width);
    for (int32_t y = 0; y < info.height; ++y) {
        void* row = sink.colourRow(y, sink.context);
        if (layout == PMG_LAYOUT_CMYK8)
            image.write(0, y, width, 1, "CMYK", Magick::CharPixel, row);
        else if (layout == PMG_LAYOUT_RGB16)
            image.write(0, y, width, 1, "RGB", Magick::ShortPixel, row);
        else
            image.write(0, y, width, 1, "BGR", Magick::CharPixel, row);
        // Alpha goes to a row of its own, one byte a pixel even beside 16-bit colour, and that row
        // is requested only if the picture has alpha.
        if (info.hasAlpha)
            image.write(0, y, width, 1, "A", Magick::CharPixel, sink.alphaRow(y, sink.context));
        if (!sink.rowDone(y, sink.context))
            return PMG_ABORTED;
    }
    return PMG_OK;
}

// CMYK pictures go out only as CMYK8 and the others never do, since nothing here converts between
// the two. An unknown layout is turned down.
bool layoutFits(int32_t layout, const PMG_ImageInfo& info)
{
    switch (layout) {
    case PMG_LAYOUT_BGR8:
    case PMG_LAYOUT_RGB16:
        return info.cmyk == 0;
    case PMG_LAYOUT_CMYK8:
        return info.cmyk != 0;
    default:
        return false;
    }
}

// The library's reason without its framing: the program's name before it, and the file's name
// (always empty, as the data comes from memory) and the source location after it. Empty when
// all it says is that it read nothing.
std::string libraryReason(const std::string& what)
{
    if (what.find("No image was loaded") != std::string::npos)
        return std::string();
    std::string reason = what;
    // A prefix is cut only if no space comes before its colon, so a reason that itself contains a
    // colon survives. "host: improper header `' @ error/a.c" ends up as "improper header".
    const size_t colon = reason.find(": ");
    if (colon != std::string::npos && reason.find(' ') > colon)
        reason.erase(0, colon + 2);
    for (const char* tail : {" `", " @ "})
        if (const size_t at = reason.find(tail); at != std::string::npos)
            reason.erase(at);
    return reason;
}

// Decodes or pings, describes the result to the sink, then exports in the layout the sink chose.
// On failure the reason is left in message.
int32_t readWithCoder(const std::string& coder, const uint8_t* data, size_t size, bool pingOnly,
    const PMG_PixelSink& sink, std::string& message)
{
    Magick::Image image;
    // Warnings must arrive as exceptions, or the two warning handlers below would never run.
    image.quiet(false);
    // Together these two settings limit reading to the first picture of a file that holds several.
    image.subImage(0);
    image.subRange(1);
    image.magick(coder);
    std::string remark; // what the library said about a picture it still answered
    try {
        const Magick::Blob blob(data, size);
        if (pingOnly)
            image.ping(blob);
        else
            image.read(blob);
    } catch (const Magick::WarningCorruptImage& w) {
        // This warning type derives from Warning, so its handler must come first; otherwise
        // damaged data would pass as a harmless remark.
        message = "damaged " + coder + " data: " + libraryReason(w.what());
        return PMG_FAILED;
    } catch (const Magick::Warning& w) {
        // A harmless remark of the decoder (unknown chunk, profile note): the picture stands.
        remark = libraryReason(w.what());
    } catch (const Magick::Exception& e) {
        message = "not a readable " + coder + " file: " + libraryReason(e.what());
        return PMG_FAILED;
    }
    // A mere warning does not prove there is a picture, so its size is checked too, and the remark
    // then serves as the reason.
    if (!image.isValid() || image.columns() == 0 || image.rows() == 0) {
        message = "not a readable " + coder + " file" + (remark.empty() ? "" : ": " + remark);
        return PMG_FAILED;
    }
    PMG_ImageInfo info;
    describe(image, info);
    // The profile bytes belong to this blob and are only lent to begin. The pointer is cleared
    // afterwards, so a sink that needs them later must copy them.
    const Magick::Blob icc = image.iccColorProfile();
    info.iccProfile = static_cast<const uint8_t*>(icc.data());
    info.iccProfileSize = info.iccProfile != nullptr ? icc.length() : 0;
    const int32_t layout = sink.begin(&info, sink.context);
    info.iccProfile = nullptr;
    info.iccProfileSize = 0;
    if (layout == PMG_LAYOUT_REFUSE)
        return PMG_REFUSED;
    // A ping reads no pixels, so begin is the only sink call it makes.
    if (pingOnly)
        return PMG_OK;
    if (!layoutFits(layout, info)) {
        message = "the host asked for pixels in a layout the picture cannot give";
        return PMG_FAILED;
    }
    makeRgb(image);
    return exportPixels(image, info, layout, sink);
}

} // namespace

extern "C" {

int32_t PMG_Initialize(const char* const* coders, int32_t count, const PMG_Limits* limits)
{
    // Bad arguments are turned away before the one-time start, so they do not use it up.
    if (coders == nullptr || count <= 0 || limits == nullptr)
        return 0;
    try {
        return initialise(coders, count, *limits) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t PMG_Read(const char* coder, const uint8_t* data, size_t size, int32_t pingOnly,
    const PMG_PixelSink* sink, char* message, int32_t capacity)
{
    if (coder == nullptr || data == nullptr || sink == nullptr) {
        setMessage(message, capacity, "bad call");
        return PMG_FAILED;
    }
    try {
        std::string why;
        // On success why stays empty, so the caller's buffer is cleared of any older message.
        const int32_t result = readWithCoder(coder, data, size, pingOnly != 0, *sink, why);
        setMessage(message, capacity, why);
        return result;
    } catch (const std::exception& e) {
        setMessage(message, capacity, e.what());
    } catch (...) {
        setMessage(message, capacity, "the ImageMagick reader failed");
    }
    return PMG_FAILED;
}

// Answers 1 if the policy permits reading; that alone does not show that the library has such a
// decoder. A null name gives 0.
int32_t PMG_CoderReadable(const char* coder)
{
    try {
        return coder != nullptr
                && MagickCore::IsRightsAuthorized(
                       MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, coder)
                    == MagickCore::MagickTrue
            ? 1
            : 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
