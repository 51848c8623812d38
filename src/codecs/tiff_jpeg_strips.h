#pragma once

#include "codecs/tiff_directory_writer.h"
#include "codecs/tiff_image_plan.h"

namespace pelmora {

// Compression 7: one strip holding a complete JPEG stream (its own tables, no JPEGTables tag),
// written by the JPEG writer with a fresh record: the plan's quality and colour space, every
// other option at its default. Adds RowsPerStrip (the height), StripOffsets and StripByteCounts.
void WriteTIFFJpegStrip(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress);

// Compression 6 (old-style JPEG): the same stream built in memory, then copied to the stream's
// position P. Adds JPEGInterchangeFormatLength (stream length S), JPEGInterchangeFormat (P),
// RowsPerStrip (the height), StripByteCounts (S - k) and StripOffsets (P + k), k being the
// offset of the scan header (FF DA) in the stream, JPEGProc 1 and YCbCrSubSampling: 2,2 with
// chroma halved both ways when the width and height are even, 1,1 with whole chroma otherwise.
void WriteTIFFOldJpeg(TIFFEntryList& ifd, const TIFFImagePlan& plan, TProgressRec& progress);

} // namespace pelmora
