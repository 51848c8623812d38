#include "convert/output_name_fields.h"

#include "convert/batch_output_path.h"
#include "core/ie_stream.h"
#include "imaging/embedded_metadata.h"
#include "imaging/ie_file_format_registry.h"
#include "imaging/image_io.h"
#include "metadata/exif_source_tags.h"
#include "metadata/heif_exif_item.h"
#include "metadata/io_params_vals.h"
#include "rawplugin/ext_io_plugin_read.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace pelmora {

namespace {

bool digitsAt(const std::string& text, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i)
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// "YYYY:MM:DD HH:MM:SS" with a real month and day; a camera whose clock was never set writes
// zeros, which is no date.
bool setFromExifDate(const std::string& text, OutputNameFields& fields)
{
    if (text.size() < 19 || !digitsAt(text, 0, 4) || !digitsAt(text, 5, 2) || !digitsAt(text, 8, 2)
        || !digitsAt(text, 11, 2) || !digitsAt(text, 14, 2) || !digitsAt(text, 17, 2))
        return false;
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    fields.date = text.substr(0, 4) + "-" + text.substr(5, 2) + "-" + text.substr(8, 2);
    fields.time = text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
    return true;
}

void setFromFileDate(const std::string& source, OutputNameFields& fields)
{
    struct stat info { };
    if (::stat(source.c_str(), &info) != 0)
        return;
    std::tm local {};
    const time_t seconds = info.st_mtim.tv_sec;
    if (::localtime_r(&seconds, &local) == nullptr)
        return;
    char date[16];
    char time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H%M%S", &local);
    fields.date = date;
    fields.time = time;
}

// LensModel has no field of its own in the record; the source's tag says it as it was.
std::string lensModel(const TIOParamsVals& params)
{
    constexpr uint16_t kLensModel = 0xA434;
    const ExifSourceEntry* entry = params.EXIF_SourceTags.find(ExifDirKind::Exif, kLensModel);
    if (entry == nullptr || entry->type != 2)
        return {};
    std::string text(entry->value.begin(), entry->value.end());
    return text.substr(0, text.find('\0'));
}

// Without the blanks around the text, and without the terminating zero bytes a short text keeps
// when its value fits in its directory entry ("Z 9" would otherwise name files "Z 9_").
std::string trimmed(const std::string& text)
{
    static constexpr char kBlanks[] = {' ', '\t', '\0'};
    const std::string_view blanks(kBlanks, sizeof kBlanks);
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The record of what a name needs, read from as few bytes as the file allows: a camera's RAW
// file through the host's part of the plug-in read (the RAW decoder would read far more), a
// HEIF file's Exif item alone (not the coded picture); nothing for other files, whose usual
// metadata read already stops after their headers.
std::unique_ptr<TIOParamsVals> headerMetadata(const std::string& source)
{
    const TIEFileFormatPtr format = IEFileFormatReaderFor(source);
    const bool heif = format && (format->FileType == ioHEIF || format->FileType == ioAVIF);
    if (!format || !(format->IsPlugin || heif))
        return nullptr;
    auto params = std::make_unique<TIOParamsVals>();
    try {
        TIEFileStream stream(source, FileMode::Read);
        if (format->IsPlugin) {
            IEExtPluginReadHostMetadata(stream, 0, *params);
        } else {
            TIEEmbeddedMetadata metadata;
            metadata.exif = ReadHeifExifItem(stream);
            metadata.orientationInContainer = true;
            IEApplyEmbeddedMetadata(metadata, *params);
        }
    } catch (const std::exception&) {
        // An unreadable file is named by its file's date, as before.
    }
    return params;
}

} // namespace

void fillNameFieldsFromExif(const TIOParamsVals& params, OutputNameFields& fields)
{
    if (!params.EXIF_HASEXIF)
        return;
    setFromExifDate(params.EXIF_DATETIMEORIGINAL, fields);
    fields.camera = trimmed(params.EXIF_MODEL);
    fields.lens = trimmed(lensModel(params));
    if (params.EXIF_ISOSpeedRatings[0] > 0)
        fields.iso = std::to_string(params.EXIF_ISOSpeedRatings[0]);
}

OutputNameFields outputNameFields(const std::string& source, size_t seq, bool readMetadata)
{
    const SourcePathParts parts = splitSourcePath(source);
    OutputNameFields fields;
    const size_t dot = parts.name.find_last_of('.');
    fields.name = dot == std::string::npos ? parts.name : parts.name.substr(0, dot);
    fields.ext = dot == std::string::npos ? std::string() : parts.name.substr(dot + 1);
    fields.seq = seq;
    if (!readMetadata)
        return fields;
    setFromFileDate(source, fields);
    if (const auto params = headerMetadata(source)) {
        fillNameFieldsFromExif(*params, fields);
        return fields;
    }
    TImageIO io;
    if (io.ParamsFromFile(source))
        fillNameFieldsFromExif(io.Params(), fields);
    return fields;
}

} // namespace pelmora
