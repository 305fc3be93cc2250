// What the command line asks for: the version, the usage text, or a start
// with at most one novel file to open. Read before any window or data folder
// is touched, so `--version` works anywhere.
#pragma once

#include <optional>
#include <string>

namespace kalamo {

struct CommandLine {
  enum class Action { Run, Version, Help, Invalid };
  Action action = Action::Run;
  std::optional<std::string> file;  // as given; relative paths are the caller's to resolve
  std::string error;                // for Invalid: what was wrong, in Polish
};

CommandLine parse_command_line(int argc, const char* const* argv);

// "Kalamo 1.4.0".
std::string version_text();
// The full Polish usage text of --help.
std::string help_text();
// A usage error: the reason, the usage line and where to read more.
std::string usage_error_text(const std::string& reason);

// Exit statuses: a usage error is 2, as with the usual command-line tools.
inline constexpr int kUsageExitStatus = 2;

}  // namespace kalamo
