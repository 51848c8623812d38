#pragma once

#include <array>
#include <string>

namespace pelmora {

class TIOParamsVals;

// The user's six EXIF fields in the order of the option panel's edits: Copyright, Author,
// Title, Subject, Keywords, Comment (UTF-8).
using UserExifFields = std::array<std::string, 6>;

// The metadata every converted file carries, from the batch job and from the viewer's Save as
// alike: the source's metadata, or none with "EXIF 삭제" (dropExif); never the EXIF thumbnail of
// the unprocessed picture; always Software = the application title; the user's fields where the
// user gave them (an empty field keeps the source's value), in EXIF (the Windows fields, and
// Copyright, Artist, ImageDescription from Subject, UserComment) and in the XMP packet and IPTC
// records; an EXIF block even when nothing else is left; and an XMP orientation that says
// what the EXIF orientation says.
void applyOutputMetadata(TIOParamsVals& params, bool dropExif, const UserExifFields& fields);

// TIFF_COMPRESSION from the compression list's item index; an index outside 1..10 (or no
// selection) means uncompressed.
void applyTiffCompressionIndex(TIOParamsVals& params, int index);

// TIFF_PHOTOMETINTEPRET = RGB: the picture is written as the RGB it has become, not as the data
// kind of its source (a CMYK or CIELab TIFF source would otherwise come out as inks or Lab
// made from the RGB pixels by a formula, which no colour profile describes).
void applyTiffRgbData(TIOParamsVals& params);

// The compression list's texts by item index, 0 "UNCOMPRESSED" to 10 "DEFLATE", and after the
// list the program's own choice 11 "ZIP2" (Deflate with predictor 2, in strips).
const std::array<const char*, 12>& tiffCompressionNames();

// True for the list's fax codings (CCITT1D, G3FAX1D, G3FAX2D, G4FAX), which code
// black-and-white pictures only: the TIFF writer stores any other picture uncompressed.
bool isFaxCompressionIndex(int index);

} // namespace pelmora
