// The nine C entry points of rawlib.so. Nothing may escape as an exception: every entry catches
// everything and reports failure through its answer and IEX_INFO_LASTERROR.
#include "rawlib/rawlib_decoder.h"
#include "rawlib/rawlib_host.h"
#include "rawplugin/rawlib_abi.h"

#include <array>
#include <string>

namespace {

// Both texts point at string literals, which last as long as the library is loaded, so the
// pointers handed out for them do not depend on any handle.
struct FormatInfo {
    const char* description;
    const char* extensions;
};

// Two formats so that each extension list stays within the 80 characters a host keeps.
constexpr std::array<FormatInfo, 2> kFormats = {{
    {"Camera RAW (Canon, Nikon, Sony, Fujifilm, Olympus, Panasonic, Pentax, DNG)",
        "CRW;CR2;CR3;NEF;NRW;ARW;SR2;SRF;RAF;ORF;RW2;RWL;PEF;DNG"},
    {"Camera RAW (Minolta, Kodak, Sigma, Hasselblad, Phase One, Leaf, Samsung)",
        "MRW;DCR;KDC;X3F;3FR;IIQ;ERF;MEF;MOS;SRW;RAW;BAY;DCS;K25;FFF;CAP"},
}};

// All the state of one plugin instance. IEX_GetInfo answers with the addresses of these fields
// rather than with copies, so the types here are what the host reads through the pointer, and a
// later read changes the values in place.
struct Handle {
    int32_t formatIndex = 0;
    rawlib::HostCallbacks host;
    rawlib::DecodeResult result;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = IEX_PF_24BIT_RGB;
    int32_t flags = IEX_FLAG_READABLE | IEX_FLAG_NOLOCKING;
    int32_t hostReadsMeta = 1;
    int32_t formatCount = static_cast<int32_t>(kFormats.size());
    int32_t delivered = 0;
    int32_t srgb = 0;
    double toneExponent = 0.0;
    IEX_Destination destination {nullptr, nullptr};
    bool hasDestination = false;
    IEX_Destination destination48 {nullptr, nullptr};
    bool hasDestination48 = false;
    std::string lastError;
};

Handle* asHandle(IEX_HANDLE handle)
{
    return static_cast<Handle*>(handle);
}

} // namespace

extern "C" {

IEX_HANDLE IEX_Initialize(int32_t formatIndex)
{
    // With two formats only 0 and 1 pass. The check here is what lets IEX_GetInfo index the table
    // without testing again.
    if (formatIndex < 0 || formatIndex >= static_cast<int32_t>(kFormats.size()))
        return nullptr;
    try {
        auto* handle = new Handle;
        handle->formatIndex = formatIndex;
        return handle;
    } catch (...) {
        return nullptr;
    }
}

void IEX_Finalize(IEX_HANDLE handle)
{
    // Deleting null does nothing. For a real handle every answer that points into it, rows and
    // error text included, ends here.
    delete asHandle(handle);
}

void* IEX_GetInfo(IEX_HANDLE handle, int32_t code)
{
    Handle* h = asHandle(handle);
    if (h == nullptr)
        return nullptr;
    const FormatInfo& format = kFormats[static_cast<size_t>(h->formatIndex)];
    switch (code) {
    case IEX_INFO_WIDTH:
        return &h->width;
    case IEX_INFO_HEIGHT:
        return &h->height;
    case IEX_INFO_PIXELFORMAT:
        return &h->pixelFormat;
    case IEX_INFO_ROWS:
        // The picture stays owned by the result, so the next read, which replaces that result,
        // ends the life of rows it owned.
        return h->result.rows();
    case IEX_INFO_FLAGS:
        return &h->flags;
    case IEX_INFO_DESCRIPTION:
        return const_cast<char*>(format.description);
    case IEX_INFO_EXTENSIONS:
        return const_cast<char*>(format.extensions);
    case IEX_INFO_HOSTREADSMETA:
        return &h->hostReadsMeta;
    case IEX_INFO_FORMATCOUNT:
        return &h->formatCount;
    case IEX_INFO_LASTERROR:
        // Points into the string itself and holds until the next call that assigns an error; with
        // no error it is an empty text, not null.
        return h->lastError.data();
    case IEX_INFO_DELIVERED:
        return &h->delivered;
    case IEX_INFO_SRGB:
        return &h->srgb;
    case IEX_INFO_TONEEXPONENT:
        return &h->toneExponent;
    default:
        return nullptr;
    }
}

void IEX_SetInfo(IEX_HANDLE handle, int32_t code, void* value)
{
    Handle* h = asHandle(handle);
    if (h == nullptr || (code != IEX_INFO_DESTINATION && code != IEX_INFO_DESTINATION48))
        return;
    // One flag selects both the offer and its marker. A null value withdraws the offer for that
    // depth and leaves the other depth alone. The struct is copied, so the host's own need not
    // outlive this call, but what its pointers refer to is not copied.
    const bool deep = code == IEX_INFO_DESTINATION48;
    (deep ? h->hasDestination48 : h->hasDestination) = value != nullptr;
    if (value != nullptr)
        (deep ? h->destination48 : h->destination) = *static_cast<const IEX_Destination*>(value);
}

// Parameters passed this way are ignored; the options are pulled from the host's record at read
// time.
void IEX_AddParameter(IEX_HANDLE, const char*)
{
}

void IEX_SetCallBacks(IEX_HANDLE handle, IEX_ProgressFunc progress, IEX_ReadFunc read,
    IEX_WriteFunc write, IEX_SeekFunc seek, IEX_TellFunc tell, IEX_SizeFunc size,
    IEX_GetParameterFunc getParameter, IEX_SetParameterFunc setParameter, void* context)
{
    Handle* h = asHandle(handle);
    if (h == nullptr)
        return;
    // The set is replaced as a whole, context included, so a callback left out of a second call is
    // gone.
    h->host = rawlib::HostCallbacks {
        progress, read, write, seek, tell, size, getParameter, setParameter, context};
}

int32_t IEX_ExecuteRead(IEX_HANDLE handle, int32_t mode)
{
    Handle* h = asHandle(handle);
    if (h == nullptr)
        return 0;
    try {
        // The order is 24-bit, then 48-bit. A depth never offered or withdrawn arrives as null;
        // otherwise the pointer leads to the handle's own copy.
        h->result = rawlib::decodeRaw(h->host, mode == IEX_READ_PARAMETERS_ONLY,
            {h->hasDestination ? &h->destination : nullptr,
                h->hasDestination48 ? &h->destination48 : nullptr});
        h->delivered = h->result.ok && h->result.delivered ? 1 : 0;
        h->srgb = h->result.ok && h->result.srgb ? 1 : 0;
        // Zero has two readings: beside an srgb of 1 it means the sRGB curve, beside an srgb of 0
        // it only means that no curve is reported.
        h->toneExponent = h->srgb != 0 ? h->result.toneExponent : 0.0;
        h->pixelFormat = h->result.sixteenBits ? IEX_PF_48BIT_RGB : IEX_PF_24BIT_RGB;
        h->width = h->result.ok ? h->result.width : 0;
        h->height = h->result.ok ? h->result.height : 0;
        h->lastError = h->result.error;
        return h->result.ok ? 1 : 0;
    } catch (...) {
        // Without a size the host cannot take the picture of an earlier read for this one's.
        h->width = h->height = 0;
        return 0;
    }
}

int32_t IEX_ExecuteWrite(IEX_HANDLE handle)
{
    if (Handle* h = asHandle(handle)) {
        // Assigning the text may allocate and throw, which must not cross the C boundary; the
        // answer is 0 either way.
        try {
            h->lastError = "writing RAW files is not supported";
        } catch (...) {
        }
    }
    return 0;
}

int32_t IEX_ExecuteTry(IEX_HANDLE handle)
{
    Handle* h = asHandle(handle);
    if (h == nullptr)
        return 0;
    try {
        // The local starts empty and is copied over lastError on success too, so the reason of an
        // earlier failure does not linger after a probe.
        std::string error;
        const bool ok = rawlib::probeRaw(h->host, error);
        h->lastError = error;
        return ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
