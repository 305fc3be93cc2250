/*
 * These functions build parts of file names: a stem that can serve as a name, local time stamps in
 * a fixed pattern, and strings filtered to a few ASCII characters. A rename helper also removes
 * its temporary file when the move fails.
 */
#include "core/file_names.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;

std::string project_stem(const std::string& path) {
  // For "/a/b/Powieść.sqlite" the stem is "Powieść".
  const std::string stem = fs::path(path).stem().string();
  // "." and ".." would name the copy folder's parent or the folder itself.
  if (stem.empty() || stem == "." || stem == "..") return "projekt";
  return is_valid_utf8(stem) ? stem : "projekt";
}

std::string local_time_seconds(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &tm);
  // The pattern always gives 19 characters, which fit well within the buffer.
  return buf;
}

std::string local_time_nanos(std::chrono::system_clock::time_point t) {
  const auto since = t.time_since_epoch();
  // Flooring keeps the fraction at or above zero even for times before the epoch: 12.25 s gives
  // the seconds stamp followed by "-250000000".
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  const long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
  char frac[16];
  std::snprintf(frac, sizeof frac, "-%09lld", nanos);
  return local_time_seconds(std::chrono::system_clock::time_point(secs)) + frac;
}

std::string filter_reason(const std::string& reason) {
  std::string out;
  for (const char c : reason) {
    const auto u = static_cast<unsigned char>(c);
    // For example, "auto save!" becomes "autosave", and bytes of multi-byte characters are
    // dropped.
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-') out += c;
  }
  return out;
}

std::string filter_id(const std::string& id) {
  std::string out;
  for (const char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) out += c;
  }
  return out;
}

bool rename_into_place(const std::string& temp, const std::string& target, std::string& error) {
  std::error_code ec;
  // std::filesystem::rename replaces an existing target.
  fs::rename(temp, target, ec);
  if (ec) {
    // The message is saved before removing the temporary file, because that call reuses ec.
    error = ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace kalamo
