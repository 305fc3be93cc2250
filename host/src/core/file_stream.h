// Files the user interface writes piece by piece (a whole-project export is
// too large to cross the bridge as one text): each stream is a pending file
// beside its target, named by an id the interface passes back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/side_files.h"

namespace kalamo {

class FileStreams {
 public:
  Result<std::string> open(const std::string& target);
  Status append(const std::string& id, std::string_view text);
  // Whether the id names an open stream.
  bool has(const std::string& id) const { return open_.count(id) != 0; }
  // Renames the finished file over its target; the id is closed either way.
  Status commit(const std::string& id);
  // Removes the unfinished file; an id already closed is not an error, so an
  // abort after a failed commit is harmless.
  void abort(const std::string& id);
  std::size_t size() const { return open_.size(); }

 private:
  std::map<std::string, PendingFile> open_;
  std::uint64_t next_ = 1;
};

}  // namespace kalamo
