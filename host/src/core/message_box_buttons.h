// Which buttons a message box shows and what each answers, kept apart from
// GTK so that the mapping can be checked without a display.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kalamo {

struct MessageBoxButton {
  std::string shown;
  std::string answer;
};

struct MessageBoxChoices {
  // In reading order; the first is the default (Enter), its index is its response id.
  std::vector<MessageBoxButton> buttons;
  // Answered when the box is closed without a button.
  std::string on_dismiss;
};

// buttons: "yesNo" (or anything else unknown) or {yes, no[, cancel]} / {ok[, cancel]}.
MessageBoxChoices message_box_choices(const nlohmann::json& buttons);

// The answer for a dialog response: a button's id, or anything else (closed,
// Escape, a negative GTK response) for the dismiss answer.
std::string message_box_answer(const MessageBoxChoices& choices, int response);

}  // namespace kalamo
