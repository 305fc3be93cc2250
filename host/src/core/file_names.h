// Names the host gives to files: project stems, time stamps, reasons.
#pragma once

#include <chrono>
#include <string>

namespace kalamo {

// The file name without its extension, or "projekt" when that is not valid
// text or not a name of its own ("", ".", "..").
std::string project_stem(const std::string& path);

// Local time as "%Y-%m-%d_%H-%M-%S", and with "-%9f" nanoseconds appended.
std::string local_time_seconds(std::chrono::system_clock::time_point t);
std::string local_time_nanos(std::chrono::system_clock::time_point t);

// Keeps ASCII letters, digits and "-".
std::string filter_reason(const std::string& reason);

// Keeps ASCII letters and digits.
std::string filter_id(const std::string& id);

// Replaces `target` by moving the whole file `temp` over it; on failure the
// temporary file is removed. Both must be in one folder.
bool rename_into_place(const std::string& temp, const std::string& target, std::string& error);

}  // namespace kalamo
