// The speak command over a recording engine, and the real speech-dispatcher
// with a private configuration: a generic output module that writes each
// utterance's language, voice, rate and text to a file instead of playing it.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/commands.h"
#include "core/fake_speech.h"
#include "platform/secret_service.h"
#include "platform/speech_dispatcher.h"
#include "test_support.h"

namespace kalamo {
namespace {

namespace fs = std::filesystem;

// The expected values follow (rate − 1) × 100 held within −100..100: 1.25 gives 25 and 0.8 gives
// −20, while 3.0 would give 200 and is held at 100, and −1.0 would give −200 and is held at −100.
TEST(EngineRate, MapsTheAuthorsRatesOntoTheEnginesScale) {
  const std::vector<std::pair<double, int>> cases = {
      {0.8, -20}, {1.0, 0}, {1.25, 25}, {0.0, -100}, {3.0, 100}, {-1.0, -100}};
  for (auto [rate, expected] : cases) EXPECT_EQ(engine_rate(rate), expected) << rate;
}

// Each test gets a fresh data folder from the base SetUp, a fake engine whose events are collected
// in events_, and a dispatcher with the commands registered against that engine and state.
class SpeakCommandTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    speech_.set_listener([this](const SpeechEvent& e) { events_.push_back(e); });
    register_commands(d_, state_, secret_service(), speech_);
  }
  // Always sends all four arguments, because the command reports a missing voice or stop as an
  // error.
  Result<ordered_json> speak(const std::string& text, const std::string& voice = "", double rate = 1,
                             bool stop = false) {
    return d_.call("speak", {{"text", text}, {"voice", voice}, {"rate", rate}, {"stop", stop}});
  }
  // Ewa is the first voice counted as Polish. Jan's plain "pl" also counts and Kal's "en-US" does
  // not, as the empty-text listing below shows.
  FakeSpeech speech_{std::vector<SpeechVoice>{{"Ewa", "pl-PL"}, {"Kal", "en-US"}, {"Jan", "pl"}}};
  std::vector<SpeechEvent> events_;
  AppState state_;
  Dispatcher d_;
};

// An empty text lists the Polish voices in engine order instead of speaking, so nothing reaches
// the fake's said() log.
TEST_F(SpeakCommandTest, EmptyTextAnswersOnlyThePolishVoices) {
  auto r = speak("");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(encode_json(*r), R"({"voices":[{"name":"Ewa","language":"pl-PL"},{"name":"Jan","language":"pl"}]})");
  EXPECT_TRUE(speech_.said().empty());
}

// A Polish voice is used as asked. An empty name, the non-Polish Kal and the unknown Zofia all
// fall back to Ewa. Utterance numbers start at 1 and go up by one per call, and the rate reaches
// the engine unchanged.
TEST_F(SpeakCommandTest, QueuesWithTheChosenVoiceOrTheFirstPolishOne) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Jan", "Jan"}, {"", "Ewa"}, {"Kal", "Ewa"}, {"Zofia", "Ewa"}};
  std::int64_t expected = 1;
  for (const auto& [asked, used] : cases) {
    auto r = speak("Ala ma kota.", asked, 1.25);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(encode_json(*r), "{\"utterance\":" + std::to_string(expected++) + "}");
    EXPECT_EQ(speech_.said().back().voice, used) << asked;
    EXPECT_EQ(speech_.said().back().rate, 1.25);
  }
  // Utterances end in order and the page hears of each.
  speech_.finish_next();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].utterance, 1);
  EXPECT_EQ(events_[0].kind, SpeechEventKind::End);
}

TEST_F(SpeakCommandTest, StopCancelsEverythingQueuedAndIgnoresTheRest) {
  ASSERT_TRUE(speak("Pierwsze.").ok());
  ASSERT_TRUE(speak("Drugie.").ok());
  // Stop needs no text, voice or rate. It answers an empty object, and each of the two queued
  // utterances yields a Cancel event.
  auto r = d_.call("speak", {{"stop", true}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(encode_json(*r), "{}");
  EXPECT_EQ(speech_.queued(), 0u);
  ASSERT_EQ(events_.size(), 2u);
  for (const auto& e : events_) EXPECT_EQ(e.kind, SpeechEventKind::Cancel);
}

TEST_F(SpeakCommandTest, ArgumentsAreChecked) {
  auto err = [&](const json& args) {
    auto r = d_.call("speak", args);
    return r ? std::string("no error") : r.error();
  };
  // With voice, rate and stop all absent, only stop is reported. The next two cases show that
  // rate's type is checked while voice is present, and that voice's presence is checked while rate
  // is valid.
  EXPECT_EQ(err({{"text", "x"}}), "speak: brak argumentu „stop”");
  EXPECT_EQ(err({{"text", "x"}, {"voice", ""}, {"rate", "szybko"}, {"stop", false}}),
            "speak: argument „rate” musi być liczbą");
  EXPECT_EQ(err({{"text", "x"}, {"rate", 1}, {"stop", false}}), "speak: brak argumentu „voice”");
  // None of the failed calls queues anything.
  EXPECT_TRUE(speech_.said().empty());
}

TEST(SpeakWithoutEngine, FailsWithTheInstallHintButStopsQuietly) {
  // none is built with no voices and false, and behaves as if no engine were installed. no_polish
  // has an engine but only an English voice.
  FakeSpeech none({}, false);
  FakeSpeech no_polish(std::vector<SpeechVoice>{{"Kal", "en-US"}});
  AppState state;
  Dispatcher d;
  register_commands(d, state, secret_service(), none);
  const json say = {{"text", "Tekst."}, {"voice", ""}, {"rate", 1}, {"stop", false}};
  // The voice listing (empty text, so no voice or rate is needed) and a real utterance both fail
  // with the install hint.
  for (const json& args : {json{{"text", ""}, {"stop", false}}, say}) {
    auto r = d.call("speak", args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kNoSpeechEngine);
  }
  // Stopping with no engine still succeeds.
  EXPECT_TRUE(d.call("speak", {{"stop", true}}).ok());

  // With an engine but no Polish voice, the listing succeeds with an empty array and only speaking
  // fails, with a different message.
  Dispatcher d2;
  register_commands(d2, state, secret_service(), no_polish);
  EXPECT_EQ(encode_json(*d2.call("speak", {{"text", ""}, {"stop", false}})), R"({"voices":[]})");
  EXPECT_EQ(d2.call("speak", say).error(), kNoPolishVoice);
}

// ---- The real daemon ----

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The previous value, or nullopt when the variable was unset, is saved before overwriting.
  // Setting one name twice saves two entries, and the destructor's reverse walk restores the true
  // original last.
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A home, runtime folder and speech-dispatcher configuration of the test's
// own; the daemon the engine starts is ended with the test.
class SpeechDispatcherTest : public ::testing::Test {
 protected:
  // Builds an isolated tree under the temp folder: config/speech-dispatcher with its modules
  // folder, home, log and run. The runtime folder is made owner-only, the mode XDG_RUNTIME_DIR is
  // expected to have.
  void configure(const std::string& default_module) {
    const fs::path root = tmp_.path();
    const fs::path config = root / "config" / "speech-dispatcher";
    fs::create_directories(config / "modules");
    fs::create_directories(root / "home");
    fs::create_directories(root / "log");
    fs::create_directories(run_dir());
    fs::permissions(run_dir(), fs::perms::owner_all, fs::perm_options::replace);
    // No sound card in a test: the audio library plays into nothing.
    testing::write_bytes(root / "home" / ".libao", "default_driver=null\n");
    // Two modules are declared: the file-writing one from the private modules folder, and
    // espeak-ng from the system configuration. default_module picks which one speaks. The log goes
    // where daemon_log() reads it for failure messages.
    testing::write_bytes(config / "speechd.conf",
                         "LogLevel 4\n"
                         "LogDir \"" + (root / "log").string() + "\"\n"
                         "Timeout 5\n"
                         "AudioOutputMethod \"libao\"\n"
                         "AddModule \"zapis\" \"sd_generic\" \"zapis.conf\"\n"
                         "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"/etc/speech-dispatcher/modules/espeak-ng.conf\"\n"
                         "DefaultModule \"" + default_module + "\"\n");
    // Each utterance becomes a line language|voice|rate|text; a text with
    // "czekaj" keeps the module busy far longer than any test waits.
    testing::write_bytes(config / "modules" / "zapis.conf",
                         "GenericExecuteSynth \"printf '%s|%s|%s|%s\\\\n' '$LANGUAGE' '$VOICE' '$RATE' '$DATA' >> " +
                             spoken().string() + "; case '$DATA' in *czekaj*) sleep 600;; esac\"\n"
                             "AddVoice \"pl\" \"FEMALE1\" \"polska\"\n"
                             "AddVoice \"pl\" \"MALE1\" \"polski\"\n"
                             "AddVoice \"en\" \"MALE1\" \"angielski\"\n"
                             "GenericLanguage \"pl\" \"pl\" \"utf-8\"\n"
                             "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
    // These must be set before engine() first builds the engine, so that the daemon it starts
    // finds this configuration and socket.
    env_.set("HOME", (root / "home").string());
    env_.set("XDG_RUNTIME_DIR", run_dir().string());
    env_.set("XDG_CONFIG_HOME", (root / "config").string());
    env_.set("XDG_CACHE_HOME", (root / "home" / ".cache").string());
    env_.set("XDG_DATA_HOME", (root / "home" / ".local" / "share").string());
    env_.set("SPEECHD_ADDRESS", "unix_socket:" + (run_dir() / "speech-dispatcher" / "speechd.sock").string());
  }

  // The engine is dropped first, so its connection closes before the daemon is signalled. A
  // missing pid file reads as "", which atoi turns into 0. The n > 0 guard then skips kill, which
  // with 0 would signal the whole process group.
  void TearDown() override {
    engine_.reset();
    // The daemon would end by itself a few seconds after the last client;
    // the test's own one is ended now.
    const std::string pid = testing::read_bytes(run_dir() / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    if (const int n = std::atoi(pid.c_str()); n > 0) kill(n, SIGTERM);
  }

  fs::path run_dir() const { return tmp_.path() / "run"; }
  fs::path spoken() const { return tmp_.path() / "spoken.txt"; }
  std::string daemon_log() const { return testing::read_bytes(tmp_.path() / "log" / "speech-dispatcher.log"); }

  // Built on first use rather than with the fixture, so the environment from configure() is
  // already in place. Its events are appended to events_.
  SpeechDispatcher& engine() {
    if (!engine_) {
      engine_ = std::make_unique<SpeechDispatcher>();
      engine_->set_listener([this](const SpeechEvent& e) { events_.push_back(e); });
    }
    return *engine_;
  }

  // Runs the main loop, which brings the engine's events, until `done`.
  template <class Done>
  bool wait_until(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  bool has_event(std::int64_t utterance, SpeechEventKind kind) const {
    for (const auto& e : events_)
      if (e.utterance == utterance && e.kind == kind) return true;
    return false;
  }

  // The voices once the daemon has started.
  std::vector<SpeechVoice> started_voices() {
    auto first = engine().polish_voices();
    EXPECT_TRUE(first.ok()) << first.error();
    if (!first.ok()) return {};
    if (first->pending) {
      EXPECT_TRUE(wait_until([&] { return has_event(0, SpeechEventKind::Voices); })) << daemon_log();
    }
    auto now = engine().polish_voices();
    EXPECT_TRUE(now.ok()) << now.error() << "\n" << daemon_log();
    if (!now.ok()) return {};
    EXPECT_FALSE(now->pending);
    return now->voices;
  }

  testing::TempDir tmp_;
  ScopedEnv env_;
  std::unique_ptr<SpeechDispatcher> engine_;
  std::vector<SpeechEvent> events_;
};

// zapis.conf offers two Polish voices and one English voice, and only polska and polski come back,
// in file order. An empty voice picks polska. The rates 1.25 and 0.8 reach the module as 25.00 and
// −20.00, the same scale engine_rate maps to. Waiting for each End before the next say keeps the
// file's order fixed.
TEST_F(SpeechDispatcherTest, SpeaksPolishTextInTheChosenVoiceAndRate) {
  configure("zapis");
  auto voices = started_voices();
  ASSERT_EQ(voices.size(), 2u) << daemon_log();
  EXPECT_EQ(voices[0].name, "polska");
  EXPECT_EQ(voices[1].name, "polski");

  auto first = engine().say("Zażółć gęślą jaźń, rzekł „Marek”.", "", 1.25);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(wait_until([&] { return has_event(*first, SpeechEventKind::End); })) << daemon_log();
  auto second = engine().say("Drugi akapit.", "polski", 0.8);
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(wait_until([&] { return has_event(*second, SpeechEventKind::End); })) << daemon_log();
  EXPECT_NE(*first, *second);

  EXPECT_EQ(testing::read_bytes(spoken()),
            "pl|polska|25.00|Zażółć gęślą jaźń, rzekł „Marek”.\n"
            "pl|polski|-20.00|Drugi akapit.\n");
}

TEST_F(SpeechDispatcherTest, StopCancelsTheUtteranceBeingSpoken) {
  configure("zapis");
  ASSERT_FALSE(started_voices().empty());
  // The module sleeps on any text containing czekaj, so this utterance stays in progress. Its line
  // in spoken.txt shows that synthesis has begun before stop is sent.
  auto long_one = engine().say("Proszę czekaj.", "", 1);
  ASSERT_TRUE(long_one.ok()) << long_one.error();
  ASSERT_TRUE(wait_until([&] { return testing::read_bytes(spoken()).find("czekaj") != std::string::npos; }));
  ASSERT_TRUE(engine().stop().ok());
  // The next text is spoken at once, not after the long one: that one was cut off.
  auto next = engine().say("Po przerwie.", "", 1);
  ASSERT_TRUE(next.ok()) << next.error();
  // (Whether the cut-off one is reported as cancelled or ended is the daemon's
  // race; the page stops waiting for it when it asks to stop.)
  ASSERT_TRUE(wait_until([&] { return has_event(*next, SpeechEventKind::End); })) << daemon_log();
  // Exactly two lines: the cut-off text once, then the next one, with rate 1 shown as 0.00.
  EXPECT_EQ(testing::read_bytes(spoken()), "pl|polska|0.00|Proszę czekaj.\npl|polska|0.00|Po przerwie.\n");
}

TEST_F(SpeechDispatcherTest, EspeakNgOffersAPolishVoice) {
  // This test speaks through espeak-ng's system module configuration. Every voice returned must
  // count as Polish, and at least one must be plain "pl".
  configure("espeak-ng");
  auto voices = started_voices();
  ASSERT_FALSE(voices.empty()) << daemon_log();
  bool plain_pl = false;
  for (const auto& v : voices) {
    EXPECT_TRUE(is_polish(v.language)) << v.name << " " << v.language;
    plain_pl = plain_pl || v.language == "pl";
  }
  EXPECT_TRUE(plain_pl);
}

TEST_F(SpeechDispatcherTest, WithoutADaemonTheInstallHintComesAfterTheEvent) {
  configure("zapis");
  // SPEECHD_CMD is pointed at a path that does not exist, before the engine is built. The first
  // listing still answers pending, and only after the Voices event does the engine report the
  // install hint, for listing and speaking alike.
  env_.set("SPEECHD_CMD", (tmp_.path() / "brak-programu").string());
  auto first = engine().polish_voices();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->pending);
  ASSERT_TRUE(wait_until([&] { return has_event(0, SpeechEventKind::Voices); }));
  auto now = engine().polish_voices();
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error(), kNoSpeechEngine);
  EXPECT_EQ(engine().say("Tekst.", "", 1).error(), kNoSpeechEngine);
}

}  // namespace
}  // namespace kalamo
