#include "core/backups.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/file_copy.h"
#include "core/file_names.h"
#include "core/online_copy.h"
#include "core/sqlite_db.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;
namespace {

constexpr size_t kNewestKept = 20;
constexpr size_t kDaysKept = 30;
constexpr const char* kPartialSuffix = ".partial";

// Reads "stem__created__reason" from the right, so a stem that itself holds
// "__" still yields the time and reason. The two separators never overlap.
void parse_backup_name(const std::string& file_name, BackupRecord& rec) {
  std::string base = file_name;
  while (base.size() >= 7 && base.compare(base.size() - 7, 7, ".kalamo") == 0) base.resize(base.size() - 7);
  const size_t last = base.rfind("__");
  if (last == std::string::npos || last < 2) return;
  const size_t before = base.rfind("__", last - 2);
  if (before == std::string::npos) return;
  rec.created = base.substr(before + 2, last - before - 2);
  rec.reason = base.substr(last + 2);
}

Status leave_wal_mode(sqlite3* db) {
  if (sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail(error_text(db));
  }
  return ok();
}

// SQLite's page-by-page copy: slower, but it needs nothing of the file.
Status online_copy_into(sqlite3* db, const std::string& temp) {
  std::error_code ec;
  auto out = open_plain(temp);
  if (!out) {
    fs::remove(temp, ec);
    return out.take_error();
  }
  auto copied = online_copy(db, out->get());
  // The copy carries the project's write-ahead-log mark; clear it so the
  // copy is one stand-alone file that grows no side files when read.
  if (copied) copied = leave_wal_mode(out->get());
  auto closed = close_connection(std::move(*out));
  if (!copied || !closed) {
    for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(temp + side, ec);
    return fail(!copied ? copied.error() : closed.error());
  }
  return ok();
}

}  // namespace

Status snapshot_file_copy(sqlite3* db, const std::string& temp) {
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return fail("Baza nie jest plikiem");
  // The file lags behind a transaction still open on the connection.
  if (!sqlite3_get_autocommit(db)) return fail("Na połączeniu trwa transakcja");
  // A second connection holds the write lock through the copy: nothing new
  // reaches the log, so the checkpoint below can bring all of it into the
  // file, and no later checkpoint has anything left to write there.
  auto guard = open_plain(file);
  if (!guard) return guard.take_error();
  sqlite3_busy_timeout(guard->get(), 5000);
  if (sqlite3_exec(guard->get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail(error_text(guard->get()));
  }
  // Another connection's checkpoint may be finishing, or a reader leaving;
  // a short wait for them keeps the fast way.
  int in_log = -1, checkpointed = -1, rc = SQLITE_OK;
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &in_log, &checkpointed);
    if (rc != SQLITE_BUSY && in_log == checkpointed) break;
  }
  Status copied = fail("");
  if (rc != SQLITE_OK) {
    copied = fail(error_text(db));
  } else if (in_log != checkpointed) {
    // A reader of an older state keeps part of the log out of the file.
    copied = fail("Nie cały dziennik trafił do pliku");
  } else {
    copied = copy_file_synced(file, temp, true);
  }
  sqlite3_exec(guard->get(), "ROLLBACK", nullptr, nullptr, nullptr);
  (void)close_connection(std::move(*guard));
  return copied;
}

Result<UnplacedBackup> write_backup(sqlite3* db, const std::string& project_path, const std::string& folder,
                                    const std::string& reason) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());
  UnplacedBackup out;
  out.folder = folder;
  const std::string clean_reason = filter_reason(reason);
  out.thin_folder = clean_reason != kEmergencyReason;
  const std::string name = project_stem(project_path) + "__" +
                           local_time_nanos(std::chrono::system_clock::now()) + "__" + clean_reason + ".kalamo";
  out.target = (fs::path(folder) / name).string();
  out.temp = out.target + kPartialSuffix;
  // The file way leaves nothing behind when it fails; SQLite's online copy
  // then takes over: for a database that is not a file, a transaction left
  // open on the connection, a reader keeping part of the log out of the file,
  // or a file system that refuses the copy.
  if (auto fast = snapshot_file_copy(db, out.temp); !fast) {
    fs::remove(out.temp, ec);
    if (auto slow = online_copy_into(db, out.temp); !slow) return slow.take_error();
  }
  return out;
}

Result<std::string> place_backup(const UnplacedBackup& backup) {
  if (auto placed = rename_synced(backup.temp, backup.target); !placed) return placed.take_error();
  if (backup.thin_folder) prune_backups(backup.folder);
  return backup.target;
}

Result<std::string> create_backup(sqlite3* db, const std::string& project_path, const std::string& folder,
                                  const std::string& reason) {
  auto written = write_backup(db, project_path, folder, reason);
  if (!written) return written.take_error();
  return place_backup(*written);
}

std::vector<BackupRecord> list_backup_folder(const std::string& folder) {
  std::vector<BackupRecord> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension().string() != ".kalamo") continue;
    const std::string file_name = p.filename().string();
    if (!is_valid_utf8(file_name)) continue;
    BackupRecord rec;
    rec.path = to_valid_utf8(p.string());
    rec.file_name = file_name;
    parse_backup_name(file_name, rec);
    std::error_code size_ec;
    const auto size = it->file_size(size_ec);
    rec.size = size_ec ? 0 : size;
    out.push_back(std::move(rec));
  }
  sort_newest_first(out);
  return out;
}

void sort_newest_first(std::vector<BackupRecord>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const BackupRecord& a, const BackupRecord& b) { return a.created > b.created; });
}

void remove_unfinished_copies(const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t at = name.rfind(kPartialSuffix);
    // "x.partial", and the journal an online copy keeps beside it
    if (at != std::string::npos && (at + 8 == name.size() || name[at + 8] == '-')) leftovers.push_back(it->path());
  }
  for (const auto& p : leftovers) fs::remove(p, ec);
}

void prune_backups(const std::string& folder) {
  const auto records = list_backup_folder(folder);
  std::vector<bool> keep(records.size(), false);
  std::vector<std::string> days;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i < kNewestKept) keep[i] = true;
    const std::string day = records[i].created.size() >= 10 ? records[i].created.substr(0, 10) : "";
    if (days.size() < kDaysKept && std::find(days.begin(), days.end(), day) == days.end()) {
      days.push_back(day);
      keep[i] = true;
    }
  }
  for (size_t i = 0; i < records.size(); ++i) {
    std::error_code ec;
    if (!keep[i]) fs::remove(records[i].path, ec);
  }
}

}  // namespace kalamo
