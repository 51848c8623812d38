/*
 * Reads a settings file whole into a string and replaces one whole.
 */
#include "convert/settings_text_file.h"

#include "codecs/replace_file_stream.h"
#include "core/ie_stream.h"
#include "core/pelmora_error.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace pelmora {

namespace {

// Settings files are a few hundred bytes; anything far larger is not one of ours.
constexpr int64_t kMaxFileBytes = 1 << 20;

} // namespace

std::optional<std::string> readSettingsText(const std::filesystem::path& file)
{
    // Only a file that does not exist reads as nothing; other stat failures go on to the open.
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0 && errno == ENOENT)
        return std::nullopt;
    TIEFileStream stream(file.string(), FileMode::Read);
    const int64_t size = stream.Size();
    // Checked before the text is allocated. Exactly 1 MiB, 1048576 bytes, still passes.
    if (size > kMaxFileBytes)
        throw PelmoraError(ErrorCode::TooLarge, "is too large for a settings file", file.string());
    std::string text(static_cast<size_t>(size), '\0');
    if (!stream.ReadExact(text.data(), text.size()))
        throw PelmoraError(ErrorCode::Io, "could not be read to its end", file.string());
    return text;
}

void replaceSettingsText(const std::filesystem::path& file, const std::string& text)
{
    try {
        ReplaceFileStream out(file.string());
        // A short write throws before Commit, so an incomplete text is never committed. The
        // handler below turns this error, and a PelmoraError from opening or committing, into the
        // one message.
        if (out.Write(text.data(), text.size()) != text.size())
            throw PelmoraError(ErrorCode::Io, out.failure(), file.string());
        out.Commit();
    } catch (const PelmoraError&) {
        throw PelmoraError(ErrorCode::Io, "Unable to write to " + file.string());
    }
}

} // namespace pelmora
