#include "core/file_names.h"

#include <gtest/gtest.h>

namespace kalamo {
namespace {

// The stem names a project's copy folder, so it must never lead out of it.
TEST(FileNamesTest, ProjectStemIsAlwaysANameOfItsOwn) {
  struct Case {
    const char* path;
    const char* stem;
  } cases[] = {
      {"/dane/projekty/Powieść.kalamo", "Powieść"},
      {"a.b.kalamo", "a.b"},
      {"..", "projekt"},
      {"/dane/..", "projekt"},
      {".", "projekt"},
      {"/dane/projekty/", "projekt"},
      {"", "projekt"},
      {"/dane/zle\xff.kalamo", "projekt"},
  };
  for (const auto& c : cases) EXPECT_EQ(project_stem(c.path), c.stem) << c.path;
}

}  // namespace
}  // namespace kalamo
