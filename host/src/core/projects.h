// Project files: listing, paths for new ones, opening, closing, removal and
// taking in copies as new projects.
#pragma once

#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/result.h"

namespace kalamo {

using nlohmann::ordered_json;

inline constexpr const char* kNotAProjectText = "Ten plik nie jest projektem Kalamo, więc nie został otwarty.";
inline constexpr const char* kDamagedFileText =
    "Ten plik projektu jest uszkodzony, więc nie został otwarty.";
inline constexpr const char* kEmptyFileText =
    "Ten plik jest pusty, więc nie jest projektem Kalamo i nie został otwarty.";

Result<ordered_json> list_projects();
Result<std::string> new_project_path(const std::string& id);
// With the newest schema the caller knows, a file of a newer one is refused
// before anything (the opening backup, the journal mode) touches it.
Status open_project(AppState& state, const std::string& path, std::optional<std::int64_t> known_version = std::nullopt);
std::string newer_project_text(std::int64_t version);
Status close_project(AppState& state);
Status remove_project(AppState& state, const std::string& path);
Result<std::string> import_project_file(const std::string& source_path, const std::string& id);

// A project being built (an import): made under a hidden name that the list,
// backups and copies never see, and published under its own name only when
// whole. Neither publishing nor discarding takes a backup of it.
inline constexpr const char* kUnfinishedSuffix = ".kalamo-nowy";
inline constexpr const char* kNotUnfinishedText = "Otwarty projekt nie jest nowym projektem w budowie";

// Creates "projekty/.<id>.kalamo-nowy" and opens it as the open project
// (closing any other with its closing backup); answers its path.
Result<std::string> open_new_hidden_project(AppState& state, const std::string& id);
// Closes the open hidden project and renames it to "projekty/<id>.kalamo",
// never over an existing file; answers the new path. On failure the hidden
// file is removed.
Result<std::string> publish_project(AppState& state);
// Closes the open hidden project and deletes it with its side files. With no
// project open there is nothing to do.
Status discard_project(AppState& state);
// Deletes hidden projects left by a build that was cut off; run at start-up.
void remove_unfinished_projects();

// Closes the open project with its closing backup; the caller holds the lock.
Status close_open_project(AppState& state);

// Copy folders of a project: "kopie"/stem or "awaryjne"/stem, created.
Result<std::string> backup_folder_of(const std::string& subfolder, const std::string& project_path);

}  // namespace kalamo
