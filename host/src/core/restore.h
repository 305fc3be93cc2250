// Puts a backup copy in place of the open project's content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/result.h"

namespace kalamo {

inline constexpr const char* kCorruptCopy = "Kopia jest uszkodzona. Bieżący projekt nie został zmieniony.";
inline constexpr const char* kBeforeRestoreReason = "przed-przywroceniem";

// The refusal of a copy written by a newer version of the program.
std::string newer_copy_text(std::int64_t version);

// Checks the copy read-only (whole, a project, and, given `known_version`,
// a schema version no newer than that), keeps the current state as a
// "przed-przywroceniem" copy, then puts the chosen copy in place of the
// project file and opens it again in `project`, which keeps its path. An
// older copy comes in as it is; the interface migrates it as on opening.
// Nothing changes before the safety copy exists, so a restore can be undone
// by restoring it. The caller holds the project lock.
Status restore_backup(OpenProject& project, const std::string& backup_path,
                      std::optional<std::int64_t> known_version = std::nullopt);

}  // namespace kalamo
