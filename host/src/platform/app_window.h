// The main window: a GTK window holding the web view that shows the user
// interface from the embedded files, and the two bridges the page talks
// through (host commands, and the platform's dialogs and window operations).
#pragma once

#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "core/result.h"
#include "core/speech.h"

namespace kalamo {

struct AppWindowOptions {
  bool automation = false;  // allow WebDriver to drive the app
};

// Sets up the web context and opens the window (or waits for an automation
// session to ask for it); returns an error text when that is impossible.
Status start_app_window(const Dispatcher& dispatcher, const AppWindowOptions& options);

// Tells the page of an utterance's end, cancellation or failure
// (window.__kalamoSpeechEvent); runs on the window's thread.
void send_speech_event(const SpeechEvent& event);

// Brings the main window to the front (a second launch handed over to this one).
void present_app_window();

// Files given from outside (absolute paths): kept until the page takes them
// (platform operation "takeOpenedFiles"), and the page is told they came
// (window.__kalamoFilesOpened).
void hand_over_files(const std::vector<std::string>& paths);

}  // namespace kalamo
