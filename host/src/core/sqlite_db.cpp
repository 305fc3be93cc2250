#include "core/sqlite_db.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace kalamo {
namespace fs = std::filesystem;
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

// A file that is only looked at must not gain "-wal" and "-shm" files, which
// a read-only connection would create for a WAL database and leave behind.
// Without a write-ahead log beside it the file holds all its content, so it
// can be read as immutable; with one, it is read the ordinary way.
Result<Connection> open_read_only(const std::string& path) {
  std::error_code ec;
  if (fs::exists(path + "-wal", ec) || fs::exists(path + "-shm", ec) || !fs::exists(path, ec)) {
    return open_with(path, SQLITE_OPEN_READONLY);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : fs::absolute(path, ec).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += "?immutable=1";
  return open_with(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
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
