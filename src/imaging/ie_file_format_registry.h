#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

class TIEBitmap;
class TIEStream;
class TIOParamsVals;
struct TProgressRec;

// What a caller wants from a read.
enum class TIEReadWhat {
    Image,      // the full picture and its parameters
    ParamsOnly, // size, depth and metadata only; the bitmap is left untouched
    Thumbnail,  // a small preview when the file embeds one (EXIF/RAW preview), else the picture
};

// Outcome of a read. A failed read leaves no half picture behind: the bitmap is emptied.
struct TIEReadResult {
    bool ok = false;
    std::string message; // the reason when !ok; empty on success

    static TIEReadResult success() { return {true, {}}; }
    static TIEReadResult failure(std::string why) { return {false, std::move(why)}; }
};

// A reader: the stream is positioned at the start of the file. It fills the bitmap and the
// record (size, depth, file type, resolution, metadata); the caller has already reset the
// record's metadata. Readers must not throw for bad input: they answer a failure instead.
using TIEReadFunction = std::function<TIEReadResult(
    TIEStream&, TIEBitmap&, TIOParamsVals&, TProgressRec&, TIEReadWhat)>;
// Content test: answers whether the stream (positioned at its start) holds this format.
using TIETryFunction = std::function<bool(TIEStream&)>;

// Well-known file type codes (the order of the grid's format table). Plug-in formats get codes
// from kIEPluginFileTypeBase upwards.
enum TIEFileType : int {
    ioUnknown = 0,
    ioTIFF = 1,
    ioGIF = 2,
    ioJPEG = 3,
    ioPCX = 4,
    ioBMP = 5,
    ioICO = 6,
    ioCUR = 7,
    ioPNG = 8,
    ioWMF = 9,
    ioEMF = 10,
    ioTGA = 11,
    ioPXM = 12,
    ioWBMP = 13,
    ioJP2 = 14,
    ioJ2K = 15,
    ioDCX = 16,
    ioPSD = 17,
    ioIEV = 18,
    ioLYR = 19,
    ioRAW = 20, // the built-in camera-RAW entry that the program replaces by its plug-in
    ioPS = 21,
    ioPDF = 22,
    ioALL = 23,
    ioHEIF = 24,
    ioAVIF = 25,
    ioWEBP = 26,
};
inline constexpr int kIEPluginFileTypeBase = 4096;

// One registered format.
struct TIEFileFormatInfo {
    int FileType = ioUnknown;
    std::string FullName;                // e.g. "TIFF Bitmap"
    std::vector<std::string> Extensions; // upper case, no dot, e.g. {"TIF", "TIFF"}
    TIEReadFunction ReadFunction;        // empty for write-only formats
    TIETryFunction TryFunction;          // optional
    bool IsPlugin = false;               // registered through IEAddExtIOPlugin
    // Listed so that its files show up, though nothing here decodes them (the read always fails
    // with the reason). The desktop is not told the program opens such files.
    bool ListedOnly = false;

    bool HasReader() const { return static_cast<bool>(ReadFunction); }
    // The extension list as "TIF;TIFF" (the form the plug-in interface and dialogs use).
    std::string ExtensionList() const;
};

using TIEFileFormatPtr = std::shared_ptr<const TIEFileFormatInfo>;

// Splits "CRW;cr2; .nef" into {"CRW", "CR2", "NEF"}: trimmed, leading dots dropped, upper case,
// empty items skipped.
std::vector<std::string> IEParseExtensionList(std::string_view list);

// The extension of a file name in upper case without the dot ("" when there is none).
std::string IEExtractExtension(std::string_view fileName);

// ---- The process-wide registry. Every function is thread-safe; lookups answer shared
// pointers, so a format removed meanwhile stays valid for a read already under way. ----

// Adds or replaces (same FileType) a format.
void IEFileFormatAdd(TIEFileFormatInfo info);
// Removes the format with this file type; answers false when there was none.
bool IEFileFormatRemove(int fileType);
// Registers a format of an external plug-in. Its file type becomes kIEPluginFileTypeBase plus
// the number of plug-in formats registered so far and is answered; a format whose FullName is
// already registered is ignored and 0 is answered.
int IEAddExtIOPlugin(TIEFileFormatInfo info);

// The format that claims an extension (case-insensitive, leading dot optional); null when none.
// When several claim it, the most recently registered one wins (plug-ins over built-ins).
TIEFileFormatPtr IEFileFormatFromExtension(std::string_view extension);
// The format that would read this file, by its name's extension; null when none has a reader.
TIEFileFormatPtr IEFileFormatReaderFor(std::string_view fileName);
TIEFileFormatPtr IEFileFormatFromType(int fileType);
// True when a registered format with a reader claims the file name's extension.
bool IEIsKnownReadableFile(std::string_view fileName);
// A snapshot of all formats in registration order.
std::vector<TIEFileFormatPtr> IEFileFormatList();

// Puts the registry back to the built-in formats only (tests, and a fresh start).
void IEFileFormatsRestoreBuiltins();

// The built-in formats, one entry each, in the order they are registered. Defined beside the
// readers (builtin_formats.cpp).
std::vector<TIEFileFormatInfo> IEBuiltinFileFormats();

} // namespace pelmora
