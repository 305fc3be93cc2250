// Reads a project of the free novel-writing program Manuskript for import: the
// ".msk" file is either a zip of the project's files or a one-line version
// marker beside a folder of the same name holding them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/result.h"

namespace kalamo {

struct ManuskriptLimits {
  std::uint64_t total_bytes = 200ull << 20;  // all texts together, unpacked
  std::uint64_t file_bytes = 200ull << 20;   // one text, unpacked
  std::uint64_t entries = 100000;            // files in a zip or folder
};

struct ManuskriptFiles {
  // Relative path with "/" separators -> text as valid UTF-8.
  std::map<std::string, std::string> files;
  // Files skipped: binary, of a kind the format does not use, or unreadable.
  std::vector<std::string> unreadable;
  // Texts that were not UTF-8 and were read as Windows-1250.
  std::vector<std::string> recoded;
};

inline constexpr const char* kManuskriptNotProject = "Plik „{name}” nie jest projektem programu Manuskript.";
inline constexpr const char* kManuskriptNoFolder =
    "Nie znaleziono folderu „{folder}” obok pliku „{name}”. Projekt programu Manuskript zapisany w folderach "
    "to plik .msk i folder o tej samej nazwie — skopiuj je razem.";
inline constexpr const char* kManuskriptOldLayout =
    "Projekt „{name}” jest zapisany w starym formacie programu Manuskript (sprzed wersji 0.3). Otwórz go w "
    "nowszym Manuskripcie, zapisz i zaimportuj ponownie.";
inline constexpr const char* kManuskriptTooLarge =
    "Projekt „{name}” jest za duży do importu: jego pliki tekstowe zajmują ponad {limit} MB.";
inline constexpr const char* kManuskriptBadPath =
    "Archiwum „{name}” zawiera niedozwoloną ścieżkę „{path}”, więc nie zostało zaimportowane.";
inline constexpr const char* kManuskriptDamaged = "Archiwum „{name}” jest uszkodzone: {reason}";

Result<ManuskriptFiles> read_manuskript(const std::string& msk_path, const ManuskriptLimits& limits = {});

// A zip entry's name as a safe relative path ("a/b.txt"), or empty when it
// would leave its folder (absolute, "..", backslashes, drive letters, NUL).
// Exposed for tests.
std::string safe_relative_path(const std::string& name);

// Valid UTF-8 kept as it is (without a byte-order mark); other bytes read as
// Windows-1250 unless the text is mostly UTF-8 with a few bad bytes, which
// then become U+FFFD. `recoded` tells whether Windows-1250 was used.
std::string manuskript_text_utf8(std::string_view bytes, bool* recoded);

}  // namespace kalamo
