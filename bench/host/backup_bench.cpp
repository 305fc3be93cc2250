// Backing up and restoring a large project through the host's commands,
// timed against copying the same file with cp and syncing it, and against
// the sqlite3 shell's ".backup", in the same run. Prints medians with their
// spread (fastest–slowest) and ratios.
//
//   backup_bench WORK_DIR [SIZE_MB] [ROUNDS]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/fake_speech.h"
#include "core/online_copy.h"
#include "core/sql_bridge.h"
#include "core/sqlite_db.h"
#include "platform/secret_service.h"

namespace fs = std::filesystem;
using namespace kalamo;

namespace {

// Times backups of a generated SQLite project, all in one run and on the same file: cp with sync,
// the sqlite3 shell's .backup, online_copy into a plain connection, and the host's backup_now and
// restore_backup commands. main builds the project first, opens it through the Dispatcher, then
// takes one backup_now copy and moves it aside as the fixed restore source. Each round runs every
// method once and deletes its output before the next one. The report gives each median with its
// fastest and slowest time, and its ratio to cp+sync and to .backup.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "backup_bench: %s\n", what.c_str());
  std::exit(1);
}

// Uses steady_clock, so changes to the wall clock during a run do not change the measured seconds.
double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's order alone; for {3,1,4,2} it sorts to
// 1,2,3,4 and returns (2+3)/2 = 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Single quotes keep a path with spaces as one shell word.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Any nonzero status from std::system, including the command's own failure, ends the whole
// benchmark.
void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) die("failed: " + command);
}

// sqlite3_exec runs every statement in the string, so one call can create tables and then BEGIN.
void exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) die(msg ? msg : sql);
}

// Deterministic Polish-looking prose, cut from one long text.
std::string prose(std::mt19937& rng, size_t bytes) {
  // Built once on the first call from the fixed seed 11, so every run cuts from the same text, a
  // little over 1 MiB.
  static const std::string text = [] {
    static const char* words[] = {"zażółć", "gęślą", "jaźń",  "powieść", "rozdział", "scena",   "świt", "miasto",
                                  "rzeka",  "szła",  "mówił", "cicho",   "ciemność", "światło", "że",   "który"};
    std::mt19937 words_rng(11);
    std::string out;
    while (out.size() < (1 << 20)) {
      out += words[words_rng() % std::size(words)];
      out += words_rng() % 11 == 0 ? ". " : " ";
    }
    return out;
  }();
  // A start below text.size() - bytes keeps start + bytes inside the text, so bytes must stay
  // under the text's length.
  size_t start = rng() % (text.size() - bytes);
  while ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;  // whole letters only
  // The end also moves forward past continuation bytes, so the slice can be a byte or so longer
  // than asked for.
  size_t end = start + bytes;
  while ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(start, end - start);
}

// A novel-shaped project of about `megabytes`: scenes with their text and
// revisions, in write-ahead-log mode like an open project.
void build_project(const std::string& path, int megabytes) {
  // A failed open comes back as an error value, and the benchmark stops with it.
  auto db = open_connection(path);
  if (!db) die(db.error());
  // The tables are created before BEGIN, so all scene and revision inserts share one transaction,
  // which is committed at the end.
  exec(db->get(),
       "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
       "INSERT INTO meta VALUES ('name', 'Powieść do pomiarów');"
       "CREATE TABLE scene_text (node_id TEXT PRIMARY KEY, doc TEXT, plain TEXT, words INTEGER);"
       "CREATE TABLE revision (id TEXT PRIMARY KEY, node_id TEXT, doc TEXT, created_at INTEGER);"
       "CREATE INDEX revision_node ON revision (node_id, created_at);"
       "BEGIN;");
  // The fixed seed gives the same project content on every run.
  std::mt19937 rng(7);
  sqlite3_stmt* scene = nullptr;
  sqlite3_stmt* revision = nullptr;
  sqlite3_prepare_v2(db->get(), "INSERT INTO scene_text VALUES (?, ?, ?, ?)", -1, &scene, nullptr);
  sqlite3_prepare_v2(db->get(), "INSERT INTO revision VALUES (?, ?, ?, ?)", -1, &revision, nullptr);
  // The target counts stored text bytes, not file size; 100 gives 104857600, and the real file
  // size printed later differs.
  const size_t target = static_cast<size_t>(megabytes) << 20;
  size_t written = 0;
  // The loop stops only after a scene pushes written past the target, so the total can overshoot
  // by one scene and its revisions.
  for (int n = 0; written < target; ++n) {
    // Adding 1000000 gives every id the same number of digits, so text order matches insert order.
    const std::string id = "01HZSCENE" + std::to_string(1000000 + n);
    const std::string text = prose(rng, 6000 + rng() % 8000);
    const std::string doc =
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":")" + text + R"("}]}]})";
    sqlite3_bind_text(scene, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(scene, 2, doc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(scene, 3, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(scene, 4, static_cast<int>(text.size() / 7));
    if (sqlite3_step(scene) != SQLITE_DONE) die(error_text(db->get()));
    // Reset lets the one prepared statement be reused; the next iteration binds new values.
    sqlite3_reset(scene);
    written += doc.size() + text.size();
    // The revisions hold the first quarter, half and three quarters of doc; an 8000-byte doc
    // stores 2000, 4000 and 6000 bytes.
    for (int r = 0; r < 3; ++r) {
      const std::string rid = id + "R" + std::to_string(r);
      sqlite3_bind_text(revision, 1, rid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(revision, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(revision, 3, doc.c_str(), static_cast<int>(doc.size() * (r + 1) / 4), SQLITE_TRANSIENT);
      sqlite3_bind_int64(revision, 4, 1700000000000 + n * 10 + r);
      if (sqlite3_step(revision) != SQLITE_DONE) die(error_text(db->get()));
      sqlite3_reset(revision);
      written += doc.size() * (r + 1) / 4;
    }
  }
  sqlite3_finalize(scene);
  sqlite3_finalize(revision);
  // TRUNCATE moves the write-ahead log into the main file and empties it, so cp of the main file
  // alone carries all the data.
  exec(db->get(), "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
}

void remove_copies(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: backup_bench WORK_DIR [SIZE_MB] [ROUNDS]");
  const fs::path work = fs::absolute(argv[1]);
  // std::atoi gives 0 for text that is not a number.
  const int megabytes = argc > 2 ? std::atoi(argv[2]) : 100;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  fs::remove_all(work);
  fs::create_directories(work);
  // The environment variable is set before the commands are registered, and the kopie path below
  // is built from the same dane folder.
  setenv("KALAMO_DATA_DIR", (work / "dane").c_str(), 1);

  const std::string project = (work / "01HZBENCH.kalamo").string();
  const std::string shell_copy = (work / "shell-copy.kalamo").string();
  const fs::path kopie = work / "dane" / "kopie" / "01HZBENCH";
  build_project(project, megabytes);
  std::printf("backup and restore of a %.1f MB project, %d rounds (medians)\n",
              static_cast<double>(fs::file_size(project)) / (1 << 20), rounds);

  AppState state;
  FakeSpeech speech;
  Dispatcher host;
  register_commands(host, state, secret_service(), speech);
  auto must = [&](const std::string& cmd, const json& args) {
    auto r = host.call(cmd, args);
    if (!r) die(cmd + ": " + r.error());
    return *r;
  };
  must("open_project", {{"path", project}});
  remove_copies(kopie);
  // The copy every restore goes back to, kept outside the backups folder.
  const std::string source = (work / "restore-source.kalamo").string();
  // backup_now answers with the new copy's path; moving it out of kopie keeps the remove_copies
  // calls in the rounds from deleting the restore source.
  fs::rename(must("backup_now", {{"reason", "recznie"}}).get<std::string>(), source);

  // Each round: the file copied with cp and synced (the yardstick), the
  // sqlite3 shell's .backup, SQLite's online copy as the host took copies
  // before, backup_now and restore_backup, and the restore's check alone.
  std::vector<double> cp_sync, shell_backup, online, backup_now, restore, check_step;
  const std::string cp_copy = (work / "cp-copy.kalamo").string();
  for (int round = 0; round < rounds; ++round) {
    // The timing includes starting the shell, cp and sync.
    cp_sync.push_back(seconds([&] { shell("cp " + quoted(project) + " " + quoted(cp_copy) + " && sync " + quoted(cp_copy)); }));
    fs::remove(cp_copy);

    shell_backup.push_back(
        seconds([&] { shell("sqlite3 " + quoted(project) + " " + quoted(".backup " + shell_copy)); }));
    fs::remove(shell_copy);

    online.push_back(seconds([&] {
      auto out = open_plain(shell_copy);
      if (!out) die(out.error());
      if (auto s = online_copy(state.open->db.get(), out->get()); !s) die(s.error());
      // Switching the copy out of WAL mode is part of the timed work.
      exec(out->get(), "PRAGMA journal_mode = DELETE");
    }));
    fs::remove(shell_copy);

    backup_now.push_back(seconds([&] { must("backup_now", {{"reason", "recznie"}}); }));
    // Emptying the backups folder after each round means every backup_now starts with no earlier
    // copies there.
    remove_copies(kopie);

    restore.push_back(seconds([&] { must("restore_backup", {{"backupPath", source}, {"schemaVersion", 0}}); }));
    remove_copies(kopie);

    // The source is opened outside the timing, so check_step measures only the integrity check.
    auto copy = open_read_only(source);
    if (!copy) die(copy.error());
    check_step.push_back(seconds([&] {
      if (query_single_text(copy->get(), "PRAGMA integrity_check").value() != "ok") die("copy not ok");
    }));
  }
  must("close_project", json::object());

  // Every ratio is divided by this median, and also by the median of the shell's .backup times.
  const double base = median(cp_sync);
  auto line = [&](const char* what, const std::vector<double>& v, const char* target) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("  %-40s %7.3f s  (%.3f–%.3f)  %5.2fx cp+sync  %5.2fx .backup  %s\n", what, median(v), *lo, *hi,
                median(v) / base, median(v) / median(shell_backup), target);
  };
  line("cp + sync of the project file", cp_sync, "");
  line("sqlite3 .backup", shell_backup, "");
  line("online copy (the earlier way)", online, "");
  line("backup_now", backup_now, "target <= 1.50x cp+sync");
  line("restore_backup, check included", restore, "target <= 2.00x cp+sync");
  line("  its check of the copy", check_step, "");
  fs::remove_all(work);
  return 0;
}
