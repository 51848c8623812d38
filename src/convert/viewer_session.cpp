/*
 * Carries one picture from loading through correction to saving. The image reader and the
 * processor work on the same bitmap, and the record behind Params() holds both what the load
 * should do and what the save should write. Load reads the file and turns it upright, the
 * correction methods pass through edit(), which marks the picture as changed, and PrepareSave must
 * run before Write, because it puts the format's options and the metadata into the record. The
 * changed mark decides there whether the file's own previews may be kept.
 */
#include "convert/viewer_session.h"

#include "convert/batch_file_conversion.h"
#include "convert/batch_output_path.h"
#include "convert/output_depth.h"
#include "convert/output_metadata.h"
#include "imaging/ie_file_format_registry.h"
#include "metadata/embedded_previews.h"
#include "metadata/exif_orientation.h"
#include "metadata/io_params_keys.h"
#include "rawplugin/preview_size_request.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

constexpr double kMinBright = 1.0;
constexpr double kMaxBright = 100.0;

// Operations that are not corrections (the black fill before a re-development) must not take
// the one undo level away from the last correction.
class NoUndoScope {
public:
    explicit NoUndoScope(TIEImageProcessor& proc)
        : m_proc(proc)
        , m_saved(proc.AutoUndo)
    {
        proc.AutoUndo = false;
    }
    // Puts back the value found rather than true, so an undo that was already off stays off; this
    // also happens when the operation throws.
    ~NoUndoScope() { m_proc.AutoUndo = m_saved; }
    NoUndoScope(const NoUndoScope&) = delete;
    NoUndoScope& operator=(const NoUndoScope&) = delete;

private:
    TIEImageProcessor& m_proc;
    bool m_saved;
};

void setFormatOptions(
    TIOParamsVals& params, ViewerSaveFormat format, const ViewerSaveOptions& options)
{
    if (format == ViewerSaveFormat::Jpeg) {
        params.JPEG_COLORSPACE = TIOJPEGColorspace::ioJPEG_RGB;
        params.JPEG_QUALITY = options.quality;
        params.JPEG_OPTIMALHUFFMAN = options.optimizeHuffman;
        return;
    }
    applyTiffCompressionIndex(params, options.tiffCompressionIndex);
    applyTiffRgbData(params);
}

} // namespace

double ViewerBrightField(double value)
{
    // Clamping would let NaN through, as its comparisons with both limits are false.
    if (std::isnan(value))
        return kMinBright;
    // Scaling by ten before rounding keeps one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    // Clamping gives 1.0 for 0.2 and 100.0 for 250.
    return std::round(std::clamp(value, kMinBright, kMaxBright) * 10.0) / 10.0;
}

// The processor is built from the bitmap of m_io, so m_io must stay declared before m_proc in the
// class.
ViewerSession::ViewerSession(std::string file)
    : m_file(std::move(file))
    , m_proc(m_io.Bitmap())
{
}

void ViewerSession::SetOnProgress(ProgressHandler handler)
{
    // The first call gets a copy; the handler may be moved only into the last one.
    m_io.SetOnProgress(handler);
    m_proc.SetOnProgress(std::move(handler));
}

double ViewerSession::ApplyOpenerSettings(const RawSettings& settings)
{
    const double bright = ViewerBrightField(settings.bright);
    ApplyRawSettings(settings, Params());
    // Written after ApplyRawSettings, so the limited value is the one that stands whatever that
    // call stored.
    Params().RAW_BRIGHT = bright;
    return bright;
}

// The viewer shows and edits the picture upright; what it saves is upright with orientation 1.
bool ViewerSession::Load()
{
    RequestSourceDepth(m_io, m_sixteenBits);
    m_embeddedPreview = false;
    bool ok = m_io.LoadFromFile(m_file);
    // Taken before the fallback runs, as that loads through the same reader again.
    m_loadError = m_io.LastError();
    if (!ok)
        ok = loadEmbeddedPreview();
    if (ok)
        m_loadError.clear();
    // Must be read before IEMakeUpright, which leaves orientation 1 behind. Values 2 to 8 mean the
    // picture is about to be turned or mirrored, so the file's previews no longer match it and it
    // counts as edited from the start; 1 or a value out of range does not.
    const int orientation = Params().EXIF_ORIENTATION;
    m_edited = ok && orientation > 1 && orientation <= 8;
    if (ok) {
        IEMakeUpright(m_io.Bitmap(), Params());
        if (m_sixteenBits)
            SetWorkingDepth(m_io, true);
    }
    // Done after a failed load too, since the undo level belongs to the picture that was there
    // before.
    m_proc.ClearUndo();
    return ok;
}

// Only a RAW read through the plug-in has a preview to fall back on. The development's reason
// stays the one reported when there is no preview either.
bool ViewerSession::loadEmbeddedPreview()
{
    const TIEFileFormatPtr format = IEFileFormatReaderFor(m_file);
    if (format == nullptr || !format->IsPlugin)
        return false;
    TIOParamsVals& params = Params();
    // The flag lives in the record that every load uses. It is put back afterwards, or the next
    // Load would ask for the preview instead of developing the RAW data.
    const bool askedPreview = params.RAW_GETEXIFTHUMBNAIL;
    params.SetRAW_GetExifThumbnail(true);
    {
        // Every pixel the preview has: it stands in for the picture.
        const IEPreviewSizeRequest everyPixel(0);
        m_embeddedPreview = m_io.LoadFromFile(m_file);
    }
    params.SetRAW_GetExifThumbnail(askedPreview);
    return m_embeddedPreview;
}

void ViewerSession::RotateLeft()
{
    edit([this] { m_proc.Rotate(90, true, TIEAntialiasMode::ierBicubic, -1); });
}

void ViewerSession::RotateRight()
{
    edit([this] { m_proc.Rotate(-90, true, TIEAntialiasMode::ierBicubic, -1); });
}

void ViewerSession::AutoWhiteBalance()
{
    edit([this] { m_proc.WhiteBalance_AutoWhite(); });
}

void ViewerSession::Gray()
{
    edit([this] { m_proc.ConvertToGray(); });
}

// Unlike the batch job, the viewer sharpens at strength 1 too: the user asked for it.
void ViewerSession::Sharpen(int intensity)
{
    edit([this, intensity] { m_proc.Sharpen(intensity, 4); });
}

void ViewerSession::Contrast(int value)
{
    edit([this, value] { m_proc.Contrast(value); });
}

void ViewerSession::Tint(int degrees)
{
    edit([this, degrees] { m_proc.AdjustTint(degrees); });
}

void ViewerSession::Gamma(double gamma)
{
    edit([this, gamma] { m_proc.GammaCorrect(gamma, iecRGB); });
}

// An undone correction still counts: the previews are dropped rather than risked.
void ViewerSession::edit(const std::function<void()>& operation)
{
    // The mark is set only once the operation has returned; one that throws leaves it as it was.
    operation();
    m_edited = true;
}

void ViewerSession::Undo()
{
    m_proc.Undo();
}

void ViewerSession::ClearPicture()
{
    NoUndoScope scope(m_proc);
    m_proc.Clear(CreateRGB(0, 0, 0));
}

void ViewerSession::SetRawChoice(TIOParamsVals& params, RawWhiteBalance whiteBalance, double bright)
{
    // Each flag is set from its own comparison, so at most one is true, and a choice that is
    // neither automatic nor camera clears both.
    params.RAW_USEAUTOWB = whiteBalance == RawWhiteBalance::Automatic;
    params.RAW_USECAMERAWB = whiteBalance == RawWhiteBalance::Camera;
    params.RAW_BRIGHT = bright;
}

bool ViewerSession::ApplyRaw(
    RawWhiteBalance whiteBalance, double bright, const RawDevelopment& development)
{
    // The black fill comes first and leaves the undo level alone; the RAW fields must then be in
    // the record before Load develops from them. The brightness is used as given: only
    // ApplyOpenerSettings passes it through ViewerBrightField.
    ClearPicture();
    SetRawChoice(Params(), whiteBalance, bright);
    ApplyRawDevelopment(development, Params());
    return Load();
}

void ViewerSession::PrepareSave(
    ViewerSaveFormat format, const ViewerSaveOptions& options, bool dropExif)
{
    // Only a TIFF whose depth and compression both allow it gets 16 bits; a JPEG always gets 8.
    // The picture itself is converted, so a 16-bit TIFF saved after a JPEG does not regain the
    // finer steps without a new load.
    SetWorkingDepth(m_io,
        format == ViewerSaveFormat::Tiff
            && WritesSixteenBits(options.tiffDepth, options.tiffCompressionIndex));
    setFormatOptions(Params(), format, options);
    // Otherwise the saved file would carry a thumbnail that shows the picture before its
    // corrections.
    if (m_edited)
        IEDropEmbeddedPreviews(Params());
    applyOutputMetadata(Params(), dropExif, options.userFields);
}

std::filesystem::path ViewerSession::ProposedSavePath(ViewerSaveFormat format) const
{
    // Everything but the format keeps its default, so the name follows the batch job's default
    // naming, not options set elsewhere.
    BatchOptions naming;
    naming.format = format == ViewerSaveFormat::Jpeg ? BatchFormat::Jpeg : BatchFormat::Tiff;
    return outputTarget(m_file, naming).path;
}

bool ViewerSession::IsViewersFile(const std::filesystem::path& path) const
{
    // Compares the files themselves, not the spelling, so a relative path or a link to the file
    // matches. An error, such as a path that does not exist yet, goes into ec and answers false
    // instead of throwing.
    std::error_code ec;
    return !m_file.empty() && std::filesystem::equivalent(path, m_file, ec) && !ec;
}

std::filesystem::path ViewerSession::WithDefaultExtension(
    const std::filesystem::path& path, ViewerSaveFormat format)
{
    // Whatever follows the last dot counts as an extension: "photo" becomes "photo.jpg", but
    // "photo.v2" stays as it is. A path that ends in a separator has no file name to extend.
    if (path.has_extension() || path.filename().empty())
        return path;
    std::filesystem::path result = path;
    result += format == ViewerSaveFormat::Jpeg ? ".jpg" : ".tif";
    return result;
}

void ViewerSession::Write(const std::filesystem::path& path, ViewerSaveFormat format)
{
    if (format == ViewerSaveFormat::Jpeg)
        m_io.SaveToFileJpeg(path.string());
    else
        m_io.SaveToFileTIFF(path.string());
}

std::filesystem::path ViewerSession::WriteRawSettingsFile(
    RawWhiteBalance whiteBalance, double bright, const RawDevelopment& development) const
{
    WriteRawSettings(m_file, Params(), whiteBalance, bright, kApplicationTitle, development);
    return RawSettingsPath(m_file);
}

std::string ViewerSession::RawSettingsSavedText(
    const std::string& image, const std::filesystem::path& settingsFile, std::string text)
{
    // Each marker once, the second looked for after the first is filled, as a name may hold "%2".
    const std::pair<const char*, std::string> fills[]
        = {{"%1", image}, {"%2", settingsFile.string()}};
    // The search only moves forward, so the template must hold %1 before %2. With "'%1' '%2'" and
    // the image "a%2.cr2", the first fill lands at 1 and the next search starts at 8, past the
    // "%2" in the name.
    size_t from = 0;
    for (const auto& [marker, value] : fills) {
        const size_t at = text.find(marker, from);
        if (at == std::string::npos)
            continue;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace pelmora
