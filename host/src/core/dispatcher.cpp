/*
 * Commands are kept in a name-ordered map of entries, each holding either a handler that returns a
 * JSON value or one that returns JSON text, and every call goes through guarded, which finds the
 * entry, checks that the arguments form an object and turns any exception into an error naming the
 * command. Handlers read their arguments through Args, which looks up members of that object and
 * checks their types. call converts a text answer to a value and call_json converts a value to
 * text, so either kind of handler serves both callers. call_text parses a whole request first, and
 * reply_members wraps the answer for a transport.
 */
#include "core/dispatcher.h"

namespace kalamo {

Error Args::wrong(const char* name, const char* expected) const {
  return fail(command_ + ": argument „" + name + "” musi być " + expected);
}

// The pointer refers into the arguments object, so it stays valid only while that object does.
Result<const json*> Args::member(const char* name) const {
  auto it = object_.find(name);
  if (it == object_.end()) return fail(command_ + ": brak argumentu „" + name + "”");
  return &*it;
}

Result<std::string> Args::text(const char* name) const {
  auto m = member(name);
  if (!m) return m.take_error();
  if (!(*m)->is_string()) return wrong(name, "tekstem");
  return (*m)->get<std::string>();
}

Result<json> Args::array(const char* name) const {
  auto m = member(name);
  if (!m) return m.take_error();
  if (!(*m)->is_array()) return wrong(name, "tablicą");
  return **m;
}

// A missing member and an explicit null are treated alike, so {"params": null} gives [] just as
// leaving it out does.
Result<json> Args::optional_array(const char* name) const {
  auto it = object_.find(name);
  if (it == object_.end() || it->is_null()) return json::array();
  if (!it->is_array()) return wrong(name, "tablicą");
  return *it;
}

Result<std::optional<std::int64_t>> Args::optional_integer(const char* name) const {
  auto it = object_.find(name);
  if (it == object_.end() || it->is_null()) return std::optional<std::int64_t>();
  // A float such as 3.0 is refused; unsigned JSON integers also count as integers here.
  if (!it->is_number_integer()) return wrong(name, "liczbą całkowitą");
  return std::optional<std::int64_t>(it->get<std::int64_t>());
}

Result<bool> Args::flag(const char* name) const {
  auto m = member(name);
  if (!m) return m.take_error();
  if (!(*m)->is_boolean()) return wrong(name, "wartością true albo false");
  return (*m)->get<bool>();
}

Result<bool> Args::optional_flag(const char* name) const {
  auto it = object_.find(name);
  if (it == object_.end() || it->is_null()) return false;
  if (!it->is_boolean()) return wrong(name, "wartością true albo false");
  return it->get<bool>();
}

Result<double> Args::number(const char* name) const {
  auto m = member(name);
  if (!m) return m.take_error();
  // Integers pass as well, and 7 arrives as 7.0.
  if (!(*m)->is_number()) return wrong(name, "liczbą");
  return (*m)->get<double>();
}

namespace {

// A byte of the standard base64 alphabet, or -1.
int base64_digit(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Up to two trailing '=' are dropped, and the rest is read six bits at a time, emitting a byte
// whenever eight bits are gathered. For example, "TWE=" leaves T, W, E (19, 22, 4); after W, acc
// is 1238 with 12 bits, giving 1238>>4 = 77; after E, acc is 79236 with 10 bits, giving
// (79236>>2)&0xFF = 97, so the output is "Ma".
bool decode_base64(const std::string& text, std::vector<unsigned char>& out) {
  std::size_t end = text.size();
  if (end % 4 != 0) return false;
  std::size_t pad = 0;
  while (pad < 2 && end > 0 && text[end - 1] == '=') --end, ++pad;
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int d = base64_digit(static_cast<unsigned char>(text[i]));
    if (d < 0) return false;
    // Only the lowest pending bits are ever read, so bits shifted off the top of acc do no harm.
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

}  // namespace

// Bytes come as an array of numbers or, far cheaper to send and parse for a
// whole file, as base64 text.
Result<std::vector<unsigned char>> Args::bytes(const char* name) const {
  auto m = member(name);
  if (!m) return m.take_error();
  if ((*m)->is_string()) {
    std::vector<unsigned char> out;
    if (!decode_base64((*m)->get_ref<const std::string&>(), out)) return wrong(name, "tekstem base64");
    return out;
  }
  if (!(*m)->is_array()) return wrong(name, "tablicą bajtów");
  std::vector<unsigned char> out;
  out.reserve((*m)->size());
  for (const auto& v : **m) {
    // The array form rejects any element that is not a whole number from 0 to 255.
    if (!v.is_number_integer() && !v.is_number_unsigned()) return wrong(name, "tablicą liczb 0–255");
    const auto n = v.get<long long>();
    if (n < 0 || n > 255) return wrong(name, "tablicą liczb 0–255");
    out.push_back(static_cast<unsigned char>(n));
  }
  return out;
}

// Adding a name again replaces the earlier entry, whichever kind it was.
void Dispatcher::add(const std::string& name, Handler handler) { handlers_[name] = Entry{std::move(handler), {}}; }

void Dispatcher::add_text(const std::string& name, TextHandler handler) {
  handlers_[name] = Entry{{}, std::move(handler)};
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : handlers_) out.push_back(name);
  return out;
}

template <class T, class Run>
Result<T> Dispatcher::guarded(const std::string& name, const json& args, Run run) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return fail("Nieznane polecenie: „" + name + "”");
  if (!args.is_object()) return fail(name + ": argumenty muszą być obiektem JSON");
  try {
    // The Args keeps a reference to args, which outlives it because it lives only for this call.
    return run(it->second, Args(name, args));
  } catch (const std::exception& e) {
    // Nothing may escape a command; the text still reaches the author.
    return fail(name + ": " + e.what());
  }
}

Result<ordered_json> Dispatcher::call(const std::string& name, const json& args) const {
  // A value handler is called directly; a text handler's output is parsed back, and if that text
  // is not valid JSON the parse throws and guarded reports it as this command's error.
  return guarded<ordered_json>(name, args, [](const Entry& e, const Args& a) -> Result<ordered_json> {
    if (e.value) return e.value(a);
    auto text = e.text(a);
    if (!text) return text.take_error();
    return ordered_json::parse(*text);
  });
}

Result<std::string> Dispatcher::call_json(const std::string& name, const json& args) const {
  return guarded<std::string>(name, args, [](const Entry& e, const Args& a) -> Result<std::string> {
    if (e.text) return e.text(a);
    auto value = e.value(a);
    if (!value) return value.take_error();
    return encode_json(*value);
  });
}

Result<std::string> Dispatcher::call_text(const std::string& request) const {
  json parsed = json::parse(request, nullptr, false);
  if (parsed.is_discarded()) return fail("Nieprawidłowe żądanie: to nie jest poprawny JSON");
  if (!parsed.is_object()) return fail("Nieprawidłowe żądanie: oczekiwano obiektu JSON");
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return fail("Nieprawidłowe żądanie: brak nazwy polecenia „cmd”");
  auto args = parsed.find("args");
  // A missing or null "args" becomes an empty object; any other non-object is passed on and
  // call_json rejects it.
  return call_json(cmd->get<std::string>(), args == parsed.end() || args->is_null() ? json::object() : *args);
}

std::string encode_json(const ordered_json& value) {
  // No indentation, non-ASCII kept as it is, and invalid UTF-8 replaced rather than thrown on.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// For example, an answer "[1]" gives "ok":[1] and an error x gives "err":"x", with the error text
// encoded as a JSON string.
std::string reply_members(const Result<std::string>& answer) {
  const std::string& value = answer ? answer.value() : encode_json(ordered_json(answer.error()));
  std::string out(answer ? "\"ok\":" : "\"err\":");
  out += value;
  return out;
}

}  // namespace kalamo
