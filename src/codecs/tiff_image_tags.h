#pragma once

#include "codecs/tiff_directory_writer.h"
#include "codecs/tiff_image_plan.h"
#include "metadata/io_params_vals.h"

namespace pelmora {

// The image tags written before the image data: ImageWidth, ImageLength, BitsPerSample,
// Compression, PhotometricInterpretation, DocumentName and, for the fax codings, FillOrder,
// PlanarConfiguration and CleanFaxData.
void WriteTIFFImageTags(TIFFEntryList& ifd, const TIFFImagePlan& plan, const TIOParamsVals& params);

// The tags written after the image data: SamplesPerPixel (ExtraSamples), Predictor, PageName,
// X/YPosition, T4/T6Options, NewSubfileType, PageNumber, then the IPTC, XMP, annotation and
// ICC blocks and the ColorMap.
void WriteTIFFTrailingTags(
    TIFFEntryList& ifd, const TIFFImagePlan& plan, const TIOParamsVals& params);

} // namespace pelmora
