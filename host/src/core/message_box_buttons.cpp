/*
 * Maps a JSON button description to the buttons a message box shows, each with its answer, and
 * maps a dialog response, taken as a button index, back to an answer.
 */
#include "core/message_box_buttons.h"

namespace kalamo {

using nlohmann::json;

namespace {

// A missing or non-string member gives an empty label.
std::string text_member(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

MessageBoxChoices message_box_choices(const json& b) {
  MessageBoxChoices out;
  auto add = [&](const char* key) {
    const std::string label = text_member(b, key);
    out.buttons.push_back({label, label});
  };
  if (b.is_object() && b.contains("yes")) {
    add("yes");
    add("no");
    if (b.contains("cancel")) add("cancel");
  } else if (b.is_object() && b.contains("ok")) {
    add("ok");
    if (b.contains("cancel")) add("cancel");
  } else {
    out.buttons = {{"Tak", "Yes"}, {"Nie", "No"}};
  }
  // Closing the box without a button answers the last choice (cancel, or the
  // only button of a notice).
  out.on_dismiss = out.buttons.back().answer;
  return out;
}

std::string message_box_answer(const MessageBoxChoices& choices, int response) {
  // With two buttons, response 1 answers the second; 2 or -4 answers on_dismiss.
  if (response >= 0 && static_cast<size_t>(response) < choices.buttons.size()) return choices.buttons[response].answer;
  return choices.on_dismiss;
}

}  // namespace kalamo
