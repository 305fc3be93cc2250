// What a project holds, for comparing two databases row by row and byte by
// byte, and a project fixture with text and blobs.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/sqlite_db.h"
#include "test_support.h"

namespace kalamo::testing {

namespace content_detail {

inline std::vector<std::string> column(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"error: " + error_text(db)};
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    out.emplace_back(p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, 0))) : "NULL");
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace content_detail

// The schema, `user_version` and every row of every table, each value
// written with SQL's quote() so blobs and texts compare exactly.
inline std::string content_of(sqlite3* db) {
  using content_detail::column;
  std::string out = "user_version " + column(db, "PRAGMA user_version").at(0) + "\n";
  for (const auto& sql : column(db, "SELECT quote(type) || quote(name) || quote(sql) FROM sqlite_master ORDER BY name"))
    out += sql + "\n";
  for (const auto& table : column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    std::string expr;
    for (const auto& col : column(db, "SELECT name FROM pragma_table_info('" + table + "')"))
      expr += (expr.empty() ? "" : " || '|' || ") + std::string("quote(\"") + col + "\")";
    out += "[" + table + "]\n";
    for (const auto& row : column(db, "SELECT " + expr + " FROM \"" + table + "\" ORDER BY rowid")) out += row + "\n";
  }
  return out;
}

inline std::string content_of(const std::string& path) {
  auto db = open_read_only(path);
  if (!db) return "error: " + db.error();
  return content_of(db->get());
}

// A project with `meta` (name = title) and a table `t` of `rows` rows holding
// text with Polish letters and blobs of `blob_bytes` bytes (every byte value
// occurs) made from `seed`.
inline void make_filled_project(const std::string& path, const std::string& title, int rows, int blob_bytes, int seed) {
  make_project(path, title);
  run_sql(path, "ALTER TABLE t ADD COLUMN b BLOB; PRAGMA user_version = " + std::to_string(seed) + ";");
  auto db = open_plain(path);
  ASSERT_TRUE(db.ok()) << db.error();
  sqlite3_exec(db->get(), "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db->get(), "INSERT INTO t (id, v, b) VALUES (?, ?, ?)", -1, &st, nullptr), SQLITE_OK);
  std::string blob(static_cast<size_t>(blob_bytes), '\0');
  for (int i = 1; i <= rows; ++i) {
    for (size_t k = 0; k < blob.size(); ++k)
      blob[k] = static_cast<char>((k * 31 + static_cast<size_t>(i * 7 + seed)) & 0xFF);
    const std::string text = "zażółć gęślą jaźń " + std::to_string(i) + "/" + std::to_string(seed);
    sqlite3_bind_int(st, 1, i);
    sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(db->get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

// Equal contents; on a difference, the first differing line, shortened, in
// place of two dumps of megabytes.
inline ::testing::AssertionResult same_content(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t line = 1, start = 0;
  for (size_t i = 0; i < actual.size() && i < expected.size() && actual[i] == expected[i]; ++i)
    if (actual[i] == '\n') ++line, start = i + 1;
  auto shown = [&](const std::string& s) {
    return s.substr(start, std::min<size_t>(s.find('\n', start) - start, 160));
  };
  return ::testing::AssertionFailure() << "contents differ at line " << line << ": \"" << shown(actual) << "\" where \""
                                       << shown(expected) << "\" was expected";
}

// The integrity check's first answer, or the error text.
inline std::string integrity_of(const std::string& path) {
  auto db = open_read_only(path);
  if (!db) return "error: " + db.error();
  auto rows = content_detail::column(db->get(), "PRAGMA integrity_check");
  return rows.empty() ? "no rows" : rows.front();
}

}  // namespace kalamo::testing
