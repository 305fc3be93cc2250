// The pieces of start-up that decide whether this process may run: the
// command line, the data folder's lock, the instance's bus identifier, and
// where a handed-over file belongs.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "core/command_line.h"
#include "core/data_folder_lock.h"
#include "core/identity.h"
#include "core/opened_files.h"
#include "test_support.h"

namespace kalamo {
namespace {

namespace fs = std::filesystem;
using testing::DataFolderTest;
using testing::make_project;
using testing::snapshot;
using testing::TempDir;
using Action = CommandLine::Action;

// Checks the start-up decisions as plain functions: parse_command_line against a table of argument
// lists, the texts for version, help and usage errors, DataFolderLock between holders in one
// process and across a forked child, the bus application id derived from the data folder, and
// describe_opened_file deciding whether a handed-over path counts as inside the projects folder.
// The lock tests use a pipe so the parent only checks once the child really holds the lock. The
// lock file's modification time and a snapshot of the folder show that a refused holder writes
// nothing.
CommandLine parse(std::vector<const char*> args) {
  // argv[0] is the program name, so it is put in front and the cases list only the arguments after
  // it.
  args.insert(args.begin(), "kalamo");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

struct ArgsCase {
  std::vector<const char*> args;
  Action action;
  const char* file;   // nullptr: none
  const char* error;  // part of the error text, for Invalid
};

class CommandLineCases : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineCases, ReadsWhatWasAsked) {
  const ArgsCase& c = GetParam();
  const CommandLine got = parse(c.args);
  EXPECT_EQ(got.action, c.action);
  // For Invalid only a fragment of the error is matched, so a case can name the offending word
  // without the whole message.
  if (c.action == Action::Invalid) {
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
  } else if (c.file) {
    ASSERT_TRUE(got.file.has_value());
    EXPECT_EQ(*got.file, c.file);
  } else {
    EXPECT_FALSE(got.file.has_value());
  }
}

// The cases show that "--" ends the options, so a name starting with a dash is a file; that --help
// given first wins over --version; that --version keeps a file given with it; and that an unknown
// option anywhere, two files or an empty argument make the line Invalid.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineCases,
    ::testing::Values(ArgsCase{{}, Action::Run, nullptr, nullptr},
                      ArgsCase{{"powieść.kalamo"}, Action::Run, "powieść.kalamo", nullptr},
                      ArgsCase{{"/tmp/a b.kalamo"}, Action::Run, "/tmp/a b.kalamo", nullptr},
                      ArgsCase{{"--", "-dziwna.kalamo"}, Action::Run, "-dziwna.kalamo", nullptr},
                      ArgsCase{{"--version"}, Action::Version, nullptr, nullptr},
                      ArgsCase{{"--help"}, Action::Help, nullptr, nullptr},
                      ArgsCase{{"-h"}, Action::Help, nullptr, nullptr},
                      ArgsCase{{"--help", "--version"}, Action::Help, nullptr, nullptr},
                      ArgsCase{{"--version", "plik.kalamo"}, Action::Version, "plik.kalamo", nullptr},
                      ArgsCase{{"a.kalamo", "b.kalamo"}, Action::Invalid, nullptr, "najwyżej jeden plik"},
                      ArgsCase{{"--bogus"}, Action::Invalid, nullptr, "nieznana opcja „--bogus”"},
                      ArgsCase{{"-x", "--version"}, Action::Invalid, nullptr, "„-x”"},
                      ArgsCase{{"--version", "--nope"}, Action::Invalid, nullptr, "„--nope”"},
                      ArgsCase{{""}, Action::Invalid, nullptr, "pusta"}));

TEST(CommandLineTexts, VersionHelpAndUsageError) {
  EXPECT_EQ(version_text(), std::string("Kalamo ") + kVersion);
  // rfind from position 0 can only match at the start, so this checks that the help text begins
  // with the usage line.
  EXPECT_EQ(help_text().rfind("Użycie: kalamo [PLIK]\n", 0), 0u);
  EXPECT_NE(help_text().find("--version"), std::string::npos);
  // usage_error_text puts the program name before the message and adds the usage and help lines,
  // each ending in a newline.
  EXPECT_EQ(usage_error_text("nieznana opcja „-q”"), "kalamo: nieznana opcja „-q”\nUżycie: kalamo [PLIK]\nWięcej: kalamo --help\n");
}

// A child process that takes the lock, says so through a pipe and waits to be killed.
pid_t hold_in_child(const std::string& folder) {
  // The pipe lets the parent wait until the child has tried the lock, so the parent never tests
  // the folder before it is held.
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    DataFolderLock lock = DataFolderLock::acquire(folder);
    const char answer = lock.held() ? 'y' : 'n';
    // If the answer cannot be sent the child leaves with code 2.
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    // The child sleeps in pause until the test sends SIGKILL, keeping the lock held meanwhile.
    for (;;) pause();
  }
  // The parent closes its write end so that, if the child dies before answering, read returns 0
  // instead of blocking.
  close(ready[1]);
  char answer = 0;
  EXPECT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');
  return pid;
}

TEST(DataFolderLockTest, ASecondHolderIsRefusedAndTouchesNothing) {
  TempDir tmp;
  const std::string folder = tmp / "dane";
  DataFolderLock first = DataFolderLock::acquire(folder);
  ASSERT_TRUE(first.held()) << first.error();
  testing::write_bytes(fs::path(folder) / "projekty" / "a.kalamo", "treść");
  // The lock file's modification time is taken before the refused attempt and compared after, to
  // show that being refused does not write to it.
  struct stat before {};
  ASSERT_EQ(stat((fs::path(folder) / kLockFileName).c_str(), &before), 0);
  const auto files = snapshot(folder);

  // Within one process too: flock belongs to each opening of the file.
  DataFolderLock second = DataFolderLock::acquire(folder);
  EXPECT_EQ(second.outcome(), DataFolderLock::Outcome::Busy);
  EXPECT_EQ(snapshot(folder), files);
  struct stat after {};
  ASSERT_EQ(stat((fs::path(folder) / kLockFileName).c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // Let go (the first holder ends): the folder is free again.
  first = DataFolderLock::acquire(tmp / "anderswo");
  // Acquired as a temporary, this lock lives only to the end of the statement.
  EXPECT_TRUE(DataFolderLock::acquire(folder).held());
}

TEST(DataFolderLockTest, ALockLeftByAKilledProcessIsFreeAgain) {
  TempDir tmp;
  const std::string folder = tmp / "dane";
  const pid_t child = hold_in_child(folder);
  // While the child lives the folder is Busy, even from this process.
  EXPECT_EQ(DataFolderLock::acquire(folder).outcome(), DataFolderLock::Outcome::Busy);
  // After SIGKILL and waitpid the child is gone without any chance to clean up, and the lock must
  // still be free again.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  DataFolderLock again = DataFolderLock::acquire(folder);
  EXPECT_TRUE(again.held()) << again.error();
}

TEST(DataFolderLockTest, AFolderThatCannotBeMadeIsAFailureNotBusy) {
  TempDir tmp;
  testing::write_bytes(tmp.path() / "plik", "x");
  // A regular file named plik stands where a folder is needed, so the data folder cannot be made:
  // the outcome is Failed with an error text, not Busy.
  const DataFolderLock lock = DataFolderLock::acquire(tmp / "plik/dane");
  EXPECT_EQ(lock.outcome(), DataFolderLock::Outcome::Failed);
  EXPECT_FALSE(lock.error().empty());
}

TEST(DataFolderLockTest, TheRefusalNamesTheFolder) {
  EXPECT_EQ(already_running_text("/home/ala/dane"),
            "Kalamo już działa z tym folderem danych (/home/ala/dane). Zamknij tamto okno albo przełącz się do niego.");
}

TEST(InstanceIdTest, TheDefaultFolderKeepsThePlainIdAndOthersGetTheirOwn) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "domyslny");
  fs::create_directories(tmp.path() / "inny");
  const std::string def = tmp / "domyslny";
  // The default folder compared with itself gives the plain kAppId.
  EXPECT_EQ(instance_application_id(def, def), kAppId);
  // The same folder by another spelling or through a link is the same instance.
  EXPECT_EQ(instance_application_id(tmp / "inny/../domyslny/", def), kAppId);
  fs::create_directory_symlink(tmp.path() / "inny", tmp.path() / "dowiazanie");
  const std::string other = instance_application_id(tmp / "inny", def);
  EXPECT_EQ(instance_application_id(tmp / "dowiazanie", def), other);
  EXPECT_NE(other, kAppId);
  EXPECT_EQ(other.rfind(std::string(kAppId) + ".", 0), 0u);
  // A folder that does not exist yet still gets an id, distinct from the one for inny.
  EXPECT_NE(instance_application_id(tmp / "jeszcze-nie-ma", def), other);
  // A valid bus name element: letters, digits, no leading digit.
  const std::string tail = other.substr(std::string(kAppId).size() + 1);
  // A bus name element may not start with a digit, and this tail holds only letters and digits.
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(tail[0])));
  for (char c : tail) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << other;
}

class OpenedFilesTest : public DataFolderTest {};

TEST_F(OpenedFilesTest, OnlyListedProjectsOfTheProjectsFolderCountAsInside) {
  const fs::path projects = data() / "projekty";
  fs::create_directories(projects);
  make_project((projects / "powiesc.kalamo").string(), "Powieść");
  make_project((projects / ".budowa.kalamo").string(), "W budowie");
  make_project((data() / "obok.kalamo").string(), "Obok");
  make_project((tmp_.path() / "pendrive.kalamo").string(), "Z pendrive");
  fs::create_symlink(projects / "powiesc.kalamo", tmp_.path() / "skrot.kalamo");
  testing::write_bytes(projects / "notatka.txt", "nie projekt");

  const std::string inside = (projects / "powiesc.kalamo").string();
  struct Case {
    fs::path given;
    bool in_projects;
    std::string path;
  };
  // Only the real project directly in projekty counts as inside, whether named directly, through
  // .., or through a link elsewhere, and its path comes back resolved; a hidden name, a file
  // beside projekty or outside it, a non-project file and a missing file are outside, and their
  // path comes back as given.
  const std::vector<Case> cases = {
      {projects / "powiesc.kalamo", true, inside},
      {projects / ".." / "projekty" / "powiesc.kalamo", true, inside},
      {tmp_.path() / "skrot.kalamo", true, inside},
      {projects / ".budowa.kalamo", false, (projects / ".budowa.kalamo").string()},
      {data() / "obok.kalamo", false, (data() / "obok.kalamo").string()},
      {tmp_.path() / "pendrive.kalamo", false, (tmp_.path() / "pendrive.kalamo").string()},
      {projects / "notatka.txt", false, (projects / "notatka.txt").string()},
      {projects / "nie-ma.kalamo", false, (projects / "nie-ma.kalamo").string()},
  };
  for (const auto& c : cases) {
    const OpenedFile got = describe_opened_file(c.given.string());
    EXPECT_EQ(got.in_projects, c.in_projects) << c.given;
    EXPECT_EQ(got.path, c.path) << c.given;
  }
}

TEST_F(OpenedFilesTest, ARelativePathIsTakenFromTheCurrentFolder) {
  const fs::path projects = data() / "projekty";
  fs::create_directories(projects);
  make_project((projects / "powiesc.kalamo").string(), "Powieść");
  const fs::path was = fs::current_path();
  fs::current_path(projects);
  const OpenedFile got = describe_opened_file("powiesc.kalamo");
  // The current folder is put back right after the call, before any check, so later tests run from
  // where they started.
  fs::current_path(was);
  EXPECT_TRUE(got.in_projects);
  EXPECT_EQ(got.path, (projects / "powiesc.kalamo").string());
}

}  // namespace
}  // namespace kalamo
