#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace pelmora {

// An INI file used the way private-profile functions use one: section and key names compare
// case-insensitively, a written key is updated in place, every other key and section stays, and
// a missing file or key reads as the caller's default. Text is UTF-8. Every save replaces the
// file in one step (written beside it, then renamed over it), so a reader never sees half a
// file and a refused save leaves the previous one whole.
class PrivateProfileFile {
public:
    explicit PrivateProfileFile(std::filesystem::path file);
    ~PrivateProfileFile();
    PrivateProfileFile(const PrivateProfileFile&) = delete;
    PrivateProfileFile& operator=(const PrivateProfileFile&) = delete;

    // A file that is missing, too large or unreadable reads as empty.
    void loadForReading();
    // As above, but a file that exists and cannot be read throws PelmoraError(Io, "Unable to
    // write to <file>"): rewriting it would lose its other sections.
    void loadForUpdate();

    std::string get(const char* section, const char* key, const std::string& fallback) const;
    void set(const char* section, const char* key, const std::string& value);
    // Throws PelmoraError(Io, "Unable to write to <file>") when the system refuses.
    void save() const;

    const std::filesystem::path& path() const { return m_file; }

private:
    bool load();

    std::filesystem::path m_file;
    struct Document;
    std::unique_ptr<Document> m_document;
};

} // namespace pelmora
