// A backup or a restore killed part-way (SIGKILL): the project stays whole
// with either its old or its new content, and no half copy is ever listed.
//
// The work runs in a child process that counts its steps, the SQLite file
// layer's writes to one file and the byte copies' steps (chunks, syncs,
// renames), and kills itself just before a chosen one, so every kill lands
// at the same place on every run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "core/app_state.h"
#include "core/backups.h"
#include "core/file_copy.h"
#include "core/projects.h"
#include "core/restore.h"
#include "core/sqlite_db.h"
#include "project_content.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

// The child's file layer: the default one, except that writes to files whose
// name ends in `watched` are counted and write number `kill_at` never happens.
struct KillSwitch {
  sqlite3_vfs vfs;
  sqlite3_vfs* base = nullptr;
  const sqlite3_io_methods* original = nullptr;
  sqlite3_io_methods counting{};
  std::string watched;
  long kill_at = LONG_MAX;
  long writes = 0;
};
KillSwitch kill_switch;

void count_step() {
  if (++kill_switch.writes == kill_switch.kill_at) raise(SIGKILL);
}

int counting_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  count_step();
  return kill_switch.original->xWrite(file, data, amount, offset);
}

int watching_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  const int rc = kill_switch.base->xOpen(kill_switch.base, name, file, flags, out_flags);
  const size_t n = name ? std::strlen(name) : 0;
  const auto& w = kill_switch.watched;
  if (rc == SQLITE_OK && file->pMethods && n >= w.size() && w.compare(0, w.size(), name + n - w.size()) == 0) {
    if (!kill_switch.original) {
      kill_switch.original = file->pMethods;
      kill_switch.counting = *file->pMethods;
      kill_switch.counting.xWrite = counting_write;
    }
    if (file->pMethods == kill_switch.original) file->pMethods = &kill_switch.counting;
  }
  return rc;
}

void arm_kill_switch(const std::string& watched, long kill_at) {
  kill_switch.base = sqlite3_vfs_find(nullptr);
  kill_switch.vfs = *kill_switch.base;
  kill_switch.vfs.zName = "kill-switch";
  kill_switch.vfs.xOpen = watching_open;
  kill_switch.watched = watched;
  kill_switch.kill_at = kill_at;
  sqlite3_vfs_register(&kill_switch.vfs, 1);
  copy_step_probe = count_step;
}

struct ChildRun {
  bool killed = false;
  bool succeeded = false;
  long writes = -1;  // steps counted, when the child finished
};

// Runs `work` in a child process with the kill switch armed.
template <class Work>
ChildRun run_in_child(const std::string& watched, long kill_at, Work work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    arm_kill_switch(watched, kill_at);
    const bool ok = work();
    const long writes = kill_switch.writes;
    (void)!write(pipe_fds[1], &writes, sizeof writes);
    _exit(ok ? 0 : 1);  // no clean-up: whatever is on disk now is what stays
  }
  close(pipe_fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ChildRun run;
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (read(pipe_fds[0], &run.writes, sizeof run.writes) != sizeof run.writes) run.writes = -1;
  close(pipe_fds[0]);
  return run;
}

class KilledMidWayTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    project_ = tmp_ / "01HZDUZY.kalamo";
    copy_ = tmp_ / "kopia.kalamo";
    // A few megabytes each, so a copy takes thousands of writes.
    make_filled_project(project_, "Stara treść", 1500, 2500, 1);
    make_filled_project(copy_, "Nowa treść", 1700, 2500, 2);
    // The project lives in write-ahead-log mode, as it does when open.
    ASSERT_TRUE(open_connection(project_).ok());
    old_ = content_of(project_);
    new_ = content_of(copy_);
    kopie_ = (data() / "kopie" / "01HZDUZY").string();
  }

  bool backup_in_child() {
    auto db = open_connection(project_);
    return db && create_backup(db->get(), project_, kopie_, "recznie").ok();
  }
  bool restore_in_child() {
    auto db = open_connection(project_);
    if (!db) return false;
    OpenProject project{project_, std::move(*db)};
    return restore_backup(project, copy_).ok();
  }

  // Every listed copy is a whole database.
  void expect_only_whole_copies_listed(const std::string& what) {
    for (const auto& rec : list_backup_folder(kopie_)) {
      EXPECT_EQ(integrity_of(rec.path), "ok") << what << ": " << rec.file_name;
      EXPECT_TRUE(same_content(content_of(rec.path), old_)) << what << ": " << rec.file_name;
    }
  }

  // The check as the host sees the project when it opens it next.
  std::string reopened_integrity() {
    auto db = open_connection(project_);
    if (!db) return "error: " + db.error();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db->get(), "PRAGMA integrity_check", -1, &st, nullptr);
    std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                                     : error_text(db->get());
    sqlite3_finalize(st);
    return out;
  }

  std::string project_, copy_, kopie_, old_, new_;
};

// Kill points: every step of a run that takes `total` steps, and never.
std::vector<long> kill_points(long total) {
  std::vector<long> out;
  for (long k = 1; k <= total; ++k) out.push_back(k);
  out.push_back(LONG_MAX);
  return out;
}

TEST_F(KilledMidWayTest, BackupLeavesTheProjectAndListsNoHalfCopy) {
  const ChildRun full = run_in_child(".partial", LONG_MAX, [&] { return backup_in_child(); });
  ASSERT_TRUE(full.succeeded);
  ASSERT_GE(full.writes, 3);  // at least one chunk, the sync and the rename
  fs::remove_all(kopie_);

  for (const long k : kill_points(full.writes)) {
    const std::string what = "killed before step " + std::to_string(k) + " of " + std::to_string(full.writes);
    const ChildRun run = run_in_child(".partial", k, [&] { return backup_in_child(); });
    const bool finishes = k > full.writes;
    EXPECT_EQ(run.killed, !finishes) << what;
    EXPECT_EQ(reopened_integrity(), "ok") << what;
    EXPECT_TRUE(same_content(content_of(project_), old_)) << what;
    EXPECT_EQ(list_backup_folder(kopie_).size(), finishes ? 1u : 0u) << what;
    expect_only_whole_copies_listed(what);
    fs::remove_all(kopie_);
  }
}

// Killed anywhere, the project holds its old or its new content whole; it
// holds the new one only once the safety copy is listed; and opening it next
// clears what the cut-off restore left unfinished.
TEST_F(KilledMidWayTest, RestoreLeavesOldOrNewContentWhole) {
  // The measuring run changes the project; each kill starts from this copy.
  const std::string pristine = (tmp_.path() / "pristine.kalamo").string();
  fs::copy_file(project_, pristine);
  const ChildRun full = run_in_child("-wal", LONG_MAX, [&] { return restore_in_child(); });
  ASSERT_TRUE(full.succeeded);
  ASSERT_GE(full.writes, 6);  // two copies of at least three steps each
  ASSERT_TRUE(same_content(content_of(project_), new_));

  bool saw_old = false, saw_new = false;
  for (const long k : kill_points(full.writes)) {
    const std::string what = "killed before step " + std::to_string(k) + " of " + std::to_string(full.writes);
    fs::remove_all(kopie_);
    for (const char* side : {"-wal", "-shm", ".partial"}) fs::remove(project_ + side);
    fs::copy_file(pristine, project_, fs::copy_options::overwrite_existing);

    const ChildRun run = run_in_child("-wal", k, [&] { return restore_in_child(); });
    const bool finishes = k > full.writes;
    EXPECT_EQ(run.killed, !finishes) << what;
    EXPECT_EQ(reopened_integrity(), "ok") << what;
    const std::string now = content_of(project_);
    const bool is_new = same_content(now, new_);
    EXPECT_TRUE(is_new || same_content(now, old_)) << what;
    (is_new ? saw_new : saw_old) = true;
    const size_t listed = list_backup_folder(kopie_).size();
    EXPECT_LE(listed, 1u) << what;
    if (is_new) {
      EXPECT_EQ(listed, 1u) << what << ": the safety copy comes first";
    }
    expect_only_whole_copies_listed(what);

    AppState state;
    ASSERT_TRUE(open_project(state, project_).ok()) << what;
    EXPECT_FALSE(fs::exists(project_ + ".partial")) << what;
    for (const auto& entry : fs::directory_iterator(kopie_))
      EXPECT_EQ(entry.path().extension(), ".kalamo") << what << ": " << entry.path();
    ASSERT_TRUE(close_project(state).ok()) << what;
  }
  EXPECT_TRUE(saw_old);
  EXPECT_TRUE(saw_new);
}

TEST_F(KilledMidWayTest, RestoreKilledDuringItsSafetyCopyChangesNothing) {
  const ChildRun full = run_in_child(".partial", LONG_MAX, [&] { return backup_in_child(); });
  ASSERT_TRUE(full.succeeded);
  fs::remove_all(kopie_);
  for (long k = 1; k <= full.writes; ++k) {
    const ChildRun run = run_in_child(".partial", k, [&] { return restore_in_child(); });
    EXPECT_TRUE(run.killed) << k;
    EXPECT_EQ(reopened_integrity(), "ok") << k;
    EXPECT_TRUE(same_content(content_of(project_), old_)) << k;
    EXPECT_TRUE(list_backup_folder(kopie_).empty()) << k;
  }
}

}  // namespace
}  // namespace kalamo::testing
