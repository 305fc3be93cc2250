// Kalamo — środowisko do pisania powieści. Start-up: commands, window, event loop.
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "core/identity.h"
#include "core/projects.h"
#include "core/side_files.h"
#include "platform/app_window.h"
#include "platform/secret_service.h"
#include "platform/speech_dispatcher.h"

using namespace kalamo;

namespace {

int startup_failure(const std::string& detail) {
  std::cerr << "Nie udało się uruchomić aplikacji: " << detail << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname(kAppId);
  g_set_application_name(kProductName);
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
    std::string detail = error ? error->message : "brak ekranu (zmienna DISPLAY nie jest ustawiona?)";
    if (error) g_error_free(error);
    return startup_failure(detail);
  }
  // A project whose build was cut off by the end of the process is not the author's yet.
  remove_unfinished_projects();
  // Nor is the hidden part of an export it was writing.
  remove_unfinished_writes();
  AppState state;
  SpeechDispatcher speech;
  speech.set_listener(send_speech_event);
  Dispatcher dispatcher;
  register_commands(dispatcher, state, secret_service(), speech);

  AppWindowOptions options;
  const char* automation = std::getenv("KALAMO_AUTOMATION");
  options.automation = automation && std::strcmp(automation, "1") == 0;
  if (auto started = start_app_window(dispatcher, options); !started) return startup_failure(started.error());
  gtk_main();
  std::lock_guard guard(state.lock);
  state.open.reset();
  return 0;
}
