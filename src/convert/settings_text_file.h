#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelmora {

// The text of a small settings file (the program's, or an image's RAW settings): nothing when
// the file does not exist. Throws PelmoraError(Io, reason, path) when it exists but cannot be
// read: no permission, a folder, a FIFO or a device (never waited on), or far larger than any
// settings file.
std::optional<std::string> readSettingsText(const std::filesystem::path& file);

// Replaces the file with `text` in one step, so that a reader sees the old file or the new one,
// never half of one, and a refused write leaves the old one whole. Throws
// PelmoraError(Io, "Unable to write to <path>").
void replaceSettingsText(const std::filesystem::path& file, const std::string& text);

} // namespace pelmora
