#include "core/message_box_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalamo {
namespace {

using nlohmann::json;

struct Case {
  const char* what;
  json buttons;
  std::vector<std::string> shown;   // reading order, the default first
  std::vector<std::string> answer;  // by response id
  std::string on_dismiss;
};

class MessageBoxChoicesTest : public ::testing::TestWithParam<Case> {};

TEST_P(MessageBoxChoicesTest, ShowsLabelsAndAnswersEachButtonAndTheDismiss) {
  const Case& c = GetParam();
  const MessageBoxChoices choices = message_box_choices(c.buttons);
  std::vector<std::string> shown, answered;
  for (const auto& b : choices.buttons) shown.push_back(b.shown);
  for (int i = 0; i < static_cast<int>(choices.buttons.size()); ++i) answered.push_back(message_box_answer(choices, i));
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(answered, c.answer);
  EXPECT_EQ(choices.on_dismiss, c.on_dismiss);
  // GTK answers a closed box, Escape and anything unknown with negative ids;
  // an id past the buttons is no button either.
  for (int response : {-1, -4, -6, static_cast<int>(choices.buttons.size()), 99}) {
    EXPECT_EQ(message_box_answer(choices, response), c.on_dismiss) << "response " << response;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxChoicesTest,
    ::testing::Values(
        Case{"yes_no_default", json("yesNo"), {"Tak", "Nie"}, {"Yes", "No"}, "No"},
        Case{"absent_is_yes_no", json(nullptr), {"Tak", "Nie"}, {"Yes", "No"}, "No"},
        Case{"named_yes_no", json{{"yes", "Usuń"}, {"no", "Zostaw"}}, {"Usuń", "Zostaw"}, {"Usuń", "Zostaw"}, "Zostaw"},
        Case{"yes_no_cancel",
             json{{"yes", "Zapisz"}, {"no", "Nie zapisuj"}, {"cancel", "Anuluj"}},
             {"Zapisz", "Nie zapisuj", "Anuluj"},
             {"Zapisz", "Nie zapisuj", "Anuluj"},
             "Anuluj"},
        Case{"ok_cancel", json{{"ok", "Przywróć"}, {"cancel", "Anuluj"}}, {"Przywróć", "Anuluj"}, {"Przywróć", "Anuluj"}, "Anuluj"},
        Case{"notice", json{{"ok", "Rozumiem"}}, {"Rozumiem"}, {"Rozumiem"}, "Rozumiem"},
        // yes wins over ok when both are given; a label that is not text shows empty.
        Case{"yes_over_ok", json{{"yes", "Tak"}, {"no", 3}, {"ok", "OK"}}, {"Tak", ""}, {"Tak", ""}, ""}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kalamo
