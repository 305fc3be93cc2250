#include "core/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/text_utf8.h"

namespace kalamo {
namespace {

// What the JSON library writes for the same text made well-formed first: the
// form every answer had before rows were written straight as text.
std::string library_form(const std::string& s) {
  return nlohmann::ordered_json(to_valid_utf8(s))
      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TEST(JsonTextTest, StringsAreWrittenAsTheJsonLibraryWritesThem) {
  std::string every_control;
  for (char c = 0; c < 0x20; ++c) every_control += c;
  const std::string cases[] = {
      "",
      "zwykły tekst",
      "Zażółć gęślą jaźń — „cytat” … 😀 ∑",
      "cudzysłów \" i ukośnik \\ oraz / i \x7f",
      every_control,
      std::string("środek\0zera", 11),
      "\xff na początku",
      "na końcu \xc5",                 // a two-byte letter cut short
      "\xe2\x80 urwane w środku",      // a three-byte sequence cut short
      "\xc0\x80 za długi zapis zera",  // overlong form
      "\xed\xa0\x80 połówka pary",     // a UTF-16 surrogate written as UTF-8
      "\xf4\x90\x80\x80 poza Unicode",
      "\x80\xbf same kontynuacje",
  };
  for (const auto& s : cases) {
    std::string out = "x";
    append_json_string(out, s);
    EXPECT_EQ(out, "x" + library_form(s)) << library_form(s);
  }
}

}  // namespace
}  // namespace kalamo
