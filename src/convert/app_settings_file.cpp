/*
 * Loads and saves the program's settings as INI text. One table ties each section and key to a
 * field of AppSettings, and both directions walk it: reading starts from the defaults and
 * overwrites what the file holds, while writing changes one group's rows in the parsed file and
 * puts the whole text back. The lenient load turns trouble into notes and defaults; the required
 * load throws for a missing or foreign file. Values pass through variant visitors with one
 * overload for each field type.
 */
#include "convert/app_settings_file.h"

#include "convert/settings_text_file.h"
#include "core/pelmora_error.h"

// Plain char strings carry UTF-8 through unchanged; no wide-character converter is needed.
#define SI_NO_CONVERSION
// Debian's header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <variant>

namespace pelmora {

namespace {

// The old profile API read at most this many characters of a value.
constexpr size_t kMaxValueLength = 2047;
// These bounds decide when noteRanges writes a note; a value outside them still reaches the caller
// as it was read.
constexpr int kMinQuality = 10;
constexpr int kMaxQuality = 100;
constexpr int kMaxCompressionIndex = 11;

using FieldRef = std::variant<int*, bool*, std::string*>;

// One key: the group whose save button writes it (none for keys the program only reads), its
// section and name, and the field it feeds. Within a group the rows are in writing order.
struct KeyEntry {
    std::optional<AppSettingsGroup> group;
    const char* section;
    const char* key;
    // Captureless lambdas convert to this plain function pointer. Each answers an address inside
    // the settings object it is given, so the pointer is good for as long as that object lives.
    FieldRef (*field)(AppSettings&);
};

using G = AppSettingsGroup;
// A new setting needs a row here, and then loading, saving and the notes all pick it up. Section
// and key are the strings in users' files, so they stay as spelt, "WidhtBar" included: another
// spelling would leave a stored value unread. The sections of rows with a group also decide, in
// hasProgramSection, whether a file counts as the program's own.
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
    {G::JpgTiff, "JPGSet", "Colour", [](AppSettings& s) -> FieldRef { return &s.jpegColour; }},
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
    {G::Window, "Window", "Place", [](AppSettings& s) -> FieldRef { return &s.windowPlace; }},
    {G::Window, "Window", "Maximized",
        [](AppSettings& s) -> FieldRef { return &s.windowMaximized; }},
    {G::Window, "Window", "Panes", [](AppSettings& s) -> FieldRef { return &s.windowPanes; }},
    {G::Culling, "Culling", "MinStars", [](AppSettings& s) -> FieldRef { return &s.cullMinStars; }},
    {G::Culling, "Culling", "Labels", [](AppSettings& s) -> FieldRef { return &s.cullLabels; }},
    {G::Culling, "Culling", "HideRejected",
        [](AppSettings& s) -> FieldRef { return &s.cullHideRejected; }},
    {G::Culling, "Culling", "Kinds", [](AppSettings& s) -> FieldRef { return &s.cullKinds; }},
    {G::Culling, "Culling", "NameText", [](AppSettings& s) -> FieldRef { return &s.cullNameText; }},
    {G::Culling, "Culling", "Sort", [](AppSettings& s) -> FieldRef { return &s.cullSort; }},
    {G::Culling, "Culling", "Pairs", [](AppSettings& s) -> FieldRef { return &s.cullPairs; }},
    {G::Culling, "Culling", "StemSidecar",
        [](AppSettings& s) -> FieldRef { return &s.cullStemSidecar; }},
    {std::nullopt, "FullScreen", "Preload",
        [](AppSettings& s) -> FieldRef { return &s.fullScreenPreload; }},
    {std::nullopt, "FullScreen", "MemoryMB",
        [](AppSettings& s) -> FieldRef { return &s.fullScreenMemoryMb; }},
    {std::nullopt, "Links", "HomePage", [](AppSettings& s) -> FieldRef { return &s.homePage; }},
    {std::nullopt, "Links", "HelpPage", [](AppSettings& s) -> FieldRef { return &s.helpPage; }},
    {std::nullopt, "Links", "UpdateHost", [](AppSettings& s) -> FieldRef { return &s.updateHost; }},
    {std::nullopt, "Interface", "Language", [](AppSettings& s) -> FieldRef { return &s.language; }},
};

// Cuts a value to the profile limit without splitting a UTF-8 sequence.
std::string limitValue(std::string_view text)
{
    // The limit is counted in bytes, so text outside ASCII reaches it with fewer characters.
    if (text.size() <= kMaxValueLength)
        return std::string(text);
    // The cut moves back while it would fall inside a character. With a three-byte Korean syllable
    // at bytes 2045 to 2047, text[2047] and text[2046] are continuation bytes, so 2045 bytes are
    // kept and the syllable goes as a whole.
    size_t end = kMaxValueLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// A whole-text decimal integer; anything else (blank, "12abc", out of range) is no number.
std::optional<int> parseInteger(std::string_view text)
{
    // from_chars skips no leading space and takes no plus sign: "-1" is a number here, "+5" and "
    // 5" are not.
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// Gives the form "JPGSet/Quality", so that a note names the key as the user finds it in the file.
std::string keyName(const KeyEntry& entry)
{
    return std::string(entry.section) + "/" + entry.key;
}

// Reads one value into its field; a value that is not of the field's form leaves the default
// and a line in `notes`.
struct ReadValue {
    // Points into the parsed file's own text, so a ReadValue must not outlive that object; it is
    // built for a single std::visit.
    std::string_view text;
    const KeyEntry& entry;
    AppSettingsCorrections& notes;

    void operator()(int* field) const
    {
        // On failure the field has not been touched yet, so the number printed in the note is the
        // default.
        if (auto value = parseInteger(text))
            *field = *value;
        else
            notes.push_back(keyName(entry) + "='" + std::string(text) + "' is not a whole number; "
                + std::to_string(*field) + " is used");
    }
    // Flags are "yes" exactly; "Yes", "YES" or "1" all mean no.
    void operator()(bool* field) const
    {
        *field = text == "yes";
        // A near miss such as "Yes" has by now turned the flag off, even where its default was on,
        // and the note is what tells the user.
        if (text != "yes" && text != "no")
            notes.push_back(
                keyName(entry) + "='" + std::string(text) + "' is neither yes nor no; no is used");
    }
    void operator()(std::string* field) const
    {
        *field = limitValue(text);
        // The field can be shorter than the text only when limitValue cut it.
        if (field->size() < text.size())
            notes.push_back(keyName(entry) + " is longer than " + std::to_string(kMaxValueLength)
                + " characters; the rest is left out");
    }
};

// Values of the right form that the program cannot use as they are.
void noteRanges(const AppSettings& s, AppSettingsCorrections& notes)
{
    // The record is const here: a note names the value to be used, but the field keeps the one
    // from the file. Quality=5 stays 5 in the settings, with a note that says 10.
    if (s.jpegQuality < kMinQuality || s.jpegQuality > kMaxQuality)
        notes.push_back("JPGSet/Quality=" + std::to_string(s.jpegQuality) + " is outside "
            + std::to_string(kMinQuality) + ".." + std::to_string(kMaxQuality) + "; "
            + std::to_string(std::clamp(s.jpegQuality, kMinQuality, kMaxQuality)) + " is used");
    if (s.tiffCompression < 0 || s.tiffCompression > kMaxCompressionIndex)
        notes.push_back("TIFFSet/COMPRESSED=" + std::to_string(s.tiffCompression)
            + " is outside 0.." + std::to_string(kMaxCompressionIndex)
            + "; 0 (UNCOMPRESSED) is used");
    // The comparison is exact, so "Type01" gets a note as well.
    if (s.userFolder != "type01" && s.userFolder != "type02" && s.userFolder != "type03")
        notes.push_back("FolderSet/UserFolder='" + s.userFolder
            + "' is not type01, type02 or type03; type01 is used");
}

// A settings file is INI text: every line a section, a key=value pair, a comment or blank.
void checkIniText(const std::string& text, const std::filesystem::path& file)
{
    // Binary files usually hold a zero byte, so this turns them away before the line check could
    // report some odd line number.
    if (text.find('\0') != std::string::npos)
        throw PelmoraError(
            ErrorCode::CorruptData, "is not a settings file (not text)", file.string());
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        // The last line may lack its newline. `end` is then the text's size, and `start` becomes
        // one more than that, which ends the loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view row(text.data() + start, end - start);
        while (!row.empty() && std::isspace(static_cast<unsigned char>(row.front())))
            row.remove_prefix(1);
        // This also drops the carriage return of a CRLF line, so "[Window]" still ends in ']'
        // below.
        while (!row.empty() && std::isspace(static_cast<unsigned char>(row.back())))
            row.remove_suffix(1);
        // A UTF-8 byte order mark would otherwise hide the '[' or ';' that opens the first line.
        if (line == 1 && row.starts_with("\xEF\xBB\xBF"))
            row.remove_prefix(3);
        // The empty test comes first because front() and back() need at least one character. An
        // equals sign anywhere makes a setting, while "[Window" without its bracket is refused.
        const bool fine = row.empty() || row.front() == ';' || row.front() == '#'
            || (row.front() == '[' && row.back() == ']') || row.find('=') != std::string_view::npos;
        if (!fine)
            throw PelmoraError(ErrorCode::CorruptData,
                "is not a settings file: line " + std::to_string(line)
                    + " is neither a [section] nor a key=value setting",
                file.string());
        start = end + 1;
    }
}

bool hasProgramSection(const CSimpleIniA& ini)
{
    // Rows without a group are passed over, so a file with nothing but [Links] or [Interface] does
    // not count. The section's presence is enough; its keys are not looked at.
    for (const KeyEntry& entry : kKeys)
        if (entry.group && ini.GetSection(entry.section) != nullptr)
            return true;
    return false;
}

// The counterpart of ReadValue: flags become the exact "yes" that it looks for. Strings are
// written whole, and the cut to the length limit happens when they are read.
struct WriteValue {
    std::string operator()(const int* field) const { return std::to_string(*field); }
    std::string operator()(const bool* field) const { return *field ? "yes" : "no"; }
    std::string operator()(const std::string* field) const { return *field; }
};

// Has to run before LoadData, since these switches steer the parsing. With multiple keys off, the
// last of several equal keys in a section wins.
void configure(CSimpleIniA& ini)
{
    ini.SetUnicode(true); // UTF-8 text, so Korean fields and paths survive a round trip
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
}

// True when the file was read or does not exist; false when it exists but cannot be read.
bool loadInto(CSimpleIniA& ini, const std::filesystem::path& file)
{
    try {
        // No text means that there is no file: `ini` stays empty and the answer is true. A load
        // then gives plain defaults without a note, and a save starts a new file.
        const std::optional<std::string> text = readSettingsText(file);
        return !text || ini.LoadData(text->data(), text->size()) >= 0;
    } catch (const PelmoraError&) {
        return false;
    }
}

[[noreturn]] void refuseWrite(const std::filesystem::path& file)
{
    throw PelmoraError(ErrorCode::Io, "Unable to write to " + file.string());
}

} // namespace

AppSettingsFile::AppSettingsFile(std::filesystem::path file, std::string defaultFolder)
    : m_file(std::move(file))
    , m_defaultFolder(std::move(defaultFolder))
{
}

std::filesystem::path AppSettingsFile::besideExecutable(const std::filesystem::path& executable)
{
    // A copy, because replace_extension changes the path it is called on: "viewer.exe" gives
    // "viewer.ini", and "viewer" gives "viewer.ini" too.
    std::filesystem::path file = executable;
    return file.replace_extension(".ini");
}

std::string AppSettingsFile::defaultFolderForThisSystem()
{
#ifdef _WIN32
    return "c:\\";
#else
    // HOME may be set but empty, which counts as unset and leads to "/".
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
#endif
}

AppSettings AppSettingsFile::defaults() const
{
    // The two folders depend on the caller's default folder; the other fields keep what
    // constructing AppSettings gives them.
    AppSettings settings;
    settings.startFolderDir = m_defaultFolder;
    settings.userFolderDir = m_defaultFolder;
    return settings;
}

namespace {

// `settings` arrives holding the defaults, so a key missing from the file leaves its field at the
// default and causes no note.
AppSettings readSettings(
    const CSimpleIniA& ini, AppSettings settings, AppSettingsCorrections& notes)
{
    for (const KeyEntry& entry : kKeys) {
        // The nullptr fallback tells a missing key from an empty one. "Quality=" yields an empty
        // text, which is reported as no whole number, while an empty string setting is taken as
        // empty.
        if (const char* text = ini.GetValue(entry.section, entry.key, nullptr))
            std::visit(ReadValue {text, entry, notes}, entry.field(settings));
    }
    // Runs after the loop because it judges the final values, whether they came from the file or
    // from the defaults.
    noteRanges(settings, notes);
    return settings;
}

} // namespace

AppSettings AppSettingsFile::load(AppSettingsCorrections* corrections) const
{
    AppSettingsCorrections notes;
    CSimpleIniA ini;
    configure(ini);
    AppSettings settings = defaults();
    // An unreadable file does not throw here: the caller gets the defaults and a single note
    // saying so.
    if (loadInto(ini, m_file))
        settings = readSettings(ini, defaults(), notes);
    else
        notes.push_back("the file cannot be read; every setting has its default");
    // The caller's list is replaced, not added to, and passing nullptr drops the notes.
    if (corrections != nullptr)
        *corrections = std::move(notes);
    return settings;
}

AppSettings AppSettingsFile::loadRequired(AppSettingsCorrections& corrections) const
{
    const std::optional<std::string> text = readSettingsText(m_file);
    // Unlike load(), a missing file is an error here, reported with the system's own text for
    // ENOENT.
    if (!text)
        throw PelmoraError(ErrorCode::Io, std::strerror(ENOENT), m_file.string());
    // Comes before the parser, which passes over lines it does not understand; without this check
    // an ordinary text file could get through LoadData.
    checkIniText(*text, m_file);
    CSimpleIniA ini;
    configure(ini);
    if (ini.LoadData(text->data(), text->size()) < 0)
        throw PelmoraError(ErrorCode::CorruptData, "is not a settings file", m_file.string());
    if (!hasProgramSection(ini))
        throw PelmoraError(ErrorCode::CorruptData,
            "holds none of the program's settings (sections Thumbnail, FolderSet, JPGSet, "
            "TIFFSet, EXIFInfo)",
            m_file.string());
    // Cleared after the last check, so when this method throws, the caller's list is as it was.
    corrections.clear();
    return readSettings(ini, defaults(), corrections);
}

void AppSettingsFile::save(AppSettingsGroup group, const AppSettings& values) const
{
    CSimpleIniA ini;
    configure(ini);
    // Rewriting a file we could not read would drop its other sections.
    if (!loadInto(ini, m_file))
        refuseWrite(m_file);
    // The table's accessors take a non-const AppSettings, so the values are read through a copy.
    AppSettings copy = values;
    for (const KeyEntry& entry : kKeys) {
        // An empty optional differs from every group, so the keys that the program only reads are
        // not written by any save. Whatever they hold in the file stays, as do the other groups'
        // keys.
        if (entry.group != group)
            continue;
        std::string text = std::visit(WriteValue {}, entry.field(copy));
        ini.SetValue(entry.section, entry.key, text.c_str());
    }
    std::string text;
    // The new text is built completely in memory first; up to here the file itself has not been
    // touched.
    if (ini.Save(text) < 0)
        refuseWrite(m_file);
    // The first save of a user's settings creates their folder; if that fails, so does the write.
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    replaceSettingsText(m_file, text);
}

} // namespace pelmora
