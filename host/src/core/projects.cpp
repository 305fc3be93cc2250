#include "core/projects.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/backups.h"
#include "core/data_folder.h"
#include "core/file_descriptor.h"
#include "core/file_names.h"
#include "core/online_copy.h"
#include "core/sql_bridge.h"
#include "core/sqlite_db.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNameQuery = "SELECT value FROM meta WHERE key = 'name'";

std::int64_t modified_millis(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 0;
  const std::int64_t ms =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return ms < 0 ? 0 : ms;
}

std::string title_of(const fs::path& p) {
  auto db = open_read_only(p.string());
  if (db) {
    auto name = query_single_text(db->get(), kNameQuery);
    if (name) return *name;
  }
  return to_valid_utf8(p.stem().string());
}

bool same_path(const std::string& a, const std::string& b) {
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

Status take_backup(sqlite3* db, const std::string& project_path, const std::string& reason) {
  auto folder = backup_folder_of("kopie", project_path);
  if (!folder) return folder.take_error();
  auto made = create_backup(db, project_path, *folder, reason);
  if (!made) return made.take_error();
  return ok();
}

// Opens `path` for work and takes the opening backup when it existed before.
Result<Connection> open_for_work(const std::string& path, bool with_backup) {
  std::error_code ec;
  const bool existed = fs::exists(fs::symlink_status(path, ec));
  auto db = open_connection(path);
  if (!db) return db;
  if (existed && with_backup) {
    if (auto b = take_backup(db->get(), path, "otwarcie"); !b) return b.take_error();
  }
  return db;
}

// Copies of this project cut off part-way. With no project open no copy of
// it is being written in this process, and the data-folder lock keeps any
// other instance out of the folder. Looking makes no folder: a project never
// copied has none to clean.
void remove_unfinished_copies_of(const std::string& path) {
  std::error_code ec;
  if (auto data = resolve_data_folder()) {
    for (const char* sub : {"kopie", "awaryjne"}) {
      const fs::path folder = fs::path(*data) / sub / project_stem(path);
      if (fs::is_directory(folder, ec)) remove_unfinished_copies(folder.string());
    }
  }
  fs::remove(path + ".partial", ec);  // a restore cut off before its rename
}

bool is_unfinished(const fs::path& p) {
  const std::string name = p.filename().string();
  const std::string suffix = kUnfinishedSuffix;
  return name.size() > suffix.size() + 1 && name[0] == '.' &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void remove_with_side_files(const std::string& path) {
  std::error_code ec;
  for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(path + side, ec);
}

Status sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  const bool synced = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!synced) return fail(os_error_text(err));
  return ok();
}

// Renames without ever replacing what is at `target`.
Status rename_no_replace(const std::string& from, const std::string& target) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return ok();
  if (errno == EEXIST) return fail("Plik docelowy już istnieje");
  if (errno != EINVAL && errno != ENOSYS) return fail(os_error_text(errno));
  // A file system without the flag: a hard link fails on an existing name as well.
  if (::link(from.c_str(), target.c_str()) != 0) {
    return fail(errno == EEXIST ? std::string("Plik docelowy już istnieje") : os_error_text(errno));
  }
  ::unlink(from.c_str());
  return ok();
}

// Empties the slot of the open hidden project without a backup: there is
// nothing of the author's in it until it is published.
Result<std::string> take_unfinished(AppState& state) {
  if (!state.open || !is_unfinished(state.open->path)) return fail(kNotUnfinishedText);
  std::string path = state.open->path;
  Connection db = std::move(state.open->db);
  state.open.reset();
  if (auto closed = close_connection(std::move(db)); !closed) {
    remove_with_side_files(path);
    return closed.take_error();
  }
  return path;
}

}  // namespace

Result<std::string> open_new_hidden_project(AppState& state, const std::string& id) {
  const std::string kept = filter_id(id);
  if (kept.empty()) return fail("Identyfikator nowego projektu jest pusty");
  auto dir = ensure_subfolder("projekty");
  if (!dir) return dir;
  const std::string path = (fs::path(*dir) / ("." + kept + kUnfinishedSuffix)).string();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec)) ||
      fs::exists(fs::symlink_status(fs::path(*dir) / (kept + ".kalamo"), ec))) {
    return fail("Plik docelowy już istnieje");
  }
  std::lock_guard guard(state.lock);
  if (auto c = close_open_project(state); !c) return c.take_error();
  auto db = open_connection(path);
  if (!db) {
    remove_with_side_files(path);
    return db.take_error();
  }
  // Nobody sees the file until it is published, and a file cut off on the
  // way is removed at the next start: its writes need neither a journal on
  // disk nor a sync each. Publishing syncs it whole before the rename.
  if (sqlite3_exec(db->get(), "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    const std::string text = error_text(db->get());
    db->reset();
    remove_with_side_files(path);
    return fail(text);
  }
  state.open = OpenProject{path, std::move(*db)};
  return path;
}

Result<std::string> publish_project(AppState& state) {
  std::lock_guard guard(state.lock);
  if (!state.open || !is_unfinished(state.open->path)) return fail(kNotUnfinishedText);
  // A journal on disk again, as every project file has; the file stands alone.
  char* message = nullptr;
  if (sqlite3_exec(state.open->db.get(), "PRAGMA journal_mode = DELETE;", nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : error_text(state.open->db.get());
    sqlite3_free(message);
    auto path = take_unfinished(state);
    if (path) remove_with_side_files(*path);
    return fail(text);
  }
  auto path = take_unfinished(state);
  if (!path) return path;
  const fs::path hidden(*path);
  std::string name = hidden.filename().string();
  name = name.substr(1, name.size() - 1 - std::string(kUnfinishedSuffix).size());
  const std::string target = (hidden.parent_path() / (name + ".kalamo")).string();
  Status done = sync_file(*path);
  if (done) done = rename_no_replace(*path, target);
  if (!done) {
    remove_with_side_files(*path);
    return done.take_error();
  }
  sync_folder(hidden.parent_path());
  return to_valid_utf8(target);
}

Status discard_project(AppState& state) {
  std::lock_guard guard(state.lock);
  if (!state.open) return ok();
  auto path = take_unfinished(state);
  if (!path) return path.take_error();
  remove_with_side_files(*path);
  return ok();
}

void remove_unfinished_projects() {
  auto root = resolve_data_folder();
  if (!root) return;
  std::error_code ec;
  fs::directory_iterator it(fs::path(*root) / "projekty", ec);
  if (ec) return;
  std::vector<fs::path> leftovers;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.size() > 1 && name[0] == '.' && name.find(kUnfinishedSuffix) != std::string::npos) {
      leftovers.push_back(it->path());
    }
  }
  for (const auto& p : leftovers) fs::remove(p, ec);
}

Result<std::string> backup_folder_of(const std::string& subfolder, const std::string& project_path) {
  auto dir = ensure_subfolder(subfolder);
  if (!dir) return dir;
  return (fs::path(*dir) / project_stem(project_path)).string();
}

Result<ordered_json> list_projects() {
  auto dir = ensure_subfolder("projekty");
  if (!dir) return dir.take_error();
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) return fail(ec.message());
  struct Entry {
    std::string path, name;
    std::int64_t modified;
  };
  std::vector<Entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    const fs::path& p = it->path();
    if (p.extension().string() != ".kalamo") continue;
    entries.push_back({to_valid_utf8(p.string()), title_of(p), modified_millis(p)});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
  ordered_json out = ordered_json::array();
  for (auto& e : entries) {
    ordered_json rec;
    rec["path"] = e.path;
    rec["name"] = e.name;
    rec["modified"] = e.modified;
    out.push_back(std::move(rec));
  }
  return out;
}

Result<std::string> new_project_path(const std::string& id) {
  const std::string kept = filter_id(id);
  auto dir = ensure_subfolder("projekty");
  if (!dir) return dir;
  return to_valid_utf8((fs::path(*dir) / (kept + ".kalamo")).string());
}

Status close_open_project(AppState& state) {
  if (!state.open) return ok();
  if (auto b = take_backup(state.open->db.get(), state.open->path, "zamkniecie"); !b) return b;
  Connection db = std::move(state.open->db);
  state.open.reset();
  return close_connection(std::move(db));
}

// SQLite's own words for a file that is not a database at all, which the
// page turns into its "not a project" text.
static bool is_not_a_database(const std::string& error) { return error == "file is not a database"; }

// A file that is there but cannot be a project is refused before anything
// is written to it: opening for work would switch it to WAL and back it up.
Status check_openable(const std::string& path, std::optional<std::int64_t> known_version) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return ok();  // a new project
  if (S_ISREG(st.st_mode) && st.st_size == 0) return fail(kEmptyFileText);
  auto db = open_read_only(path);
  if (!db) return db.take_error();
  auto counts = sql_query(db->get(),
                          "SELECT (SELECT count(*) FROM sqlite_master) AS objects, "
                          "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta') AS meta",
                          json::array());
  if (!counts) return fail(is_not_a_database(counts.error()) ? counts.error() : std::string(kDamagedFileText));
  const auto& row = (*counts)[0];
  if (row["objects"].get<int>() > 0 && row["meta"].get<int>() == 0) return fail(kNotAProjectText);
  // A damaged file is refused rather than worked on: writing into broken
  // pages spreads the damage, and the opening backup would copy it. The
  // file is mapped for the check: reading it page by page through read()
  // took several times longer on a long series.
  (void)sql_query(db->get(), "PRAGMA mmap_size = 4294967296", json::array());
  auto check = query_single_text(db->get(), "PRAGMA quick_check");
  if (!check || *check != "ok") return fail(kDamagedFileText);
  if (known_version) {
    auto rows = sql_query(db->get(), "PRAGMA user_version", json::array());
    if (!rows) return rows.take_error();
    const std::int64_t v = (*rows)[0]["user_version"].get<std::int64_t>();
    if (v > *known_version) return fail(newer_project_text(v));
  }
  return ok();
}

std::string newer_project_text(std::int64_t version) {
  return "Ten projekt został zapisany nowszą wersją Kalamo (schemat " + std::to_string(version) +
         "). Zaktualizuj aplikację, zanim go otworzysz.";
}

Status open_project(AppState& state, const std::string& path, std::optional<std::int64_t> known_version) {
  if (auto c = check_openable(path, known_version); !c) return c;
  {
    std::lock_guard guard(state.lock);
    if (auto c = close_open_project(state); !c) return c;
  }
  remove_unfinished_copies_of(path);
  auto db = open_for_work(path, true);
  if (!db) return db.take_error();
  std::lock_guard guard(state.lock);
  state.open = OpenProject{path, std::move(*db)};
  return ok();
}

Status close_project(AppState& state) {
  std::lock_guard guard(state.lock);
  return close_open_project(state);
}

Status remove_project(AppState& state, const std::string& path) {
  // The removed-projects folder is made first, so a failure there changes nothing.
  auto removed_dir = ensure_subfolder("usuniete");
  if (!removed_dir) return removed_dir.take_error();
  const std::string target =
      (fs::path(*removed_dir) /
       (project_stem(path) + "__" + local_time_seconds(std::chrono::system_clock::now()) + ".kalamo"))
          .string();

  std::lock_guard guard(state.lock);
  const bool was_open = state.open && same_path(state.open->path, path);
  std::string open_path;
  if (was_open) {
    open_path = state.open->path;
    if (auto c = close_open_project(state); !c) return c;
  }
  std::error_code ec;
  fs::rename(path, target, ec);
  if (ec) {
    const std::string text = ec.message();
    // Give the author back the project they still see, without an opening backup.
    if (was_open) {
      if (auto db = open_for_work(open_path, false)) state.open = OpenProject{open_path, std::move(*db)};
    }
    return fail(text);
  }
  fs::remove(path + "-wal", ec);
  fs::remove(path + "-shm", ec);
  return ok();
}

Result<std::string> import_project_file(const std::string& source_path, const std::string& id) {
  auto source = open_read_only(source_path);
  if (!source) return source.take_error();
  if (auto name = query_single_text(source->get(), kNameQuery); !name) return name.take_error();
  auto target = new_project_path(id);
  if (!target) return target;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(*target, ec))) return fail("Plik docelowy już istnieje");
  // Built beside the target and renamed into place when whole, so a failed
  // import never leaves a half project in the list.
  const std::string temp = *target + ".partial";
  {
    auto out = open_connection(temp);
    if (!out) {
      fs::remove(temp, ec);
      return out.take_error();
    }
    auto copied = online_copy(source->get(), out->get());
    // Leave WAL so the finished file stands alone without side files.
    if (copied) sqlite3_exec(out->get(), "PRAGMA journal_mode = DELETE;", nullptr, nullptr, nullptr);
    auto closed = close_connection(std::move(*out));
    if (!copied || !closed) {
      for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(temp + side, ec);
      return fail(!copied ? copied.error() : closed.error());
    }
  }
  for (const char* side : {"-wal", "-shm"}) fs::remove(temp + side, ec);
  if (fs::exists(fs::symlink_status(*target, ec))) {
    fs::remove(temp, ec);
    return fail("Plik docelowy już istnieje");
  }
  std::string error;
  if (!rename_into_place(temp, *target, error)) return fail(error);
  return *target;
}

}  // namespace kalamo
