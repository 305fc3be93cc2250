// The per-user data folder: "projekty", "kopie", "awaryjne", "usuniete" and
// the style-library files live here.
#pragma once

#include <string>

#include "core/result.h"

namespace kalamo {

// KALAMO_DATA_DIR when set to non-empty valid text, else $XDG_DATA_HOME
// (default ~/.local/share) joined with the application identifier. Creates nothing.
Result<std::string> resolve_data_folder();

// The folder used when KALAMO_DATA_DIR is not set. Creates nothing.
Result<std::string> default_data_folder();

// The data folder joined with `name`, created with all missing parents.
Result<std::string> ensure_subfolder(const std::string& name);

// True while KALAMO_DATA_DIR overrides the default folder.
bool data_folder_overridden();

// Operating-system text for an errno value.
std::string os_error_text(int err);

}  // namespace kalamo
