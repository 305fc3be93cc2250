/*
 * Exercises the bridge that runs SQLite statements on a connection and returns JSON. sql_query
 * gives an array of row objects, and sql_query_packed_json gives one object with column names,
 * row-major values and a row count. sql_exec runs an all-or-nothing batch of statement records,
 * sql_script runs an all-or-nothing text script, and query_single_text reads one text value. Each
 * test starts from a fresh file in a temp folder holding table t, whose UNIQUE column v supplies
 * the constraint failures.
 */
#include "core/sql_bridge.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kalamo {
namespace {

using testing::TempDir;

class SqlBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_connection(dir_ / "p.kalamo");
    ASSERT_TRUE(opened.ok()) << opened.error();
    db_ = std::move(*opened);
    ASSERT_TRUE(sql_script(db(), "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL UNIQUE, r REAL, b BLOB)").ok());
  }
  // db_ owns the connection for the fixture's lifetime, and db() hands out its raw handle to the
  // bridge calls.
  sqlite3* db() { return db_.get(); }
  // Both helpers fold success and failure into one string, so each check is a single comparison.
  std::string rows(const std::string& sql, const json& params = json::array()) {
    auto r = sql_query(db(), sql, params);
    return r ? r->dump() : "error: " + r.error();
  }
  std::string error_of(const std::string& sql, const json& params = json::array()) {
    auto r = sql_query(db(), sql, params);
    return r ? "no error" : r.error();
  }

  TempDir dir_;
  Connection db_;
};

TEST_F(SqlBridgeTest, RowMembersFollowColumnNamesInByteOrderAndLaterDuplicatesWin) {
  // Members come out sorted by bytes: Z (0x5A) comes before a (0x61), and ż, whose UTF-8 bytes are
  // above 0x7F, comes last. Of two columns named x, the later value, 2, is kept.
  EXPECT_EQ(rows("SELECT 1 AS b, 2 AS a"), R"([{"a":2,"b":1}])");
  EXPECT_EQ(rows("SELECT 1 AS x, 2 AS x"), R"([{"x":2}])");
  EXPECT_EQ(rows("SELECT 1 AS Z, 2 AS a, 3 AS \"ż\""), R"([{"Z":1,"a":2,"ż":3}])");
}

TEST_F(SqlBridgeTest, ValuesMapToJson) {
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT NULL AS v", R"([{"v":null}])"},
      {"SELECT 42 AS v", R"([{"v":42}])"},
      {"SELECT 9223372036854775807 AS v", R"([{"v":9223372036854775807}])"},
      {"SELECT 2.0 AS v", R"([{"v":2.0}])"},
      {"SELECT 1e999 AS v", R"([{"v":null}])"},
      {"SELECT -1e999 AS v", R"([{"v":null}])"},
      {"SELECT x'00ff' AS v", R"([{"v":null}])"},
      {"SELECT 'zażółć' AS v", R"([{"v":"zażółć"}])"},
      {"SELECT CAST(x'61ff62' AS TEXT) AS v", "[{\"v\":\"a\xEF\xBF\xBD" "b\"}]"},
  };
  // Values JSON cannot carry, namely the infinities from 1e999 overflowing and blobs, become null.
  // A real keeps its .0. The invalid byte 0xff in text is replaced by U+FFFD, bytes EF BF BD, and
  // the literal is split after it so that b is not read as another hex digit.
  for (const auto& c : cases) EXPECT_EQ(rows(c.sql), c.expected) << c.sql;
}

TEST_F(SqlBridgeTest, PackedRowsNameColumnsOnceInMemberOrderAndListValuesRowAfterRow) {
  const auto packed = [&](const std::string& sql) {
    auto r = sql_query_packed_json(db(), sql, json::array());
    return r ? *r : "error: " + r.error();
  };
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT 1 AS b, NULL AS a UNION ALL SELECT 'ż', x'00ff'",
       R"({"columns":["a","b"],"values":[null,1,null,"ż"],"rows":2})"},
      {"SELECT 1 AS x, 2 AS x", R"({"columns":["x"],"values":[2],"rows":1})"},
      {"SELECT 2.0 AS v, 1e999 AS w", R"({"columns":["v","w"],"values":[2.0,null],"rows":1})"},
      {"SELECT 1 AS v WHERE 0", R"({"columns":["v"],"values":[],"rows":0})"},
      {"PRAGMA user_version = 3", R"({"columns":[],"values":[],"rows":0})"},
  };
  // Columns are listed once, in the same sorted order, and values row after row: row one gives
  // null (a) and 1 (b), and row two gives the blob as null and ż. An empty result keeps its column
  // names, and a statement without result columns gives none.
  for (const auto& c : cases) EXPECT_EQ(packed(c.sql), c.expected) << c.sql;
  EXPECT_EQ(packed("SELECT * FROM missing"), "error: no such table: missing");
}

TEST_F(SqlBridgeTest, ParametersBindByJsonType) {
  struct Case {
    json value;
    const char* type;
    const char* shown;
  } cases[] = {
      {nullptr, "null", "null"},
      {true, "integer", "1"},
      {false, "integer", "0"},
      {-7, "integer", "-7"},
      {json(9223372036854775807ULL), "integer", "9223372036854775807"},
      {json(18446744073709551615ULL), "real", "1.8446744073709552e+19"},
      {2.5, "real", "2.5"},
      {"tekst", "text", "\"tekst\""},
      {json::array({1, "a"}), "text", R"("[1,\"a\"]")"},
      {json::object({{"k", 1}}), "text", R"("{\"k\":1}")"},
  };
  // ?1 appears twice but binds one value. Booleans bind as 1 or 0. 2^63 − 1 still fits an integer,
  // while 2^64 − 1 does not and binds as a real. Arrays and objects bind as their JSON text.
  for (const auto& c : cases) {
    auto r = sql_query(db(), "SELECT typeof(?1) AS t, ?1 AS v", json::array({c.value}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)[0]["t"], c.type) << c.value.dump();
    EXPECT_EQ((*r)[0]["v"].dump(), c.shown) << c.value.dump();
  }
}

TEST_F(SqlBridgeTest, LayerErrorTexts) {
  // Anything after the first statement other than comments and whitespace counts as a second
  // statement, even unparsable text.
  EXPECT_EQ(error_of("SELECT 1; SELECT 2"), "Multiple statements provided");
  EXPECT_EQ(error_of("SELECT 1; garbage"), "Multiple statements provided");
  EXPECT_EQ(rows("SELECT 1 AS v; -- a comment"), R"([{"v":1}])");
  EXPECT_EQ(rows("SELECT 1 AS v;  /* c */  "), R"([{"v":1}])");

  const std::string two = "SELECT ? AS a, ? AS b";
  // Too few and too many parameters are both refused, with the counts in the message.
  EXPECT_EQ(error_of(two, {1}), "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(error_of(two, {1, 2, 3}), "Wrong number of parameters passed to query. Got 3, needed 2");
  EXPECT_EQ(error_of(two, {1, 2, 3, 4, 5}), "Wrong number of parameters passed to query. Got 3, needed 2");

  // Prepare errors name the SQL and the position of the fault: nope starts at offset 7 in SELECT
  // nope FROM t.
  EXPECT_EQ(error_of("SELECT nope FROM t"), "no such column: nope in SELECT nope FROM t at offset 7");
}

TEST_F(SqlBridgeTest, QueryRunsWritesAtOnceOutsideATransaction) {
  // The insert is stored at once and is visible to the next query, and a write yields an empty
  // array.
  EXPECT_EQ(rows("INSERT INTO t (v) VALUES ('a')"), "[]");
  EXPECT_EQ(rows("SELECT v FROM t"), R"([{"v":"a"}])");
  EXPECT_EQ(rows("PRAGMA user_version"), R"([{"user_version":0}])");
}

TEST_F(SqlBridgeTest, ExecIsAllOrNothingAndNamesTheFailingStatement) {
  const json batch = json::array({
      {{"sql", "INSERT INTO t (v) VALUES (?)"}, {"params", {"a"}}},
      {{"sql", "INSERT INTO t (v) VALUES (?)"}, {"params", {"b"}}},
      {{"sql", "INSERT INTO t (v) VALUES (?)"}, {"params", {"a"}}},
      {{"sql", "INSERT INTO t (v) VALUES (?)"}, {"params", {"c"}}},
      {{"sql", "INSERT INTO t (v) VALUES (?)"}, {"params", {"d"}}},
  });
  // The third record repeats a, so the first two inserts are undone too and the count stays 0. The
  // error adds the failing statement after the dash.
  auto s = sql_exec(db(), batch);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "UNIQUE constraint failed: t.v — w zapytaniu: INSERT INTO t (v) VALUES (?)");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), R"([{"n":0}])");

  auto select = sql_exec(db(), json::array({{{"sql", "SELECT 1"}}}));
  // A statement that returns rows is refused in a batch.
  EXPECT_EQ(select.error(), "Execute returned results - did you mean to call query? — w zapytaniu: SELECT 1");

  // The connection is usable after a failure; both short forms of a record work.
  ASSERT_TRUE(sql_exec(db(), json::array({json::array({"INSERT INTO t (v) VALUES ('x')"}),
                                          json::array({"INSERT INTO t (v) VALUES (?)", {"y"}}),
                                          {{"sql", "UPDATE t SET r = 1.5"}, {"extra", true}}}))
                  .ok());
  // Records may be [sql], [sql, params] or an object whose extra keys are ignored. The update
  // touches both rows.
  EXPECT_EQ(rows("SELECT v, r FROM t ORDER BY v"), R"([{"r":1.5,"v":"x"},{"r":1.5,"v":"y"}])");
  // An empty batch succeeds.
  EXPECT_TRUE(sql_exec(db(), json::array()).ok());
}

TEST_F(SqlBridgeTest, ScriptIsAllOrNothing) {
  auto s = sql_script(db(), "INSERT INTO t (v) VALUES ('a'); CREATE TABLE u (x); INSERT INTO t (v) VALUES ('a');");
  // The duplicate insert undoes both the first insert and the CREATE TABLE.
  EXPECT_EQ(s.error(), "UNIQUE constraint failed: t.v");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), R"([{"n":0}])");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM sqlite_master WHERE name = 'u'"), R"([{"n":0}])");

  // A script that opens its own transaction fails and leaves no row.
  EXPECT_FALSE(sql_script(db(), "BEGIN; INSERT INTO t (v) VALUES ('a'); COMMIT;").ok());
  EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), R"([{"n":0}])");

  ASSERT_TRUE(sql_script(db(), "-- start\nCREATE TABLE u (x); INSERT INTO u VALUES (1); PRAGMA user_version = 3; /* end */").ok());
  EXPECT_EQ(rows("PRAGMA user_version"), R"([{"user_version":3}])");
}

// SQLite stops reading at a NUL; a script holding one once kept the host
// preparing the same empty remainder for ever.
TEST_F(SqlBridgeTest, ScriptWithANulByteIsRefusedWhole) {
  // Each string is built with an explicit length so that the NUL survives. The cases put it in the
  // middle, alone and at the end, and the unchanged count shows that nothing before the NUL ran
  // either.
  for (const std::string script : {std::string("INSERT INTO t (v) VALUES ('a');\0 DELETE FROM t;", 47),
                                   std::string("\0", 1), std::string("INSERT INTO t (v) VALUES ('b')\0", 31)}) {
    auto s = sql_script(db(), script);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "Skrypt SQL zawiera znak NUL, więc nie został wykonany");
    EXPECT_EQ(rows("SELECT count(*) AS n FROM t"), R"([{"n":0}])");
  }
}

TEST_F(SqlBridgeTest, SingleTextReadReportsMissingRows) {
  // A missing row is an error rather than an empty string, and an integer column is refused too.
  EXPECT_EQ(query_single_text(db(), "SELECT v FROM t").error(), "Query returned no rows");
  ASSERT_TRUE(sql_exec(db(), json::array({json::array({"INSERT INTO t (v) VALUES ('tytuł')"})})).ok());
  EXPECT_EQ(*query_single_text(db(), "SELECT v FROM t"), "tytuł");
  EXPECT_FALSE(query_single_text(db(), "SELECT id FROM t").ok());
}

}  // namespace
}  // namespace kalamo
