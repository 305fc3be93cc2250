// Whole-file byte copies at the file system's speed, and putting a finished
// file in place durably.
#pragma once

#include <string>

#include "core/result.h"

namespace kalamo {

// Copies `source` into the new file `target` (which must not exist): a
// reflink where the file system shares blocks, else copy_file_range, else
// plain reads and writes. When `stand_alone` is set and the copy is an SQLite
// file marked for a write-ahead log, the copy's mark is cleared so it reads as
// one file with no side files. The copy is synced before this answers; on
// failure `target` is removed.
Status copy_file_synced(const std::string& source, const std::string& target, bool stand_alone);

// Renames `temp` over `target` and syncs their folder so the new name lasts;
// on failure `temp` is removed.
Status rename_synced(const std::string& temp, const std::string& target);

// Tests stop the process between the steps of a copy: each chunk written, the
// sync, the rename. Null in the program.
extern void (*copy_step_probe)();
inline void copy_step() {
  if (copy_step_probe) copy_step_probe();
}

}  // namespace kalamo
