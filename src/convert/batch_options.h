#pragma once

#include "convert/raw_development.h"
#include "convert/raw_settings_file.h"
#include "imaging/resize_rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

enum class BatchRotation { Default, Left, Right };
enum class BatchFormat { Jpeg, Tiff, WebP, Avif };
// How JPEG output codes colour: R, G, B as they are (the program's own choice), or YCbCr with
// full or halved chroma resolution, as most JPEG files are.
enum class BatchJpegColour { Rgb, YCbCr444, YCbCr420 };

// The choice's name in the settings file and on the command line: "rgb", "444", "420".
inline const char* BatchJpegColourName(BatchJpegColour colour)
{
    switch (colour) {
    case BatchJpegColour::YCbCr444:
        return "444";
    case BatchJpegColour::YCbCr420:
        return "420";
    case BatchJpegColour::Rgb:
        break;
    }
    return "rgb";
}

inline std::optional<BatchJpegColour> ParseBatchJpegColour(std::string_view name)
{
    for (BatchJpegColour c :
        {BatchJpegColour::Rgb, BatchJpegColour::YCbCr444, BatchJpegColour::YCbCr420})
        if (name == BatchJpegColourName(c))
            return c;
    return std::nullopt;
}

// Where converted files go: beside the source, into its "output" sub-folder, or a chosen folder.
enum class BatchFolder { Source, OutputSubfolder, UserFolder };
// What happens when an output file is already there: replace it, keep it (the source is not
// converted), write under the first free numbered name, or replace it only when the source was
// changed after it. Overwrite and Newer replace only outputs of this program (their EXIF
// Software says so): any other file there (a camera's JPEG, an edited picture) is kept and the
// output gets a numbered name. ReplaceAny replaces whatever file is there.
enum class BatchIfExists { Overwrite, Skip, Unique, Newer, ReplaceAny };

// The options of one batch run, as the conversion dialog holds them. Texts are UTF-8.
struct BatchOptions {
    int quality = 100; // JPEG quality, 10..100
    bool optimizeHuffman = true;
    BatchJpegColour jpegColour = BatchJpegColour::Rgb;
    int tiffCompressionIndex = 0; // index into the compression list, 0..10
    int tiffDepth = 8;            // bits per sample of TIFF output, 8 or 16 (see output_depth.h)
    BatchRotation rotation = BatchRotation::Default;
    bool autoWhiteBalance = false;
    bool grayScale = false;
    int sharpen = 1;  // 1..100; 1 means no sharpening
    int contrast = 0; // -100..100; 0 means no contrast step
    BatchFormat format = BatchFormat::Jpeg;
    bool stripExif = false; // "EXIF 삭제"
    // Output size; by default the picture keeps its own.
    TIEResizeRule resize;
    // The output's modification time becomes the source's.
    bool keepDates = false;
    BatchFolder folder = BatchFolder::Source;
    std::string userFolder; // a full path; only with BatchFolder::UserFolder
    // Folders walked for their pictures: a source under one of them keeps its place relative to
    // it under the chosen folder (BatchFolder::UserFolder).
    std::vector<std::string> treeRoots;
    // The output file name without its extension (see OutputNameTemplate); empty gives the
    // source's base name followed by "_Pm".
    std::string nameTemplate;
    BatchIfExists ifExists = BatchIfExists::Overwrite;
    // By position in the list of sources: true where a source whose name no reader claims
    // (a sidecar or a note that a `find` list picks up) is passed over as "not a picture,
    // skipped" instead of failing; such a source takes no output name. Empty: none is.
    std::vector<bool> passOverNonPictures;
    // Shard `shardIndex` (1-based) of `shardCount`: the whole list is planned, only positions
    // shardIndex, shardIndex + shardCount, ... are converted. 0 of 0 converts everything.
    int shardIndex = 0;
    int shardCount = 0;
    std::string copyright;
    std::string author;
    std::string title;
    std::string subject;
    std::string keywords;
    std::string comment;
    unsigned jobs = 0; // worker threads; 0 = one per core
    // The JPEG mode of outputs whose source is not a JPEG file; a JPEG source's output keeps
    // the source's own mode.
    bool progressive = true;
    // Bytes that the pictures of the files converted at once may take together; 0 = a share of
    // the memory available when the run starts.
    uint64_t memoryLimit = 0;
    // How RAW files are developed where their own settings file says nothing: the choices set
    // here, and a white balance for files whose settings file names none (unset: the readers'
    // default, the camera's).
    RawDevelopment raw;
    std::optional<RawWhiteBalance> rawWhiteBalance;
    // Paths the run writes besides its outputs (the report and its log): claimed before every
    // output, so that no output lands there.
    std::vector<std::string> reservedPaths;
};

// The quality a format is written with when the user names none. JPEG keeps the program's
// own 100; WebP and AVIF are delivery formats whose 100 makes files larger than the camera's
// JPEG (a 92-quality JPEG of 444 KB gave 406 KB of WebP and 1.6 MB of AVIF at 100), so they take
// the values where their pictures look like a good JPEG at a fraction of its size: WebP 82
// (95 KB), AVIF 70 (64 KB, the chroma halved, as in the JPEG).
constexpr int BatchDefaultQuality(BatchFormat format)
{
    switch (format) {
    case BatchFormat::WebP:
        return 82;
    case BatchFormat::Avif:
        return 70;
    case BatchFormat::Jpeg:
    case BatchFormat::Tiff:
        break;
    }
    return 100;
}

// Why a run cannot start with these options (an output folder that is empty or not a full path,
// which would put the files who knows where), or "" when it can.
std::string batchOptionsProblem(const BatchOptions& options);

} // namespace pelmora
