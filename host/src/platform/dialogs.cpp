/*
 * Builds the three platform dialogs from the page's JSON options and answers each through its
 * DialogDone callback once the user closes it, so the caller never blocks. The file choosers share
 * one path: show_open_dialog or show_save_dialog configures a GtkFileChooserNative, run_chooser
 * makes it modal and puts the chooser and callback in a heap ChooserJob, and on_chooser_response
 * takes that job back, reads the filename and drops the chooser. The message box uses the same
 * pattern with MessageJob, and message_box_answer turns the pressed response id back into a button
 * label.
 */
#include "platform/dialogs.h"

#include "core/message_box_buttons.h"

#include <memory>
#include <string>
#include <vector>

namespace kalamo {
namespace {

using nlohmann::json;

// Reads a string member. A missing key, or a value of any other JSON type, gives the fallback, so
// {"name": 5} reads as empty.
std::string text_member(const json& o, const char* key, const std::string& fallback = "") {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Adds one GtkFileFilter for each object in options.filters, matching "*.ext" for each string
// extension. For example, {name:"Text", extensions:["txt","md"]} is labelled "Text (*.txt, *.md)".
// With no filters array nothing is added, and entries that are not objects or extensions that are
// not strings are skipped.
void add_filters(GtkFileChooser* chooser, const json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& f : *filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string label = text_member(f, "name");
    std::string patterns;
    if (auto exts = f.find("extensions"); exts != f.end() && exts->is_array()) {
      for (const auto& e : *exts) {
        if (!e.is_string()) continue;
        const std::string pattern = "*." + e.get<std::string>();
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        patterns += (patterns.empty() ? "" : ", ") + pattern;
      }
    }
    // The pattern list is appended only when at least one extension was added, so an entry with
    // none keeps its bare name.
    if (!patterns.empty()) label += " (" + patterns + ")";
    gtk_file_filter_set_name(filter, label.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Carries a chooser and its callback from run_chooser to on_chooser_response, which then owns and
// frees it.
struct ChooserJob {
  GtkFileChooserNative* chooser;
  DialogDone done;
};

// Takes ownership of the job, so it is freed on return. Any response other than accept, or an
// accept with no local filename, answers null. The chooser's reference is dropped before the
// callback runs.
void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<ChooserJob> job(static_cast<ChooserJob*>(data));
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      result = std::string(file);
      g_free(file);
    }
  }
  g_object_unref(job->chooser);
  job->done(std::move(result));
}

// The job lives on the heap because the dialog answers after this function has returned; the
// response signal hands the job back.
void run_chooser(GtkFileChooserNative* chooser, DialogDone done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* job = new ChooserJob{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct MessageJob {
  MessageBoxChoices choices;
  DialogDone done;
};

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<MessageJob> job(static_cast<MessageJob*>(data));
  const std::string label = message_box_answer(job->choices, response);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  job->done(label);
}

}  // namespace

// Single-file open dialog; it answers the chosen path or null.
void show_open_dialog(GtkWindow* parent, const json& options, DialogDone done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Otwórz plik", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Otwórz", "_Anuluj");
  add_filters(GTK_FILE_CHOOSER(chooser), options);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  run_chooser(chooser, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const json& options, DialogDone done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Zapisz plik", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Zapisz", "_Anuluj");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  // GTK asks before replacing an existing file, so the callback only receives a path the user
  // confirmed.
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  add_filters(fc, options);
  // defaultPath is split into a folder and a name. For example, "/home/u/a.txt" opens in /home/u
  // with "a.txt" filled in, while a relative "a.txt" only fills in the name.
  const std::string suggested = text_member(options, "defaultPath");
  if (!suggested.empty()) {
    gchar* dir = g_path_get_dirname(suggested.c_str());
    gchar* base = g_path_get_basename(suggested.c_str());
    if (g_path_is_absolute(suggested.c_str())) gtk_file_chooser_set_current_folder(fc, dir);
    gtk_file_chooser_set_current_name(fc, base);
    g_free(dir);
    g_free(base);
  }
  run_chooser(chooser, std::move(done));
}

void show_message_box(GtkWindow* parent, const json& options, DialogDone done) {
  // kind picks the dialog type: "warning" and "error" are recognised, and anything else, absence
  // included, shows info.
  const std::string kind = text_member(options, "kind", "info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_NONE, "%s", text_member(options, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_member(options, "title", "Kalamo").c_str());

  // buttons defaults to "yesNo". The job belongs to on_message_response, which destroys the dialog
  // before answering the label.
  auto* job = new MessageJob{message_box_choices(options.value("buttons", json("yesNo"))), std::move(done)};
  const auto& buttons = job->choices.buttons;
  // Buttons are added right to left in reading order: cancel first, OK last.
  for (size_t i = buttons.size(); i-- > 0;) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].shown.c_str(), static_cast<int>(i));
  }
  // Response 0, the first choice, is the default that Enter activates.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), job);
  gtk_widget_show_all(dialog);
}

}  // namespace kalamo
