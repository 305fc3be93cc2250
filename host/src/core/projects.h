// Project files: listing, paths for new ones, opening, closing, removal and
// taking in copies as new projects.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/app_state.h"
#include "core/result.h"

namespace kalamo {

using nlohmann::ordered_json;

inline constexpr const char* kNotAProjectText = "Ten plik nie jest projektem Kalamo, więc nie został otwarty.";
inline constexpr const char* kEmptyFileText =
    "Ten plik jest pusty, więc nie jest projektem Kalamo i nie został otwarty.";

Result<ordered_json> list_projects();
Result<std::string> new_project_path(const std::string& id);
Status open_project(AppState& state, const std::string& path);
Status close_project(AppState& state);
Status remove_project(AppState& state, const std::string& path);
Result<std::string> import_project_file(const std::string& source_path, const std::string& id);

// Closes the open project with its closing backup; the caller holds the lock.
Status close_open_project(AppState& state);

// Copy folders of a project: "kopie"/stem or "awaryjne"/stem, created.
Result<std::string> backup_folder_of(const std::string& subfolder, const std::string& project_path);

}  // namespace kalamo
