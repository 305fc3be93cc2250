// kalamo-harness: the host's command dispatcher on stdin/stdout, for tests.
// One JSON request per line: {"id": any, "cmd": "name", "args": {...}};
// one reply per line, in order: {"id": same, "ok": value} or {"id": same, "err": "text"}.
#include <iostream>
#include <string>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "platform/secret_service.h"

using namespace kalamo;

namespace {

ordered_json answer(const Dispatcher& d, const std::string& line) {
  ordered_json reply;
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded()) {
    reply["id"] = nullptr;
    reply["err"] = "Nieprawidłowe żądanie: to nie jest poprawny JSON";
    return reply;
  }
  reply["id"] = request.is_object() && request.contains("id") ? ordered_json(request["id"]) : ordered_json();
  if (!request.is_object()) {
    reply["err"] = "Nieprawidłowe żądanie: oczekiwano obiektu JSON";
    return reply;
  }
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    reply["err"] = "Nieprawidłowe żądanie: brak nazwy polecenia „cmd”";
    return reply;
  }
  auto args = request.find("args");
  auto result = d.call(cmd->get<std::string>(), args == request.end() || args->is_null() ? json::object() : *args);
  if (result) {
    reply["ok"] = std::move(*result);
  } else {
    reply["err"] = result.error();
  }
  return reply;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  AppState state;
  Dispatcher dispatcher;
  register_commands(dispatcher, state, secret_service());
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << encode_json(answer(dispatcher, line)) << '\n' << std::flush;
  }
  std::lock_guard guard(state.lock);
  state.open.reset();
  return 0;
}
