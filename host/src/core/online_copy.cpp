/*
 * Copies one connection's whole main database into another through SQLite's online backup,
 * stepping until it finishes or fails.
 */
#include "core/online_copy.h"

#include <thread>

namespace kalamo {

Status online_copy(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) return fail(sqlite3_errmsg(to));
  int rc;
  do {
    rc = sqlite3_backup_step(backup, 256);
    // Busy or locked steps yield and retry; any other code besides OK ends the loop.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) std::this_thread::yield();
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(sqlite3_errstr(rc));
  return ok();
}

}  // namespace kalamo
