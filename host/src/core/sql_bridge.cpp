/*
 * Runs SQL on a SQLite connection with parameters given as JSON, and returns rows as JSON text.
 * Each query goes through prepare_one, which allows exactly one statement, then bind_all, which
 * needs one array element per placeholder, then steps and writes every column through
 * append_column. sql_exec decodes every record before opening a deferred transaction, then runs
 * the records in order and rolls back at the first failure. sql_script runs a text of many
 * statements in one transaction. query_single_text returns the first column of the first row,
 * which must be text.
 */
#include "core/sql_bridge.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "core/json_text.h"
#include "core/sqlite_db.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace {

constexpr const char* kSuffix = " — w zapytaniu: ";
constexpr const char* kNulInScript = "Skrypt SQL zawiera znak NUL, więc nie został wykonany";

// SQLite reports an offset of -1 when it has no position, so the query and offset are added only
// when a position is known.
std::string prepare_error(sqlite3* db, const std::string& sql) {
  std::string text = sqlite3_errmsg(db);
  const int offset = sqlite3_error_offset(db);
  if (offset >= 0) text += " in " + sql + " at offset " + std::to_string(offset);
  return text;
}

// Prepares the first statement of `sql` and refuses anything but spaces and
// comments after it.
Result<Statement> prepare_one(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    return fail(prepare_error(db, sql));
  }
  Statement st(raw);
  const char* end = sql.c_str() + sql.size();
  // The rest is prepared only to see whether it holds a statement. A null `next` with SQLITE_OK
  // means only spaces or comments remain. A rest that fails to prepare is also refused as a second
  // statement.
  if (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next != nullptr) return fail("Multiple statements provided");
  }
  // A text of only spaces or comments prepares with no statement.
  if (!st) return fail("Zapytanie jest puste");
  return st;
}

Status bind_value(sqlite3* db, sqlite3_stmt* st, int index, const json& v) {
  int rc;
  switch (v.type()) {
    case json::value_t::null:
      rc = sqlite3_bind_null(st, index);
      break;
    case json::value_t::boolean:
      rc = sqlite3_bind_int64(st, index, v.get<bool>() ? 1 : 0);
      break;
    case json::value_t::number_integer:
      rc = sqlite3_bind_int64(st, index, v.get<std::int64_t>());
      break;
    // Values above INT64_MAX are bound as doubles and lose precision. For example, 2^63 + 1 binds
    // as 2^63.
    case json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      rc = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? sqlite3_bind_double(st, index, static_cast<double>(u))
               : sqlite3_bind_int64(st, index, static_cast<std::int64_t>(u));
      break;
    }
    case json::value_t::number_float:
      rc = sqlite3_bind_double(st, index, v.get<double>());
      break;
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    // Arrays and objects are bound as their JSON text.
    default: {
      const std::string s = v.dump();
      rc = sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db));
  return ok();
}

Status bind_all(sqlite3* db, sqlite3_stmt* st, const json& params) {
  const int needed = sqlite3_bind_parameter_count(st);
  // Params that are not an array count as zero. When too many are sent, the count shown is one
  // past the number needed: with 2 needed and 5 sent, the message reads "Got 3, needed 2".
  const size_t sent = params.is_array() ? params.size() : 0;
  if (sent != static_cast<size_t>(needed)) {
    const size_t given = sent > static_cast<size_t>(needed) ? static_cast<size_t>(needed) + 1 : sent;
    return fail("Wrong number of parameters passed to query. Got " + std::to_string(given) +
                ", needed " + std::to_string(needed));
  }
  for (int i = 0; i < needed; ++i) {
    if (auto s = bind_value(db, st, i + 1, params[static_cast<size_t>(i)]); !s) return s;
  }
  return ok();
}

// Appends the column's value as JSON text.
void append_column(std::string& out, sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: {
      // An int64 takes at most 20 characters with its sign, so 24 is enough.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(st, i)).ptr;
      out.append(digits, end);
      break;
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(st, i);
      // The JSON library's own form of a double (2.0 stays "2.0").
      out += std::isfinite(d) ? ordered_json(d).dump() : "null";
      break;
    }
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      append_json_string(out, std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i))));
      break;
    }
    // BLOB columns are not encoded; they come out as null, as SQL NULL does.
    default:  // NULL and BLOB
      out += "null";
  }
}

// Rolls back any transaction still open when it leaves scope, so every early return in sql_exec or
// sql_script undoes its partial work.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Status begin() {
    if (sqlite3_exec(db_, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail(sqlite3_errmsg(db_));
    }
    open_ = true;
    return ok();
  }
  Status commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      // The message is copied before rollback, because the ROLLBACK call would replace the
      // connection's error text.
      std::string text = sqlite3_errmsg(db_);
      rollback();
      return fail(text);
    }
    open_ = false;
    return ok();
  }
  void rollback() {
    // SQLite may already have ended the transaction after some errors. The autocommit check keeps
    // a ROLLBACK from being sent with nothing open.
    if (open_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

struct StatementRecord {
  std::string sql;
  json params = json::array();
};

// Accepts {"sql", "params"} or ["sql"] / ["sql", params]. A missing or null params means no
// parameters, which fits only a statement without placeholders.
Result<StatementRecord> decode_record(const json& rec) {
  StatementRecord out;
  if (rec.is_object()) {
    auto sql = rec.find("sql");
    if (sql == rec.end() || !sql->is_string()) return fail("db_exec: każde polecenie musi mieć tekst „sql”");
    out.sql = sql->get<std::string>();
    if (auto p = rec.find("params"); p != rec.end() && !p->is_null()) {
      if (!p->is_array()) return fail("db_exec: „params” musi być tablicą");
      out.params = *p;
    }
    return out;
  }
  if (rec.is_array() && (rec.size() == 1 || rec.size() == 2) && rec[0].is_string()) {
    out.sql = rec[0].get<std::string>();
    if (rec.size() == 2) {
      if (!rec[1].is_array()) return fail("db_exec: „params” musi być tablicą");
      out.params = rec[1];
    }
    return out;
  }
  return fail("db_exec: polecenie musi być obiektem {sql, params}");
}

Status run_statement(sqlite3* db, const StatementRecord& rec) {
  auto st = prepare_one(db, rec.sql);
  if (!st) return st.take_error();
  if (auto b = bind_all(db, st->get(), rec.params); !b) return b;
  const int rc = sqlite3_step(st->get());
  // A statement that yields a row is refused. Inside sql_exec this rolls back the whole batch.
  if (rc == SQLITE_ROW) return fail("Execute returned results - did you mean to call query?");
  if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  return ok();
}

}  // namespace

namespace {

// The result's columns in the order row objects list their members: ascending
// byte order of the names; of two columns with one name the later one wins.
std::vector<std::pair<std::string, int>> member_columns(sqlite3_stmt* s) {
  // Because std::map sorts by name, a repeated name keeps the highest index.
  const int columns = sqlite3_column_count(s);
  std::map<std::string, int> by_name;
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(s, i);
    by_name[to_valid_utf8(name ? name : "")] = i;
  }
  return {by_name.begin(), by_name.end()};
}

}  // namespace

Result<std::string> sql_query_json(sqlite3* db, const std::string& sql, const json& params) {
  auto st = prepare_one(db, sql);
  if (!st) return st.take_error();
  sqlite3_stmt* s = st->get();
  if (auto b = bind_all(db, s, params); !b) return b.take_error();
  // Each member's text up to its value: "{"name": or ,"name":
  std::vector<std::pair<std::string, int>> members;
  for (const auto& [name, index] : member_columns(s)) {
    std::string head = members.empty() ? "{" : ",";
    append_json_string(head, name);
    head += ':';
    members.emplace_back(std::move(head), index);
  }
  std::string rows = "[";
  for (bool first = true;; first = false) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    if (!first) rows += ',';
    // With no columns, no head supplies the opening brace, so each row becomes {}.
    if (members.empty()) rows += '{';
    for (const auto& [head, index] : members) {
      rows += head;
      append_column(rows, s, index);
    }
    rows += '}';
  }
  rows += ']';
  return rows;
}

Result<std::string> sql_query_packed_json(sqlite3* db, const std::string& sql, const json& params) {
  auto st = prepare_one(db, sql);
  if (!st) return st.take_error();
  sqlite3_stmt* s = st->get();
  if (auto b = bind_all(db, s, params); !b) return b.take_error();
  const auto members = member_columns(s);
  std::string out = "{\"columns\":[";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, members[i].first);
  }
  out += "],\"values\":[";
  std::int64_t rows = 0;
  // Values are flat in row order, and `first` spans all rows. For 2 columns and 3 rows, `values`
  // holds 6 items and `rows` is 3. The increment runs only after a row, because DONE breaks first.
  for (bool first = true;; ++rows) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    for (const auto& [name, index] : members) {
      if (!first) out += ',';
      first = false;
      append_column(out, s, index);
    }
  }
  out += "],\"rows\":";
  out += std::to_string(rows);
  out += '}';
  return out;
}

Result<ordered_json> sql_query(sqlite3* db, const std::string& sql, const json& params) {
  auto text = sql_query_json(db, sql, params);
  if (!text) return text.take_error();
  // Parses the text back into ordered_json, which keeps the member order that the text has.
  return ordered_json::parse(*text);
}

Status sql_exec(sqlite3* db, const json& statements) {
  if (!statements.is_array()) return fail("db_exec: argument „statements” musi być tablicą");
  std::vector<StatementRecord> records;
  records.reserve(statements.size());
  // Decoding everything first means a malformed record anywhere runs no statement at all.
  for (const auto& rec : statements) {
    auto r = decode_record(rec);
    if (!r) return r.take_error();
    records.push_back(std::move(*r));
  }
  Transaction tx(db);
  if (auto b = tx.begin(); !b) return b;
  for (const auto& rec : records) {
    if (auto s = run_statement(db, rec); !s) {
      tx.rollback();
      // The failing SQL is appended after kSuffix so the caller sees which statement failed.
      return fail(s.error() + kSuffix + rec.sql);
    }
  }
  // A failed commit rolls back inside Transaction::commit and returns SQLite's message.
  return tx.commit();
}

Status sql_script(sqlite3* db, const std::string& script) {
  Transaction tx(db);
  if (auto b = tx.begin(); !b) return b;
  const char* next = script.c_str();
  const char* end = next + script.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // The error message needs the unread remainder as a string, because prepare_error takes the
    // query as a string.
    const std::string rest(next, end);
    if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &raw, &tail) != SQLITE_OK) {
      std::string text = prepare_error(db, rest);
      tx.rollback();
      return fail(text);
    }
    Statement st(raw);
    // SQLite reads no further than a NUL byte and stays there: the rest
    // would never run, so the script is refused instead of read for ever.
    if (!st && tail == next) {
      tx.rollback();
      return fail(kNulInScript);
    }
    // A null tail means the whole remainder was read.
    next = tail ? tail : end;
    if (!st) continue;  // only spaces or comments
    // Each statement is stepped once, so a statement that yields rows produces only its first one
    // here, and the rest are not read.
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      std::string text = sqlite3_errmsg(db);
      st.reset();
      tx.rollback();
      return fail(text);
    }
  }
  return tx.commit();
}

Result<std::string> query_single_text(sqlite3* db, const std::string& sql) {
  auto st = prepare_one(db, sql);
  if (!st) return st.take_error();
  const int rc = sqlite3_step(st->get());
  // An empty result, or a first column that is not TEXT (including NULL and numbers), is an error.
  // Callers that need a number must cast it to text in SQL, as schema_version does with `|| ''`.
  if (rc == SQLITE_DONE) return fail("Query returned no rows");
  if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
  if (sqlite3_column_type(st->get(), 0) != SQLITE_TEXT) {
    return fail("Invalid column type at index: 0, name: " +
                std::string(sqlite3_column_name(st->get(), 0)));
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st->get(), 0));
  // The column's bytes are passed through to_valid_utf8 before they are returned.
  return to_valid_utf8(std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st->get(), 0))));
}

}  // namespace kalamo
