/*
 * Exercises read_manuskript, which turns a Manuskript project into a map from relative names to
 * UTF-8 texts, plus sorted lists of the files it recoded and the files it could not read as text.
 * A project comes either as a .msk marker file beside a folder of the same stem, or as a zip
 * archive. It also exercises safe_relative_path, which normalises archive entry names. The helpers
 * write files and zips byte for byte into a temporary folder, so each test builds its input on
 * disk and compares the result or the Polish refusal text.
 */
#include "core/manuskript_files.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "test_support.h"

namespace kalamo {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

const fs::path kSample = "/usr/share/manuskript/sample-projects/book-of-acts.msk";

// Missing parent folders are created first, so a nested outline path can be written in one call.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Writes a zip whose entries carry exactly these names, unchecked.
void write_zip(const fs::path& p, const Entries& entries) {
  int code = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    // A last argument of 0 leaves the buffer owned by the caller; the bytes stay in `entries`,
    // which outlives zip_close, where libzip reads them.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry instead of failing the add.
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A success becomes the text "no error", so every refusal check compares a single string whether
// or not the read failed.
std::string error_of(const Result<ManuskriptFiles>& r) { return r ? "no error" : r.error(); }

class ManuskriptFilesTest : public ::testing::Test {
 protected:
  testing::TempDir tmp_;
  fs::path at(const std::string& name) const { return tmp_.path() / name; }
};

TEST_F(ManuskriptFilesTest, SampleReadsTheSameFromItsFolderAndAsAZip) {
  if (!fs::exists(kSample)) GTEST_SKIP() << "sample projects are not installed";
  auto folder = read_manuskript(kSample.string());
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->files.size(), 89u);  // every file of the sample but none hidden
  EXPECT_TRUE(folder->unreadable.empty());
  EXPECT_TRUE(folder->recoded.empty());
  EXPECT_EQ(folder->files.at("MANUSKRIPT"), "1");
  EXPECT_NE(folder->files.at("infos.txt").find("The Acts of the Apostles"), std::string::npos);
  EXPECT_TRUE(folder->files.count("outline/2-To_the_extremities_of_the_world/1-Rome/7-Chapter_28/folder.txt"));

  // Zipping the folder's own map, plus one folder entry, must give back the identical map, so the
  // folder and zip readers agree.
  Entries entries(folder->files.begin(), folder->files.end());
  entries.emplace_back("outline/", "");  // folder entries are skipped
  write_zip(at("zipped.msk"), entries);
  auto zipped = read_manuskript(at("zipped.msk").string());
  ASSERT_TRUE(zipped) << zipped.error();
  EXPECT_EQ(zipped->files, folder->files);

  // The folder zipped by hand, every file under its name.
  Entries nested;
  // With every name under one top folder, the reader drops that prefix. The non-text cover is
  // listed in unreadable under its shortened name and is left out of files.
  for (const auto& [name, text] : folder->files) nested.emplace_back("book-of-acts/" + name, text);
  nested.emplace_back("book-of-acts/cover.jpg", "\xFF\xD8");
  write_zip(at("nested.msk"), nested);
  auto by_hand = read_manuskript(at("nested.msk").string());
  ASSERT_TRUE(by_hand) << by_hand.error();
  EXPECT_EQ(by_hand->files, folder->files);
  EXPECT_EQ(by_hand->unreadable, std::vector<std::string>{"cover.jpg"});
}

TEST_F(ManuskriptFilesTest, TextsComeThroughAsUtf8AndOtherFilesAreCountedNotRead) {
  const fs::path dir = at("powiesc");
  write_file(at("powiesc.msk"), "1\n");
  write_file(dir / "MANUSKRIPT", "1");
  write_file(dir / "infos.txt", "\xEF\xBB\xBFTitle: Zażółć");                  // UTF-8 with a byte-order mark
  write_file(dir / "outline/0-a.md", "title: \xA3\xF3\x64\x9F noc\xB9\n\nZa\xBF\xF3\xB3\xE6");  // Windows-1250
  write_file(dir / "outline/1-b.md", "title: b\n\nżółw \xFF i łódź");          // UTF-8 with one bad byte
  write_file(dir / "outline/2-c.md", std::string("bin\0ary", 7));
  write_file(dir / "cover.png", "\x89PNG");
  write_file(dir / ".git/config", "hidden");
  write_file(dir / ".notes.txt", "hidden");
  fs::create_symlink("/etc/passwd", dir / "characters.txt");

  // The marker here holds "1\n" and is still accepted.
  auto r = read_manuskript(at("powiesc.msk").string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->files.at("infos.txt"), "Title: Zażółć");
  // Text that is not UTF-8 is converted to the expected letters and is the only name listed in
  // recoded.
  EXPECT_EQ(r->files.at("outline/0-a.md"), "title: Łódź nocą\n\nZażółć");
  // A single bad byte in otherwise UTF-8 text becomes U+FFFD and does not count as recoded.
  EXPECT_EQ(r->files.at("outline/1-b.md"), "title: b\n\nżółw \xEF\xBF\xBD i łódź");
  EXPECT_EQ(r->recoded, std::vector<std::string>{"outline/0-a.md"});
  // The symlink, the image and the text with a NUL byte are listed sorted. Dot-named files and
  // folders are neither read nor listed.
  EXPECT_EQ(r->unreadable, (std::vector<std::string>{"characters.txt", "cover.png", "outline/2-c.md"}));
  // Four texts remain: MANUSKRIPT, infos.txt and the two readable outline files.
  EXPECT_EQ(r->files.size(), 4u);
}

// A marker reading "0" and a zip without the current marker (outline.xml, or VERSION 0) both give
// the old-format text. Other marker text, an empty file and a folder named .msk are not projects
// at all. A valid marker with no folder beside it names the missing stem.
TEST_F(ManuskriptFilesTest, RefusalsSayWhyInPolish) {
  write_file(at("list.msk"), "Drogi Janie, to nie jest projekt.");
  write_file(at("bez-folderu.msk"), "1");
  write_file(at("stary-znacznik.msk"), "0");
  write_file(at("pusty.msk"), "");
  write_zip(at("stary.msk"), {{"outline.xml", "<outlineItem/>"}, {"flatModel.xml", "<x/>"}});
  write_zip(at("przejsciowy.msk"), {{"VERSION", "0"}, {"outline.xml", "<x/>"}});
  fs::create_directories(at("folder.msk"));

  const std::map<std::string, std::string> expected = {
      {"list.msk", "Plik „list.msk” nie jest projektem programu Manuskript."},
      {"pusty.msk", "Plik „pusty.msk” nie jest projektem programu Manuskript."},
      {"folder.msk", "Plik „folder.msk” nie jest projektem programu Manuskript."},
      {"bez-folderu.msk",
       "Nie znaleziono folderu „bez-folderu” obok pliku „bez-folderu.msk”. Projekt programu Manuskript zapisany "
       "w folderach to plik .msk i folder o tej samej nazwie — skopiuj je razem."},
      {"stary-znacznik.msk",
       "Projekt „stary-znacznik.msk” jest zapisany w starym formacie programu Manuskript (sprzed wersji 0.3). "
       "Otwórz go w nowszym Manuskripcie, zapisz i zaimportuj ponownie."},
      {"stary.msk",
       "Projekt „stary.msk” jest zapisany w starym formacie programu Manuskript (sprzed wersji 0.3). Otwórz go w "
       "nowszym Manuskripcie, zapisz i zaimportuj ponownie."},
      {"przejsciowy.msk",
       "Projekt „przejsciowy.msk” jest zapisany w starym formacie programu Manuskript (sprzed wersji 0.3). Otwórz "
       "go w nowszym Manuskripcie, zapisz i zaimportuj ponownie."},
  };
  for (const auto& [name, text] : expected) EXPECT_EQ(error_of(read_manuskript(at(name).string())), text) << name;
  // A file that cannot be opened quotes the system's own error text after the name.
  EXPECT_EQ(error_of(read_manuskript(at("nie-ma.msk").string())),
            "Nie można otworzyć pliku „nie-ma.msk”: No such file or directory");
}

// Each name climbs out of the folder, is absolute, uses a backslash or carries a drive letter. Any
// one of them refuses the whole archive, and the message quotes the raw name.
TEST_F(ManuskriptFilesTest, ZipNamesLeavingTheFolderRefuseTheWholeArchive) {
  for (const std::string bad : {"../evil.txt", "outline/../../evil.txt", "/etc/evil.txt", "outline\\evil.md",
                                "C:/evil.txt"}) {
    write_zip(at("zly.msk"), {{"MANUSKRIPT", "1"}, {"infos.txt", "Title: x"}, {bad, "x"}});
    EXPECT_EQ(error_of(read_manuskript(at("zly.msk").string())),
              "Archiwum „zly.msk” zawiera niedozwoloną ścieżkę „" + bad + "”, więc nie zostało zaimportowane.")
        << bad;
  }
}

TEST_F(ManuskriptFilesTest, OversizedProjectsAreRefusedBeforeTheyFillMemory) {
  // The limits shrink to 3 MB in total, 2 MB per file and 50 entries, so the inputs stay small.
  // All four refusals below give the same text.
  const ManuskriptLimits small{.total_bytes = 3u << 20, .file_bytes = 2u << 20, .entries = 50};
  const auto message = [](const std::string& n) {
    return "Projekt „" + n + "” jest za duży do importu: jego pliki tekstowe zajmują ponad 3 MB.";
  };

  // A zip bomb: 8 MB of one letter packs into a few kilobytes.
  write_zip(at("bomba.msk"), {{"MANUSKRIPT", "1"}, {"outline/0-a.md", std::string(8u << 20, 'a')}});
  // The archive is tiny while its content is 8 MB, so the refusal must come from the unpacked
  // size.
  EXPECT_LT(fs::file_size(at("bomba.msk")), 100000u);
  EXPECT_EQ(error_of(read_manuskript(at("bomba.msk").string(), small)), message("bomba.msk"));

  // Many texts each under the cap, together over it.
  Entries many = {{"MANUSKRIPT", "1"}};
  // Four 1 MB texts each pass the 2 MB file cap, but their 4 MB total exceeds the 3 MB cap.
  for (int i = 0; i < 4; ++i) many.emplace_back("outline/" + std::to_string(i) + ".md", std::string(1u << 20, 'b'));
  write_zip(at("wiele.msk"), many);
  EXPECT_EQ(error_of(read_manuskript(at("wiele.msk").string(), small)), message("wiele.msk"));

  // A 5 MB text in the folder form is refused in the same way as in a zip.
  write_file(at("duzy.msk"), "1");
  write_file(at("duzy/MANUSKRIPT"), "1");
  write_file(at("duzy/outline/0-a.md"), std::string(5u << 20, 'c'));
  EXPECT_EQ(error_of(read_manuskript(at("duzy.msk").string(), small)), message("duzy.msk"));

  Entries crowd = {{"MANUSKRIPT", "1"}};
  // Sixty one-byte texts plus the marker make 61 entries, past the limit of 50, though they are
  // far under any byte cap.
  for (int i = 0; i < 60; ++i) crowd.emplace_back("outline/" + std::to_string(i) + ".md", "x");
  write_zip(at("tlum.msk"), crowd);
  EXPECT_EQ(error_of(read_manuskript(at("tlum.msk").string(), small)), message("tlum.msk"));
}

// "." and empty segments and a trailing slash are dropped. An empty result marks a refusal: any
// ".." that leaves the top (even "a/.." landing on it), a leading slash, a backslash, a drive
// colon or an empty name.
TEST(ManuskriptPaths, SafeRelativePath) {
  const std::map<std::string, std::string> cases = {
      {"outline/0-a/folder.txt", "outline/0-a/folder.txt"},
      {"./outline//0-a.md", "outline/0-a.md"},
      {"outline/", "outline"},
      {"../x", ""},
      {"a/../../x", ""},
      {"a/..", ""},
      {"/x", ""},
      {"a\\b", ""},
      {"C:x", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe_relative_path(in), out) << in;
}

}  // namespace
}  // namespace kalamo
