// The platform dialogs offered to the user interface: open-file, save-file and
// the message box. Each is modal to the main window and answers through a
// callback when the author closes it, so the event loop keeps running.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace kalamo {

using DialogDone = std::function<void(nlohmann::json result)>;

// options: {filters: [{name, extensions}], multiple}; answers the path or null.
void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done);
// options: {defaultPath, filters}; answers the path or null.
void show_save_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done);
// options: {message, title, kind, buttons}; buttons is "yesNo" or
// {ok, cancel} / {ok} / {yes, no, cancel}; answers the pressed button's label.
void show_message_box(GtkWindow* parent, const nlohmann::json& options, DialogDone done);

}  // namespace kalamo
