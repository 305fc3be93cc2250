// Files written piece by piece through the stream commands, on real files in
// a temp folder.
#include "core/file_stream.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>

#include "core/app_state.h"
#include "core/commands.h"
#include "core/dispatcher.h"
#include "platform/secret_service.h"
#include "test_support.h"

namespace kalamo::testing {
namespace {

// The AppState sits behind a unique_ptr so that a test can destroy it part-way through, and the
// Dispatcher has every command registered against it with the platform secret service.
class FileStreamTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    state_ = std::make_unique<AppState>();
    register_commands(host_, *state_, secret_service(), testing::no_speech());
  }
  Result<ordered_json> call(const std::string& cmd, const json& args) { return host_.call(cmd, args); }
  // On failure this marks the test as failed and returns an empty id, so later calls with that id
  // are refused instead of touching a null result.
  std::string open(const fs::path& target) {
    auto r = call("file_stream_open", {{"path", target.string()}});
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r->get<std::string>() : "";
  }
  // ASSERT inside a void helper leaves only the helper, not the test that called it.
  void append(const std::string& id, const std::string& text) {
    auto r = call("file_stream_append", {{"id", id}, {"text", text}});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  fs::path folder() const { return tmp_.path(); }

  std::unique_ptr<AppState> state_;
  Dispatcher host_;
};

TEST_F(FileStreamTest, PiecesBecomeTheTargetOnlyOnCommit) {
  const fs::path target = folder() / "Noc.json";
  // The earlier file is longer than the new content, so any stray 'e' left after the commit would
  // show that the file was written over rather than replaced.
  write_bytes(target, std::string(5000, 'e'));  // an earlier, longer export
  const std::string id = open(target);
  append(id, "{\n  \"format\": ");
  append(id, "\"kalamo-projekt\",\n  \"opis\": \"Zażółć gęślą jaźń 🌙\"");
  // An empty piece is accepted and adds nothing.
  append(id, "");
  append(id, "\n}");

  // Until the commit the earlier file stands and the new one is hidden beside it.
  auto before = snapshot(folder());
  // Two entries: the earlier file and one pending file whose name starts with a dot.
  EXPECT_EQ(before.size(), 2u);
  EXPECT_EQ(before["Noc.json"], std::string(5000, 'e'));
  for (const auto& [name, bytes] : before) {
    if (name != "Noc.json") {
      EXPECT_EQ(name.front(), '.') << name;
    }
  }

  auto r = call("file_stream_commit", {{"id", id}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(snapshot(folder()), (std::map<std::string, std::string>{
                                    {"Noc.json", "{\n  \"format\": \"kalamo-projekt\",\n  \"opis\": \"Zażółć gęślą jaźń 🌙\"\n}"}}));
  // A commit also drops the stream from the state's table.
  EXPECT_EQ(state_->streams.size(), 0u);
}

TEST_F(FileStreamTest, TwoStreamsAtOnceKeepTheirOwnBytes) {
  const std::string a = open(folder() / "a.json");
  const std::string b = open(folder() / "b.json");
  EXPECT_NE(a, b);
  append(a, "pierwszy");
  append(b, "drugi");
  append(a, " koniec");
  // Committing b before a shows that commits do not depend on the order the streams were opened
  // in.
  ASSERT_TRUE(call("file_stream_commit", {{"id", b}}).ok());
  ASSERT_TRUE(call("file_stream_commit", {{"id", a}}).ok());
  EXPECT_EQ(read_bytes(folder() / "a.json"), "pierwszy koniec");
  EXPECT_EQ(read_bytes(folder() / "b.json"), "drugi");
}

TEST_F(FileStreamTest, AbortLeavesTheEarlierFileAndNothingElse) {
  const fs::path target = folder() / "Noc.json";
  write_bytes(target, "wcześniejszy");
  const auto before = snapshot(folder());
  const std::string id = open(target);
  append(id, "połowa pliku");
  auto r = call("file_stream_abort", {{"id", id}});
  ASSERT_TRUE(r.ok()) << r.error();
  // The folder matches its earlier snapshot, so the pending file is gone and the target is
  // untouched.
  EXPECT_EQ(snapshot(folder()), before);
  // Aborting again, or after the id is gone, is harmless.
  EXPECT_TRUE(call("file_stream_abort", {{"id", id}}).ok());
}

TEST_F(FileStreamTest, UnknownOrClosedIdsAreRefused) {
  const std::string id = open(folder() / "x.json");
  ASSERT_TRUE(call("file_stream_commit", {{"id", id}}).ok());
  for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{
           {"file_stream_append", {{"id", id}, {"text", "x"}}},
           {"file_stream_commit", {{"id", id}}},
           {"file_stream_append", {{"id", "77"}, {"text", "x"}}},
           {"file_stream_commit", {{"id", "77"}}}}) {
    auto r = call(cmd, args);
    ASSERT_FALSE(r.ok()) << cmd;
    // A closed id and one never handed out get the same message, which names the id.
    EXPECT_EQ(r.error(), "Nie ma otwartego zapisu pliku „" + args["id"].get<std::string>() + "”") << cmd;
  }
  // The earlier commit, with nothing appended, left an empty file.
  EXPECT_EQ(read_bytes(folder() / "x.json"), "");
}

TEST_F(FileStreamTest, FailuresLeaveNoPartOfAFile) {
  // A folder the target's name cannot be opened in: nothing is created.
  auto r = call("file_stream_open", {{"path", (folder() / "nie-ma" / "a.json").string()}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");

  // A folder where the file should go: the rename fails and the pending file goes.
  fs::create_directories(folder() / "zajete.json");
  const auto before = snapshot(folder());
  const std::string id = open(folder() / "zajete.json");
  append(id, "treść");
  r = call("file_stream_commit", {{"id", id}});
  ASSERT_FALSE(r.ok());
  // Renaming onto an existing directory fails; the unchanged snapshot shows the pending file was
  // removed, and the stream is dropped as well.
  EXPECT_EQ(r.error(), "Is a directory");
  EXPECT_EQ(snapshot(folder()), before);
  EXPECT_EQ(state_->streams.size(), 0u);
}

// A write cut short (the file size limit binds root too) keeps the earlier
// file; the abort that follows removes the pending one.
TEST_F(FileStreamTest, AppendCutShortThenAbortKeepsTheEarlierFile) {
  const fs::path target = folder() / "Noc.json";
  write_bytes(target, std::string(3000, 'e'));
  const auto before = snapshot(folder());
  // The size limit is set in a forked child so that it never binds the test process itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A 4096-byte soft and hard limit, which the 10000-byte piece below passes.
    const struct rlimit limit {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    auto id = call("file_stream_open", {{"path", target.string()}});
    if (!id) ::_exit(4);
    auto r = call("file_stream_append", {{"id", *id}, {"text", std::string(10000, 'x')}});
    if (r.ok()) ::_exit(1);
    if (r.error() != "File too large") ::_exit(2);
    ::_exit(call("file_stream_abort", {{"id", *id}}).ok() ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: another error, 3: no limit";
  // The 3000-byte earlier file is intact and no pending file remains.
  EXPECT_EQ(snapshot(folder()), before);
}

TEST_F(FileStreamTest, UnfinishedStreamsGoWhenTheHostEnds) {
  const fs::path target = folder() / "Noc.json";
  write_bytes(target, "wcześniejszy");
  const auto before = snapshot(folder());
  append(open(target), "niedokończony");
  append(open(folder() / "drugi.json"), "też");
  // Each open stream adds one hidden pending file.
  EXPECT_EQ(snapshot(folder()).size(), before.size() + 2);
  // The dispatcher is replaced before the AppState is destroyed; once both are gone, no pending
  // file may remain.
  host_ = Dispatcher();
  state_.reset();
  EXPECT_EQ(snapshot(folder()), before);
}

// A process that ends in the middle of a write leaves its hidden file; the
// next start removes it, and only such files.
TEST_F(FileStreamTest, AStartRemovesTheWritesAnEndedProcessLeft) {
  fs::create_directories(data());
  const fs::path target = folder() / "Noc.json";
  write_bytes(target, "wcześniejszy");
  // Named like a pending file but never listed, so the clean-up must leave it alone.
  const fs::path bystander = folder() / ".kalamo-zapis-1.tmp.txt";
  write_bytes(bystander, "cudzy");
  const auto before = snapshot(folder());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto id = call("file_stream_open", {{"path", target.string()}});
    if (!id) ::_exit(1);
    if (!call("file_stream_append", {{"id", *id}, {"text", "niedokończony"}})) ::_exit(2);
    ::_exit(0);  // as if killed: nothing is cleaned up
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(snapshot(folder()).size(), before.size() + 1) << "the hidden file of the ended write";
  // The child left its list of writes in progress in the data folder.
  ASSERT_TRUE(fs::exists(data() / "zapisy-w-toku.txt"));

  // Deletes the files on that list, then the list itself.
  remove_unfinished_writes();
  EXPECT_EQ(snapshot(folder()), before);
  EXPECT_FALSE(fs::exists(data() / "zapisy-w-toku.txt"));
  remove_unfinished_writes();  // nothing listed: nothing to do
  EXPECT_EQ(snapshot(folder()), before);
}

TEST_F(FileStreamTest, FinishedWritesLeaveNothingListed) {
  fs::create_directories(data());
  const std::string a = open(folder() / "a.json");
  const std::string b = open(folder() / "b.json");
  // Opening a stream writes the list before anything is appended.
  EXPECT_EQ(read_bytes(data() / "zapisy-w-toku.txt").size() > 0, true);
  ASSERT_TRUE(call("file_stream_commit", {{"id", a}}).ok());
  ASSERT_TRUE(call("file_stream_abort", {{"id", b}}).ok());
  ASSERT_TRUE(call("write_text_file", {{"path", (folder() / "c.md").string()}, {"content", "x"}}).ok());
  // After a commit, an abort and a whole-file write, the data folder holds no files at all.
  EXPECT_EQ(snapshot(data()), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace kalamo::testing
