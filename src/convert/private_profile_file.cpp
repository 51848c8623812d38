#include "convert/private_profile_file.h"

#include "core/pelmora_error.h"

// Plain char strings carry UTF-8 through unchanged; no wide-character converter is needed.
#define SI_NO_CONVERSION
// Debian's header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <fstream>
#include <system_error>
#include <unistd.h>

namespace pelmora {

namespace {

// Settings files are a few hundred bytes; anything far larger is not one of ours.
constexpr uintmax_t kMaxFileBytes = 1u << 20;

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
    m_document->ini.SetMultiKey(false);
    m_document->ini.SetMultiLine(false);
}

PrivateProfileFile::~PrivateProfileFile() = default;

bool PrivateProfileFile::load()
{
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec))
        return !ec;
    const auto size = std::filesystem::file_size(m_file, ec);
    if (ec || size > kMaxFileBytes)
        return false;
    return m_document->ini.LoadFile(m_file.c_str()) >= 0;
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
    std::string text;
    if (m_document->ini.Save(text) < 0)
        refuseWrite(m_file);
    std::filesystem::path temporary = m_file;
    temporary += ".saving." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            refuseWrite(m_file);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            refuseWrite(m_file);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, m_file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        refuseWrite(m_file);
    }
}

} // namespace pelmora
