// Files the host writes besides projects: the style library in the data
// folder and the author's exports.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace kalamo {

inline constexpr const char* kStyleLibrary = "biblioteka-stylu.json";
inline constexpr const char* kStyleLibraryBackup = "biblioteka-stylu.bak.json";
inline constexpr const char* kStyleLibraryTemp = "biblioteka-stylu.tmp";
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The library's text; nullopt only when the file does not exist.
Result<std::optional<std::string>> read_style_library();

// Replaces the library with `content`, which must be well-formed JSON. The
// previous library goes to the ".bak.json" file first; the new one is written
// beside it and renamed over it, so the library file is always whole.
Status write_style_library(const std::string& content);

// Replace the file at `path` with exactly these bytes. The bytes go to a
// temporary file in the same folder that is renamed over `path` when whole.
Status write_text_file(const std::string& path, const std::string& content);
Status write_binary_file(const std::string& path, const std::vector<unsigned char>& content);

}  // namespace kalamo
