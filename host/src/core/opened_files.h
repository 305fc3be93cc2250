// Novel files handed to the program from outside (the command line, the file
// manager, a second launch): whether one is a project of the projects folder,
// which opens as from the list, or a file from elsewhere, which is only ever
// taken in as a copy.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kalamo {

struct OpenedFile {
  std::string path;  // for a project: the path the project list gives it
  bool in_projects = false;
};

// `path` is absolute, or relative to the current folder.
OpenedFile describe_opened_file(const std::string& path);

nlohmann::json opened_file_json(const OpenedFile& file);

}  // namespace kalamo
