/*
 * Reads and changes an INI file through a document held in memory. set() alters only that
 * document, and save() replaces the file's text with all of it, so an update runs loadForUpdate(),
 * set(), save(); without the load, the keys already in the file would be lost. A failed load reads
 * as empty settings but stops an update, which would otherwise overwrite content it never read.
 */
#include "convert/private_profile_file.h"

#include "convert/settings_text_file.h"
#include "core/pelmora_error.h"

// Plain char strings carry UTF-8 through unchanged; no wide-character converter is needed.
#define SI_NO_CONVERSION
// Debian's header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <optional>

namespace pelmora {

namespace {

[[noreturn]] void refuseWrite(const std::filesystem::path& file)
{
    throw PelmoraError(ErrorCode::Io, "Unable to write to " + file.string(), file.string());
}

} // namespace

struct PrivateProfileFile::Document {
    CSimpleIniA ini;
};

PrivateProfileFile::PrivateProfileFile(std::filesystem::path file)
    : m_file(std::move(file))
    , m_document(std::make_unique<Document>())
{
    m_document->ini.SetUnicode(true);
    // A key repeated within a section keeps one value, the last one read.
    m_document->ini.SetMultiKey(false);
    m_document->ini.SetMultiLine(false);
}

PrivateProfileFile::~PrivateProfileFile() = default;

bool PrivateProfileFile::load()
{
    std::optional<std::string> text;
    try {
        text = readSettingsText(m_file);
    } catch (const PelmoraError&) {
        return false;
    }
    // Having no text counts as success, so an update can start from an empty document. SimpleIni's
    // error codes are negative.
    return !text || m_document->ini.LoadData(text->data(), text->size()) >= 0;
}

void PrivateProfileFile::loadForReading()
{
    if (!load())
        m_document->ini.Reset();
}

void PrivateProfileFile::loadForUpdate()
{
    if (!load())
        refuseWrite(m_file);
}

std::string PrivateProfileFile::get(
    const char* section, const char* key, const std::string& fallback) const
{
    // The null default tells a missing key from one with an empty value, which is returned as
    // empty.
    const char* value = m_document->ini.GetValue(section, key, nullptr);
    return value != nullptr ? std::string(value) : fallback;
}

void PrivateProfileFile::set(const char* section, const char* key, const std::string& value)
{
    if (m_document->ini.SetValue(section, key, value.c_str()) < 0)
        refuseWrite(m_file);
}

void PrivateProfileFile::save() const
{
    // The text is complete before the file is touched, so a failure here leaves the file as it
    // was.
    std::string text;
    if (m_document->ini.Save(text) < 0)
        refuseWrite(m_file);
    replaceSettingsText(m_file, text);
}

} // namespace pelmora
