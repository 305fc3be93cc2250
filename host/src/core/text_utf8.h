// UTF-8 checks and repair for texts that come from the file system or the database.
#pragma once

#include <string>
#include <string_view>

namespace kalamo {

bool is_valid_utf8(std::string_view s);
// Replaces every ill-formed sequence with U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace kalamo
