#pragma once

#include "convert/raw_settings_file.h"
#include "core/translatable_text.h"
#include "imaging/image_io.h"
#include "imaging/image_processor.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace pelmora {

enum class ViewerSaveFormat { Jpeg, Tiff };

// The main window's output options as they stand when the viewer saves. Texts are UTF-8.
struct ViewerSaveOptions {
    int quality = 100;
    bool optimizeHuffman = true;
    int tiffCompressionIndex = 0;          // index into the compression list, 0..10
    int tiffDepth = 8;                     // bits per sample of TIFF output, 8 or 16
    std::array<std::string, 6> userFields; // Copyright, Author, Title, Subject, Keywords, Comment
};

// The brightness field of the viewer: 1.0 to 100.0 with one decimal. A value read from a
// settings file passes through it before it reaches RAW_BRIGHT.
double ViewerBrightField(double value);

// The viewer's picture, its record and its one undo level, with everything the viewer's
// buttons do to them. The file is the one the viewer was opened for; saving elsewhere never
// changes it. One thread at a time.
class ViewerSession {
public:
    using ProgressHandler = std::function<void(int percent)>;

    explicit ViewerSession(std::string file = {});
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    const std::string& File() const { return m_file; }
    void SetFile(std::string file) { m_file = std::move(file); }
    TImageIO& IO() { return m_io; }
    const TIEBitmap& Bitmap() const { return m_io.Bitmap(); }
    TIOParamsVals& Params() { return m_io.Params(); }
    const TIOParamsVals& Params() const { return m_io.Params(); }
    void SetOnProgress(ProgressHandler handler);

    // What the opener takes from the image's settings file: the white-balance flags as read
    // and the brightness as the field holds it. Returns that brightness.
    double ApplyOpenerSettings(const RawSettings& settings);
    // Whether pictures are loaded and corrected at 16 bits per sample (for a 16-bit TIFF
    // output), from the next load on.
    void SetSixteenBits(bool sixteenBits) { m_sixteenBits = sixteenBits; }
    bool SixteenBits() const { return m_sixteenBits; }
    // Loads the file and turns the picture upright as its orientation tag asks (the record then
    // says 1); false with LastError() when it cannot be read (the picture is then empty).
    // Nothing made before the load can be undone afterwards.
    // A RAW file whose image data cannot be decoded shows the preview the camera stored in it,
    // at its own size, when there is one: the load then succeeds and ShowsEmbeddedPreview() says
    // so until the next load.
    bool Load();
    const std::string& LastError() const { return m_loadError; }
    bool ShowsEmbeddedPreview() const { return m_embeddedPreview; }
    // The words the window marks such a picture with, and the question it asks before a Save as
    // writes from it (%1 and %2 are the preview's width and height).
    static constexpr const char* kEmbeddedPreviewMark
        = PELMORA_TR_NOOP("ViewerSession", "내장 미리 보기 — RAW 데이터를 읽을 수 없음");
    static constexpr const char* kEmbeddedPreviewSaveQuestion = PELMORA_TR_NOOP("ViewerSession",
        "이 파일의 RAW 데이터를 읽을 수 없어, 보이는 그림은 카메라가 파일에 넣어 둔 내장 미리 "
        "보기(%1 × %2)입니다.\n\n이 미리 보기로 저장하시겠습니까?");

    void RotateLeft();
    void RotateRight();
    void AutoWhiteBalance();
    void Gray();
    void Sharpen(int intensity);
    void Contrast(int value);
    void Tint(int degrees);
    void Gamma(double gamma);
    void Undo();
    bool CanUndo() const { return m_proc.CanUndo(); }

    // Fills the picture with black: what the view shows while the RAW file develops again.
    void ClearPicture();
    // Sets the RAW fields from the viewer's choice and loads the file again (the picture is
    // cleared first). False with LastError() when the load fails.
    // The development choices go with them (none set: developed as before).
    bool ApplyRaw(
        RawWhiteBalance whiteBalance, double bright, const RawDevelopment& development = {});
    static void SetRawChoice(TIOParamsVals& params, RawWhiteBalance whiteBalance, double bright);

    // Steps that come before the save dialog: 24-bit picture (48-bit for a 16-bit TIFF), the
    // format's options, metadata
    // (all of it dropped when `dropExif`, else only the thumbnail of the unprocessed picture)
    // and the user's fields. They stay applied when the dialog is cancelled.
    void PrepareSave(ViewerSaveFormat format, const ViewerSaveOptions& options, bool dropExif);
    // What the save dialog proposes for the viewer's file: NAME_Pm.jpg (or .tif) beside it, the
    // name the batch job gives its output.
    std::filesystem::path ProposedSavePath(ViewerSaveFormat format) const;
    // True when `path` is the viewer's own file, however it is spelt.
    bool IsViewersFile(const std::filesystem::path& path) const;
    // The path with the format's extension added when the name has none.
    static std::filesystem::path WithDefaultExtension(
        const std::filesystem::path& path, ViewerSaveFormat format);
    // Writes the picture with the record's options; a failure throws with its reason.
    void Write(const std::filesystem::path& path, ViewerSaveFormat format);

    // Writes the per-image RAW settings file of the viewer's file and answers its path.
    std::filesystem::path WriteRawSettingsFile(
        RawWhiteBalance whiteBalance, double bright, const RawDevelopment& development = {}) const;
    // The text of the message that confirms it: `text` with %1 replaced by the picture and %2 by
    // the settings file (the window passes the translated form of the template).
    static constexpr const char* kRawSettingsSavedTemplate = PELMORA_TR_NOOP("ViewerSession",
        "'%1' 파일의 RAW 설정 파일을 생성하였습니다.\n\nRAW 설정 파일은 '%2' 입니다.");
    static std::string RawSettingsSavedText(const std::string& image,
        const std::filesystem::path& settingsFile, std::string text = kRawSettingsSavedTemplate);

private:
    void edit(const std::function<void()>& operation);
    bool loadEmbeddedPreview();

    std::string m_file;
    TImageIO m_io;
    TIEImageProcessor m_proc;
    // The picture no longer looks like the previews that came with the file.
    bool m_edited = false;
    bool m_sixteenBits = false;
    bool m_embeddedPreview = false;
    std::string m_loadError;
};

} // namespace pelmora
