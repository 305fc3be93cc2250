#include "core/restore.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "core/backups.h"
#include "core/file_copy.h"
#include "core/online_copy.h"
#include "core/projects.h"
#include "core/sql_bridge.h"
#include "core/sqlite_db.h"

namespace kalamo {
namespace fs = std::filesystem;
namespace {

Result<std::int64_t> schema_version(sqlite3* db) {
  auto text = query_single_text(db, "SELECT user_version || '' FROM pragma_user_version");
  if (!text) return text.take_error();
  return std::stoll(*text);
}

Status check_copy(const std::string& backup_path, std::optional<std::int64_t> known_version) {
  auto copy = open_read_only(backup_path);
  if (!copy) return copy.take_error();
  auto check = query_single_text(copy->get(), "PRAGMA integrity_check");
  if (!check) return check.take_error();
  if (*check != "ok") return fail(kCorruptCopy);
  // A file without a readable project name is not a project.
  auto name = query_single_text(copy->get(), "SELECT value FROM meta WHERE key = 'name'");
  if (!name) return name.take_error();
  if (!known_version) return ok();
  auto version = schema_version(copy->get());
  if (!version) return version.take_error();
  if (*version > *known_version) return fail(newer_copy_text(*version));
  return ok();
}

// Puts the synced copy `incoming` in place of the project file by a rename,
// so a kill at any moment leaves the one or the other whole. The connection
// is closed first, which brings its log into the file and removes it: a log
// left beside the new file would be read into it. Fails with the project
// open on its old content where this cannot be done.
Status swap_in(OpenProject& project, const std::string& incoming) {
  if (!sqlite3_get_autocommit(project.db.get())) return fail("Na połączeniu trwa transakcja");
  copy_step();
  Status closed = close_connection(std::move(project.db));
  std::error_code ec;
  // Another connection to the file keeps its log alive.
  if (closed && fs::exists(project.path + "-wal", ec)) closed = fail("Plik projektu ma jeszcze dziennik");
  Status placed = closed ? rename_synced(incoming, project.path) : closed;
  copy_step();
  auto reopened = open_connection(project.path);
  if (!reopened) return reopened.take_error();
  project.db = std::move(*reopened);
  return placed;
}

}  // namespace

std::string newer_copy_text(std::int64_t version) {
  return "Ta kopia została zapisana nowszą wersją Kalamo (schemat " + std::to_string(version) +
         "). Zaktualizuj aplikację, zanim ją przywrócisz. Bieżący projekt nie został zmieniony.";
}

Status restore_backup(OpenProject& project, const std::string& backup_path,
                      std::optional<std::int64_t> known_version) {
  // The check reads the copy while the safety copy and the incoming copy are
  // written; neither is listed or used before the check has passed.
  Status checked = fail("");
  std::thread checker([&] { checked = check_copy(backup_path, known_version); });
  auto folder = backup_folder_of("kopie", project.path);
  Result<UnplacedBackup> safety = folder ? write_backup(project.db.get(), project.path, *folder, kBeforeRestoreReason)
                                         : Result<UnplacedBackup>(folder.take_error());
  const std::string incoming = project.path + ".partial";
  std::error_code ec;
  fs::remove(incoming, ec);
  const Status copied = safety ? copy_file_synced(backup_path, incoming, true) : Status(fail(""));
  checker.join();
  if (!checked || !safety) {
    if (safety) fs::remove(safety->temp, ec);
    fs::remove(incoming, ec);
    return !checked ? checked : safety.take_error();
  }
  if (auto placed = place_backup(*safety); !placed) {
    fs::remove(incoming, ec);
    return placed.take_error();
  }

  if (copied && swap_in(project, incoming)) return ok();
  fs::remove(incoming, ec);
  if (!project.db) return fail("Nie udało się ponownie otworzyć projektu");
  // SQLite's copy into the open connection, as one write transaction, so an
  // interrupted copy leaves the old content whole. It cannot change the page
  // size of a file with a write-ahead log.
  auto copy = open_read_only(backup_path);
  if (!copy) return copy.take_error();
  return online_copy(copy->get(), project.db.get());
}

}  // namespace kalamo
