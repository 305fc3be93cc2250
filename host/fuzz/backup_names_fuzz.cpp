// Copy folders holding files of any name: one name per input line. The
// listing reads created time and reason from each name; thinning then keeps
// the newest copies. Names also go through the helpers that make file names.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "core/backups.h"
#include "core/file_names.h"
#include "core/text_utf8.h"
#include "fuzz_support.h"

using namespace kalamo;

namespace {

bool usable_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::fs::path folder = fuzz::scratch() / "kopie";
  fuzz::fs::create_directory(folder);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (int n = 0; n < 64 && start <= input.size(); ++n) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string name(input.substr(start, end - start));
    start = end + 1;

    const std::string stem = project_stem(name);
    if (!is_valid_utf8(stem)) __builtin_trap();
    for (const std::string& kept : {filter_reason(name), filter_id(name)})
      for (const char c : kept)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) __builtin_trap();

    if (!usable_file_name(name)) continue;
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }

  auto records = list_backup_folder(folder.string());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (!ends_with(r.file_name, ".kalamo") || !is_valid_utf8(r.file_name)) __builtin_trap();
    // Time and reason are pieces of the name, never anything else.
    if (r.file_name.find(r.created) == std::string::npos || r.file_name.find(r.reason) == std::string::npos)
      __builtin_trap();
    if (i > 0 && records[i - 1].created < r.created) __builtin_trap();
  }
  prune_backups(folder.string());
  const auto kept = list_backup_folder(folder.string());
  // The newest copies always stay.
  const std::size_t newest = records.size() < 20 ? records.size() : 20;
  if (kept.size() < newest) __builtin_trap();
  for (std::size_t i = 0; i < newest; ++i)
    if (kept[i].created != records[i].created) __builtin_trap();
  fuzz::empty_scratch();
  return 0;
}
