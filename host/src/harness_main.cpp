// kalamo-harness: the host's command dispatcher on stdin/stdout, for tests.
// One JSON request per line: {"id": any, "cmd": "name", "args": {...}};
// one reply per line, in order: {"id": same, "ok": value} or {"id": same, "err": "text"}.
#include <iostream>
#include <string>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/fake_speech.h"
#include "platform/secret_service.h"

using namespace kalamo;

namespace {

Result<std::string> run(const Dispatcher& d, const json& request) {
  if (request.is_discarded()) return fail("Nieprawidłowe żądanie: to nie jest poprawny JSON");
  if (!request.is_object()) return fail("Nieprawidłowe żądanie: oczekiwano obiektu JSON");
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return fail("Nieprawidłowe żądanie: brak nazwy polecenia „cmd”");
  auto args = request.find("args");
  return d.call_json(cmd->get<std::string>(), args == request.end() || args->is_null() ? json::object() : *args);
}

// The reply line: the request's id (null when none can be read) and the answer.
std::string answer(const Dispatcher& d, const std::string& line) {
  const json request = json::parse(line, nullptr, false);
  const ordered_json id = request.is_object() && request.contains("id") ? ordered_json(request["id"]) : ordered_json();
  return "{\"id\":" + encode_json(id) + "," + reply_members(run(d, request)) + "}";
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  AppState state;
  // No page here to hear of an utterance's end: speech is only recorded.
  FakeSpeech speech(std::vector<SpeechVoice>{{"Testowy", "pl"}});
  Dispatcher dispatcher;
  register_commands(dispatcher, state, secret_service(), speech);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << answer(dispatcher, line) << '\n' << std::flush;
  }
  std::lock_guard guard(state.lock);
  state.open.reset();
  return 0;
}
