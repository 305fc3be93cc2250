// Restoring a backup into the open project through the host's commands, on
// real project files in a temp data folder.
#include "core/restore.h"

#include <fstream>
#include <set>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "platform/secret_service.h"
#include "project_content.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().string());
  return out;
}

class RestoreTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Commands are registered once per test on host_ and bound to state_, so every later call sees
    // the project that open_project put into state_.
    register_commands(host_, state_, secret_service(), testing::no_speech());
    // The stem 01HZPROJ reappears as the folder under kopie where this project's backups are
    // looked for.
    project_ = tmp_ / "01HZPROJ.kalamo";
    make_filled_project(project_, "Powieść", 300, 700, 1);
  }
  void TearDown() override {
    // The open project is dropped first so its connection is closed before the base fixture's
    // teardown runs.
    state_.open.reset();
    DataFolderTest::TearDown();
  }

  Result<ordered_json> call(const std::string& cmd, const json& args = json::object()) { return host_.call(cmd, args); }
  ordered_json must(const std::string& cmd, const json& args = json::object()) {
    auto r = call(cmd, args);
    // On failure the error is reported with the command name, and an empty ordered_json comes back
    // so the test goes on to its later checks instead of reading a missing value.
    EXPECT_TRUE(r.ok()) << cmd << ": " << r.error();
    return r.ok() ? *r : ordered_json();
  }
  void open() { must("open_project", {{"path", project_}}); }
  // backup_now answers with the path of the copy it wrote, as a JSON string.
  std::string backup(const std::string& reason) { return must("backup_now", {{"reason", reason}}).get<std::string>(); }
  void change_content() {
    // Changes rows (every third edited, those above 250 dropped), schema (a new table holding a
    // 3000-byte random blob under a non-ASCII key) and the header's user_version, so a restore
    // that brought back only some of these would show in content_of.
    must("db_exec",
         {{"statements", json::array({json{{"sql", "UPDATE t SET v = v || ' (poprawione)' WHERE id % 3 = 0"}},
                                      json{{"sql", "DELETE FROM t WHERE id > 250"}},
                                      json{{"sql", "CREATE TABLE nowa (k TEXT PRIMARY KEY, b BLOB)"}},
                                      json{{"sql", "INSERT INTO nowa VALUES ('ą', randomblob(3000))"}},
                                      json{{"sql", "PRAGMA user_version = 7"}}})}});
  }
  std::string integrity_in_open_project() {
    auto rows = must("db_query", {{"sql", "PRAGMA integrity_check"}});
    // SQLite answers integrity_check with a single row reading ok when it finds nothing; any other
    // result is dumped whole so a failing assertion shows every reported problem.
    return rows.size() == 1 ? rows[0]["integrity_check"].get<std::string>() : rows.dump();
  }
  std::set<std::string> copies_made_before_restore() {
    std::set<std::string> out;
    for (const auto& f : files_in(data() / "kopie" / "01HZPROJ"))
      if (f.find("__przed-przywroceniem.kalamo") != std::string::npos) out.insert(f);
    return out;
  }

  // state_ is declared before host_, so it is built before and destroyed after the dispatcher
  // whose commands refer to it.
  AppState state_;
  Dispatcher host_;
  std::string project_;
};

TEST_F(RestoreTest, RestoresTheCopyAndCanBeUndoneByteForByte) {
  open();
  const std::string copy = backup("recznie");
  const std::string state_a = content_of(copy);
  change_content();
  const std::string state_b = content_of(project_);
  // Guards against a change that left the content equal, which would let every later comparison
  // pass trivially.
  ASSERT_FALSE(state_a == state_b);

  // restore_backup answers null on success.
  ASSERT_TRUE(must("restore_backup", {{"backupPath", copy}}).is_null());
  EXPECT_TRUE(same_content(content_of(project_), state_a));
  EXPECT_EQ(integrity_in_open_project(), "ok");
  // Exactly one safety copy is expected, holding state_b, the content just before the restore, so
  // restoring it is the way back.
  auto safety = copies_made_before_restore();
  ASSERT_EQ(safety.size(), 1u);
  const std::string undo = *safety.begin();
  EXPECT_TRUE(same_content(content_of(undo), state_b));

  // Undo: restoring the safety copy brings back the state before the restore.
  ASSERT_TRUE(must("restore_backup", {{"backupPath", undo}}).is_null());
  EXPECT_TRUE(same_content(content_of(project_), state_b));
  EXPECT_EQ(integrity_in_open_project(), "ok");
  // Undoing is itself a restore, so it takes its own safety copy, making two.
  EXPECT_EQ(copies_made_before_restore().size(), 2u);

  // The same connection goes on working, and the file holds it after closing.
  must("db_exec", {{"statements", json::array({json{{"sql", "INSERT INTO t (id, v) VALUES (1000, 'po')"}}})}});
  EXPECT_EQ(must("db_query", {{"sql", "SELECT v FROM t WHERE id = 1000"}}).dump(), R"([{"v":"po"}])");
  must("close_project");
  EXPECT_EQ(integrity_of(project_), "ok");
  // content_of shows a row as its values joined by a bar, so the row added after the undo is
  // looked for as 1000|'po'.
  EXPECT_NE(content_of(project_).find("1000|'po'"), std::string::npos);
}

TEST_F(RestoreTest, NeedsAnOpenProject) {
  // Without open_project the command must fail with the no-open-project text, whatever the backup
  // path names.
  auto r = call("restore_backup", {{"backupPath", project_}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Żaden projekt nie jest otwarty");
}

// Each entry names a spoiled copy, how to spoil a good one, and the exact error restore_backup
// must return for it.
struct BadCopy {
  const char* what;
  // Turns the valid copy at the path into the bad one.
  void (*spoil)(const std::string& path);
  const char* error;
};

// Offset of page `n` (1-based) in a file of 4096-byte pages.
size_t page(size_t n) { return (n - 1) * 4096; }

// Entries run in order, each against a fresh copy of the same good backup, so one spoiling never
// carries into the next.
const BadCopy kBadCopies[] = {
    {"b-tree pages with flipped bytes",
     [](const std::string& p) {
       std::string bytes = read_bytes(p);
       // For odd pages 3 to 11, at offsets 8192, 16384 and on up to 40960, bytes 1 to 7 are XORed
       // with 0x5A; in SQLite's b-tree page header these hold the first freeblock, cell count,
       // content start and fragmented byte count, while the page type byte 0 stays intact.
       for (size_t n = 3; n < 12; n += 2)
         for (size_t k = 1; k < 8; ++k) bytes[page(n) + k] = static_cast<char>(bytes[page(n) + k] ^ 0x5A);
       write_bytes(p, bytes);
     },
     kCorruptCopy},
    {"truncated to half", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); },
     "database disk image is malformed"},
    {"not a database at all", [](const std::string& p) { write_bytes(p, std::string(8192, 'x')); },
     "file is not a database"},
    {"a database without meta",
     [](const std::string& p) {
       // The file is removed first so run_sql creates a fresh database with a table but no meta
       // table, rather than adding to the copy.
       fs::remove(p);
       run_sql(p, "CREATE TABLE inna (x); INSERT INTO inna VALUES (1);");
     },
     "no such table: meta"},
    {"meta without a name", [](const std::string& p) { run_sql(p, "DELETE FROM meta WHERE key = 'name'"); },
     "Query returned no rows"},
    {"an empty file", [](const std::string& p) { write_bytes(p, ""); }, "no such table: meta"},
    {"a file that is not there", [](const std::string& p) { fs::remove(p); }, "unable to open database file"},
};

TEST_F(RestoreTest, RefusesABadCopyAndChangesNothing) {
  open();
  const std::string good = backup("recznie");
  change_content();
  const std::string before = content_of(project_);
  for (const auto& bad : kBadCopies) {
    // The same scratch path is overwritten from the good backup on each pass.
    const std::string path = (tmp_.path() / "zla.kalamo").string();
    fs::copy_file(good, path, fs::copy_options::overwrite_existing);
    bad.spoil(path);
    // The backups folder is listed after spoiling and before the call, so any file the refused
    // restore adds would show.
    const auto copies = files_in(data() / "kopie" / "01HZPROJ");

    auto r = call("restore_backup", {{"backupPath", path}});
    ASSERT_FALSE(r.ok()) << bad.what;
    EXPECT_EQ(r.error(), bad.error) << bad.what;
    EXPECT_EQ(files_in(data() / "kopie" / "01HZPROJ"), copies) << bad.what << ": no copy may be taken";
    EXPECT_TRUE(same_content(content_of(project_), before)) << bad.what;
    EXPECT_EQ(integrity_in_open_project(), "ok") << bad.what;
  }
}

struct VersionCase {
  const char* what;
  int copy_version;
  int known_version;
  bool restored;
};

// The program knows schema 9 here; an older copy comes in as it is, for the
// interface to migrate as on opening.
const VersionCase kVersionCases[] = {
    {"a copy from a newer version", 10, 9, false},
    {"a copy of this version", 9, 9, true},
    {"a copy from an older version", 4, 9, true},
};

TEST_F(RestoreTest, ChecksTheCopysSchemaVersionBeforeAnythingIsReplaced) {
  open();
  const std::string good = backup("recznie");
  for (const auto& c : kVersionCases) {
    const std::string path = (tmp_.path() / "wersja.kalamo").string();
    fs::copy_file(good, path, fs::copy_options::overwrite_existing);
    // Leaving WAL mode first makes the new user_version land in the file itself rather than in a
    // log beside it, so the copy is one self-contained file.
    run_sql(path, "PRAGMA journal_mode = DELETE; PRAGMA user_version = " + std::to_string(c.copy_version));
    const std::string wanted = content_of(path);
    // Each pass puts the open project back at version 9 with a changed first row, since a restored
    // older copy leaves the project at that copy's version and content.
    must("db_exec", {{"statements", json::array({json{{"sql", "PRAGMA user_version = 9"}},
                                                 json{{"sql", "UPDATE t SET v = 'obecny' WHERE id = 1"}}})}});
    const std::string before = content_of(project_);
    const auto copies = files_in(data() / "kopie" / "01HZPROJ");

    // schemaVersion is the schema the program knows; a copy with a higher user_version, 10 against
    // 9 here, is refused, while 9 and 4 are taken as they are.
    auto r = call("restore_backup", {{"backupPath", path}, {"schemaVersion", c.known_version}});
    ASSERT_EQ(r.ok(), c.restored) << c.what << ": " << (r.ok() ? "" : r.error());
    if (c.restored) {
      EXPECT_TRUE(same_content(content_of(project_), wanted)) << c.what;
      // Exactly one new file in the backups folder: the safety copy taken before replacing the
      // project.
      EXPECT_EQ(files_in(data() / "kopie" / "01HZPROJ").size(), copies.size() + 1) << c.what;
    } else {
      // Both newer_copy_text(10) and the literal are checked, so the helper and the exact
      // user-facing text must agree.
      EXPECT_EQ(r.error(), newer_copy_text(c.copy_version)) << c.what;
      EXPECT_EQ(r.error(),
                "Ta kopia została zapisana nowszą wersją Kalamo (schemat 10). Zaktualizuj aplikację, zanim ją "
                "przywrócisz. Bieżący projekt nie został zmieniony.");
      EXPECT_TRUE(same_content(content_of(project_), before)) << c.what;
      EXPECT_EQ(files_in(data() / "kopie" / "01HZPROJ"), copies) << c.what << ": no copy may be taken";
    }
    EXPECT_EQ(integrity_in_open_project(), "ok") << c.what;
  }
}

// The project file is replaced, so the copy's page size comes with it.
TEST_F(RestoreTest, ACopyWithAnotherPageSizeIsRestoredWhole) {
  open();
  const std::string copy = (tmp_.path() / "strony.kalamo").string();
  fs::copy_file(backup("recznie"), copy);
  // The new page size only takes effect when VACUUM rebuilds the copy; the row update then makes
  // its content differ from the project's.
  run_sql(copy, "PRAGMA page_size = 16384; VACUUM; UPDATE t SET v = 'inne strony' WHERE id = 2;");
  const std::string wanted = content_of(copy);
  // The open project starts with 4096-byte pages, so seeing 16384 afterwards shows the file was
  // replaced rather than its pages copied in.
  ASSERT_EQ(must("db_query", {{"sql", "PRAGMA page_size"}})[0]["page_size"].get<int>(), 4096);

  ASSERT_TRUE(must("restore_backup", {{"backupPath", copy}, {"schemaVersion", 9}}).is_null());
  EXPECT_TRUE(same_content(content_of(project_), wanted));
  EXPECT_EQ(must("db_query", {{"sql", "PRAGMA page_size"}})[0]["page_size"].get<int>(), 16384);
  // The replaced project is expected to be in WAL mode again after the restore.
  EXPECT_EQ(must("db_query", {{"sql", "PRAGMA journal_mode"}})[0]["journal_mode"].get<std::string>(), "wal");
  EXPECT_EQ(integrity_in_open_project(), "ok");
  // Writing and then closing shows that the connection on the replaced file still works and that
  // its write reaches the file.
  must("db_exec", {{"statements", json::array({json{{"sql", "INSERT INTO t (id, v) VALUES (2000, 'dalej')"}}})}});
  must("close_project");
  EXPECT_EQ(integrity_of(project_), "ok");
  EXPECT_NE(content_of(project_).find("2000|'dalej'"), std::string::npos);
}

// Another connection to the file keeps its log alive, so the file cannot be
// swapped; SQLite's copy into the open connection takes over.
TEST_F(RestoreTest, AnotherConnectionToTheFileFallsBackToCopyingIntoTheConnection) {
  open();
  const std::string copy = backup("recznie");
  const std::string wanted = content_of(copy);
  change_content();
  // other stays open to the end of the test, keeping a second connection on the project file
  // during the restore.
  auto other = open_connection(project_);
  ASSERT_TRUE(other.ok());

  ASSERT_TRUE(must("restore_backup", {{"backupPath", copy}}).is_null());
  EXPECT_TRUE(same_content(content_of(project_), wanted));
  EXPECT_EQ(integrity_in_open_project(), "ok");
  // Neither way of restoring may leave a .partial file beside the project.
  EXPECT_FALSE(fs::exists(project_ + ".partial"));
  // The fallback still takes exactly one safety copy first.
  EXPECT_EQ(copies_made_before_restore().size(), 1u);
}

}  // namespace
}  // namespace kalamo::testing
