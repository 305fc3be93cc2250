// An owned file descriptor, and making a rename durable.
#pragma once

#include <filesystem>
#include <utility>

namespace kalamo {

// Closes its descriptor when it goes; close() closes now, so a failure to
// close (a late write error on some file systems) is seen.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool close();

 private:
  int fd_;
};

// Syncs a folder so a rename into it lasts. The file is in place either
// way, so a folder that refuses fsync is not an error the caller can act on.
void sync_folder(const std::filesystem::path& folder);

}  // namespace kalamo
