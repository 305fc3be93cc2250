#include "core/sqlite_db.h"

namespace kalamo {
namespace {

Result<Connection> open_with(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  }
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

}  // namespace

std::string error_text(sqlite3* db) { return sqlite3_errmsg(db); }

Result<Connection> open_connection(const std::string& path) {
  auto db = open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return db;
  char* msg = nullptr;
  const int rc = sqlite3_exec(db->get(),
                              "PRAGMA journal_mode = WAL;"
                              "PRAGMA synchronous = FULL;"
                              "PRAGMA foreign_keys = ON;"
                              "PRAGMA busy_timeout = 5000;",
                              nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    std::string text = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return fail(text);
  }
  return db;
}

Result<Connection> open_read_only(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READONLY);
}

Result<Connection> open_plain(const std::string& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Status close_connection(Connection db) {
  sqlite3* raw = db.release();
  if (!raw) return ok();
  // Cached statements belong to the connection; finalize any left over.
  while (sqlite3_stmt* st = sqlite3_next_stmt(raw, nullptr)) sqlite3_finalize(st);
  const int rc = sqlite3_close(raw);
  if (rc != SQLITE_OK) {
    std::string text = sqlite3_errmsg(raw);
    sqlite3_close_v2(raw);
    return fail(text);
  }
  return ok();
}

}  // namespace kalamo
