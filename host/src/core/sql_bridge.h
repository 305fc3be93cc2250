// Runs the user interface's SQL on a connection: one read, an atomic list of
// parameterised writes, or an atomic script. Rows come back as JSON objects
// whose members are ordered by column name.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/result.h"

namespace kalamo {

using nlohmann::json;
using nlohmann::ordered_json;

// The rows as JSON text, written as they are stepped (no JSON tree in between).
Result<std::string> sql_query_json(sqlite3* db, const std::string& sql, const json& params);
// The same rows packed for the page: {"columns":[names],"values":[...],"rows":n}
// with the names once, in the order row objects list their members, and the
// values row after row in one flat array. Far less text to carry and parse
// than an object per row.
Result<std::string> sql_query_packed_json(sqlite3* db, const std::string& sql, const json& params);
// The same rows read back as JSON, for the host's own use.
Result<ordered_json> sql_query(sqlite3* db, const std::string& sql, const json& params);
Status sql_exec(sqlite3* db, const json& statements);
Status sql_script(sqlite3* db, const std::string& script);

// The first column of the first row as text; "Query returned no rows" when empty.
Result<std::string> query_single_text(sqlite3* db, const std::string& sql);

}  // namespace kalamo
