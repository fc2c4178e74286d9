/*
 * Prepares the board files of a whole run, starts the program on them and reads back what it left.
 * A run turns the test's options into child options, hands them to runChild and copies the
 * bulletins only when the status is 0. Tests compare the run's output and files with the expected
 * texts built here. Problems noticed here are recorded in the current GoogleTest test without
 * stopping it, and the run directory's destructor reads that state to decide whether to delete.
 */
#include "run_helper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "text_lines.h"

std::string readFile(const fs::path& path) {
  // Binary mode keeps CR LF as two bytes on Windows too. A file that cannot be opened reads as an
  // empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  // The stream closes as the function returns, so a run started next finds the bytes in the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string config(const std::string& userFilePrefix, const std::string& bulletinBase) {
  return "Zelvik test board\r\n" + userFilePrefix + "\r\n" + bulletinBase + "\r\n";
}

std::string exampleUsers() {
  std::vector<std::int16_t> values;
  // The last digit of i picks the value: 0 gives 0, 1 to 3 give 1, and 4 to 9 give 2, so each ten
  // records hold 1, 3 and 6 of them.
  for (int i = 0; i < 100; ++i)
    values.push_back(static_cast<std::int16_t>(i % 10 == 0 ? 0 : (i % 10 <= 3 ? 1 : 2)));
  return userFile(values);
}

namespace {

// A footer text in its field: padded with blanks to 13 bytes.
std::string footerField(const std::string& text) { return text + std::string(13 - text.size(), ' '); }

}  // namespace

std::string exampleBulletin() { return exampleBulletin(ZELVIK_BOARD_NAME, ZELVIK_BOARD_PHONE); }

std::string exampleBulletin(const std::string& boardName, const std::string& boardPhone) {
  // The fixture has the footer a build has by default; the one asked for takes its place.
  std::string bulletin = readFile(fs::path(ZELVIK_FIXTURES) / "example-bulletin.bbs");
  const std::string fixtureFooter = "@X70 Zelvik v1.0 * Zelvik Board  * 555-0142      @X78";
  const std::size_t at = bulletin.find(fixtureFooter);
  if (at == std::string::npos) {
    ADD_FAILURE() << "example-bulletin.bbs has another footer than " << fixtureFooter;
    return bulletin;
  }
  // Both fields are padded to 13 bytes, so the new footer is as long as the old one and the
  // bulletin keeps its size.
  bulletin.replace(
      at, fixtureFooter.size(),
      "@X70 Zelvik v1.0 * " + footerField(boardName) + " * " + footerField(boardPhone) + " @X78");
  return bulletin;
}

std::string oldBulletin() {
  std::string bytes;
  for (int i = 0; i < 1024; ++i) bytes += static_cast<char>(i % 256);
  return bytes;
}

ChildOptions zelvikRun(const fs::path& directory, const RunOptions& options) {
  ChildOptions child;
  child.command = {options.program.empty() ? std::string(ZELVIK_PROGRAM) : options.program.string()};
  child.command.insert(child.command.end(), options.arguments.begin(), options.arguments.end());
  child.directory = directory;
  child.unset = options.unset;
  child.environment = options.environment;
  child.beforeExec = options.beforeExec;
  // The failure is only recorded: the options are still returned, and the caller goes on to start
  // the run.
  if (options.beforeExec != nullptr && !kHost.beforeExec)
    ADD_FAILURE()
        << "RunOptions::beforeExec needs a POSIX host; skip the test where kHost.beforeExec is false";
  return child;
}

namespace {

RunResult completed(const fs::path& directory, const ChildOptions& child) {
  RunResult run = runChild(child);
  // A failed run can leave a bulletin cut short, as a full disk does, so only status 0 passes.
  if (run.status == 0) keepBulletins(directory);
  return run;
}

}  // namespace

RunResult runZelvik(const fs::path& directory, const RunOptions& options) {
  return completed(directory, zelvikRun(directory, options));
}

RunResult runZelvikWithOutputTo(const fs::path& directory, const fs::path& outputFile) {
  ChildOptions child = zelvikRun(directory, {});
  child.output = toFile(outputFile);
  return completed(directory, child);
}

void expectCleanEnd(const WatchedRun& run, const std::string& what) {
  std::string open;
  for (const std::string& line : run.openAtExit) open += "\n  " + line;
  EXPECT_TRUE(run.openAtExit.empty()) << what << ": still open as it exited:" << open;
  EXPECT_FALSE(run.leftBehind) << what << ": a process of the run is still there";
}

RunDirectory::~RunDirectory() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Only failures recorded before this destructor runs count; outside a test the pointer is null
  // and the directory is removed.
  if (test != nullptr && test->result()->Failed()) {
    std::cerr << "kept the run directory " << path_ << "\n";
    return;
  }
  // A test may have taken write permission away; give it back to clean up.
  std::error_code ignored;
  // Each entry gets its permissions back before the iterator steps into it, so a closed
  // subdirectory can be entered next.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void keepBulletins(const fs::path& directory) {
  const char* keep = std::getenv("ZELVIK_KEEP_BULLETINS");
  if (keep == nullptr || *keep == '\0') return;
  // The count lasts for the whole process, so two bulletins of one test get different names. A
  // slash in a parameterized test's name becomes an underscore: A/B.C/0 gives A_B.C_0-1.BBS for
  // the first copy.
  static int kept = 0;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "run";
  std::error_code ignored;
  fs::create_directories(keep, ignored);
  // Never throws: a test may still be changing the directory (a racing swap).
  for (fs::recursive_directory_iterator it(directory, ignored), end; it != end; it.increment(ignored)) {
    const fs::directory_entry& entry = *it;
    if (!entry.is_regular_file(ignored) || entry.path().extension() != ".BBS") continue;
    // Only what a run wrote: a test's old bulletin under another name of the
    // board (a second hard link) is not one.
    if (!readFile(entry.path()).starts_with("@X0F@MOREOFF@@BREAKON@@CLS@\r\n")) continue;
    std::string file = name + "-" + std::to_string(++kept) + ".BBS";
    for (char& c : file) {
      if (c == '/') c = '_';
    }
    fs::copy_file(entry.path(), fs::path(keep) / file, fs::copy_options::overwrite_existing, ignored);
  }
}

std::string bannerText() {
  return "Zelvik v1.0\r\nCounts the board's callers by editor and writes the bulletin\r\n";
}

std::string failureOutput(const std::string& message, const std::string& offset) {
  return bannerText() + "\r\n" + message + " in module ZELVIK10 at address 0E4B:" + offset + "\r\n";
}

std::vector<EditorRow> editorRows(const std::string& bulletin) {
  // Lines 4 to 6; the count field starts 51 bytes into its line, the
  // percentage 15 bytes after the count.
  std::string unended;
  const std::vector<std::string> lines = linesOf(bulletin, unended);
  std::vector<EditorRow> rows;
  for (std::size_t line = 3; line < 6 && line < lines.size(); ++line) {
    // The percentage starts at 51 + 6 + 15 = 72 and ends at 79, hence the length asked for. A
    // shorter line is skipped, so check the number of rows before indexing them.
    if (lines[line].size() >= 79) rows.push_back({lines[line].substr(51, 6), lines[line].substr(72, 7)});
  }
  return rows;
}
