// One instance per application identifier on the session bus: the first
// launch becomes the primary instance and runs the program; later launches
// pass their file (or a plain activation) to it and end at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalamo {

struct InstanceHooks {
  // Runs once, in the primary instance only, before any hand-over arrives.
  // Answers 0 to go on, or the exit status to end with.
  std::function<int()> start;
  // Every launch's request, the first one's included: the files it gave
  // (absolute paths; none for a plain launch).
  std::function<void(const std::vector<std::string>& files)> handed_over;
};

// Runs until the program quits (see quit_instance); answers the exit status.
// The file, when given, must be an absolute path.
int run_single_instance(const std::string& application_id, const std::optional<std::string>& file,
                        const InstanceHooks& hooks);

// Ends the run of the primary instance (the main window closed).
void quit_instance();

}  // namespace kalamo
