// A db_query answering 10 000 rows of five text columns, through the whole
// dispatcher (request text decoded, statement run, reply encoded as the
// transports send it), against stepping the same rows with the sqlite3 C API
// alone on the same connection. Prints medians and the ratio.
//
//   dispatcher_bench WORK_DIR [ROWS] [ROUNDS]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/fake_speech.h"
#include "platform/secret_service.h"

namespace fs = std::filesystem;
using namespace kalamo;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "dispatcher_bench: %s\n", what.c_str());
  std::exit(1);
}

double millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Short Polish texts of 10–60 bytes, like titles, names, keys and labels.
std::string text(std::mt19937& rng) {
  static const char* words[] = {"zażółć", "gęślą", "jaźń",  "Łódź",    "rozdział", "scena", "świt", "miasto",
                                "rzeka",  "szła",  "mówił", "„cicho”", "ciemność", "a0",    "—",    "01HZX"};
  std::string out;
  const size_t want = 10 + rng() % 50;
  while (out.size() < want) {
    if (!out.empty()) out += ' ';
    out += words[rng() % std::size(words)];
  }
  return out;
}

// The reply text a transport sends for an answer.
std::string transported(const Result<std::string>& answer) {
  std::string reply = "{";
  reply += reply_members(answer);
  reply += '}';
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: dispatcher_bench WORK_DIR [ROWS] [ROUNDS]");
  const fs::path work = fs::absolute(argv[1]);
  const int rows = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 31;
  fs::remove_all(work);
  fs::create_directories(work);
  setenv("KALAMO_DATA_DIR", (work / "dane").c_str(), 1);

  AppState state;
  FakeSpeech speech;
  Dispatcher host;
  register_commands(host, state, secret_service(), speech);
  auto must = [&](const std::string& cmd, const json& args) {
    auto r = host.call(cmd, args);
    if (!r) die(cmd + ": " + r.error());
    return *r;
  };
  must("open_project", {{"path", (work / "01HZBENCH.kalamo").string()}});
  must("db_script", {{"script", "CREATE TABLE t (a TEXT, b TEXT, c TEXT, d TEXT, e TEXT)"}});
  std::mt19937 rng(5);
  json statements = json::array();
  for (int i = 0; i < rows; ++i) {
    statements.push_back({{"sql", "INSERT INTO t VALUES (?, ?, ?, ?, ?)"},
                          {"params", {text(rng), text(rng), text(rng), text(rng), text(rng)}}});
  }
  must("db_exec", {{"statements", statements}});

  const std::string sql = "SELECT a, b, c, d, e FROM t";
  const std::string request = json{{"cmd", "db_query"}, {"args", {{"sql", sql}, {"params", json::array()}}}}.dump();
  sqlite3* db = state.open->db.get();

  size_t reply_bytes = 0;
  size_t stepped_bytes = 0;
  auto through_dispatcher = [&] {
    // What a transport does with one request: run it and wrap the answer.
    reply_bytes = transported(host.call_text(request)).size();
  };
  auto stepping = [&] {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < 5; ++i) {
        const unsigned char* p = sqlite3_column_text(st, i);
        bytes += static_cast<size_t>(sqlite3_column_bytes(st, i)) + (p ? 1 : 0);
      }
    }
    sqlite3_finalize(st);
    stepped_bytes = bytes;
  };

  through_dispatcher();
  stepping();
  std::vector<double> base, full;
  for (int round = 0; round < rounds; ++round) {
    base.push_back(millis(stepping));
    full.push_back(millis(through_dispatcher));
  }
  // The host's part of a long chapter there and back: 1 MiB of text as a
  // parameter and as the answer (SELECT ? AS v), request text to reply text.
  std::string chapter;
  while (chapter.size() < (1u << 20)) chapter += text(rng) + " ";
  chapter.resize(1u << 20);
  while ((static_cast<unsigned char>(chapter.back()) & 0xC0) == 0x80 ||
         static_cast<unsigned char>(chapter.back()) >= 0xC0) {
    chapter.pop_back();  // whole letters only
  }
  const std::string echo =
      json{{"cmd", "db_query"}, {"args", {{"sql", "SELECT ? AS v"}, {"params", {chapter}}}}}.dump();
  size_t echo_bytes = 0;
  auto echo_once = [&] { echo_bytes = transported(host.call_text(echo)).size(); };
  echo_once();
  std::vector<double> echoes;
  for (int round = 0; round < rounds; ++round) echoes.push_back(millis(echo_once));
  must("close_project", json::object());
  fs::remove_all(work);

  std::printf("db_query of %d rows x 5 text columns (%.1f KB of text, %.1f KB reply), median of %d\n", rows,
              static_cast<double>(stepped_bytes) / 1024, static_cast<double>(reply_bytes) / 1024, rounds);
  std::printf("  %-44s %8.2f ms\n", "sqlite3 C API: prepare, step, read columns", median(base));
  std::printf("  %-44s %8.2f ms\n", "dispatcher: decode, run, encode the reply", median(full));
  const double ratio = median(full) / median(base);
  std::printf("  %-44s %8.2fx  (target <= 3x: %s)\n", "ratio", ratio, ratio <= 3 ? "met" : "MISSED");
  std::printf("the host's part of %.2f MiB of text there and back (SELECT ? AS v), median of %d\n",
              static_cast<double>(chapter.size()) / (1 << 20), rounds);
  std::printf("  %-44s %8.2f ms  (%zu bytes of request, %zu of reply)\n", "dispatcher: decode, run, encode the reply",
              median(echoes), echo.size(), echo_bytes);
  return 0;
}
