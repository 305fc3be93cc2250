/*
 * Checks the command dispatcher that register_commands fills: the full set of command names, the
 * error texts given when a command name or an argument fails to decode, that malformed request
 * text gets an error reply and the host keeps going, and that the SQL and backup commands refuse
 * to run until a project is open. Each test starts from a fresh Dispatcher and AppState on the
 * temporary data folder that DataFolderTest provides. Commands are reached three ways: with JSON
 * arguments through call, as request text through call_text, or as a reply through call_json.
 */
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include "core/commands.h"
#include "core/secret_store.h"
#include "test_support.h"

namespace kalamo {
namespace {

// A secret store whose every operation fails with "x", so the secret commands can be registered
// with no real store behind them.
class NoSecrets final : public SecretStore {
 public:
  Status set(const std::string&, const std::string&, const std::string&) override { return fail("x"); }
  Result<std::optional<std::string>> get(const std::string&, const std::string&) override { return fail("x"); }
  Status remove(const std::string&, const std::string&) override { return fail("x"); }
};

class DispatcherTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    register_commands(d_, state_, secrets_, testing::no_speech());
  }
  // Turns a call's result into its error text, or "no error" on success, so that each expectation
  // compares a single string.
  std::string err(const std::string& cmd, const json& args) {
    auto r = d_.call(cmd, args);
    return r ? "no error" : r.error();
  }
  NoSecrets secrets_;
  AppState state_;
  Dispatcher d_;
};

TEST_F(DispatcherTest, AllCommandsAreRegistered) {
  const std::vector<std::string> expected = {
      "backup_now",      "close_project",      "data_folder",    "db_exec",          "db_query",
      "db_script",       "discard_project",    "emergency_backup",
      "file_stream_abort", "file_stream_append", "file_stream_append_rows", "file_stream_commit", "file_stream_open",
      "import_project_file", "list_backups",
      "list_projects",   "new_project_path",   "open_new_hidden_project", "open_project", "publish_project",
      "read_manuskript", "read_style_library", "remove_project", "restore_backup",
      "secret_delete",   "secret_get",         "secret_set",     "speak",            "write_binary_file",
      "write_style_library", "write_text_file"};
  // The comparison is ordered, so names() must return exactly this alphabetical list; a new
  // command has to be added here in its place.
  EXPECT_EQ(d_.names(), expected);
}

TEST_F(DispatcherTest, DecodingFailuresNameCommandAndArgument) {
  EXPECT_EQ(err("nope", json::object()), "Nieznane polecenie: „nope”");
  EXPECT_EQ(err("open_project", json::object()), "open_project: brak argumentu „path”");
  EXPECT_EQ(err("open_project", {{"path", 5}}), "open_project: argument „path” musi być tekstem");
  EXPECT_EQ(err("db_exec", {{"statements", "x"}}), "db_exec: argument „statements” musi być tablicą");
  EXPECT_EQ(err("db_query", {{"sql", "SELECT 1"}, {"params", 1}}), "db_query: argument „params” musi być tablicą");
  // 256 is one past the byte range, so the whole array is refused even though 1 is a valid byte.
  EXPECT_EQ(err("write_binary_file", {{"path", "/tmp/x"}, {"content", {1, 256}}}),
            "write_binary_file: argument „content” musi być tablicą liczb 0–255");
  // Each text breaks base64 in a different way: a length that is not a multiple of four, a
  // character outside the alphabet, padding before the end, too much padding, and a trailing
  // newline.
  for (const char* text : {"A", "AAA", "A*AA", "AA=A", "A===", "AAAA\n"}) {
    EXPECT_EQ(err("write_binary_file", {{"path", "/tmp/x"}, {"content", text}}),
              "write_binary_file: argument „content” musi być tekstem base64")
        << text;
  }
  // An array at the top level is refused before any single argument is looked at.
  EXPECT_EQ(err("list_projects", json::array()), "list_projects: argumenty muszą być obiektem JSON");
}

TEST_F(DispatcherTest, BadRequestTextsKeepTheHostUp) {
  // Empty text, cut-off JSON, JSON that is not an object, a missing "cmd", a "cmd" that is not a
  // string, and a bare string must each come back as an error.
  for (const char* request : {"", "{", "[]", "{\"args\":{}}", "{\"cmd\":7}", "\"x\""}) {
    EXPECT_FALSE(d_.call_text(request).ok()) << request;
  }
  // 8 << 20 is 8388608 bytes; an unrelated argument this large must not change the reported error,
  // so the bad "path" is still the one named.
  const std::string huge(8 << 20, 'a');
  EXPECT_EQ(err("open_project", {{"path", 1}, {"junk", huge}}), "open_project: argument „path” musi być tekstem");
  // A well-formed request after all the bad ones still succeeds.
  EXPECT_TRUE(d_.call_text(R"({"cmd":"list_projects","args":{}})").ok());
}

TEST_F(DispatcherTest, SqlCommandsNeedAnOpenProject) {
  EXPECT_EQ(err("db_query", {{"sql", "SELECT 1"}}), kNoProjectOpen);
  EXPECT_EQ(err("db_exec", {{"statements", json::array()}}), kNoProjectOpen);
  EXPECT_EQ(err("db_script", {{"script", "CREATE TABLE x (a)"}}), kNoProjectOpen);
  EXPECT_EQ(err("backup_now", {{"reason", "recznie"}}), kNoProjectOpen);
  EXPECT_EQ(err("emergency_backup", json::object()), kNoProjectOpen);
  // A refused backup must not create the copy folder under the data folder.
  EXPECT_FALSE(std::filesystem::exists(data() / "kopie"));
}

TEST_F(DispatcherTest, QueryWithoutParamsDefaultsToNone) {
  ASSERT_TRUE(d_.call("open_project", {{"path", tmp_ / "a.kalamo"}}).ok());
  auto rows = d_.call("db_query", {{"sql", "SELECT 1 AS one"}});
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(encode_json(*rows), R"([{"one":1}])");
  // Transports get the same answer as text, whether the command writes text or JSON.
  EXPECT_EQ(d_.call_text(R"({"cmd":"db_query","args":{"sql":"SELECT 2.0 AS b, 'ż' AS a"}})").value(),
            R"([{"a":"ż","b":2.0}])");
  // close_project returns no value, and call_text renders that as the text "null".
  EXPECT_EQ(d_.call_text(R"({"cmd":"close_project","args":{}})").value(), "null");
  // After the close, call_json carries the refusal as an "err" member holding the same
  // kNoProjectOpen text.
  EXPECT_EQ(reply_members(d_.call_json("db_query", {{"sql", "SELECT 1"}})),
            R"("err":")" + std::string(kNoProjectOpen) + "\"");
}

}  // namespace
}  // namespace kalamo
