#pragma once

#include "imaging/ie_file_format_registry.h"
#include "rawplugin/ext_io_plugin_library.h"

namespace pelmora {

class TIEBitmap;
class TIEStream;
class TIOParamsVals;
struct TProgressRec;

// Reads one image through a plug-in format: the stream is positioned at the start of the file.
// Never throws; a plug-in that refuses the file gives a failure carrying the plug-in's reason,
// and the bitmap is then left empty.
TIEReadResult IEExtPluginRead(const TIEExtPluginLibrary& library, const TIEExtPluginFormat& format,
    TIEStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
    TIEReadWhat what);

// The host's own part of a plug-in read: the metadata of a camera's RAW file (a CR3 file's
// boxes, the first TIFF structure of the file, or a CRW file's CIFF heap), read from the file
// at `base` without the plug-in. The stream is left at `base`.
void IEExtPluginReadHostMetadata(TIEStream& stream, int64_t base, TIOParamsVals& params);

// The plug-in's content test; the stream position is restored.
bool IEExtPluginTry(
    const TIEExtPluginLibrary& library, const TIEExtPluginFormat& format, TIEStream& stream);

// Copies plug-in rows (top first, each ceil(width * bits / 8) bytes) of one of the plug-in
// pixel formats into `bitmap`: format 1 stays 1-bit; 48-bit RGB and 16-bit grey keep their depth
// when the record asks for the file's own (ISNATIVEPIXELFORMAT); everything else becomes 24-bit
// RGB. Sets BITSPERSAMPLE and SAMPLESPERPIXEL. Answers false for an unknown pixel format.
bool IEExtPluginRowsToBitmap(const uint8_t* rows, int width, int height, int pixelFormat,
    TIEBitmap& bitmap, TIOParamsVals& params);

} // namespace pelmora
