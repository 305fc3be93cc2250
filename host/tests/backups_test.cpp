// Backup names, listing, thinning and writing, on real files in a temp data folder.
#include "core/backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/file_names.h"
#include "platform/secret_service.h"
#include "project_content.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

void touch(const fs::path& file, size_t bytes = 0) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
  return out;
}

// "2024-01-01" plus `offset` days.
std::string day_of(int offset) {
  using namespace std::chrono;
  const year_month_day d{sys_days{year{2024} / January / 1} + days{offset}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// A copy name taken on `day` at second `second` after noon.
std::string copy_name(const std::string& day, int second, const std::string& reason = "co-30-min") {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s_12-%02d-%02d-000000000", day.c_str(), second / 60, second % 60);
  return std::string("p__") + buf + "__" + reason + ".kalamo";
}

struct NameCase {
  std::string file_name;
  std::string created;
  std::string reason;
};

TEST(BackupNames, ReadsTimeAndReasonFromTheRight) {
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
  EXPECT_EQ(order, (std::vector<std::string>{"p__2024-03-06_10-00-00-000000000__b.kalamo:1234",
                                             "p__2024-03-05_10-00-00-000000000__a.kalamo:3",
                                             "p__2024-03-04_10-00-00-000000000__c.kalamo:0", "odd name.kalamo:5"}));
}

TEST(BackupNames, MissingFolderListsEmpty) {
  TempDir dir;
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
    c.kept = {c.names.begin() + 1, c.names.end()};
    out.push_back(c);
  }
  {  // 20 today and 5 yesterday: the 20 and the newest of yesterday stay
    RetentionCase c{"20 today + 5 yesterday", {}, {}};
    for (int s = 0; s < 5; ++s) c.names.push_back(copy_name("2024-03-04", s));
    for (int s = 0; s < 20; ++s) c.names.push_back(copy_name("2024-03-05", s));
    c.kept = {c.names.begin() + 4, c.names.end()};
    out.push_back(c);
  }
  {  // 40 days with three copies each: days 40..34 hold the 20 newest (7 days),
     // days 33..11 keep their newest copy (23 more days), days 10..1 go.
    RetentionCase c{"40 days", {}, {}};
    for (int d = 1; d <= 40; ++d)
      for (int s = 0; s < 3; ++s) c.names.push_back(copy_name(day_of(d), s));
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
    prune_backups(dir.path().string());
    auto expected = c.kept;
    expected.insert("inny.txt");
    EXPECT_EQ(names_in(dir.path()), expected) << c.what;
  }
}

class BackupWriteTest : public DataFolderTest {
 protected:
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
  auto made = create_backup(db_.get(), project_, folder, "ręczna kopia!");
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string name = fs::path(*made).filename().string();
  EXPECT_TRUE(
      std::regex_match(name, std::regex(R"(01HZPROJ__\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{9}__rcznakopia\.kalamo)")))
      << name;
  EXPECT_EQ(fs::path(*made).parent_path(), fs::path(folder));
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
  EXPECT_GE(records[0].created, local_time_nanos(before));
  EXPECT_EQ(records[0].reason, "otwarcie");
}

TEST_F(BackupWriteTest, FolderThatCannotBeMadeIsReported) {
  touch(data() / "plik");
  auto made = create_backup(db_.get(), project_, (data() / "plik" / "x").string(), "recznie");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "Not a directory");
}

TEST_F(BackupWriteTest, NewCopyThinsItsFolderButEmergencyCopiesNeverThin) {
  const auto kopie = data() / "kopie" / "01HZPROJ";
  const auto awaryjne = data() / "awaryjne" / "01HZPROJ";
  for (int s = 0; s < 25; ++s) {
    touch(kopie / copy_name("2020-01-01", s));
    touch(awaryjne / copy_name("2020-01-01", s, kEmergencyReason));
  }
  auto emergency = create_backup(db_.get(), project_, awaryjne.string(), kEmergencyReason);
  ASSERT_TRUE(emergency.ok()) << emergency.error();
  EXPECT_EQ(names_in(awaryjne).size(), 26u);
  EXPECT_EQ(names_in(kopie).size(), 25u);

  auto copy = create_backup(db_.get(), project_, kopie.string(), "recznie");
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(names_in(kopie).size(), 20u);
  EXPECT_TRUE(fs::exists(*copy));
  EXPECT_EQ(names_in(awaryjne).size(), 26u);
}

class BackupCommandsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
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
  auto r = host_.call("list_backups", {{"projectPath", "/gdzies/01HZNOWY.kalamo"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), "[]");
  EXPECT_EQ(names_in(data()), (std::set<std::string>{"awaryjne", "kopie"}));
  EXPECT_TRUE(names_in(data() / "kopie").empty());
}

TEST_F(BackupCommandsTest, ListingMergesBothFoldersNewestFirst) {
  touch(data() / "kopie" / "01HZ" / copy_name("2024-03-05", 1, "otwarcie"), 10);
  touch(data() / "awaryjne" / "01HZ" / copy_name("2024-03-05", 2, kEmergencyReason), 20);
  touch(data() / "kopie" / "01HZ" / copy_name("2024-03-05", 3, "recznie"), 30);
  touch(data() / "kopie" / "innyprojekt" / copy_name("2024-03-05", 4, "recznie"), 40);
  auto r = host_.call("list_backups", {{"projectPath", "/gdzies/01HZ.kalamo"}});
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string k = (data() / "kopie" / "01HZ").string() + "/";
  const std::string a = (data() / "awaryjne" / "01HZ").string() + "/";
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
    auto r = host_.call(cmd, {{"reason", "recznie"}});
    ASSERT_FALSE(r.ok()) << cmd;
    EXPECT_EQ(r.error(), "Żaden projekt nie jest otwarty") << cmd;
  }
}

}  // namespace
}  // namespace kalamo::testing
