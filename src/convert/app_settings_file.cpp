#include "convert/app_settings_file.h"

#include "core/pelmora_error.h"

// Plain char strings carry UTF-8 through unchanged; no wide-character converter is needed.
#define SI_NO_CONVERSION
// Debian's header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>
#include <variant>

namespace pelmora {

namespace {

// The old profile API read at most this many characters of a value.
constexpr size_t kMaxValueLength = 2047;
// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

using FieldRef = std::variant<int*, bool*, std::string*>;

// One key: the group whose save button writes it (none for keys the program only reads), its
// section and name, and the field it feeds. Within a group the rows are in writing order.
struct KeyEntry {
    std::optional<AppSettingsGroup> group;
    const char* section;
    const char* key;
    FieldRef (*field)(AppSettings&);
};

using G = AppSettingsGroup;
const KeyEntry kKeys[] = {
    {G::Thumbnail, "Thumbnail", "HeightBar",
        [](AppSettings& s) -> FieldRef { return &s.thumbHeight; }},
    {G::Thumbnail, "Thumbnail", "WidhtBar",
        [](AppSettings& s) -> FieldRef { return &s.thumbWidth; }},
    {G::Thumbnail, "Thumbnail", "FileInfo",
        [](AppSettings& s) -> FieldRef { return &s.thumbDetails; }},
    {G::FolderSet, "FolderSet", "StartFolder",
        [](AppSettings& s) -> FieldRef { return &s.startFolder; }},
    {G::FolderSet, "FolderSet", "SFolder",
        [](AppSettings& s) -> FieldRef { return &s.startFolderDir; }},
    {G::FolderSet, "FolderSet", "UserFolder",
        [](AppSettings& s) -> FieldRef { return &s.userFolder; }},
    {G::FolderSet, "FolderSet", "UFolder",
        [](AppSettings& s) -> FieldRef { return &s.userFolderDir; }},
    {G::FolderSet, "FolderSet", "KeepDates",
        [](AppSettings& s) -> FieldRef { return &s.keepDates; }},
    {G::FolderSet, "FolderSet", "NameTemplate",
        [](AppSettings& s) -> FieldRef { return &s.nameTemplate; }},
    {G::FolderSet, "FolderSet", "IfExists", [](AppSettings& s) -> FieldRef { return &s.ifExists; }},
    {G::JpgTiff, "JPGSet", "Quality", [](AppSettings& s) -> FieldRef { return &s.jpegQuality; }},
    {G::JpgTiff, "JPGSet", "OHCodes",
        [](AppSettings& s) -> FieldRef { return &s.optimizeHuffman; }},
    {G::JpgTiff, "TIFFSet", "COMPRESSED",
        [](AppSettings& s) -> FieldRef { return &s.tiffCompression; }},
    {G::JpgTiff, "TIFFSet", "DEPTH", [](AppSettings& s) -> FieldRef { return &s.tiffDepth; }},
    {G::JpgTiff, "Resize", "Rule", [](AppSettings& s) -> FieldRef { return &s.resizeRule; }},
    {G::JpgTiff, "Resize", "Enlarge", [](AppSettings& s) -> FieldRef { return &s.resizeEnlarge; }},
    {G::ExifInfo, "EXIFInfo", "EXIF_01",
        [](AppSettings& s) -> FieldRef { return &s.exifFields[0]; }},
    {G::ExifInfo, "EXIFInfo", "EXIF_02",
        [](AppSettings& s) -> FieldRef { return &s.exifFields[1]; }},
    {G::ExifInfo, "EXIFInfo", "EXIF_03",
        [](AppSettings& s) -> FieldRef { return &s.exifFields[2]; }},
    {G::ExifInfo, "EXIFInfo", "EXIF_04",
        [](AppSettings& s) -> FieldRef { return &s.exifFields[3]; }},
    {G::ExifInfo, "EXIFInfo", "EXIF_05",
        [](AppSettings& s) -> FieldRef { return &s.exifFields[4]; }},
    {G::ExifInfo, "EXIFInfo", "EXIF_06",
        [](AppSettings& s) -> FieldRef { return &s.exifFields[5]; }},
    {G::Browse, "Browse", "LastFolder", [](AppSettings& s) -> FieldRef { return &s.lastFolder; }},
    {std::nullopt, "Links", "HomePage", [](AppSettings& s) -> FieldRef { return &s.homePage; }},
    {std::nullopt, "Links", "HelpPage", [](AppSettings& s) -> FieldRef { return &s.helpPage; }},
    {std::nullopt, "Links", "UpdateHost", [](AppSettings& s) -> FieldRef { return &s.updateHost; }},
    {std::nullopt, "Interface", "Language", [](AppSettings& s) -> FieldRef { return &s.language; }},
};

// Cuts a value to the profile limit without splitting a UTF-8 sequence.
std::string limitValue(std::string_view text)
{
    if (text.size() <= kMaxValueLength)
        return std::string(text);
    size_t end = kMaxValueLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// A whole-text decimal integer; anything else (blank, "12abc", out of range) is no number.
std::optional<int> parseInteger(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

struct ReadValue {
    std::string_view text;
    void operator()(int* field) const { *field = parseInteger(text).value_or(*field); }
    // Flags are "yes" exactly; "Yes", "YES" or "1" all mean no.
    void operator()(bool* field) const { *field = text == "yes"; }
    void operator()(std::string* field) const { *field = limitValue(text); }
};

struct WriteValue {
    std::string operator()(const int* field) const { return std::to_string(*field); }
    std::string operator()(const bool* field) const { return *field ? "yes" : "no"; }
    std::string operator()(const std::string* field) const { return *field; }
};

void configure(CSimpleIniA& ini)
{
    ini.SetUnicode(true); // UTF-8 text, so Korean fields and paths survive a round trip
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
}

// True when the file was read or does not exist; false when it exists but cannot be read.
bool loadInto(CSimpleIniA& ini, const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return true;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes)
        return false;
    return ini.LoadFile(file.c_str()) >= 0;
}

[[noreturn]] void refuseWrite(const std::filesystem::path& file)
{
    throw PelmoraError(ErrorCode::Io, "Unable to write to " + file.string());
}

// Writes the text beside the target and renames it over the target, so that a reader never
// sees half a file and a failed save leaves the old one in place.
void replaceFile(const std::filesystem::path& file, const std::string& text)
{
    // The first save of a user's settings creates their folder; if that fails, so does the write.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::filesystem::path temporary = file;
    temporary += ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out)
            refuseWrite(file);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        refuseWrite(file);
    }
}

} // namespace

AppSettingsFile::AppSettingsFile(std::filesystem::path file, std::string defaultFolder)
    : m_file(std::move(file))
    , m_defaultFolder(std::move(defaultFolder))
{
}

std::filesystem::path AppSettingsFile::besideExecutable(const std::filesystem::path& executable)
{
    std::filesystem::path file = executable;
    return file.replace_extension(".ini");
}

std::string AppSettingsFile::defaultFolderForThisSystem()
{
#ifdef _WIN32
    return "c:\\";
#else
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
#endif
}

AppSettings AppSettingsFile::load() const
{
    AppSettings settings;
    settings.startFolderDir = m_defaultFolder;
    settings.userFolderDir = m_defaultFolder;
    CSimpleIniA ini;
    configure(ini);
    if (!loadInto(ini, m_file))
        return settings;
    for (const KeyEntry& entry : kKeys) {
        if (const char* text = ini.GetValue(entry.section, entry.key, nullptr))
            std::visit(ReadValue {text}, entry.field(settings));
    }
    return settings;
}

void AppSettingsFile::save(AppSettingsGroup group, const AppSettings& values) const
{
    CSimpleIniA ini;
    configure(ini);
    // Rewriting a file we could not read would drop its other sections.
    if (!loadInto(ini, m_file))
        refuseWrite(m_file);
    AppSettings copy = values;
    for (const KeyEntry& entry : kKeys) {
        if (entry.group != group)
            continue;
        std::string text = std::visit(WriteValue {}, entry.field(copy));
        ini.SetValue(entry.section, entry.key, text.c_str());
    }
    std::string text;
    if (ini.Save(text) < 0)
        refuseWrite(m_file);
    replaceFile(m_file, text);
}

} // namespace pelmora
