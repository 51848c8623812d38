// `pelmora-cli info [--json] FILE...`: reads each file's metadata the way the program does
// before it shows the EXIF panel, without decoding the main image.
#include "cli/cli_command.h"
#include "convert/exif_panel_rows.h"
#include "convert/json_writer.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "metadata/ciff_reader.h"
#include "metadata/cr3_metadata.h"
#include "metadata/exif_metadata_read.h"
#include "metadata/exif_search.h"
#include "metadata/exif_standard_buffer.h"
#include "metadata/io_params_keys.h"
#include "metadata/io_params_vals.h"
#include "metadata/jpeg_metadata_step.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora::cli {

namespace {

// Which reader a file goes to. The choice rests on the extension alone, so Raw also takes every
// name that is neither JPEG nor TIFF, including one with no extension.
enum class ReadPath { Jpeg, Tiff, Raw };

ReadPath pathFor(const std::string& file)
{
    // Lower-cased first so that "A.JPG" and "a.jpg" take the same path. The lambda takes unsigned
    // char because tolower is undefined for negative values other than EOF.
    std::string ext = std::filesystem::path(file).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg")
        return ReadPath::Jpeg;
    if (ext == ".tif" || ext == ".tiff")
        return ReadPath::Tiff;
    return ReadPath::Raw;
}

// The host side of the RAW plug-in's read: a CR3 file's boxes, the TIFF structure found by the
// scan, or the CIFF heap of a CRW file.
void readRawMetadata(TIEStream& stream, TIOParamsVals& params)
{
    // The three readers are tried in a fixed order, and the first that fits ends the read: the CR3
    // boxes, then the scan for a TIFF structure, then the CIFF heap as the fallback when the scan
    // answers a negative offset.
    stream.Seek(0);
    if (ReadCr3Metadata(stream, 0, params))
        return;
    const int64_t found = IESearchEXIFInfo(stream);
    if (found < 0) {
        // Back to the start, since the scan before it worked on the same stream and may have left
        // it anywhere.
        stream.Seek(0);
        IECRWGetCIFFAsExif(stream, params);
        return;
    }
    // The loader is given no offset, so the stream has to stand at the structure the scan found.
    stream.Seek(found);
    IELoadEXIFFromTIFF(stream, params);
    // Already per inch; the EXIF values themselves stay as read.
    params.DPIX = static_cast<int>(params.EXIF_XRESOLUTION);
    params.DPIY = static_cast<int>(params.EXIF_YRESOLUTION);
}

// Fills `params` from one file, or throws with a reason that runInfo prints. The stream is closed
// on either way out, as it is a local object.
void readMetadata(const std::string& file, TIOParamsVals& params)
{
    TIEFileStream stream(file, FileMode::Read);
    // Tested before the reader is chosen, so an empty file gets the same plain reason whatever its
    // extension.
    if (stream.Size() == 0)
        throw PelmoraError(ErrorCode::CorruptData, "the file is empty", file);
    switch (pathFor(file)) {
    case ReadPath::Jpeg: {
        // JPEG takes two steps: the scan collects the segments and the density, and the metadata
        // step then turns them into values in `params`.
        JpegScan scan = scanJpegSegments(stream);
        applyJpegMetadataStep(scan.segments, scan.density, params, nullptr, true);
        return;
    }
    case ReadPath::Tiff:
        if (!TIFFReadStreamMetadata(stream, params, TIFFMetadataReadOptions {}))
            throw PelmoraError(ErrorCode::CorruptData, "not a readable TIFF file", file);
        return;
    case ReadPath::Raw:
        readRawMetadata(stream, params);
        return;
    }
}

// A metadata value with several elements. `get` is called with indexes 0 to count - 1; a plain
// function pointer is enough because the lambdas in the table capture nothing.
struct ArrayField {
    const char* name;
    int count;
    double (*get)(const TIOParamsVals&, int);
};

// asJson passes over the indexed keys of the key table and takes arrays from here alone, so an
// indexed key without an entry in this table does not appear in the JSON output.
const ArrayField kArrays[] = {
    {"EXIF_ISOSpeedRatings", 2,
        [](const TIOParamsVals& p, int i) { return double(p.GetEXIF_ISOSpeedRatings(i)); }},
    {"EXIF_WhitePoint", 2, [](const TIOParamsVals& p, int i) { return p.GetEXIF_WhitePoint(i); }},
    {"EXIF_PrimaryChromaticities", 6,
        [](const TIOParamsVals& p, int i) { return p.GetEXIF_PrimaryChromaticities(i); }},
    {"EXIF_YCbCrCoefficients", 3,
        [](const TIOParamsVals& p, int i) { return p.GetEXIF_YCbCrCoefficients(i); }},
    {"EXIF_ReferenceBlackWhite", 6,
        [](const TIOParamsVals& p, int i) { return p.GetEXIF_ReferenceBlackWhite(i); }},
};

// Writes the single-valued keys first, in the order of the key table, and the arrays after them in
// the order of kArrays.
std::string asJson(const TIOParamsVals& params)
{
    JsonObjectWriter json;
    for (const TIOParamKey& key : IOParamsKeyTable())
        if (!key.indexed)
            json.addText(key.name, params.GetProperty(std::string(key.name)));
    for (const ArrayField& a : kArrays) {
        std::vector<double> values;
        for (int i = 0; i < a.count; ++i)
            values.push_back(a.get(params, i));
        json.addNumbers(a.name, values);
    }
    return json.finish();
}

// The file name comes first, so that the rows of several files printed one after the other can be
// told apart.
std::string asPanel(const std::string& file, const TIOParamsVals& params)
{
    std::string out = file + "\n";
    // Pads captions to 22 characters plus the indent: a caption of 10 gets 12 spaces, and one of
    // 22 or more still gets a single space so that it never runs into its value.
    for (const ExifPanelRow& row : exifPanelRows(params))
        out += "  " + row.caption
            + std::string(row.caption.size() < 22 ? 22 - row.caption.size() : 1, ' ') + row.value
            + "\n";
    return out;
}

const char* const kInfoHelp = R"(Usage: pelmora-cli info [--json] FILE...

Prints the metadata the program reads from each FILE (JPEG, TIFF or camera RAW) without
decoding the picture: the rows of the program's EXIF panel, or every key as JSON.

Options:
  --json                     every metadata key of the file as one JSON object
  --help                     this text

Exit status: 0 when every file was read, 1 when any could not be (the reason is printed on
stderr: a missing, empty or unreadable file, a folder, a FIFO or a device), 2 for a usage error.
)";

// Reads all arguments before it touches a file, so a usage error prints no metadata. Options and
// file names may be mixed, and --json applies to files named before it as well.
int runInfo(const std::vector<std::string>& args)
{
    bool json = false;
    bool optionsDone = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (optionsDone || !a.starts_with("-")) {
            files.push_back(a);
        } else if (a == "--") {
            // After "--" every argument is a file, which is how a name that begins with "-" can be
            // given.
            optionsDone = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kInfoHelp, stdout);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else {
            std::fprintf(stderr,
                "pelmora-cli info: unknown option '%s'\nTry 'pelmora-cli info --help'.\n",
                a.c_str());
            return 2;
        }
    }
    if (files.empty()) {
        std::fputs("Usage: pelmora-cli info [--json] FILE...\n", stderr);
        return 2;
    }
    int status = 0;
    for (const std::string& file : files) {
        // The try block sits inside the loop so that one bad file is reported and the rest are
        // still read; the status stays 1 even if later files succeed.
        try {
            // Made anew for each file, so no value of one file can show up in the next.
            TIOParamsVals params;
            readMetadata(file, params);
            // The text is complete before any of it is written, so a file that fails leaves
            // nothing half-printed on stdout.
            const std::string text = json ? asJson(params) : asPanel(file, params);
            std::fwrite(text.data(), 1, text.size(), stdout);
        } catch (const PelmoraError& e) {
            std::fprintf(stderr, "pelmora-cli info: %s: %s\n", file.c_str(), e.reason().c_str());
            status = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pelmora-cli info: %s: %s\n", file.c_str(), e.what());
            status = 1;
        }
    }
    return status;
}

// The constructor of this object adds the command to the list before main runs. Everything here
// has internal linkage, so no other code refers to it by name and the object file must be linked
// in for the command to exist.
const CliCommandRegistration kRegistration {
    {"info", "print the metadata of image files ([--json])", &runInfo}};

} // namespace

} // namespace pelmora::cli
