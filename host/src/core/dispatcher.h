// The table of host commands: name -> handler(arguments) -> value or error
// text. Both transports (the web view bridge and kalamo-harness) call it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace kalamo {

using nlohmann::json;
using nlohmann::ordered_json;

// Decodes named arguments; every failure names the command and the argument.
class Args {
 public:
  Args(std::string command, const json& object) : command_(std::move(command)), object_(object) {}

  Result<std::string> text(const char* name) const;
  Result<json> array(const char* name) const;
  // `params`-style array that may be left out (an empty array then).
  Result<json> optional_array(const char* name) const;
  Result<std::vector<unsigned char>> bytes(const char* name) const;
  // A whole number that may be null or left out (nullopt then).
  Result<std::optional<std::int64_t>> optional_integer(const char* name) const;
  Result<bool> flag(const char* name) const;
  // A flag that may be null or left out (false then).
  Result<bool> optional_flag(const char* name) const;
  Result<double> number(const char* name) const;

 private:
  Result<const json*> member(const char* name) const;
  Error wrong(const char* name, const char* expected) const;

  std::string command_;
  const json& object_;
};

// Results are ordered JSON, so records keep the member order of their Parts
// and row objects keep the order they were built in.
using Handler = std::function<Result<ordered_json>(const Args&)>;
// A handler that writes its value as JSON text itself, so a large answer (the
// rows of a query) never becomes a JSON tree on its way to a transport.
using TextHandler = std::function<Result<std::string>(const Args&)>;

class Dispatcher {
 public:
  void add(const std::string& name, Handler handler);
  void add_text(const std::string& name, TextHandler handler);
  bool has(const std::string& name) const { return handlers_.count(name) != 0; }
  std::vector<std::string> names() const;

  // Runs one command to completion.
  Result<ordered_json> call(const std::string& name, const json& args) const;
  // The same, answering with the JSON text of the value: what transports send.
  Result<std::string> call_json(const std::string& name, const json& args) const;

  // Runs one request given as JSON text {"cmd": ..., "args": {...}}; answers
  // with the JSON text of the value.
  Result<std::string> call_text(const std::string& request) const;

 private:
  struct Entry {
    Handler value;
    TextHandler text;
  };
  template <class T, class Run>
  Result<T> guarded(const std::string& name, const json& args, Run run) const;

  std::map<std::string, Entry> handlers_;
};

// Encodes a JSON value as compact text (ill-formed UTF-8 replaced).
std::string encode_json(const ordered_json& value);

// The members of a transport's reply for an answer: "ok":<value> or "err":<text>.
std::string reply_members(const Result<std::string>& answer);

}  // namespace kalamo
