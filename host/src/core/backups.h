// Whole-file copies of the open project: naming, writing, listing, thinning.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace kalamo {

struct BackupRecord {
  std::string path;
  std::string file_name;
  std::string created;
  std::string reason;
  std::uint64_t size = 0;
};

inline constexpr const char* kEmergencyReason = "awaryjny-20-min";

// Copies the connection's database into `folder` as
// stem__YYYY-MM-DD_HH-MM-SS-nnnnnnnnn__reason.kalamo and thins the folder
// (emergency copies excepted). The copy is written under a temporary name
// and renamed into place only when whole and synced.
Result<std::string> create_backup(sqlite3* db, const std::string& project_path, const std::string& folder,
                                  const std::string& reason);

// A copy written whole under its temporary name, not yet listed.
struct UnplacedBackup {
  std::string temp, target, folder;
  bool thin_folder = true;
};
// create_backup in two halves, for work done between the copy and its
// listing; a copy never placed is removed by the caller (or, cut off, when
// the project opens next).
Result<UnplacedBackup> write_backup(sqlite3* db, const std::string& project_path, const std::string& folder,
                                    const std::string& reason);
Result<std::string> place_backup(const UnplacedBackup& backup);

// Copies the connection's database file as it stands after its log is
// brought into it, into the new stand-alone file `target`, synced. Fails,
// leaving no `target`, where that cannot be done safely; the caller then
// takes SQLite's online copy.
Status snapshot_file_copy(sqlite3* db, const std::string& target);

// The folder's copies, newest first; a folder that cannot be read is empty.
std::vector<BackupRecord> list_backup_folder(const std::string& folder);

// Removes the temporary files of copies cut off part-way (a copy is written
// as "<name>.partial" and renamed when whole). Only for a folder no copy is
// being written into.
void remove_unfinished_copies(const std::string& folder);

// Keeps the 20 newest and the newest of each of the 30 most recent days.
void prune_backups(const std::string& folder);

// Newest first by `created` in byte order; equal ones keep their order.
void sort_newest_first(std::vector<BackupRecord>& records);

}  // namespace kalamo
