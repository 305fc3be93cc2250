#include "core/side_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/data_folder.h"
#include "core/file_descriptor.h"
#include "core/text_utf8.h"

namespace kalamo {
namespace fs = std::filesystem;
namespace {

Error os_failure() { return fail(os_error_text(errno)); }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

// Fills the freshly opened `temp`, makes it durable and renames it over
// `target`. On failure `temp` is removed and `target` is as it was.
Status finish_and_rename(FileDescriptor fd, const fs::path& temp, const fs::path& target, std::string_view bytes) {
  Status written = write_all(fd.get(), bytes);
  if (written && ::fsync(fd.get()) != 0) written = os_failure();
  if (written && !fd.close()) written = os_failure();
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) written = os_failure();
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  sync_folder(target.parent_path());
  return written;
}

// Writes under a fresh hidden name beside `target`.
Status replace_file(const std::string& target, std::string_view bytes) {
  auto pending = PendingFile::create(target);
  if (!pending) return pending.take_error();
  if (auto written = pending->append(bytes); !written) return written;
  return pending->commit();
}

// The parser's own words, without the library's error-code prefix.
std::string parse_error_text(const std::string& content) {
  try {
    const auto parsed = nlohmann::json::parse(content);
    (void)parsed;
  } catch (const nlohmann::json::exception& e) {
    std::string text = e.what();
    if (text.rfind("[json.exception.", 0) == 0) {
      if (const size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
  }
  return "parse error";
}

// Hidden files being written, one path a line, in the data folder: a process
// that ends before it renames or removes one leaves it beside the author's
// file, and the next start removes it. A list that cannot be kept only means
// such a file stays; the write itself goes on.
constexpr const char* kUnfinishedList = "zapisy-w-toku.txt";
constexpr std::string_view kTempPrefix = ".kalamo-zapis-";

std::optional<fs::path> unfinished_list() {
  auto folder = resolve_data_folder();
  if (!folder) return std::nullopt;
  return fs::path(*folder) / kUnfinishedList;
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

void note_unfinished(const fs::path& temp, bool listed) {
  const auto list = unfinished_list();
  if (!list) return;
  std::vector<std::string> lines = read_lines(*list);
  const std::string path = fs::absolute(temp).string();
  std::erase(lines, path);
  if (listed) lines.push_back(path);
  std::error_code ec;
  if (lines.empty()) {
    fs::remove(*list, ec);
    return;
  }
  std::ofstream out(*list, std::ios::trunc);  // not without a data folder: nothing is made for this alone
  for (const auto& line : lines) out << line << '\n';
}

}  // namespace

void remove_unfinished_writes() {
  const auto list = unfinished_list();
  if (!list) return;
  for (const auto& line : read_lines(*list)) {
    // Only files of our own making: a hidden write name, a plain file.
    const fs::path path(line);
    const std::string name = path.filename().string();
    std::error_code ec;
    if (path.is_absolute() && name.rfind(kTempPrefix, 0) == 0 && name.ends_with(".tmp") && fs::is_regular_file(fs::symlink_status(path, ec)))
      fs::remove(path, ec);
  }
  std::error_code ec;
  fs::remove(*list, ec);
}

// An existing target's permissions carry over to the new file.
Result<PendingFile> PendingFile::create(const std::string& target) {
  const fs::path path(target);
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    fs::path temp = path.parent_path() / (std::string(kTempPrefix) + std::to_string(random()) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return os_failure();
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    note_unfinished(temp, true);
    return PendingFile(fd, std::move(temp), path);
  }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {
  other.temp_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    temp_ = std::move(other.temp_);
    target_ = std::move(other.target_);
    other.temp_.clear();
  }
  return *this;
}

PendingFile::~PendingFile() { discard(); }

Status PendingFile::append(std::string_view bytes) {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  return write_all(fd_, bytes);
}

Status PendingFile::commit() {
  if (fd_ < 0) return fail(os_error_text(EBADF));
  const fs::path temp = std::exchange(temp_, fs::path());
  Status done = finish_and_rename(FileDescriptor(std::exchange(fd_, -1)), temp, target_, {});
  note_unfinished(temp, false);
  return done;
}

void PendingFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (temp_.empty()) return;
  const fs::path temp = std::exchange(temp_, fs::path());
  ::unlink(temp.c_str());
  note_unfinished(temp, false);
}

Result<std::optional<std::string>> read_style_library() {
  auto folder = resolve_data_folder();
  if (!folder) return folder.take_error();
  const fs::path path = fs::path(*folder) / kStyleLibrary;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing library is "none yet"; a library that is there but out
    // of reach must not be taken for absent and written over.
    if (errno == ENOENT) return std::optional<std::string>();
    return os_failure();
  }
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_failure();
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  if (!is_valid_utf8(text)) return fail(kNotUtf8);
  return std::optional<std::string>(std::move(text));
}

Status write_style_library(const std::string& content) {
  if (!is_valid_utf8(content)) return fail(kNotUtf8);
  if (!nlohmann::json::accept(content)) return fail(parse_error_text(content));

  auto folder = resolve_data_folder();
  if (!folder) return folder.take_error();
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return fail(ec.message());
  const fs::path dir(*folder);
  const fs::path library = dir / kStyleLibrary;

  if (fs::exists(fs::symlink_status(library, ec))) {
    fs::copy_file(library, dir / kStyleLibraryBackup, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(ec.message());
  }
  const fs::path temp = dir / kStyleLibraryTemp;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure();
  return finish_and_rename(FileDescriptor(fd), temp, library, content);
}

Status write_text_file(const std::string& path, const std::string& content) { return replace_file(path, content); }

Status write_binary_file(const std::string& path, const std::vector<unsigned char>& content) {
  return replace_file(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

}  // namespace kalamo
