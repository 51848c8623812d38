#pragma once

#include "imaging/resize_rule.h"

#include <string>

namespace pelmora {

enum class BatchRotation { Default, Left, Right };
enum class BatchFormat { Jpeg, Tiff, WebP, Avif };
// Where converted files go: beside the source, into its "output" sub-folder, or a chosen folder.
enum class BatchFolder { Source, OutputSubfolder, UserFolder };

// The options of one batch run, as the conversion dialog holds them. Texts are UTF-8.
struct BatchOptions {
    int quality = 100; // JPEG quality, 10..100
    bool optimizeHuffman = true;
    int tiffCompressionIndex = 0; // index into the compression list, 0..10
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
    std::string userFolder;
    std::string copyright;
    std::string author;
    std::string title;
    std::string subject;
    std::string keywords;
    std::string comment;
    unsigned jobs = 0; // worker threads; 0 = one per core
};

} // namespace pelmora
