#include "core/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/data_folder.h"
#include "core/identity.h"

namespace kalamo {
namespace fs = std::filesystem;

std::string already_running_text(const std::string& folder) {
  return "Kalamo już działa z tym folderem danych (" + folder +
         "). Zamknij tamto okno albo przełącz się do niego.";
}

DataFolderLock DataFolderLock::acquire(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return {Outcome::Failed, -1, ec.message()};
  const std::string path = (fs::path(folder) / kLockFileName).string();
  // No O_TRUNC: a refused start must leave the file exactly as it was.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {Outcome::Failed, -1, os_error_text(errno)};
  // flock belongs to the open file, so the kernel lets go when the process
  // ends in any way, a kill included.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return {Outcome::Busy, -1, {}};
    return {Outcome::Failed, -1, os_error_text(err)};
  }
  return {Outcome::Held, fd, {}};
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : outcome_(other.outcome_), fd_(other.fd_), error_(std::move(other.error_)) {
  other.fd_ = -1;
  other.outcome_ = Outcome::Failed;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    outcome_ = other.outcome_;
    fd_ = other.fd_;
    error_ = std::move(other.error_);
    other.fd_ = -1;
    other.outcome_ = Outcome::Failed;
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The real path when the folder exists; otherwise the path made absolute and
// tidy, which is what it will be once created.
std::string real_path_of(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) p = fs::path(folder).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

std::string instance_application_id(const std::string& folder, const std::string& default_folder) {
  const std::string real = real_path_of(folder);
  if (!default_folder.empty() && real == real_path_of(default_folder)) return kAppId;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(real)));
  // An id element may not start with a digit.
  return std::string(kAppId) + ".f" + std::string(hash, 12);
}

}  // namespace kalamo
