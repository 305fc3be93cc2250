/*
 * Closing sets the field to -1 first, so the destructor never closes the same descriptor twice.
 */
#include "core/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace kalamo {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
  const int fd = std::exchange(fd_, -1);
  // A second call passes -1 to close, which fails and answers false.
  return ::close(fd) == 0;
}

void sync_folder(const std::filesystem::path& folder) {
  // An empty path, such as the parent of a bare file name, means the current folder.
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace kalamo
