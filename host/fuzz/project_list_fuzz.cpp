// The project list over a projects folder holding files of any name: one
// name per input line. A line starting with "!" gives a file that is no
// project (its own bytes); other lines give a project whose title is the
// line itself. The list must only ever answer valid text and real projects.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "core/dispatcher.h"
#include "core/projects.h"
#include "core/sqlite_db.h"
#include "core/text_utf8.h"
#include "fuzz_support.h"

using namespace kalamo;

namespace {

bool usable_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void write_project(const fuzz::fs::path& path, const std::string& title) {
  auto db = open_plain(path.string());
  if (!db) return;
  sqlite3_exec(db->get(), "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db->get(), "INSERT INTO meta VALUES ('name', ?)", -1, &st, nullptr);
  sqlite3_bind_text64(st, 1, title.data(), title.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  sqlite3_step(st);
  sqlite3_finalize(st);
}

void write_bytes(const fuzz::fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) < 0) {
  }
  ::close(fd);
}

bool is_text(const ordered_json& v) { return v.is_string() && is_valid_utf8(v.get_ref<const std::string&>()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::scratch();
  const fuzz::fs::path folder = "data/projekty";
  fuzz::fs::create_directories(folder);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int n = 0; n < 16 && start <= input.size(); ++n) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    start = end + 1;
    const bool garbage = !line.empty() && line.front() == '!';
    if (garbage) line.remove_prefix(1);
    const std::string name(line);

    // Paths made from a name stay in the data folder.
    for (const auto& made : {new_project_path(name), backup_folder_of("kopie", name)}) {
      if (!made) continue;
      const auto normal = fuzz::fs::path(made.value()).lexically_normal();
      if (normal.empty() || *normal.begin() != "data") __builtin_trap();
      for (const auto& part : normal)
        if (part == "..") __builtin_trap();
      if (normal == "data/kopie" || normal == "data/kopie/") __builtin_trap();
    }
    if (!usable_file_name(name)) continue;
    if (garbage)
      write_bytes(folder / name, line);
    else
      write_project(folder / name, name);
  }

  auto list = list_projects();
  if (list) {
    for (const auto& p : *list) {
      if (!is_text(p["path"]) || !is_text(p["name"]) || !p["modified"].is_number_integer()) __builtin_trap();
      if (fuzz::fs::path(p["path"].get<std::string>()).extension() != ".kalamo") __builtin_trap();
    }
    // The list crosses the bridge as JSON text.
    if (!json::accept(encode_json(*list))) __builtin_trap();
  }
  remove_unfinished_projects();
  std::error_code ec;
  for (const auto& entry : fuzz::fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == '.' && name.find(kUnfinishedSuffix) != std::string::npos) __builtin_trap();
  }
  fuzz::empty_scratch();
  return 0;
}
