// Backup names, listing, thinning and writing, on real files in a temp data folder.
#include "core/backups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/file_names.h"
#include "platform/secret_service.h"
#include "project_content.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

// Creates the file and any missing folders, filled with `bytes` 'x' characters so listings can
// check sizes.
void touch(const fs::path& file, size_t bytes = 0) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

// File names directly inside the folder. The error_code overload makes a missing folder give an
// empty set instead of throwing.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
  return out;
}

// "2024-01-01" plus `offset` days.
std::string day_of(int offset) {
  using namespace std::chrono;
  // Calendar arithmetic goes through sys_days: offset 31 gives 2024-02-01, and offset 60 gives
  // 2024-03-01 because 2024 has 29 February days.
  const year_month_day d{sys_days{year{2024} / January / 1} + days{offset}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// A copy name taken on `day` at second `second` after noon.
std::string copy_name(const std::string& day, int second, const std::string& reason = "co-30-min") {
  char buf[64];
  // second is split into minutes and seconds, so 75 gives "12-01-15". Names of one day therefore
  // sort in time order for up to an hour.
  std::snprintf(buf, sizeof buf, "%s_12-%02d-%02d-000000000", day.c_str(), second / 60, second % 60);
  return std::string("p__") + buf + "__" + reason + ".kalamo";
}

// One file name, and the created time and reason the listing must read from it.
struct NameCase {
  std::string file_name;
  std::string created;
  std::string reason;
};

TEST(BackupNames, ReadsTimeAndReasonFromTheRight) {
  // Splitting works from the right: the last "__" part is the reason, the one before it the time,
  // and the stem keeps everything earlier, however many "__" it holds.
  const NameCase cases[] = {
      {"01HZ__2024-03-05_14-07-09-123456789__otwarcie.kalamo", "2024-03-05_14-07-09-123456789", "otwarcie"},
      // a project stem that holds "__" itself
      {"moja__powiesc__2024-03-05_14-07-09-000000001__recznie.kalamo", "2024-03-05_14-07-09-000000001", "recznie"},
      {"a__b__c__2024-03-05_14-07-09-000000002__zamkniecie.kalamo", "2024-03-05_14-07-09-000000002", "zamkniecie"},
      // a stem ending in "_": the separators must not overlap
      {"stem___2024-03-05_14-07-09-000000003__co-30-min.kalamo", "2024-03-05_14-07-09-000000003", "co-30-min"},
      {"x____y.kalamo", "", "y"},
      {"p__t__.kalamo", "t", ""},
      {"____.kalamo", "", ""},
      // every trailing ".kalamo" goes before splitting
      {"p__t__r.kalamo.kalamo", "t", "r"},
      // fewer than three parts read as empty
      {"plain.kalamo", "", ""},
      {"p__only-two.kalamo", "", ""},
      {"___.kalamo", "", ""},
      {"__.kalamo", "", ""},
  };
  TempDir dir;
  for (const auto& c : cases) touch(dir.path() / c.file_name);
  const auto records = list_backup_folder(dir.path().string());
  // Every case is listed, the malformed ones included, so the size check proves none were dropped.
  ASSERT_EQ(records.size(), std::size(cases));
  for (const auto& c : cases) {
    auto it =
        std::find_if(records.begin(), records.end(), [&](const BackupRecord& r) { return r.file_name == c.file_name; });
    ASSERT_NE(it, records.end()) << c.file_name;
    EXPECT_EQ(it->created, c.created) << c.file_name;
    EXPECT_EQ(it->reason, c.reason) << c.file_name;
    EXPECT_EQ(it->path, (dir.path() / c.file_name).string());
  }
}

TEST(BackupNames, ListsOnlyKalamoFilesWithTextNamesNewestFirst) {
  TempDir dir;
  touch(dir.path() / "p__2024-03-05_10-00-00-000000000__a.kalamo", 3);
  touch(dir.path() / "p__2024-03-06_10-00-00-000000000__b.kalamo", 1234);
  touch(dir.path() / "odd name.kalamo", 5);
  touch(dir.path() / "p__2024-03-04_10-00-00-000000000__c.kalamo", 0);
  // not listed: other extensions, a copy still being written, bad text
  touch(dir.path() / "p__2024-03-07_10-00-00-000000000__d.kalamo.partial", 9);
  touch(dir.path() / "p__2024-03-07_10-00-00-000000000__e.KALAMO", 9);
  touch(dir.path() / "notatki.txt", 9);
  touch(dir.path() / ".kalamo", 9);
  touch(dir.path() / "p__2024-03-08_10-00-00-000000000__\xff.kalamo", 9);

  const auto records = list_backup_folder(dir.path().string());
  std::vector<std::string> order;
  for (const auto& r : records) order.push_back(r.file_name + ":" + std::to_string(r.size));
  // Order is newest created first, and sizes are the byte counts touched above. "odd name.kalamo"
  // has an empty created field and so comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"p__2024-03-06_10-00-00-000000000__b.kalamo:1234",
                                             "p__2024-03-05_10-00-00-000000000__a.kalamo:3",
                                             "p__2024-03-04_10-00-00-000000000__c.kalamo:0", "odd name.kalamo:5"}));
}

TEST(BackupNames, MissingFolderListsEmpty) {
  TempDir dir;
  // A folder that does not exist is no error; it simply lists nothing.
  EXPECT_TRUE(list_backup_folder((dir.path() / "nie-ma").string()).empty());
}

// Thinning: 20 newest, plus the newest copy of each of the 30 most recent days.
struct RetentionCase {
  const char* what;
  std::vector<std::string> names;  // created in the folder
  std::set<std::string> kept;
};

std::vector<RetentionCase> retention_cases() {
  std::vector<RetentionCase> out;
  {  // 21 copies taken today: the oldest goes
    RetentionCase c{"21 today", {}, {}};
    for (int s = 0; s < 21; ++s) c.names.push_back(copy_name("2024-03-05", s));
    // Seconds rise with s, so names[0] is the oldest copy and the only one outside the 20 newest.
    c.kept = {c.names.begin() + 1, c.names.end()};
    out.push_back(c);
  }
  {  // 20 today and 5 yesterday: the 20 and the newest of yesterday stay
    RetentionCase c{"20 today + 5 yesterday", {}, {}};
    for (int s = 0; s < 5; ++s) c.names.push_back(copy_name("2024-03-04", s));
    for (int s = 0; s < 20; ++s) c.names.push_back(copy_name("2024-03-05", s));
    // Kept are the 20 from today plus yesterday's s=4, the newest of that day; yesterday's s=0..3
    // are removed.
    c.kept = {c.names.begin() + 4, c.names.end()};
    out.push_back(c);
  }
  {  // 40 days with three copies each: days 40..34 hold the 20 newest (7 days),
     // days 33..11 keep their newest copy (23 more days), days 10..1 go.
    RetentionCase c{"40 days", {}, {}};
    for (int d = 1; d <= 40; ++d)
      for (int s = 0; s < 3; ++s) c.names.push_back(copy_name(day_of(d), s));
    // Later d is newer, so the 20 newest are the last 20 names: all of days 40..35 plus day 34's
    // s=1 and s=2. Day 34's newest copy is therefore already kept.
    c.kept = {c.names.end() - 20, c.names.end()};
    for (int d = 11; d <= 33; ++d) c.kept.insert(copy_name(day_of(d), 2));
    out.push_back(c);
  }
  {  // oddly named files have a day shorter than a date, sort after named
     // copies and share the empty day: the first of them stays
    RetentionCase c{"odd names", {}, {}};
    for (int s = 0; s < 20; ++s) c.names.push_back(copy_name("2024-03-05", s));
    c.names.push_back("stary.kalamo");
    c.names.push_back("p__2024-03-0__x.kalamo");
    // In newest-first order "2024-03-0" sorts after every full time but before stary.kalamo's
    // empty time. It is thus the first copy of the shared day, stays, and stary.kalamo is removed.
    c.kept = {c.names.begin(), c.names.begin() + 20};
    c.kept.insert("p__2024-03-0__x.kalamo");
    out.push_back(c);
  }
  return out;
}

TEST(BackupRetention, KeepsTwentyNewestAndNewestOfThirtyDays) {
  for (const auto& c : retention_cases()) {
    TempDir dir;
    for (const auto& n : c.names) touch(dir.path() / n);
    touch(dir.path() / "inny.txt");  // not a copy: never touched
    // Thinning runs once on the folder as created; the expected set is every kept copy plus the
    // file that is not a copy.
    prune_backups(dir.path().string());
    auto expected = c.kept;
    expected.insert("inny.txt");
    EXPECT_EQ(names_in(dir.path()), expected) << c.what;
  }
}

class BackupWriteTest : public DataFolderTest {
 protected:
  // Each write test gets a filled project file and an open connection to it in db_.
  void SetUp() override {
    DataFolderTest::SetUp();
    project_ = tmp_ / "01HZPROJ.kalamo";
    make_filled_project(project_, "Powieść", 40, 300, 1);
    auto db = open_connection(project_);
    ASSERT_TRUE(db.ok()) << db.error();
    db_ = std::move(*db);
  }
  std::string project_;
  Connection db_;
};

TEST_F(BackupWriteTest, WritesAWholeCopyUnderItsName) {
  const auto folder = (data() / "kopie" / "01HZPROJ").string();
  // The regex shows the name built from the project stem, a nanosecond local time and the reason
  // reduced to plain ASCII letters: "ręczna kopia!" becomes "rcznakopia".
  auto made = create_backup(db_.get(), project_, folder, "ręczna kopia!");
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string name = fs::path(*made).filename().string();
  EXPECT_TRUE(
      std::regex_match(name, std::regex(R"(01HZPROJ__\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{9}__rcznakopia\.kalamo)")))
      << name;
  EXPECT_EQ(fs::path(*made).parent_path(), fs::path(folder));
  // The copy must pass SQLite's integrity check and hold the same content as the live connection.
  EXPECT_EQ(integrity_of(*made), "ok");
  EXPECT_TRUE(same_content(content_of(*made), content_of(db_.get())));
  EXPECT_EQ(names_in(folder), std::set<std::string>{name});  // no temporary file left
}

TEST_F(BackupWriteTest, TimestampIsLocalTimeWhenTheCopyStarts) {
  const auto folder = (data() / "kopie" / "x").string();
  const auto before = std::chrono::system_clock::now();
  auto made = create_backup(db_.get(), project_, folder, "otwarcie");
  ASSERT_TRUE(made.ok()) << made.error();
  const auto records = list_backup_folder(folder);
  ASSERT_EQ(records.size(), 1u);
  // created strings share one fixed-width format, so text comparison orders them as times: the
  // stamp may not fall before the moment taken just before the call.
  EXPECT_GE(records[0].created, local_time_nanos(before));
  EXPECT_EQ(records[0].reason, "otwarcie");
}

TEST_F(BackupWriteTest, FolderThatCannotBeMadeIsReported) {
  // A plain file sits where a folder is needed, so creating the backup folder fails; the error
  // text expected is the system's own message.
  touch(data() / "plik");
  auto made = create_backup(db_.get(), project_, (data() / "plik" / "x").string(), "recznie");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "Not a directory");
}

TEST_F(BackupWriteTest, NewCopyThinsItsFolderButEmergencyCopiesNeverThin) {
  const auto kopie = data() / "kopie" / "01HZPROJ";
  const auto awaryjne = data() / "awaryjne" / "01HZPROJ";
  // 25 old copies in each folder, more than the 20 that thinning keeps.
  for (int s = 0; s < 25; ++s) {
    touch(kopie / copy_name("2020-01-01", s));
    touch(awaryjne / copy_name("2020-01-01", s, kEmergencyReason));
  }
  auto emergency = create_backup(db_.get(), project_, awaryjne.string(), kEmergencyReason);
  ASSERT_TRUE(emergency.ok()) << emergency.error();
  // Writing an emergency copy prunes nothing, so its folder grows to 26, and the regular folder is
  // left alone.
  EXPECT_EQ(names_in(awaryjne).size(), 26u);
  EXPECT_EQ(names_in(kopie).size(), 25u);

  auto copy = create_backup(db_.get(), project_, kopie.string(), "recznie");
  ASSERT_TRUE(copy.ok()) << copy.error();
  // All old copies share one day and the new one is newest. The 20 newest, the new one plus 19 old
  // ones, already cover both days, so exactly 20 remain.
  EXPECT_EQ(names_in(kopie).size(), 20u);
  EXPECT_TRUE(fs::exists(*copy));
  EXPECT_EQ(names_in(awaryjne).size(), 26u);
}

std::string single_text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                                   : "error: " + error_text(db);
  sqlite3_finalize(st);
  return out;
}

// On failure, records a test failure with the SQL and SQLite's message instead of aborting the
// test, so the remaining checks still run.
void exec_or_fail(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (msg ? msg : "?");
    sqlite3_free(msg);
  }
}

// A copy stands alone: read and even written to, it keeps no log beside it.
void expect_stand_alone(const std::string& copy, const std::string& what) {
  {
    auto db = open_plain(copy);
    ASSERT_TRUE(db.ok()) << what;
    // A journal_mode of "delete" shows the copy does not use a write-ahead log. A non-empty meta
    // shows it is a real project and not an empty file.
    EXPECT_EQ(single_text(db->get(), "PRAGMA journal_mode"), "delete") << what;
    EXPECT_EQ(single_text(db->get(), "SELECT count(*) > 0 FROM meta"), "1") << what;
  }
  // Opening and querying the copy must have left no -wal, -shm or -journal file beside it.
  for (const char* side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(copy + side)) << what << side;
}

// Each case puts the database in one state and says whether snapshot_file_copy succeeds there;
// create_backup must give an equal whole copy either way.
struct CopyWayCase {
  std::string what;
  bool by_file;  // the file-level copy is taken; else SQLite's online copy stands in
  // Puts the connection (or a second one, kept in `other`) in the state the case is about.
  std::function<void(sqlite3* db, Connection& other, const std::string& project)> arrange;
};

std::vector<CopyWayCase> copy_way_cases() {
  return {
      {"changes still in the log", true,
       [](sqlite3* db, Connection&, const std::string&) {
         // Commits changes to the even ids and deletes the rows above 35; the copy must include
         // these changes.
         exec_or_fail(db, "UPDATE t SET v = v || ' (zmienione)' WHERE id % 2 = 0; DELETE FROM t WHERE id > 35;");
       }},
      {"a reader of an older state holds part of the log", false,
       [](sqlite3* db, Connection& other, const std::string& project) {
         // A second connection keeps a read transaction open on the older state while db commits a
         // newer one; in this state the file-level copy is refused.
         other = std::move(*open_connection(project));
         exec_or_fail(other.get(), "BEGIN; SELECT count(*) FROM t;");
         exec_or_fail(db, "UPDATE t SET v = 'nowsze' WHERE id = 3");
       }},
      {"a transaction open on the connection", false,
       [](sqlite3* db, Connection&, const std::string&) {
         // The update commits first; BEGIN and a read then leave a transaction open on the very
         // connection being copied.
         exec_or_fail(db, "UPDATE t SET v = 'przed' WHERE id = 4; BEGIN; SELECT count(*) FROM t;");
       }},
  };
}

TEST_F(BackupWriteTest, EveryWayMakesAWholeStandAloneCopyEqualToTheProject) {
  for (const auto& c : copy_way_cases()) {
    auto db = open_connection(project_);
    ASSERT_TRUE(db.ok());
    Connection other;
    c.arrange(db->get(), other, project_);
    const std::string probe = tmp_ / "proba.kalamo";
    // The file-level copy succeeds exactly in the by_file cases and leaves no probe file when it
    // is refused.
    EXPECT_EQ(snapshot_file_copy(db->get(), probe).ok(), c.by_file) << c.what;
    EXPECT_EQ(fs::exists(probe), c.by_file) << c.what;
    fs::remove(probe);

    const auto folder = (data() / "kopie" / "sposoby").string();
    auto made = create_backup(db->get(), project_, folder, "recznie");
    ASSERT_TRUE(made.ok()) << c.what << ": " << made.error();
    EXPECT_EQ(integrity_of(*made), "ok") << c.what;
    EXPECT_TRUE(same_content(content_of(*made), content_of(db->get()))) << c.what;
    expect_stand_alone(*made, c.what);
    EXPECT_EQ(names_in(folder).size(), 1u) << c.what;  // no temporary file left
    // Clearing the folder lets each case's one-file check count only its own copy.
    fs::remove_all(folder);
  }
}

TEST_F(BackupWriteTest, ADatabaseThatIsNoFileIsCopiedOnline) {
  // An in-memory database has no file, so only the online copy can serve; snapshot_file_copy must
  // refuse it.
  auto memory = open_plain(":memory:");
  ASSERT_TRUE(memory.ok());
  exec_or_fail(memory->get(),
               "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT); INSERT INTO meta VALUES ('name', 'W pamięci');");
  EXPECT_FALSE(snapshot_file_copy(memory->get(), tmp_ / "proba.kalamo").ok());
  auto made = create_backup(memory->get(), project_, (data() / "kopie" / "p").string(), "recznie");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(integrity_of(*made), "ok");
  EXPECT_TRUE(same_content(content_of(*made), content_of(memory->get())));
  expect_stand_alone(*made, "in memory");
}

// Another connection keeps committing numbered rows while copies are taken:
// each copy holds rows 1..n with none missing, as the project was at one moment.
TEST_F(BackupWriteTest, WritesDuringTheCopyNeitherTearItNorGetLost) {
  const std::string big = tmp_ / "duzy.kalamo";
  // A large project, so each copy takes long enough for the writer to commit during it.
  make_filled_project(big, "Duża", 1500, 2500, 3);
  auto db = open_connection(big);
  ASSERT_TRUE(db.ok());
  // Table w gets one row per commit, numbered without gaps. A torn copy would show a count that
  // differs from the highest number.
  exec_or_fail(db->get(), "CREATE TABLE w (n INTEGER PRIMARY KEY, pad BLOB)");
  std::atomic<bool> stop{false};
  std::atomic<int> committed{0};
  std::atomic<bool> writer_ended{false};
  std::thread writer([&] {
    auto w = open_connection(big);
    if (!w) {
      writer_ended = true;
      return;
    }
    for (int n = 1; !stop; ++n) {
      // BEGIN IMMEDIATE takes the write lock at the start. Each commit inserts row n with a
      // 20000-byte blob and rewrites t's row n % 1500 + 1, tying both tables to one commit.
      const std::string sql = "BEGIN IMMEDIATE; INSERT INTO w VALUES (" + std::to_string(n) +
                              ", randomblob(20000)); UPDATE t SET v = 'wiersz " + std::to_string(n) +
                              "' WHERE id = " + std::to_string(n % 1500 + 1) + "; COMMIT;";
      if (sqlite3_exec(w->get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        writer_ended = true;
        return;
      }
      // committed is published only after COMMIT has succeeded.
      committed = n;
    }
  });
  const auto folder = (data() / "kopie" / "duzy").string();
  for (int round = 0; round < 4; ++round) {
    while (committed < 5 * (round + 1) && !writer_ended) std::this_thread::yield();
    const std::string copy = tmp_ / ("rownolegla" + std::to_string(round) + ".kalamo");
    const bool by_file = snapshot_file_copy(db->get(), copy).ok();
    // Commits from another connection during the copy must not stop the file-level copy.
    EXPECT_TRUE(by_file) << round;
    auto read = open_read_only(copy);
    if (!by_file || !read) break;
    EXPECT_EQ(single_text(read->get(), "PRAGMA integrity_check"), "ok") << round;
    const std::string n = single_text(read->get(), "SELECT count(*) FROM w");
    // A count equal to max(n) means rows 1..n are all present, with none missing.
    EXPECT_EQ(single_text(read->get(), "SELECT coalesce(max(n), 0) FROM w"), n) << round;
    // Both tables are from the same commit: row n's change is in, row n+1's is not.
    const int rows = std::stoi(n);
    // Commit k rewrote t's row k % 1500 + 1, so v_of(k) reads the row commit k wrote: k 1499 gives
    // id 1500, and k 1500 gives id 1.
    auto v_of = [&](int k) { return single_text(read->get(), "SELECT v FROM t WHERE id = " + std::to_string(k % 1500 + 1)); };
    if (rows > 0) {
      EXPECT_EQ(v_of(rows), "wiersz " + n) << round;
    }
    // Commit n+1's text must be absent; if present, t was copied at a later moment than w. With no
    // rows, this checks that "wiersz 1" is absent.
    EXPECT_NE(v_of(rows + 1), "wiersz " + std::to_string(rows + 1)) << round;
  }
  // stop is set before the join so the writer's loop ends.
  stop = true;
  writer.join();
  EXPECT_FALSE(writer_ended) << "the writer failed";
}

TEST(UnfinishedCopies, OnlyTemporaryFilesGo) {
  TempDir dir;
  // Only names ending in ".partial" or ".partial-journal" are removed. "p.partialnie.kalamo"
  // contains the word but is a whole copy and stays.
  const std::set<std::string> kept = {"p__2024-03-05_12-00-01-000000000__recznie.kalamo", "notatki.txt",
                                      "p.partialnie.kalamo"};
  const std::set<std::string> gone = {"p__2024-03-05_12-00-02-000000000__recznie.kalamo.partial",
                                      "p__2024-03-05_12-00-03-000000000__otwarcie.kalamo.partial-journal"};
  for (const auto& n : kept) touch(dir.path() / n, 5);
  for (const auto& n : gone) touch(dir.path() / n, 5);
  remove_unfinished_copies(dir.path().string());
  EXPECT_EQ(names_in(dir.path()), kept);
  remove_unfinished_copies((dir.path() / "nie-ma").string());  // a missing folder is nothing to do
}

class BackupCommandsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // A real dispatcher with every command registered, the desktop secret store and no speech
    // engine. TearDown closes any opened project before the data folder goes.
    register_commands(host_, state_, secret_service(), testing::no_speech());
  }
  void TearDown() override {
    state_.open.reset();
    DataFolderTest::TearDown();
  }
  AppState state_;
  Dispatcher host_;
};

TEST_F(BackupCommandsTest, ListingMakesBothFoldersAndAnswersEmpty) {
  // Listing creates both folders in the data folder, yet kopie stays empty: no folder named after
  // the project's stem is made inside it.
  auto r = host_.call("list_backups", {{"projectPath", "/gdzies/01HZNOWY.kalamo"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), "[]");
  EXPECT_EQ(names_in(data()), (std::set<std::string>{"awaryjne", "kopie"}));
  EXPECT_TRUE(names_in(data() / "kopie").empty());
}

TEST_F(BackupCommandsTest, ListingMergesBothFoldersNewestFirst) {
  // Copies of project 01HZ in both folders are merged by created time. The copy under innyprojekt
  // belongs to another project and must not be listed.
  touch(data() / "kopie" / "01HZ" / copy_name("2024-03-05", 1, "otwarcie"), 10);
  touch(data() / "awaryjne" / "01HZ" / copy_name("2024-03-05", 2, kEmergencyReason), 20);
  touch(data() / "kopie" / "01HZ" / copy_name("2024-03-05", 3, "recznie"), 30);
  touch(data() / "kopie" / "innyprojekt" / copy_name("2024-03-05", 4, "recznie"), 40);
  auto r = host_.call("list_backups", {{"projectPath", "/gdzies/01HZ.kalamo"}});
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string k = (data() / "kopie" / "01HZ").string() + "/";
  const std::string a = (data() / "awaryjne" / "01HZ").string() + "/";
  // Comparing the two dumps checks the field order as written (path, file_name, created, reason,
  // size) as well as the values.
  const ordered_json expected =
      ordered_json::parse(R"([{"path":")" + k +
                          R"(p__2024-03-05_12-00-03-000000000__recznie.kalamo",)"
                          R"("file_name":"p__2024-03-05_12-00-03-000000000__recznie.kalamo",)"
                          R"("created":"2024-03-05_12-00-03-000000000","reason":"recznie","size":30},)"
                          R"({"path":")" +
                          a +
                          R"(p__2024-03-05_12-00-02-000000000__awaryjny-20-min.kalamo",)"
                          R"("file_name":"p__2024-03-05_12-00-02-000000000__awaryjny-20-min.kalamo",)"
                          R"("created":"2024-03-05_12-00-02-000000000","reason":"awaryjny-20-min","size":20},)"
                          R"({"path":")" +
                          k +
                          R"(p__2024-03-05_12-00-01-000000000__otwarcie.kalamo",)"
                          R"("file_name":"p__2024-03-05_12-00-01-000000000__otwarcie.kalamo",)"
                          R"("created":"2024-03-05_12-00-01-000000000","reason":"otwarcie","size":10}])");
  EXPECT_EQ(r->dump(), expected.dump());
}

TEST_F(BackupCommandsTest, CopiesNeedAnOpenProject) {
  for (const char* cmd : {"backup_now", "emergency_backup"}) {
    // Both copy commands refuse with the same message when no project is open.
    auto r = host_.call(cmd, {{"reason", "recznie"}});
    ASSERT_FALSE(r.ok()) << cmd;
    EXPECT_EQ(r.error(), "Żaden projekt nie jest otwarty") << cmd;
  }
}

TEST_F(BackupCommandsTest, OpeningRemovesTheProjectsUnfinishedCopiesOnly) {
  const std::string project = tmp_ / "01HZSTARY.kalamo";
  make_project(project, "Stary");
  const auto kopie = data() / "kopie" / "01HZSTARY";
  const auto awaryjne = data() / "awaryjne" / "01HZSTARY";
  const auto other = data() / "kopie" / "01HZINNY";
  const std::string whole = copy_name("2024-03-05", 1, "recznie");
  touch(kopie / whole, 10);
  touch(kopie / (copy_name("2024-03-05", 2, "co-30-min") + ".partial"), 10);
  touch(awaryjne / (copy_name("2024-03-05", 3, kEmergencyReason) + ".partial-journal"), 10);
  // A .partial beside the project file itself is removed too.
  touch(project + ".partial", 10);
  touch(other / (copy_name("2024-03-05", 4, "recznie") + ".partial"), 10);

  auto r = host_.call("open_project", {{"path", project}});
  ASSERT_TRUE(r.ok()) << r.error();
  const auto left = names_in(kopie);
  EXPECT_EQ(left.size(), 2u);  // the whole copy and the opening one
  EXPECT_TRUE(left.count(whole));
  for (const auto& n : left) EXPECT_EQ(fs::path(n).extension(), ".kalamo") << n;
  // The emergency folder's .partial-journal is removed, and opening the project writes no
  // emergency copy.
  EXPECT_TRUE(names_in(awaryjne).empty());
  EXPECT_FALSE(fs::exists(project + ".partial"));
  EXPECT_EQ(names_in(other).size(), 1u);  // another project's copy may be in flight
}

}  // namespace
}  // namespace kalamo::testing
