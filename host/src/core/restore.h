// Puts a backup copy in place of the open project's content.
#pragma once

#include <string>

#include "core/app_state.h"
#include "core/result.h"

namespace kalamo {

inline constexpr const char* kCorruptCopy = "Kopia jest uszkodzona. Bieżący projekt nie został zmieniony.";
inline constexpr const char* kBeforeRestoreReason = "przed-przywroceniem";

// Checks the copy read-only, keeps the current state as a
// "przed-przywroceniem" copy, then copies the chosen copy into the open
// connection, which keeps its path. Nothing changes before that safety copy
// exists, so a restore can be undone by restoring it. The caller holds the
// project lock.
Status restore_backup(OpenProject& project, const std::string& backup_path);

}  // namespace kalamo
