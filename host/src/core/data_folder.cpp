/*
 * Finds the per-user data folder from the environment: KALAMO_DATA_DIR when it is usable, else an
 * absolute XDG_DATA_HOME, else ~/.local/share under the home folder taken from HOME or the
 * password database, with the application identifier appended. ensure_subfolder is the only
 * function here that creates folders.
 */
#include "core/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/identity.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;

std::string os_error_text(int err) { return std::strerror(err); }

bool data_folder_overridden() {
  const char* v = std::getenv("KALAMO_DATA_DIR");
  return v && *v && is_valid_utf8(v);
}

Result<std::string> resolve_data_folder() {
  // The variable is read again after data_folder_overridden has checked that it is non-empty valid
  // UTF-8.
  if (data_folder_overridden()) return std::string(std::getenv("KALAMO_DATA_DIR"));
  return default_data_folder();
}

Result<std::string> default_data_folder() {
  std::string base;
  // A relative or empty XDG_DATA_HOME is treated like an unset one.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty()) {
      if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) return fail("Nie można ustalić folderu domowego użytkownika");
    base = (fs::path(h) / ".local" / "share").string();
  }
  return (fs::path(base) / kAppId).string();
}

Result<std::string> ensure_subfolder(const std::string& name) {
  auto root = resolve_data_folder();
  // An error from resolve_data_folder is returned as it is, since it already has the
  // Result<std::string> type.
  if (!root) return root;
  const fs::path dir = fs::path(*root) / name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  return dir.string();
}

}  // namespace kalamo
