// The UTF-8 helpers and the JSON text writer on any bytes, checked against
// the JSON library: a byte string is well-formed UTF-8 exactly when the
// library accepts it inside a JSON string, and the writer's text is the
// library's own for the repaired string.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/manuskript_files.h"
#include "core/text_utf8.h"

using namespace kalamo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const bool valid = is_valid_utf8(s);

  // Walking sequence by sequence covers the bytes exactly when they are valid.
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n > 4 || i + n > s.size()) __builtin_trap();
    if (n == 0) break;
    i += n;
  }
  if ((i == s.size()) != valid) __builtin_trap();

  bool plain = true;
  for (const unsigned char c : s)
    if (c < 0x20 || c == '"' || c == '\\') plain = false;
  if (plain && nlohmann::json::accept("\"" + std::string(s) + "\"") != valid) __builtin_trap();

  const std::string repaired = to_valid_utf8(s);
  if (!is_valid_utf8(repaired)) __builtin_trap();
  if (valid && repaired != s) __builtin_trap();
  if (to_valid_utf8(repaired) != repaired) __builtin_trap();

  std::string written;
  append_json_string(written, s);
  // The library's text for the repaired string (one U+FFFD per bad byte,
  // where the library alone would merge a cut-off sequence into one).
  const std::string library = nlohmann::json(repaired).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  if (written != library) __builtin_trap();

  bool recoded = false;
  if (!is_valid_utf8(manuskript_text_utf8(s, &recoded))) __builtin_trap();
  return 0;
}
