/*
 * Shared helpers for host tests. TempDir gives each test a folder with a random name, removed with
 * its object, and DataFolderTest points KALAMO_DATA_DIR inside it. no_speech provides one engine
 * with no voices. SQLite and file helpers build small projects and turn tables and folders into
 * text for comparison.
 */
#include "test_support.h"

#include "core/fake_speech.h"

#include <fstream>

#include <cstdlib>
#include <random>

namespace kalamo::testing {

SpeechEngine& no_speech() {
  // Built once, on the first call, and shared by every test that asks.
  static FakeSpeech none({}, false);
  return none;
}

TempDir::TempDir() {
  std::random_device rd;
  // The name is two random_device draws joined as decimal text.
  path_ = fs::temp_directory_path() / ("kalamo-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added back first, so a test that locked the folder can still have it
  // removed. Errors go to ec and are ignored.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void DataFolderTest::SetUp() { setenv("KALAMO_DATA_DIR", data().c_str(), 1); }
void DataFolderTest::TearDown() { unsetenv("KALAMO_DATA_DIR"); }

void run_sql(const std::string& path, const std::string& sql) {
  fs::create_directories(fs::path(path).parent_path());
  auto db = open_plain(path);
  ASSERT_TRUE(db.ok()) << db.error();
  char* msg = nullptr;
  ASSERT_EQ(sqlite3_exec(db->get(), sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
}

void make_project(const std::string& path, const std::string& title) {
  run_sql(path,
          "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
          "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
          "INSERT INTO meta VALUES ('name', '" +
              title + "');");
}

std::string dump_tables(const std::string& path) {
  auto db = open_read_only(path);
  if (!db) return "error: " + db.error();
  std::string out;
  // First pass: each table name is appended to out as a "table <name>" line.
  sqlite3_exec(
      db->get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
      [](void* acc, int, char** cols, char**) {
        static_cast<std::string*>(acc)->append(std::string("table ") + cols[0] + "\n");
        return 0;
      },
      &out, nullptr);
  std::string rows;
  // Second pass: the names are read back from out, skipping the six characters of "table ". Each
  // row becomes its values joined by |, with NULL for nulls, ordered by the first column: a row
  // (1, 'a') gives "1|a|".
  for (size_t start = 0; (start = out.find("table ", start)) != std::string::npos;) {
    const size_t end = out.find('\n', start);
    const std::string table = out.substr(start + 6, end - start - 6);
    start = end;
    rows += "[" + table + "]\n";
    sqlite3_exec(
        db->get(), ("SELECT * FROM \"" + table + "\" ORDER BY 1").c_str(),
        [](void* acc, int n, char** cols, char**) {
          auto* s = static_cast<std::string*>(acc);
          for (int i = 0; i < n; ++i) s->append(cols[i] ? cols[i] : "NULL").append("|");
          s->append("\n");
          return 0;
        },
        &rows, nullptr);
  }
  return rows;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    out[e.path().filename().string()] = e.is_directory() ? "<dir>" : read_bytes(e.path());
  return out;
}

}  // namespace kalamo::testing
