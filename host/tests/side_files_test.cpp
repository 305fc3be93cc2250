// The style library and whole-file writes through the host's commands, on
// real files in a temp data folder.
#include "core/side_files.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "platform/secret_service.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

// Exercises the host's side-file commands through a Dispatcher: reading and writing the style
// library in the data folder, whole-file writes of text and bytes to any path, and the data_folder
// answer. A library write keeps the previous library as a backup file and has a temp file name
// beside it; snapshots of the whole folder before and after show that a refused or failed write
// changes none of these three files and leaves no temp file. Whole-file writes are checked the
// same way for replaced content, kept permissions and failures. One test forks a child under a
// file-size limit so a write fails midway without affecting the test process.
class SideFilesTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    register_commands(host_, state_, secret_service(), testing::no_speech());
  }
  Result<ordered_json> call(const std::string& cmd, const json& args = json::object()) { return host_.call(cmd, args); }
  // Turns the command's Result into a Status so tests can assert ok() or read error(); a
  // successful write must answer null.
  Status write_library(const std::string& content) {
    auto r = call("write_style_library", {{"content", content}});
    if (!r) return r.take_error();
    EXPECT_TRUE(r->is_null());
    return ok();
  }
  // library, backup and temp are the three files a library write may touch, all directly in the
  // data folder.
  fs::path library() const { return data() / kStyleLibrary; }
  fs::path backup() const { return data() / kStyleLibraryBackup; }
  fs::path temp() const { return data() / kStyleLibraryTemp; }

  AppState state_;
  Dispatcher host_;
};

// A holds non-ASCII text on one line and B is indented over several lines with a final newline;
// both are expected back byte for byte, so the library is stored as given rather than reformatted.
const std::string kLibraryA = R"({"format":"kalamo-style","wersja":1,"opis":"zażółć"})";
const std::string kLibraryB = "{\n  \"format\": \"kalamo-style\",\n  \"wersja\": 2\n}\n";

TEST_F(SideFilesTest, FreshDataFolderHasNoLibraryAndGetsNoFolder) {
  auto r = call("read_style_library");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  // Reading a library that is not there answers null and must not create the data folder.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(SideFilesTest, FirstWriteMakesTheFolderAndNoBackup) {
  ASSERT_TRUE(write_library(kLibraryA).ok());
  // After a first write the folder holds only the library: no backup, since there was nothing to
  // keep, and no leftover temp file.
  EXPECT_EQ(snapshot(data()), (std::map<std::string, std::string>{{kStyleLibrary, kLibraryA}}));
  auto r = call("read_style_library");
  ASSERT_TRUE(r.ok()) << r.error();
  // The read answers the stored text as a JSON string, not as parsed JSON.
  EXPECT_EQ(*r, kLibraryA);
}

TEST_F(SideFilesTest, SecondWriteKeepsThePreviousLibraryAsBackup) {
  ASSERT_TRUE(write_library(kLibraryA).ok());
  ASSERT_TRUE(write_library(kLibraryB).ok());
  EXPECT_EQ(snapshot(data()),
            (std::map<std::string, std::string>{{kStyleLibrary, kLibraryB}, {kStyleLibraryBackup, kLibraryA}}));
}

TEST_F(SideFilesTest, RefusedWriteLeavesAllThreeFilesAsTheyWere) {
  struct Case {
    const char* what;
    std::string content;
    std::string error;  // the whole text, or its beginning when it ends in "…"
  };
  // The texts are the JSON parser's own errors; the truncated object is 34 characters long, so
  // input ends at column 35, and in "{} {}" the second value starts at column 4.
  const Case cases[] = {
      {"truncated object", R"({"format":"kalamo-style","wersja":)",
       "parse error at line 1, column 35: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"second line", "{\n  \"a\": 1,\n}", "parse error at line 3, column 1: …"},
      {"empty", "", "parse error at line 1, column 1: …"},
      {"two values", "{} {}", "parse error at line 1, column 4: …"},
      {"not UTF-8", "{\"a\": \"\xff\"}", kNotUtf8},
  };
  // All three files exist beforehand, including a stale temp file, so the snapshot also shows that
  // a refused write leaves that leftover untouched.
  fs::create_directories(data());
  write_bytes(library(), kLibraryA);
  write_bytes(backup(), "poprzednia");
  write_bytes(temp(), "resztka");
  const auto before = snapshot(data());
  for (const auto& c : cases) {
    auto r = write_library(c.content);
    ASSERT_FALSE(r.ok()) << c.what;
    if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "…") == 0) {
      EXPECT_EQ(r.error().substr(0, c.error.size() - 3), c.error.substr(0, c.error.size() - 3)) << c.what;
    } else {
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
    EXPECT_EQ(snapshot(data()), before) << c.what;
  }
}

TEST_F(SideFilesTest, FailedBackupStepKeepsTheLibrary) {
  ASSERT_TRUE(write_library(kLibraryA).ok());
  // A non-empty folder at the backup's path cannot be replaced by a file, so the write fails at
  // the backup step; the library must still hold A and no temp file may remain.
  fs::create_directories(backup() / "zajete");  // the backup cannot be replaced
  auto r = write_library(kLibraryB);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(read_bytes(library()), kLibraryA);
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(SideFilesTest, LibraryThatIsThereButUnreadableIsAnErrorNotAbsent) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& library);
    std::string error;
  };
  const Case cases[] = {
      {"a symbolic link loop", [](const fs::path& l) { fs::create_symlink(l.filename(), l); },
       "Too many levels of symbolic links"},
      {"a folder", [](const fs::path& l) { fs::create_directories(l); }, "Is a directory"},
      {"not UTF-8", [](const fs::path& l) { write_bytes(l, "{\"a\":\"\xc5\"}"); }, kNotUtf8},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty data folder so one case's leftover cannot change the next.
    fs::remove_all(data());
    fs::create_directories(data());
    // In the link case the library path becomes a link to its own name, so resolving it never
    // ends.
    c.make(library());
    auto r = call("read_style_library");
    ASSERT_FALSE(r.ok()) << c.what << " read as " << (r.ok() ? r->dump() : "");
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

TEST_F(SideFilesTest, WritesTextAndBytesWhole) {
  const fs::path text = tmp_.path() / "eksport.md";
  const fs::path binary = tmp_.path() / "eksport.docx";
  write_bytes(text, std::string(10000, 'x'));  // a longer file is replaced, not patched

  auto r = call("write_text_file", {{"path", text.string()}, {"content", "# Rozdział\nZażółć.\n"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(read_bytes(text), "# Rozdział\nZażółć.\n");

  // Bytes may be given as an array of numbers 0–255; these seven include both ends and a zero
  // inside.
  r = call("write_binary_file", {{"path", binary.string()}, {"content", {0, 1, 127, 128, 254, 255, 0}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_bytes(binary), std::string("\x00\x01\x7f\x80\xfe\xff\x00", 7));

  // the same bytes as base64 text, every padding length
  for (const auto& [text, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"AAF/gP7/AA==", std::string("\x00\x01\x7f\x80\xfe\xff\x00", 7)},
           {"AAF/gP7/AAE=", std::string("\x00\x01\x7f\x80\xfe\xff\x00\x01", 8)},
           {"AAF/gP7/AAEC", std::string("\x00\x01\x7f\x80\xfe\xff\x00\x01\x02", 9)}}) {
    r = call("write_binary_file", {{"path", binary.string()}, {"content", text}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read_bytes(binary), bytes) << text;
  }

  // An empty array still replaces the file, leaving it present with size 0.
  r = call("write_binary_file", {{"path", binary.string()}, {"content", json::array()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::exists(binary));
  EXPECT_EQ(fs::file_size(binary), 0u);

  // nothing but the two files is left behind
  std::set<std::string> names;
  // Listing the folder afterwards shows that none of the writes left a temp file behind.
  for (const auto& e : fs::directory_iterator(tmp_.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"eksport.md", "eksport.docx"}));
}

TEST_F(SideFilesTest, KeepsThePermissionsOfAReplacedFile) {
  const fs::path text = tmp_.path() / "tylko-ja.txt";
  write_bytes(text, "stare");
  fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(call("write_text_file", {{"path", text.string()}, {"content", "nowe"}}).ok());
  // The new content keeps the owner-only read and write mode of the file it replaced.
  EXPECT_EQ(fs::status(text).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SideFilesTest, FailedWriteLeavesNoPartOfAFile) {
  struct Case {
    const char* what;
    std::string path;
    json content;
    std::string error;
  };
  fs::create_directories(tmp_.path() / "folder");
  // The out-of-range case is refused with a message naming the command and the allowed range; 256
  // is one past the largest byte.
  const Case cases[] = {
      {"missing folder", (tmp_.path() / "nie-ma" / "a.txt").string(), "tekst", "No such file or directory"},
      {"a folder in the way", (tmp_.path() / "folder").string(), "tekst", "Is a directory"},
      {"a byte out of range", (tmp_.path() / "b.bin").string(), json::array({1, 256}),
       "write_binary_file: argument „content” musi być tablicą liczb 0–255"},
  };
  const auto before = snapshot(tmp_.path());
  for (const auto& c : cases) {
    // A string content goes to write_text_file and an array to write_binary_file.
    auto r = call(c.content.is_string() ? "write_text_file" : "write_binary_file",
                  {{"path", c.path}, {"content", c.content}});
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(snapshot(tmp_.path()), before) << c.what;
  }
}

// A write cut short (here by the file size limit, which binds root too) keeps
// the earlier file whole and leaves no temporary file behind.
TEST_F(SideFilesTest, WriteCutShortKeepsTheEarlierFile) {
  const fs::path target = tmp_.path() / "powiesc.docx";
  const std::string earlier(3000, 'e');
  write_bytes(target, earlier);
  const auto before = snapshot(tmp_.path());

  // The limit and the ignored signal are set only in the child, so the test process keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Beyond the limit a write fails with EFBIG instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    // The 4096-byte limit is below the 10000 bytes written, so the write must stop partway.
    const struct rlimit limit {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    auto r = call("write_binary_file", {{"path", target.string()}, {"content", json(std::vector<int>(10000, 7))}});
    // Exit codes carry the outcome back: 0 for the expected File too large error, 1 if the write
    // succeeded, 2 for another error, 3 if the limit could not be set; _exit skips the exit
    // handlers inherited from the test process.
    if (r.ok()) ::_exit(1);
    ::_exit(r.error() == "File too large" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: another error, 3: no limit";
  // The 3000-byte earlier file must be unchanged and no temp file left in the folder.
  EXPECT_EQ(snapshot(tmp_.path()), before);
}

TEST_F(SideFilesTest, DataFolderIsTheResolvedOne) {
  auto r = call("data_folder");
  ASSERT_TRUE(r.ok()) << r.error();
  // data_folder answers the resolved folder as a string, the same one data() returns.
  EXPECT_EQ(*r, data().string());
}

}  // namespace
}  // namespace kalamo::testing
