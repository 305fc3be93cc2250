// Rows of a table written straight from the database as the user interface
// would write them with JSON.stringify(value, null, 2) after reading them
// through db_query: the same numbers, the same escapes, the same member order.
// A whole-project export runs to hundreds of megabytes; carried through the
// web view and back it took many times longer than writing it here.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kalamo {

// A number as the web view's Number#toString writes it; "null" when it is
// not finite, as JSON.stringify writes it.
void append_js_number(std::string& out, double value);

// The text as JSON.stringify(JSON.parse(text), null, 2) would write it at
// indent depth `depth` (two spaces a level), when it parses and holds an
// object or an array; false (out unchanged) otherwise.
bool append_nested_json(std::string& out, std::string_view text, int depth);

struct RowsAppended {
  std::int64_t rows = 0;
  std::optional<std::int64_t> last;  // the rowid of the last row written
  bool done = false;                 // no rows after the last one
};

// Appends the rows of `table` whose rowid is after `after` (all when none),
// in rowid order, as elements of an array at depth `depth`: each row a new
// line and an object with one member per column, in the order the SQL bridge
// and the web view give them; columns named in `nested` hold stored JSON
// objects and arrays as nested JSON. `continued` says rows of the array were
// written before (a comma comes first). Stops after the row that brings the
// text past `budget` bytes.
Result<RowsAppended> append_table_rows(sqlite3* db, const std::string& table, std::optional<std::int64_t> after,
                                       const std::set<std::string>& nested, bool continued, int depth,
                                       std::size_t budget, std::string& out);

}  // namespace kalamo
