/*
 * Turns argv into a CommandLine: arguments are read as options until a bare "--", then as at most
 * one file name. An unknown option, an empty name or a second file stops the parse at once with
 * Invalid and a Polish reason. The text helpers build what is printed for --version, for --help
 * and for a usage error.
 */
#include "core/command_line.h"

#include <string_view>

#include "core/identity.h"

namespace kalamo {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine out;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    // A null argv entry reads as empty, so it ends the parse as an empty file name.
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // A lone "-" has size 1, so it is taken as a file name and not as an option.
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      // The first of --help and --version wins, as long as the rest is valid.
      if (arg == "--help" || arg == "-h") {
        // Only a still-Run action is changed, so "--version --help" stays Version, while a later
        // unknown option still turns the whole line Invalid.
        if (out.action == CommandLine::Action::Run) out.action = CommandLine::Action::Help;
        continue;
      }
      if (arg == "--version") {
        if (out.action == CommandLine::Action::Run) out.action = CommandLine::Action::Version;
        continue;
      }
      return {CommandLine::Action::Invalid, std::nullopt, "nieznana opcja „" + std::string(arg) + "”"};
    }
    if (arg.empty()) return {CommandLine::Action::Invalid, std::nullopt, "pusta nazwa pliku"};
    // Example: "a.kalamo b.kalamo" keeps a.kalamo and then fails on the second name.
    if (out.file) return {CommandLine::Action::Invalid, std::nullopt, "można podać najwyżej jeden plik"};
    out.file = std::string(arg);
  }
  return out;
}

std::string version_text() { return std::string(kProductName) + " " + kVersion; }

std::string help_text() {
  return std::string("Użycie: kalamo [PLIK]\n") + kDescription +
         ".\n"
         "\n"
         "  PLIK         powieść (plik .kalamo) do otwarcia; plik spoza folderu\n"
         "               projektów nie jest otwierany w miejscu: Kalamo proponuje\n"
         "               otworzyć jego kopię jako nową powieść\n"
         "  -h, --help   pokazuje ten opis i kończy działanie\n"
         "  --version    pokazuje wersję programu i kończy działanie\n"
         "\n"
         "Gdy Kalamo już działa z tym samym folderem danych, drugie uruchomienie\n"
         "przekazuje plik do otwartego okna i od razu się kończy.\n"
         "\n"
         "Folder danych: zmienna KALAMO_DATA_DIR, a gdy jej nie ma,\n"
         "$XDG_DATA_HOME/pl.kalamo.Kalamo (zwykle ~/.local/share/pl.kalamo.Kalamo).\n";
}

std::string usage_error_text(const std::string& reason) {
  return "kalamo: " + reason + "\nUżycie: kalamo [PLIK]\nWięcej: kalamo --help\n";
}

}  // namespace kalamo
