// The formats the platform knows without plug-ins. This list is the only place a built-in
// format is declared.
#include "imaging/ie_file_format_registry.h"

#include "imaging/embedded_metadata.h"
#include "imaging/jpeg_reader.h"
#include "imaging/magick_reader.h"
#include "imaging/tiff_reader.h"

namespace pelmora {

namespace {

// `read` is taken by value and moved into the entry, so a plain function, a reader object or
// nullptr can be passed; ioPS and ioPDF pass nullptr and get no read function.
TIEFileFormatInfo format(int type, const char* name, const char* extensions, TIEReadFunction read)
{
    TIEFileFormatInfo info;
    info.FileType = type;
    info.FullName = name;
    // "JPG;JPEG;JPE;JIF" becomes four upper-case entries without dots, the form in which the
    // registry compares extensions.
    info.Extensions = IEParseExtensionList(extensions);
    info.ReadFunction = std::move(read);
    return info;
}

// Formats listed for the file filter whose content no library here decodes.
TIEFileFormatInfo listedOnly(int type, const char* name, const char* extensions, std::string why)
{
    // The reader uses none of its arguments and fails with `why`, so a call gives the specific
    // reason. The lambda owns the text because the parameter is gone once this function returns,
    // while the entry lives on.
    TIEFileFormatInfo info = format(type, name, extensions,
        [why = std::move(why)](TIEStream&, TIEBitmap&, TIOParamsVals&, TProgressRec&, TIEReadWhat) {
            return TIEReadResult::failure(why);
        });
    // ReadFunction is set here just as for a decodable format, so this flag is what tells the two
    // apart.
    info.ListedOnly = true;
    return info;
}

} // namespace

// Builds a new list on each call, so the registry can move the entries out when it restores the
// built-ins. Keep types and extensions unique across the rows: restoring drops no duplicates, a
// type lookup would find the first such row and an extension lookup the last.
std::vector<TIEFileFormatInfo> IEBuiltinFileFormats()
{
    // The full name is also a key: IEAddExtIOPlugin refuses a plug-in with exactly the same
    // FullName. HEIF and AVIF share one metadata function because both use the HEIF container.
    return {
        format(ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", IEReadTiff),
        format(ioGIF, "CompuServe Bitmap", "GIF", IEMagickReader("GIF")),
        format(ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", IEReadJpeg),
        format(ioPCX, "PaintBrush", "PCX", IEMagickReader("PCX")),
        format(ioBMP, "Windows Bitmap", "BMP;DIB;RLE", IEMagickReader("BMP")),
        format(ioICO, "Windows Icon", "ICO", IEMagickReader("ICO")),
        format(ioCUR, "Windows Cursor", "CUR", IEMagickReader("CUR")),
        format(ioPNG, "Portable Network Graphics", "PNG", IEMagickReader("PNG", IEReadPngMetadata)),
        format(ioWMF, "Windows Metafile", "WMF", IEMagickReader("WMF")),
        listedOnly(ioEMF, "Enhanced Windows Metafile", "EMF",
            "Enhanced Windows Metafiles (EMF) cannot be decoded on this system"),
        format(ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", IEMagickReader("TGA")),
        format(ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", IEMagickReader("PNM")),
        format(ioWBMP, "Wireless Bitmap", "WBMP", IEMagickReader("WBMP")),
        format(ioJP2, "JPEG2000", "JP2", IEMagickReader("JP2")),
        format(ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", IEMagickReader("J2K")),
        format(ioDCX, "Multipage PCX", "DCX", IEMagickReader("DCX")),
        format(ioPSD, "Photoshop PSD", "PSD", IEMagickReader("PSD")),
        listedOnly(ioIEV, "Vectorial objects", "IEV",
            "vectorial object files (IEV) are a proprietary format with no decoder here"),
        listedOnly(ioLYR, "Layers", "LYR",
            "layer files (LYR) are a proprietary format with no decoder here"),
        listedOnly(ioALL, "Layers and objects", "ALL",
            "layer and object files (ALL) are a proprietary format with no decoder here"),
        listedOnly(ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2",
            "camera RAW files are decoded only by the RAW plug-in, which is not registered"),
        format(ioPS, "PostScript Level 2", "PS;EPS", nullptr),
        format(ioPDF, "Adobe PDF", "PDF", nullptr),
        // Phone and web formats. JPEG XL has no decoder in this system's image library.
        format(ioHEIF, "HEIF Image", "HEIC;HEIF;HIF", IEMagickReader("HEIC", IEReadHeifMetadata)),
        format(ioAVIF, "AV1 Image File", "AVIF", IEMagickReader("AVIF", IEReadHeifMetadata)),
        format(ioWEBP, "WebP Image", "WEBP", IEMagickReader("WEBP", IEReadWebPMetadata)),
    };
}

} // namespace pelmora
