// The reader of the other writer's projects, in both of its forms. The first
// byte chooses:
//   'Z' → the rest is the ".msk" file itself (a zip, or anything else);
//   other → a version marker and a folder beside it: the rest is entries
//           "relative/path\0content\0" (folders made as needed, ".." left out).
// Whatever the reader answers, its paths stay relative and its texts are valid UTF-8.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "core/manuskript_files.h"
#include "core/text_utf8.h"
#include "fuzz_support.h"

using namespace kalamo;

namespace {

void write_bytes(const fuzz::fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) < 0) {
  }
  ::close(fd);
}

std::string_view next_piece(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view piece = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return piece;
}

void make_folder(const fuzz::fs::path& folder, std::string_view rest) {
  std::error_code ec;
  fuzz::fs::create_directories(folder, ec);
  for (int n = 0; n < 64 && !rest.empty(); ++n) {
    const std::string name(next_piece(rest));
    const std::string_view content = next_piece(rest);
    const std::string safe = safe_relative_path(name);
    if (safe.empty() || safe.size() > 200) continue;
    const fuzz::fs::path target = folder / safe;
    fuzz::fs::create_directories(target.parent_path(), ec);
    if (name.back() == '/')
      fuzz::fs::create_directories(target, ec);
    else
      write_bytes(target, content);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fuzz::fs::path msk = fuzz::scratch() / "projekt.msk";
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] == 'Z') {
    write_bytes(msk, rest);
  } else {
    write_bytes(msk, "1\n");
    make_folder(fuzz::scratch() / "projekt", rest);
  }
  // Small limits, so the limit paths are reached too.
  ManuskriptLimits limits;
  limits.total_bytes = 1 << 16;
  limits.file_bytes = 1 << 14;
  limits.entries = 48;
  auto read = read_manuskript(msk.string(), limits);
  if (read) {
    for (const auto& [path, text] : read->files) {
      if (path.empty() || path.front() == '/' || safe_relative_path(path) != path) __builtin_trap();
      if (!is_valid_utf8(path) || !is_valid_utf8(text)) __builtin_trap();
    }
  } else if (!is_valid_utf8(read.error())) {
    __builtin_trap();
  }
  fuzz::empty_scratch();
  return 0;
}
