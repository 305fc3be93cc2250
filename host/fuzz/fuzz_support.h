// What the fuzz targets share: one scratch folder per process, emptied
// between inputs, and limits that keep SQL from the input short and inside
// that folder.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace kalamo::fuzz {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed when the
// process ends normally. The process works inside it (it is the current
// directory, so corpus folders must be given to a target as absolute paths)
// and the data folder is "data" in it.
inline const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "kalamo-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    fs::path p = pattern;
    fs::current_path(p);
    ::setenv("KALAMO_DATA_DIR", "data", 1);
    ::setenv("HOME", p.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (p / "share").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      fs::current_path(fs::temp_directory_path(), ec);
      fs::remove_all(scratch(), ec);
    });
    return p;
  }();
  return dir;
}

// Removes everything the last input left in the scratch folder.
inline void empty_scratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch(), ec)) {
    std::error_code rm;
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, rm);
    fs::remove_all(entry.path(), rm);
  }
}

// A path argument the target lets through: relative, inside the scratch
// folder, and no SQLite URI ("file:…" opens any file when URIs are on).
inline bool confined_path(std::string_view text) {
  if (text.find(':') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  const fs::path p(text);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  const fs::path normal = p.lexically_normal();
  return normal.empty() || *normal.begin() != "..";
}

// Per connection: no other database files (ATTACH, VACUUM INTO), no values
// that take the machine's memory, no statement that runs for minutes, and no
// fts3_tokenizer() pointer tricks. Each is a limit of the harness, not a
// finding.
inline int steps_left = 0;
inline void limit_connection(sqlite3* db) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_progress_handler(
      db, 1000, [](void*) { return --steps_left < 0 ? 1 : 0; }, nullptr);
}
inline void new_step_budget() { steps_left = 20000; }

}  // namespace kalamo::fuzz
