// Rows of a table written as the web view's JSON.stringify would write them.
// (The user interface's tests compare whole exports with JSON.stringify
// itself; these pin the pieces and the paging.)
#include "core/json_rows.h"

#include <cmath>
#include <limits>

#include "core/sqlite_db.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

TEST(JsonRowsTest, NumbersAreWrittenAsTheWebViewWritesThem) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-12.5, "-12.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {9007199254740993.0, "9007199254740992"},
      {1767225600000, "1767225600000"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    append_js_number(out, value);
    EXPECT_EQ(out, text) << value;
  }
}

TEST(JsonRowsTest, StoredJsonIsNestedOnlyWhenItIsAnObjectOrAnArray) {
  const std::pair<const char*, const char*> nested[] = {
      {R"({"a":1})", "{\n    \"a\": 1\n  }"},
      {" [1.0,[],{}]\n", "[\n    1,\n    [],\n    {}\n  ]"},
      {R"({"b":1,"2":2,"a":3,"1":4,"b":5})", "{\n    \"1\": 4,\n    \"2\": 2,\n    \"b\": 5,\n    \"a\": 3\n  }"},
      {R"(["\u00e9\/\ud800\ud83d\ude00"])", "[\n    \"é/\\ud800😀\"\n  ]"},
  };
  for (const auto& [text, expected] : nested) {
    std::string out;
    ASSERT_TRUE(append_nested_json(out, text, 1)) << text;
    EXPECT_EQ(out, expected) << text;
  }
  for (const char* text : {"null", "5", "\"a\"", "{", "[1,]", "{\"a\":01}", "[\"\t\"]", "{} x", ""}) {
    std::string out = "x";
    EXPECT_FALSE(append_nested_json(out, text, 1)) << text;
    EXPECT_EQ(out, "x");
  }
}

class JsonRowsTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = tmp_ / "t.kalamo";
    run_sql(path_, R"(CREATE TABLE t (id TEXT, doc TEXT, n REAL);
      INSERT INTO t VALUES ('a', '{"x":[1]}', 0.5), ('b', 'null', NULL), ('c', '[]', 2.0);
      DELETE FROM t WHERE id = 'b';
      INSERT INTO t VALUES ('d', 'tekst', -1);)");
    auto db = open_read_only(path_);
    ASSERT_TRUE(db.ok()) << db.error();
    db_ = std::move(*db);
  }
  TempDir tmp_;
  std::string path_;
  Connection db_;
};

TEST_F(JsonRowsTableTest, RowsGoOnAfterTheLastOneWritten) {
  std::string all;
  auto whole = append_table_rows(db_.get(), "t", std::nullopt, {"doc"}, false, 1, 1 << 20, all);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->rows, 3);
  EXPECT_TRUE(whole->done);
  EXPECT_EQ(all,
            "\n    {\n      \"doc\": {\n        \"x\": [\n          1\n        ]\n      },\n      \"id\": \"a\",\n"
            "      \"n\": 0.5\n    },\n    {\n      \"doc\": [],\n      \"id\": \"c\",\n      \"n\": 2\n    },\n"
            "    {\n      \"doc\": \"tekst\",\n      \"id\": \"d\",\n      \"n\": -1\n    }");

  // A budget of one byte writes a row a call; together the calls give the same text.
  std::string paged;
  std::optional<std::int64_t> after;
  std::vector<std::int64_t> lasts;
  for (bool continued = false;; continued = true) {
    auto page = append_table_rows(db_.get(), "t", after, {"doc"}, continued, 1, 1, paged);
    ASSERT_TRUE(page.ok()) << page.error();
    if (page->rows == 0) {
      EXPECT_TRUE(page->done);
      break;
    }
    lasts.push_back(*page->last);
    after = page->last;
  }
  EXPECT_EQ(lasts, (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_EQ(paged, all);
}

TEST_F(JsonRowsTableTest, AMissingTableIsTheEnginesError) {
  std::string out;
  auto r = append_table_rows(db_.get(), "nie ma", std::nullopt, {}, false, 1, 1 << 20, out);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no such table: nie ma");
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace kalamo::testing
