// One running program per data folder: an advisory lock on a file in the
// folder, held for the life of the process, and the application identifier
// under which the desktop session knows the instance of a folder.
#pragma once

#include <string>

#include "core/result.h"

namespace kalamo {

inline constexpr const char* kLockFileName = ".kalamo-dziala";

// What a second process says when it cannot reach the running one.
std::string already_running_text(const std::string& folder);

class DataFolderLock {
 public:
  enum class Outcome { Held, Busy, Failed };

  // Creates the folder if missing, opens (never truncates) its lock file and
  // takes the lock without waiting. Busy: another process holds it; in that
  // case nothing in the folder has changed.
  static DataFolderLock acquire(const std::string& folder);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

  Outcome outcome() const { return outcome_; }
  bool held() const { return outcome_ == Outcome::Held; }
  // For Failed: the operating system's reason.
  const std::string& error() const { return error_; }

 private:
  DataFolderLock(Outcome outcome, int fd, std::string error) : outcome_(outcome), fd_(fd), error_(std::move(error)) {}
  Outcome outcome_;
  int fd_ = -1;
  std::string error_;
};

// The session-bus identifier of the instance for `folder`: the program's own
// id for the default folder, and for any other folder the id with a short
// hash of the folder's real path appended, so that programs on different
// folders (tests, a second author profile) are separate instances on one bus
// while two launches on one folder always meet.
std::string instance_application_id(const std::string& folder, const std::string& default_folder);

}  // namespace kalamo
