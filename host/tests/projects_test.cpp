/*
 * Exercises the projects module: finding the data folder from the environment, naming and listing
 * projects, and opening and closing with backups in "kopie". It also covers removal into
 * "usuniete", importing a file, and hidden unfinished projects that end by being published or
 * discarded. Each test runs in DataFolderTest's temporary data folder with one AppState, whose
 * `open` holds the current project, if any. Checks look both at returned results and at the files
 * left on disk, including WAL side files.
 */
#include "core/projects.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

#include "core/data_folder.h"
#include "core/file_names.h"
#include "core/identity.h"
#include "core/sql_bridge.h"
#include "test_support.h"

namespace kalamo {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;
using testing::dump_tables;
using testing::make_project;
using testing::read_bytes;
using testing::run_sql;
using testing::write_bytes;

// Both access and modification times are set to whole seconds, so the listing's order is fixed. A
// failed ASSERT returns only from this helper.
void set_mtime(const fs::path& p, long long seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// The names come back sorted. The error_code overload makes a missing folder give an empty list
// instead of throwing.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the part after the last "__" of each name, so a backup ending "__otwarcie.kalamo" gives
// "otwarcie.kalamo".
std::vector<std::string> reasons_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& name : files_in(dir)) out.push_back(name.substr(name.rfind("__") + 2));
  return out;
}

class ProjectsTest : public DataFolderTest {
 protected:
  fs::path projects() const { return data() / "projekty"; }
  std::string project(const std::string& stem) const { return (projects() / (stem + ".kalamo")).string(); }
  // Holds the one open project, if any, across the calls of a test.
  AppState state_;
};

// The fixture's data folder is what resolving returns first. An empty KALAMO_DATA_DIR is passed
// over for XDG_DATA_HOME plus kAppId, and without that the path falls back to HOME/.local/share
// plus kAppId.
TEST_F(ProjectsTest, DataFolderComesFromTheEnvironment) {
  EXPECT_EQ(*resolve_data_folder(), data().string());
  EXPECT_FALSE(fs::exists(data()));  // nothing is created by resolving

  setenv("KALAMO_DATA_DIR", "", 1);
  setenv("XDG_DATA_HOME", (tmp_ / "xdg").c_str(), 1);
  EXPECT_EQ(*resolve_data_folder(), (tmp_.path() / "xdg" / kAppId).string());
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (tmp_ / "home").c_str(), 1);
  EXPECT_EQ(*resolve_data_folder(), (fs::path(tmp_ / "home") / ".local/share" / kAppId).string());
}

// Only ASCII letters and digits survive, so "01HZX-abc!ż" gives "01HZXabc". The projects folder is
// created, but the project file is not.
TEST_F(ProjectsTest, NewProjectPathKeepsAsciiLettersAndDigits) {
  auto path = new_project_path("01HZX-abc!ż");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, project("01HZXabc"));
  EXPECT_TRUE(fs::is_directory(projects()));
  EXPECT_FALSE(fs::exists(*path));
}

TEST_F(ProjectsTest, ListingNamesOrderAndOddFiles) {
  auto empty = list_projects();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());  // and the folder now exists

  make_project(project("a"), "Powieść A");
  make_project(project("b"), "Powieść B");
  run_sql(project("b"), "PRAGMA journal_mode = WAL;");  // as every project left by the app
  run_sql(project("nometa"), "CREATE TABLE meta (key TEXT, value TEXT);");
  run_sql(project("intname"), "CREATE TABLE meta (key TEXT, value); INSERT INTO meta VALUES ('name', 5);");
  std::ofstream(project("garbage")) << "to nie jest baza";
  // Files with the wrong-case extension or none are skipped. Every other ".kalamo" file is listed
  // even when it holds no readable title, which gives five entries.
  make_project((projects() / "upper.KALAMO").string(), "Nie");
  make_project((projects() / "noext").string(), "Nie");

  set_mtime(project("a"), 2000);
  set_mtime(project("b"), 3000);
  for (const char* s : {"nometa", "intname", "garbage"}) set_mtime(project(s), 1000);

  auto listed = list_projects();
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> names;
  for (const auto& r : *listed) names.push_back(r["name"]);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "Powieść B");
  EXPECT_EQ(names[1], "Powieść A");
  // The modification time is reported in milliseconds: 3000 s gives 3000000.
  EXPECT_EQ((*listed)[0]["modified"], 3000000);
  // "path" must be the first key of each entry.
  EXPECT_EQ((*listed)[0].dump().substr(0, 9), R"({"path":")");
  // Looking at the files leaves nothing beside them.
  for (const auto& name : files_in(projects())) EXPECT_EQ(name.find("-wal") + name.find("-shm"), 2 * std::string::npos) << name;

  // Equal times keep the folder's own order.
  std::vector<std::string> folder_order;
  // The three files share 1000 s, so they must appear in the order the folder iterates them.
  for (const auto& e : fs::directory_iterator(projects())) {
    const auto stem = e.path().stem().string();
    if (stem == "nometa" || stem == "intname" || stem == "garbage") folder_order.push_back(stem);
  }
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()), folder_order);
}

// A path that does not exist yet is created and opened in WAL mode with foreign keys on. There is
// no backup, since there is nothing to copy.
TEST_F(ProjectsTest, OpeningANewPathCreatesItWithoutABackup) {
  const auto path = *new_project_path("nowy");
  ASSERT_TRUE(open_project(state_, path).ok());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(fs::exists(data() / "kopie" / "nowy"));
  auto mode = sql_query(state_.open->db.get(), "PRAGMA journal_mode", json::array());
  EXPECT_EQ((*mode)[0]["journal_mode"], "wal");
  auto fk = sql_query(state_.open->db.get(), "PRAGMA foreign_keys", json::array());
  EXPECT_EQ((*fk)[0]["foreign_keys"], 1);
  EXPECT_EQ(state_.open->path, path);
}

TEST_F(ProjectsTest, OpenCloseAndReopenTakeTheirBackups) {
  const auto path = project("p");
  make_project(path, "Tytuł");
  ASSERT_TRUE(open_project(state_, path).ok());
  // Opening an existing project takes one "otwarcie" backup.
  EXPECT_EQ(reasons_in(data() / "kopie" / "p"), std::vector<std::string>{"otwarcie.kalamo"});

  ASSERT_TRUE(open_project(state_, path).ok());  // the open one again: close, then open
  auto reasons = reasons_in(data() / "kopie" / "p");
  std::sort(reasons.begin(), reasons.end());
  // Opening the open project again closes it (one "zamkniecie") and opens it (a second
  // "otwarcie"). The names are sorted because reasons_in keeps only the reason.
  EXPECT_EQ(reasons, (std::vector<std::string>{"otwarcie.kalamo", "otwarcie.kalamo", "zamkniecie.kalamo"}));

  ASSERT_TRUE(close_project(state_).ok());
  EXPECT_FALSE(state_.open);
  // Closing adds the fourth copy.
  EXPECT_EQ(files_in(data() / "kopie" / "p").size(), 4u);
  ASSERT_TRUE(close_project(state_).ok());  // nothing open: nothing written
  EXPECT_EQ(files_in(data() / "kopie" / "p").size(), 4u);

  // Every copy is a whole project.
  for (const auto& name : files_in(data() / "kopie" / "p")) {
    // Each backup must hold the same tables and rows as the project itself.
    EXPECT_EQ(dump_tables((data() / "kopie" / "p" / name).string()), dump_tables(path)) << name;
  }
}

TEST_F(ProjectsTest, FilesThatAreNotProjectsAreRefusedUntouched) {
  make_project(project("open"), "Otwarty");
  ASSERT_TRUE(open_project(state_, project("open")).ok());

  run_sql(project("foreign"), "CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL); INSERT INTO invoices VALUES (1, 9.5);");
  std::ofstream(project("text")) << "zwykły tekst, nie baza danych";
  std::ofstream(project("empty")).close();
  // Damaged projects: several pages of content, then cut short, or with the
  // b-tree page after the first marked with a page type that does not exist.
  for (const char* stem : {"cut", "flipped"}) {
    make_project(project(stem), "Uszkodzony");
    run_sql(project(stem), "CREATE TABLE filler (x BLOB); INSERT INTO filler VALUES (randomblob(40000));");
  }
  const std::string whole = read_bytes(project("cut"));
  write_bytes(project("cut"), whole.substr(0, whole.size() / 2));
  std::string flipped = read_bytes(project("flipped"));
  // Bytes 16 and 17 of an SQLite file hold the page size, high byte first, so offset page_size is
  // the first byte of page two.
  const auto page_size = (static_cast<unsigned char>(flipped[16]) << 8) | static_cast<unsigned char>(flipped[17]);
  flipped[static_cast<size_t>(page_size)] = '\x7f';
  write_bytes(project("flipped"), flipped);
  struct Case {
    const char* stem;
    const char* error;
  } cases[] = {
      {"foreign", kNotAProjectText},
      {"text", "file is not a database"},
      {"empty", kEmptyFileText},
      {"cut", kDamagedFileText},
      {"flipped", kDamagedFileText},
  };
  // Each refusal must leave the file's bytes unchanged, create no -wal file and no backup folder,
  // and keep the earlier project open.
  for (const auto& c : cases) {
    const std::string before = read_bytes(project(c.stem));
    auto opened = open_project(state_, project(c.stem));
    ASSERT_FALSE(opened.ok()) << c.stem;
    EXPECT_EQ(opened.error(), c.error);
    EXPECT_EQ(read_bytes(project(c.stem)), before) << c.stem;
    EXPECT_FALSE(fs::exists(project(c.stem) + "-wal")) << c.stem;
    EXPECT_FALSE(fs::exists(data() / "kopie" / c.stem)) << c.stem;
    ASSERT_TRUE(state_.open) << "the open project stays open";
    EXPECT_EQ(state_.open->path, project("open"));
  }
}

TEST_F(ProjectsTest, RemovingTheOpenProjectBacksUpMovesAndCleansSideFiles) {
  const auto path = project("r");
  make_project(path, "Do usunięcia");
  ASSERT_TRUE(open_project(state_, path).ok());
  // WAL mode leaves a -wal file while open; removal must clear it and the -shm file too.
  ASSERT_TRUE(fs::exists(path + "-wal"));
  ASSERT_TRUE(remove_project(state_, path).ok());
  EXPECT_FALSE(state_.open);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-shm"));
  const auto removed = files_in(data() / "usuniete");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].substr(0, 3), "r__");
  // Only the length is compared, since the time in the name differs from run to run.
  EXPECT_EQ(removed[0].size(), std::string("r__2024-03-05_14-07-09.kalamo").size());
  EXPECT_EQ(testing::dump_tables((data() / "usuniete" / removed[0]).string()).find("Do usunięcia") != std::string::npos, true);
  auto reasons = reasons_in(data() / "kopie" / "r");
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), "zamkniecie.kalamo"), reasons.end());
}

TEST_F(ProjectsTest, RemovingAnotherProjectLeavesTheOpenOneOpen) {
  make_project(project("open"), "A");
  make_project(project("other"), "B");
  ASSERT_TRUE(open_project(state_, project("open")).ok());
  ASSERT_TRUE(remove_project(state_, project("other")).ok());
  ASSERT_TRUE(state_.open);
  EXPECT_EQ(state_.open->path, project("open"));
}

TEST_F(ProjectsTest, AFailedRemovalOfTheOpenProjectChangesNothing) {
  const auto path = project("stuck");
  make_project(path, "Zostaje");
  ASSERT_TRUE(open_project(state_, path).ok());
  // Occupy every name the move could take in the next seconds with folders.
  const auto now = std::chrono::system_clock::now();
  // Folders occupy every name "stuck__<local time>.kalamo" for the next ten seconds, so moving the
  // file into "usuniete" cannot succeed.
  for (int s = 0; s < 10; ++s) {
    fs::create_directories(data() / "usuniete" /
                           ("stuck__" + local_time_seconds(now + std::chrono::seconds(s)) + ".kalamo") / "x");
  }
  auto removed = remove_project(state_, path);
  EXPECT_FALSE(removed.ok());
  // After the failed move the project is opened again and still reads its title.
  ASSERT_TRUE(state_.open) << "the project is open again";
  EXPECT_EQ(state_.open->path, path);
  EXPECT_TRUE(fs::exists(path));
  auto name = query_single_text(state_.open->db.get(), "SELECT value FROM meta WHERE key = 'name'");
  EXPECT_EQ(*name, "Zostaje");
  // Reopened without an opening backup: one "otwarcie", one "zamkniecie".
  EXPECT_EQ(files_in(data() / "kopie" / "stuck").size(), 2u);
}

// The id is filtered as for new paths ("01ABC-ż" gives "01ABC"), the tables match the source, and
// only the final file appears.
TEST_F(ProjectsTest, ImportCopiesAProjectShapedFileIntoANewProject) {
  const auto source = (tmp_ / "kopia.kalamo");
  make_project(source, "Z kopii");
  run_sql(source, "INSERT INTO t (v) VALUES ('treść');");
  auto imported = import_project_file(source, "01ABC-ż");
  ASSERT_TRUE(imported.ok()) << imported.error();
  EXPECT_EQ(*imported, project("01ABC"));
  EXPECT_EQ(dump_tables(*imported), dump_tables(source));
  EXPECT_EQ(files_in(projects()), std::vector<std::string>{"01ABC.kalamo"});  // no partial or side files

  const std::string before_source = read_bytes(source), before_target = read_bytes(*imported);
  // The same id again is refused with the existing-target text, and neither the source nor the
  // earlier copy changes.
  auto again = import_project_file(source, "01ABC");
  EXPECT_EQ(again.error(), "Plik docelowy już istnieje");
  EXPECT_EQ(read_bytes(source), before_source);
  EXPECT_EQ(read_bytes(*imported), before_target);
}

// A source needs a meta table with a name row. The errors are the query's own texts, and a refused
// import leaves nothing in the projects folder.
TEST_F(ProjectsTest, ImportRefusesFilesWithoutATitle) {
  const auto no_row = tmp_ / "norow.kalamo";
  run_sql(no_row, "CREATE TABLE meta (key TEXT, value TEXT);");
  EXPECT_EQ(import_project_file(no_row, "X1").error(), "Query returned no rows");
  const auto no_table = tmp_ / "notable.kalamo";
  run_sql(no_table, "CREATE TABLE other (a);");
  EXPECT_EQ(import_project_file(no_table, "X2").error().rfind("no such table: meta", 0), 0u);
  std::ofstream(tmp_ / "text.kalamo") << "tekst";
  EXPECT_FALSE(import_project_file(tmp_ / "text.kalamo", "X3").ok());
  EXPECT_TRUE(files_in(projects()).empty());
}

// A hidden project with a title, built the way an import builds one.
std::string build_hidden(AppState& state, const std::string& id, const std::string& title) {
  // The project is opened under a hidden name, then given a meta table and its title through the
  // same SQL calls a caller would make.
  auto path = open_new_hidden_project(state, id);
  EXPECT_TRUE(path.ok()) << path.error();
  EXPECT_TRUE(sql_script(state.open->db.get(), "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);").ok());
  EXPECT_TRUE(sql_exec(state.open->db.get(),
                       json::array({{{"sql", "INSERT INTO meta VALUES ('name', ?)"}, {"params", {title}}}}))
                  .ok());
  return *path;
}

TEST_F(ProjectsTest, AHiddenProjectIsPublishedWholeWithoutBackups) {
  const auto hidden = build_hidden(state_, "01AB-ż", "Z pliku");
  // The hidden name is "." + filtered id + ".kalamo-nowy", which list_projects does not show.
  EXPECT_EQ(hidden, (projects() / ".01AB.kalamo-nowy").string());
  EXPECT_TRUE(list_projects()->empty());  // the list never sees it
  // Publishing renames the file to its visible name, closes it and takes no backup. Its journal
  // mode ends as "delete", so the file holds everything by itself.
  auto published = publish_project(state_);
  ASSERT_TRUE(published.ok()) << published.error();
  EXPECT_EQ(*published, project("01AB"));
  EXPECT_FALSE(state_.open);
  EXPECT_EQ(files_in(projects()), std::vector<std::string>{"01AB.kalamo"});  // no side files left
  EXPECT_FALSE(fs::exists(data() / "kopie"));
  EXPECT_EQ((*list_projects())[0]["name"], "Z pliku");
  // Whole in itself: no journal or log beside it holds any of it.
  auto db = open_read_only(*published);
  auto mode = sql_query(db->get(), "PRAGMA journal_mode", json::array());
  EXPECT_EQ((*mode)[0]["journal_mode"], "delete");
}

TEST_F(ProjectsTest, PublishingNeverReplacesAProject) {
  build_hidden(state_, "01CD", "Nowy");
  // A project with the target name is created after the hidden one was built.
  make_project(project("01CD"), "Dawny");  // appeared while the new one was being built
  const std::string before = read_bytes(project("01CD"));
  // Publishing refuses rather than replace that project. The hidden file is gone afterwards and
  // nothing stays open. Starting a new hidden project for an id that already has a project is
  // refused too.
  EXPECT_EQ(publish_project(state_).error(), "Plik docelowy już istnieje");
  EXPECT_EQ(read_bytes(project("01CD")), before);
  EXPECT_EQ(files_in(projects()), std::vector<std::string>{"01CD.kalamo"});
  EXPECT_FALSE(state_.open);
  EXPECT_EQ(open_new_hidden_project(state_, "01CD").error(), "Plik docelowy już istnieje");
}

// Discarding deletes the hidden file and its side files, takes no backup and leaves nothing open.
TEST_F(ProjectsTest, DiscardingDeletesTheHiddenProjectWithoutBackups) {
  build_hidden(state_, "01EF", "Porzucony");
  ASSERT_TRUE(discard_project(state_).ok());
  EXPECT_FALSE(state_.open);
  EXPECT_TRUE(files_in(projects()).empty());
  EXPECT_FALSE(fs::exists(data() / "kopie"));
  EXPECT_TRUE(discard_project(state_).ok());  // nothing open: nothing to do
}

TEST_F(ProjectsTest, PublishAndDiscardLeaveAnOrdinaryProjectAlone) {
  const auto path = project("zwykly");
  make_project(path, "Zwykły");
  ASSERT_TRUE(open_project(state_, path).ok());
  // Both calls refuse an ordinary project with kNotUnfinishedText and keep it open.
  EXPECT_EQ(publish_project(state_).error(), kNotUnfinishedText);
  EXPECT_EQ(discard_project(state_).error(), kNotUnfinishedText);
  ASSERT_TRUE(state_.open);
  EXPECT_EQ(state_.open->path, path);
  ASSERT_TRUE(close_project(state_).ok());
  EXPECT_EQ(files_in(projects()), std::vector<std::string>{"zwykly.kalamo"});
}

TEST_F(ProjectsTest, LeftoversOfUnfinishedProjectsAreRemovedAtStart) {
  remove_unfinished_projects();  // no folder yet: nothing made, nothing fails
  EXPECT_FALSE(fs::exists(projects()));
  make_project(project("zostaje"), "Zostaje");
  for (const char* name : {".01X.kalamo-nowy", ".01X.kalamo-nowy-wal", ".01X.kalamo-nowy-shm", ".01Y.kalamo-nowy-journal",
                           ".ukryty.txt"}) {
    std::ofstream(projects() / name) << "x";
  }
  // Hidden "-nowy" files and their -wal, -shm and -journal side files are deleted. Other dot files
  // and ordinary projects are kept.
  remove_unfinished_projects();
  EXPECT_EQ(files_in(projects()), (std::vector<std::string>{".ukryty.txt", "zostaje.kalamo"}));
}

}  // namespace
}  // namespace kalamo
