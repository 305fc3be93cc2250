// UTF-8 checks and repair for texts that come from the file system or the database.
#pragma once

#include <string>
#include <string_view>

namespace kalamo {

// Length of the well-formed UTF-8 sequence starting at byte i of s, or 0 when it is ill-formed.
size_t utf8_sequence_length(std::string_view s, size_t i);

bool is_valid_utf8(std::string_view s);
// Replaces every ill-formed sequence with U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace kalamo
