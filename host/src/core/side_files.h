// Files the host writes besides projects: the style library in the data
// folder and the author's exports.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kalamo {

inline constexpr const char* kStyleLibrary = "biblioteka-stylu.json";
inline constexpr const char* kStyleLibraryBackup = "biblioteka-stylu.bak.json";
inline constexpr const char* kStyleLibraryTemp = "biblioteka-stylu.tmp";
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The library's text; nullopt only when the file does not exist.
Result<std::optional<std::string>> read_style_library();

// Replaces the library with `content`, which must be well-formed JSON. The
// previous library goes to the ".bak.json" file first; the new one is written
// beside it and renamed over it, so the library file is always whole.
Status write_style_library(const std::string& content);

// Replace the file at `path` with exactly these bytes. The bytes go to a
// temporary file in the same folder that is renamed over `path` when whole.
Status write_text_file(const std::string& path, const std::string& content);
Status write_binary_file(const std::string& path, const std::vector<unsigned char>& content);

// Removes the hidden files of writes that an ended process left unfinished
// (each is listed in the data folder while it exists). Called at start.
void remove_unfinished_writes();

// A file being written under a fresh hidden name beside its target ("." first,
// so file choosers and folder views leave it out) and renamed over the target
// only once whole. Until then the target is as it was; a pending file that is
// neither committed nor discarded is removed when it goes out of scope.
class PendingFile {
 public:
  static Result<PendingFile> create(const std::string& target);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  Status append(std::string_view bytes);
  // Syncs the file, renames it over the target and syncs the folder. The
  // pending file is gone afterwards, whether the commit worked or not.
  Status commit();
  void discard();

  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  PendingFile(int fd, std::filesystem::path temp, std::filesystem::path target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

  int fd_ = -1;
  std::filesystem::path temp_;
  std::filesystem::path target_;
};

}  // namespace kalamo
