#include "core/opened_files.h"

#include <filesystem>
#include <system_error>

#include "core/data_folder.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;

OpenedFile describe_opened_file(const std::string& path) {
  std::error_code ec;
  const fs::path given = fs::absolute(path, ec);
  if (ec) return {path, false};
  OpenedFile out{given.lexically_normal().string(), false};
  auto root = resolve_data_folder();
  if (!root) return out;
  const fs::path projects = fs::path(*root) / "projekty";
  // Links and "..": what counts is where the file really is.
  const fs::path real = fs::canonical(given, ec);
  if (ec || !fs::is_regular_file(real, ec)) return out;
  const std::string name = real.filename().string();
  // Hidden names are projects still being built; only listed files are projects.
  if (real.extension() != ".kalamo" || name.front() == '.') return out;
  if (!fs::equivalent(real.parent_path(), projects, ec) || ec) return out;
  return {to_valid_utf8((projects / name).string()), true};
}

nlohmann::json opened_file_json(const OpenedFile& file) {
  return {{"path", to_valid_utf8(file.path)}, {"inProjects", file.in_projects}};
}

}  // namespace kalamo
