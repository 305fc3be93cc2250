#include "platform/single_instance.h"

#include <gtk/gtk.h>

namespace kalamo {
namespace {

struct Run {
  const InstanceHooks* hooks = nullptr;
  int status = 0;
  bool started = false;
};

void on_startup(GApplication* app, gpointer data) {
  auto* run = static_cast<Run*>(data);
  run->status = run->hooks->start();
  if (run->status != 0) {
    g_application_quit(app);
    return;
  }
  run->started = true;
  // The window may come later (an automation session asks for it), so the
  // application does not wait for one to stay alive; it ends when its window closes.
  g_application_hold(app);
}

void on_activate(GApplication*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->started) run->hooks->handed_over({});
}

void on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (!run->started) return;
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    if (gchar* path = g_file_get_path(files[i])) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  run->hooks->handed_over(paths);
}

}  // namespace

int run_single_instance(const std::string& application_id, const std::optional<std::string>& file,
                        const InstanceHooks& hooks) {
  Run run{&hooks};
  GtkApplication* app = gtk_application_new(application_id.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &run);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &run);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &run);
  // The command line was read already; GApplication sees only the file (an
  // absolute path, so never taken for an option) and sends it on when the
  // primary instance is another process.
  std::string program = g_get_prgname() ? g_get_prgname() : "kalamo";
  std::vector<char*> argv{program.data()};
  std::string path = file.value_or("");
  if (file) argv.push_back(path.data());
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(app), static_cast<int>(argv.size()) - 1, argv.data());
  g_object_unref(app);
  return run.status != 0 ? run.status : status;
}

void quit_instance() {
  if (GApplication* app = g_application_get_default()) g_application_quit(app);
}

}  // namespace kalamo
