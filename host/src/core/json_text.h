// Writing JSON text straight from values, for answers too large to build as
// a JSON tree first (rows of a query).
#pragma once

#include <string>
#include <string_view>

namespace kalamo {

// Appends s as a JSON string: in quotes, with '"', '\' and control characters
// escaped, other characters as they are, and U+FFFD for every byte that is not
// part of a well-formed UTF-8 sequence. Same text as the JSON library writes.
void append_json_string(std::string& out, std::string_view s);

}  // namespace kalamo
