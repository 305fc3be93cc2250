#include "core/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/data_folder.h"
#include "core/file_descriptor.h"

namespace kalamo {
namespace fs = std::filesystem;

void (*copy_step_probe)() = nullptr;

namespace {

constexpr size_t kChunk = size_t{16} << 20;

bool read_write_copy(int in, int out, off_t size) {
  std::vector<char> buffer(1 << 20);
  off_t done = 0;
  while (done < size) {
    copy_step();
    const ssize_t got = ::pread(in, buffer.data(), buffer.size(), done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;  // the file got shorter: what there is is copied
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = ::pwrite(out, buffer.data() + put, static_cast<size_t>(got - put), done + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
    done += got;
  }
  return true;
}

bool copy_bytes(int in, int out, off_t size) {
  if (::ioctl(out, FICLONE, in) == 0) return true;
  off_t in_at = 0, out_at = 0;
  while (in_at < size) {
    copy_step();
    const ssize_t n = ::copy_file_range(in, &in_at, out, &out_at, kChunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0) {
      // A kernel or file system that cannot copy between these files.
      if (in_at == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        return read_write_copy(in, out, size);
      }
      return false;
    }
  }
  return true;
}

// SQLite marks a write-ahead-log database in header bytes 18 and 19 (2, 2);
// 1, 1 is the stand-alone form that a rollback journal goes with.
bool clear_wal_mark(int fd) {
  unsigned char header[20];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return true;
  if (std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 2 || header[19] != 2) return true;
  const unsigned char stand_alone[2] = {1, 1};
  return ::pwrite(fd, stand_alone, 2, 18) == 2;
}

Status copy_on_this_thread(const std::string& source, const std::string& target, bool stand_alone) {
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(os_error_text(errno));
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return fail(os_error_text(errno));
  FileDescriptor out(::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (out.get() < 0) return fail(os_error_text(errno));
  bool done = copy_bytes(in.get(), out.get(), st.st_size);
  if (done && stand_alone) done = clear_wal_mark(out.get());
  if (done) {
    copy_step();
    done = ::fsync(out.get()) == 0;
  }
  const int err = errno;
  if (!out.close()) done = false;
  if (!done) {
    ::unlink(target.c_str());
    return fail(os_error_text(err ? err : EIO));
  }
  return ok();
}

}  // namespace

// Closing any descriptor of a file drops every POSIX lock the closing
// descriptor table holds on that file, SQLite's locks on an open project
// among them. So the copy runs on a thread with a descriptor table of its
// own: its descriptors and their closing touch no lock of the program's.
Status copy_file_synced(const std::string& source, const std::string& target, bool stand_alone) {
  Status result = fail("");
  std::thread worker([&] {
    if (::unshare(CLONE_FILES) != 0) {
      result = fail(os_error_text(errno));
      return;
    }
    result = copy_on_this_thread(source, target, stand_alone);
  });
  worker.join();
  return result;
}

Status rename_synced(const std::string& temp, const std::string& target) {
  copy_step();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(err));
  }
  sync_folder(fs::path(target).parent_path());
  return ok();
}

}  // namespace kalamo
