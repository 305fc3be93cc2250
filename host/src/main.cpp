// Kalamo — środowisko do pisania powieści. Start-up: the command line, one
// instance per data folder, commands, window, event loop.
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "core/app_state.h"
#include "core/command_line.h"
#include "core/commands.h"
#include "core/data_folder.h"
#include "core/data_folder_lock.h"
#include "core/dispatcher.h"
#include "core/identity.h"
#include "core/projects.h"
#include "core/side_files.h"
#include "platform/app_window.h"
#include "platform/secret_service.h"
#include "platform/single_instance.h"
#include "platform/speech_dispatcher.h"

using namespace kalamo;

namespace {

int startup_failure(const std::string& detail) {
  std::cerr << "Nie udało się uruchomić aplikacji: " << detail << std::endl;
  return 1;
}

// The refusal goes to the terminal and, as the author may have started the
// program from a menu, to a message box as well.
void refuse_start(const std::string& text) {
  std::cerr << text << std::endl;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), kProductName);
  gtk_window_set_icon_name(GTK_WINDOW(box), kAppId);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// What lives as long as the primary instance runs.
struct Program {
  std::optional<DataFolderLock> lock;
  AppState state;
  SpeechDispatcher speech;
  Dispatcher dispatcher;
};

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = parse_command_line(argc, argv);
  switch (command.action) {
    case CommandLine::Action::Version:
      std::cout << version_text() << std::endl;
      return 0;
    case CommandLine::Action::Help:
      std::cout << help_text();
      return 0;
    case CommandLine::Action::Invalid:
      std::cerr << usage_error_text(command.error);
      return kUsageExitStatus;
    case CommandLine::Action::Run:
      break;
  }
  std::optional<std::string> file;
  if (command.file) {
    std::error_code ec;
    file = std::filesystem::absolute(*command.file, ec).lexically_normal().string();
    if (ec) file = command.file;
  }

  g_set_prgname(kAppId);
  g_set_application_name(kProductName);
  // GTK itself starts only in the primary instance: a launch that just hands
  // over to the running one is done sooner without it.
  if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
    return startup_failure("brak ekranu (zmienna DISPLAY nie jest ustawiona?)");
  auto folder = resolve_data_folder();
  if (!folder) return startup_failure(folder.error());
  auto default_folder = default_data_folder();
  const std::string id = instance_application_id(*folder, default_folder ? *default_folder : std::string());

  auto program = std::make_unique<Program>();
  InstanceHooks hooks;
  hooks.start = [&]() -> int {
    // Only the primary instance on this bus gets here; a process on another
    // bus or display may still hold the folder.
    program->lock.emplace(DataFolderLock::acquire(*folder));
    if (program->lock->outcome() == DataFolderLock::Outcome::Busy) {
      refuse_start(already_running_text(*folder));
      return 1;
    }
    if (!program->lock->held()) return startup_failure("folder danych " + *folder + ": " + program->lock->error());
    // A project whose build was cut off by the end of the process is not the author's yet.
    remove_unfinished_projects();
    // Nor is the hidden part of an export it was writing.
    remove_unfinished_writes();
    program->speech.set_listener(send_speech_event);
    register_commands(program->dispatcher, program->state, secret_service(), program->speech);
    AppWindowOptions options;
    const char* automation = std::getenv("KALAMO_AUTOMATION");
    options.automation = automation && std::strcmp(automation, "1") == 0;
    if (auto started = start_app_window(program->dispatcher, options); !started) return startup_failure(started.error());
    return 0;
  };
  hooks.handed_over = [](const std::vector<std::string>& files) {
    present_app_window();
    hand_over_files(files);
  };
  const int status = run_single_instance(id, file, hooks);
  if (program->lock && program->lock->held()) {
    std::lock_guard guard(program->state.lock);
    program->state.open.reset();
  }
  return status;
}
