// The host's only state between commands: the open project, if any.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/file_stream.h"
#include "core/sqlite_db.h"

namespace kalamo {

struct OpenProject {
  std::string path;  // exactly as the user interface passed it
  Connection db;
};

struct AppState {
  std::mutex lock;
  std::optional<OpenProject> open;
  // Exports being written; whatever is unfinished when the host ends is removed.
  FileStreams streams;
};

inline constexpr const char* kNoProjectOpen = "Żaden projekt nie jest otwarty";

}  // namespace kalamo
