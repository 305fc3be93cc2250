// Temp folders, an isolated data folder and small project files for host tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/speech.h"
#include "core/sqlite_db.h"

namespace kalamo::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Points KALAMO_DATA_DIR at a fresh folder for each test.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  fs::path data() const { return tmp_.path() / "data"; }
  TempDir tmp_;
};

// A speech engine for hosts whose tests never speak.
SpeechEngine& no_speech();

// Runs SQL on a file (created when missing) and closes it.
void run_sql(const std::string& path, const std::string& sql);
// A minimal project: a `meta` table with the title, and a table `t`.
void make_project(const std::string& path, const std::string& title);
// Every row of every table, as text, for byte-for-byte comparisons.
std::string dump_tables(const std::string& path);

// A file's bytes ("" when it is missing), and writing them whole.
std::string read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::string& bytes);
// Every entry of a folder with its content ("<dir>" for folders); empty when the folder is missing.
std::map<std::string, std::string> snapshot(const fs::path& folder);

}  // namespace kalamo::testing
