#include "core/restore.h"

#include "core/backups.h"
#include "core/online_copy.h"
#include "core/projects.h"
#include "core/sql_bridge.h"
#include "core/sqlite_db.h"

namespace kalamo {

Status restore_backup(OpenProject& project, const std::string& backup_path) {
  auto copy = open_read_only(backup_path);
  if (!copy) return copy.take_error();
  auto check = query_single_text(copy->get(), "PRAGMA integrity_check");
  if (!check) return check.take_error();
  if (*check != "ok") return fail(kCorruptCopy);
  // A file without a readable project name is not a project.
  auto name = query_single_text(copy->get(), "SELECT value FROM meta WHERE key = 'name'");
  if (!name) return name.take_error();

  auto folder = backup_folder_of("kopie", project.path);
  if (!folder) return folder.take_error();
  auto safety = create_backup(project.db.get(), project.path, *folder, kBeforeRestoreReason);
  if (!safety) return safety.take_error();

  // One write transaction: an interrupted copy leaves the old content whole.
  return online_copy(copy->get(), project.db.get());
}

}  // namespace kalamo
