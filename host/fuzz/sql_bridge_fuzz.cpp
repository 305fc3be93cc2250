// The SQL bridge on a small database in memory: statement records and their
// parameters (db_exec), one query with parameters (db_query), or a script
// (db_script), chosen by the input's JSON shape:
//   ["sql", [params]] or {"sql": …, "params": …} → query
//   [[…], {…}, …] (a list of records)             → statements
//   "text"                                        → script
// Rows must come back as JSON text that parses, with the members in byte order.
#include <string>

#include "core/sql_bridge.h"
#include "core/sqlite_db.h"
#include "fuzz_support.h"

using namespace kalamo;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE nodes (id TEXT PRIMARY KEY, parent TEXT REFERENCES nodes(id), kind TEXT NOT NULL,"
    " title TEXT, ord TEXT, doc TEXT, n INTEGER, r REAL, b BLOB);"
    "INSERT INTO meta VALUES ('name', 'Powieść'), ('schema_version', '9');"
    "INSERT INTO nodes VALUES ('a', NULL, 'chapter', 'Rozdział „pierwszy”', 'a0', '{\"type\":\"doc\"}',"
    " 9223372036854775807, 1e308, x'00ff');"
    "INSERT INTO nodes VALUES ('b', 'a', 'scene', CAST(x'61ff62c3' AS TEXT), 'a1', NULL, -1, 2.0, NULL);";

// The members of one row object, in the order they were written.
bool members_in_byte_order(const ordered_json& row) {
  const std::string* last = nullptr;
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (last && !(*last < it.key())) return false;
    last = &it.key();
  }
  return true;
}

void check_rows(const Result<std::string>& rows) {
  if (!rows) return;
  const ordered_json parsed = ordered_json::parse(rows.value(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) __builtin_trap();
  for (const auto& row : parsed)
    if (!row.is_object() || !members_in_byte_order(row)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json input = json::parse(data, data + size, nullptr, false);
  if (input.is_discarded()) return 0;
  auto db = open_plain(":memory:");
  if (!db) return 0;
  fuzz::limit_connection(db->get());
  fuzz::new_step_budget();
  if (!sql_script(db->get(), kSchema)) __builtin_trap();

  bool atomic = true;
  if (input.is_string()) {
    (void)sql_script(db->get(), input.get<std::string>());
  } else if (input.is_object() && input.contains("sql") && input["sql"].is_string()) {
    atomic = false;
    check_rows(sql_query_json(db->get(), input["sql"].get<std::string>(), input.value("params", json::array())));
  } else if (input.is_array() && !input.empty() && input[0].is_string()) {
    atomic = false;
    check_rows(sql_query_json(db->get(), input[0].get<std::string>(), input.size() > 1 ? input[1] : json::array()));
  } else {
    (void)sql_exec(db->get(), input);
  }
  // A list of statements or a script is all or nothing: whatever it did,
  // no transaction is left open. (A single query runs as it is given.)
  if (atomic && !sqlite3_get_autocommit(db->get())) __builtin_trap();
  (void)query_single_text(db->get(), "SELECT value FROM meta WHERE key = 'name'");
  return 0;
}
