// Secrets: their limits and service without a bus, then the commands against
// the real Secret Service of the private session the tests run in, and the
// host as a separate process in sessions where the store is out of reach.
#include "core/secrets.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/identity.h"
#include "platform/secret_service.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kValueTooLong = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
const std::string kNameTooLong = "Attribute 'user' is longer than platform limit of 513 chars";

TEST(SecretLimits, ValueIsMeasuredInUtf16AndNameInCharacters) {
  struct Case {
    const char* what;
    std::string name;
    std::string value;
    std::string error;  // empty: within the limits
  };
  const Case cases[] = {
      {"ASCII value at the limit", "k", repeat("a", 1280), ""},
      {"ASCII value over", "k", repeat("a", 1281), kValueTooLong},
      {"two-byte letters at the limit", "k", repeat("ż", 1280), ""},
      {"two-byte letters over", "k", repeat("ż", 1281), kValueTooLong},
      {"surrogate pairs at the limit", "k", repeat("😀", 639) + "ab", ""},
      {"surrogate pairs over", "k", repeat("😀", 640) + "a", kValueTooLong},
      {"empty value", "k", "", ""},
      {"name at the limit", repeat("n", 513), "v", ""},
      {"name over", repeat("n", 514), "v", kNameTooLong},
      {"name of Polish letters at the limit", repeat("ż", 513), "v", ""},
      {"name of Polish letters over", repeat("ż", 514), "v", kNameTooLong},
  };
  for (const auto& c : cases) {
    auto name = check_secret_name(c.name);
    auto value = check_secret_value(c.value);
    const std::string error = !name ? name.error() : !value ? value.error() : "";
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(SecretService, IsTheAppIdWithTestWhileTheDataFolderIsOverridden) {
  const std::string app = kAppId;
  struct Case {
    const char* data_dir;  // nullptr: not set
    std::string service;
  };
  const Case cases[] = {{nullptr, app}, {"", app}, {"/tmp/kalamo-dane", app + ".test"}, {nullptr, app}};
  for (const auto& c : cases) {
    if (c.data_dir) {
      setenv("KALAMO_DATA_DIR", c.data_dir, 1);
    } else {
      unsetenv("KALAMO_DATA_DIR");
    }
    EXPECT_EQ(secret_service_name(), c.service) << (c.data_dir ? c.data_dir : "(unset)");
  }
  unsetenv("KALAMO_DATA_DIR");
}

// The commands against the Secret Service of the session bus.
class SecretCommandsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    register_commands(host_, state_, secret_service(), testing::no_speech());
    // Tests run in parallel against one keyring: each uses its own names.
    name_ = std::string("test-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(getpid());
  }
  void TearDown() override {
    for (const bool overridden : {true, false}) {
      if (overridden)
        setenv("KALAMO_DATA_DIR", data().c_str(), 1);
      else
        unsetenv("KALAMO_DATA_DIR");
      (void)secret_delete(secret_service(), name_);
    }
    DataFolderTest::TearDown();
  }
  Result<ordered_json> call(const std::string& cmd, const json& args) { return host_.call(cmd, args); }
  Result<ordered_json> set(const std::string& value) { return call("secret_set", {{"name", name_}, {"value", value}}); }
  Result<ordered_json> get() { return call("secret_get", {{"name", name_}}); }
  Result<ordered_json> remove() { return call("secret_delete", {{"name", name_}}); }
  static std::string shown(const Result<ordered_json>& r) { return r.ok() ? r.value().dump() : "error: " + r.error(); }

  AppState state_;
  Dispatcher host_;
  std::string name_;
};

TEST_F(SecretCommandsTest, StoresReadsReplacesAndDeletes) {
  EXPECT_EQ(shown(get()), "null");
  const std::string values[] = {
      "sk-ant-api03-AbCdEf0123456789_-xyz", "zażółć gęślą jaźń 😀", std::string("przed\0po", 8), "", repeat("ż", 1280),
  };
  for (const auto& v : values) {
    ASSERT_EQ(shown(set(v)), "null");
    EXPECT_EQ(shown(get()), ordered_json(v).dump());
  }
  EXPECT_EQ(shown(remove()), "null");
  EXPECT_EQ(shown(get()), "null");
  EXPECT_EQ(shown(remove()), "null");
}

TEST_F(SecretCommandsTest, OverTheLimitsNothingChangesAndTheValueIsNotShown) {
  ASSERT_EQ(shown(set("stare")), "null");
  const std::string long_value = repeat("sekret", 427);  // 2562 bytes as UTF-16
  auto r = set(long_value);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kValueTooLong);
  EXPECT_EQ(shown(get()), "\"stare\"");

  const std::string long_name = repeat("n", 514);
  for (const char* cmd : {"secret_set", "secret_get", "secret_delete"}) {
    auto n = call(cmd, {{"name", long_name}, {"value", "v"}});
    ASSERT_FALSE(n.ok()) << cmd;
    EXPECT_EQ(n.error(), kNameTooLong) << cmd;
  }
}

TEST_F(SecretCommandsTest, TestRunsAndTheAuthorNeverSeeEachOthersSecrets) {
  ASSERT_EQ(shown(set("z testu")), "null");
  unsetenv("KALAMO_DATA_DIR");
  EXPECT_EQ(shown(get()), "null");
  ASSERT_EQ(shown(set("autora")), "null");
  EXPECT_EQ(shown(get()), "\"autora\"");
  setenv("KALAMO_DATA_DIR", data().c_str(), 1);
  EXPECT_EQ(shown(get()), "\"z testu\"");
  ASSERT_EQ(shown(remove()), "null");
  unsetenv("KALAMO_DATA_DIR");
  EXPECT_EQ(shown(get()), "\"autora\"");
}

TEST_F(SecretCommandsTest, StoredBytesThatAreNotTextAreReported) {
  ASSERT_TRUE(secret_service().set(secret_service_name(), name_, "\xff\xfe\x41").ok());
  auto r = get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Data is not UTF-8 encoded");
}

// The host as its own process, in a session set up by `script`, which runs
// "$HARNESS < $IN" wherever it wants the requests answered.
std::vector<std::string> answers_in_session(const TempDir& dir, const std::string& script,
                                            const std::vector<std::string>& requests) {
  std::ofstream(dir / "requests") << [&] {
    std::string all;
    for (const auto& r : requests) all += r + "\n";
    return all;
  }();
  fs::create_directories(dir.path() / "home");
  fs::create_directories(dir.path() / "run");
  fs::permissions(dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(dir / "script.sh") << script;
  const std::string command = "cd '" + dir.path().string() + "' && HOME='" + dir / "home" + "' XDG_DATA_HOME='" + dir / "home/.local/share" +
                              "' XDG_CONFIG_HOME='" + dir / "home/.config" + "' XDG_CACHE_HOME='" + dir / "home/.cache" +
                              "' XDG_RUNTIME_DIR='" + dir / "run" + "' KALAMO_DATA_DIR='" +
                              dir / "data" + "' HARNESS='" + KALAMO_HARNESS +
                              "' IN=requests sh script.sh > answers 2> log";
  EXPECT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir / "log").rdbuf();
  std::vector<std::string> out;
  std::ifstream in(dir / "answers");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("{\"id\"", 0) == 0) out.push_back(line);
  return out;
}

const std::string kBusWithoutServices =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
)";

TEST(SecretStoreOutOfReach, EveryCommandSaysSo) {
  const std::vector<std::string> requests = {
      R"({"id":1,"cmd":"secret_set","args":{"name":"klucz","value":"tajne-wartosc-1"}})",
      R"({"id":2,"cmd":"secret_get","args":{"name":"klucz"}})",
      R"({"id":3,"cmd":"secret_delete","args":{"name":"klucz"}})",
  };
  const std::string unreachable = R"({"id":%d,"err":"Couldn't access platform secure storage: %s"})";
  auto expect = [&](int id, const std::string& detail) {
    std::string line = unreachable;
    line.replace(line.find("%d"), 2, std::to_string(id));
    line.replace(line.find("%s"), 2, detail);
    return line;
  };
  {
    TempDir dir;
    const std::string detail = "Could not connect: No such file or directory";
    EXPECT_EQ(answers_in_session(dir, "DBUS_SESSION_BUS_ADDRESS=unix:path=/nie/ma/magistrali \"$HARNESS\" < \"$IN\"\n",
                                 requests),
              (std::vector<std::string>{expect(1, detail), expect(2, detail), expect(3, detail)}))
        << "no session bus";
  }
  {
    TempDir dir;
    std::ofstream(dir / "bus.conf") << kBusWithoutServices;
    const std::string detail = "The name org.freedesktop.secrets was not provided by any .service files";
    EXPECT_EQ(answers_in_session(dir, "dbus-run-session --config-file=bus.conf -- \"$HARNESS\" < \"$IN\"\n", requests),
              (std::vector<std::string>{expect(1, detail), expect(2, detail), expect(3, detail)}))
        << "no Secret Service";
  }
  {
    // A keyring that holds the secret, then gets locked and cannot be
    // unlocked (no one to ask for the password).
    TempDir dir;
    const std::string script = R"(dbus-run-session -- sh -c '
      echo -n haslo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      echo "{\"id\":0,\"cmd\":\"secret_set\",\"args\":{\"name\":\"klucz\",\"value\":\"tajne-wartosc-0\"}}" | "$HARNESS"
      gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.Lock "[\"/org/freedesktop/secrets/aliases/default\"]" >/dev/null
      "$HARNESS" < "$IN"'
)";
    EXPECT_EQ(answers_in_session(dir, script, requests),
              (std::vector<std::string>{
                  R"({"id":0,"ok":null})", expect(1, "Cannot create an item in a locked collection"),
                  expect(2, "Cannot get secret of a locked object"), expect(3, "Cannot delete a locked item")}))
        << "locked collection";
  }
}

}  // namespace
}  // namespace kalamo::testing
