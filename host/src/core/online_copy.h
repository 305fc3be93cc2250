// Whole-database copy between two open connections with SQLite's online
// backup, 256 pages a step.
#pragma once

#include <sqlite3.h>

#include "core/result.h"

namespace kalamo {

Status online_copy(sqlite3* from, sqlite3* to);

}  // namespace kalamo
