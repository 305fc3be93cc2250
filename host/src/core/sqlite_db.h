// Owning handles for SQLite connections and statements, and the two ways
// the host opens a project file.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "core/result.h"

namespace kalamo {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens for reading and writing (creating the file) with the project settings:
// WAL journal, full sync, foreign keys, 5 s busy time-out.
Result<Connection> open_connection(const std::string& path);
// Opens an existing file read-only, with no further settings.
Result<Connection> open_read_only(const std::string& path);
// Opens for reading and writing, creating the file, with no further settings.
Result<Connection> open_plain(const std::string& path);

// Closes the connection and reports a failure to close.
Status close_connection(Connection db);

std::string error_text(sqlite3* db);

}  // namespace kalamo
