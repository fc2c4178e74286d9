#include "failure/failure_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "failure/failure_detail.h"
#include "failure/remedy.h"
#include "failure/run_time_error.h"

namespace {

// The messages as the sysop reads them: the status table of the sysop's guide, the
// DIAGNOSTICS of the manual page, and the failures that docs/fault-matrix.md
// says cannot happen, which neither of those lists.
using Messages = std::map<std::uint16_t, std::string>;

// A part of a document in the tree: from the line that starts with `from`
// up to `to`.
struct Part {
  const char* document;
  std::string from;
  std::string to;
};

// The lines of that part.
std::vector<std::string> linesOf(const Part& part) {
  std::ifstream in(std::filesystem::path(ZELVIK_SOURCE_DIR) / part.document, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << part.document;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t start = text.find("\n" + part.from);
  EXPECT_NE(start, std::string::npos) << part.document << " has no line starting with " << part.from;
  if (start == std::string::npos) return {};
  std::istringstream lines(text.substr(start + 1, text.find(part.to, start + 1) - start - 1));
  std::vector<std::string> result;
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  return result;
}

// The cells of a Markdown table row, "| a | b |".
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  if (!row.starts_with("| ")) return cells;
  std::size_t start = 2;
  for (std::size_t end; (end = row.find(" |", start)) != std::string::npos; start = end + 3) {
    cells.push_back(row.substr(start, end - start));
  }
  return cells;
}

bool isNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void add(Messages& messages, const std::string& number, const std::string& message, const Part& part) {
  const auto value = static_cast<std::uint16_t>(std::stoul(number));
  EXPECT_TRUE(messages.emplace(value, message).second) << part.document << " lists " << number << " twice";
}

// The status table: "| 53 | File not found | ... |", a row for each file
// where the remedy is the file's own, all with the status's one message.
const Part kStatusTable{"docs/sysop-guide.md", "| Status | Message |", "\n\n"};

Messages guideMessages() {
  Messages messages;
  for (const std::string& line : linesOf(kStatusTable)) {
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.size() < 2 || !isNumber(cells[0])) continue;
    const auto number = static_cast<std::uint16_t>(std::stoul(cells[0]));
    if (const auto listed = messages.find(number); listed != messages.end()) {
      EXPECT_EQ(listed->second, cells[1]) << "docs/sysop-guide.md gives " << number << " two messages";
      continue;
    }
    add(messages, cells[0], cells[1], kStatusTable);
  }
  return messages;
}

// DIAGNOSTICS: .BR "File not found " (53)
Messages manualMessages() {
  const Part part{"man/zelvik.1", ".SH DIAGNOSTICS", "\n.SH "};
  Messages messages;
  for (const std::string& line : linesOf(part)) {
    const std::size_t close = line.find(" \" (");
    if (!line.starts_with(".BR \"") || close == std::string::npos || !line.ends_with(")")) continue;
    const std::string number = line.substr(close + 4, line.size() - close - 5);
    if (isNumber(number)) add(messages, number, line.substr(5, close - 5), part);
  }
  return messages;
}

// "| Condition | **cannot happen** ... | Division by zero | 11 | ... |" in
// the table of devices, memory and arithmetic.
Messages messagesThatCannotHappen() {
  const Part part{"docs/fault-matrix.md", "## Devices, memory and arithmetic", "\n## "};
  Messages messages;
  for (const std::string& line : linesOf(part)) {
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.size() >= 4 && cells[1].starts_with("**cannot happen**") && isNumber(cells[3]))
      add(messages, cells[3], cells[2], part);
  }
  return messages;
}

// Every number the program has a message of.
Messages programMessages() {
  Messages messages;
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    const std::string_view message = runTimeMessage(static_cast<std::uint16_t>(number));
    if (message != "Unprintable error") messages.emplace(number, message);
  }
  return messages;
}

// What a document must list: every message of the program but those that
// cannot happen, and nothing else.
void expectDocumented(const Messages& documented, const char* document) {
  const Messages cannotHappen = messagesThatCannotHappen();
  Messages expected;
  for (const auto& [number, message] : programMessages()) {
    const auto impossible = cannotHappen.find(number);
    if (impossible != cannotHappen.end()) {
      EXPECT_EQ(impossible->second, message) << "docs/fault-matrix.md, error " << number;
      EXPECT_EQ(documented.count(number), 0u) << document << " lists " << number << ", which cannot happen";
      continue;
    }
    expected.emplace(number, message);
  }
  EXPECT_EQ(documented, expected) << "the messages of " << document << " and of the program";
}

TEST(RunTimeMessage, IsTheOneTheStatusTableOfTheSysopsGuideGives) {
  const Messages documented = guideMessages();
  EXPECT_EQ(documented.at(53), "File not found") << "the table was not found where it stands";
  expectDocumented(documented, "docs/sysop-guide.md");
}

TEST(RunTimeMessage, IsTheOneTheManualPageGives) {
  const Messages documented = manualMessages();
  EXPECT_EQ(documented.at(53), "File not found") << "the DIAGNOSTICS were not found where they stand";
  expectDocumented(documented, "man/zelvik.1");
}

// The Windows part's list of Last Run Results: ".B 0x35", then "53, File not
// found" on the next line.
TEST(RunTimeMessage, IsTheOneTheManualPageGivesForEachLastRunResult) {
  const Part part{"man/zelvik.1", ".SS A failed run", "\n.PD\n"};
  const std::vector<std::string> lines = linesOf(part);
  Messages documented;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with(".B 0x")) continue;
    const std::string& entry = lines[i + 1];
    const std::size_t comma = entry.find(", ");
    ASSERT_NE(comma, std::string::npos) << entry;
    EXPECT_EQ(std::to_string(std::stoul(lines[i].substr(5), nullptr, 16)), entry.substr(0, comma))
        << lines[i];
    add(documented, entry.substr(0, comma), entry.substr(comma + 2), part);
  }
  EXPECT_EQ(documented.at(53), "File not found") << "the list was not found where it stands";
  expectDocumented(documented, "man/zelvik.1, A failed run");
}

// --- What to do --------------------------------------------------------------

// The file column of the status table, and the file of each remedy.
const std::map<std::string, FileRole> kFileColumn = {{"any", FileRole::none},
                                                     {"ZELVIK.CFG", FileRole::config},
                                                     {"the user file", FileRole::userFile},
                                                     {"the bulletin", FileRole::bulletin}};

std::string withoutBackticks(std::string text) {
  std::erase(text, '`');
  return text;
}

// "STATUS, FILE: WORDS", one for each row of the status table and for each
// remedy of the program, so that a difference names the row.
TEST(Remedy, IsTheOneTheStatusTableOfTheSysopsGuideGives) {
  std::vector<std::string> documented;
  for (const std::string& line : linesOf(kStatusTable)) {
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.size() < 6 || !isNumber(cells[0])) continue;
    EXPECT_EQ(kFileColumn.count(cells[3]), 1u) << "no such file: " << line;
    documented.push_back(cells[0] + ", " + cells[3] + ": " + withoutBackticks(cells[5]));
  }
  std::vector<std::string> program;
  for (const Remedy& remedy : remedies()) {
    std::string file;
    for (const auto& [name, role] : kFileColumn) {
      if (role == remedy.role) file = name;
    }
    program.push_back(std::to_string(static_cast<int>(remedy.errorNumber)) + ", " + file + ": " +
                      std::string(remedy.words));
  }
  EXPECT_EQ(documented, program) << "the What to do column of docs/sysop-guide.md and the program's remedies";
}

// One line each, short enough to read whole in a mail or the journal.
TEST(Remedy, IsOneShortLineOfPlainText) {
  for (const Remedy& remedy : remedies()) {
    EXPECT_LE(remedy.words.size(), 140u) << remedy.words;
    EXPECT_EQ(remedy.words.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                             "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string_view::npos)
        << remedy.words;
  }
}

TEST(Remedy, IsTheFilesOwnThenTheOneForEveryFileThenTheGuidesEntry) {
  EXPECT_EQ(remedyLine(ErrorNumber::pathNotFound, FileRole::bulletin),
            "zelvik: what to do: make the directory (mkdir -p), or fix line 3 of ZELVIK.CFG\n");
  EXPECT_EQ(remedyLine(ErrorNumber::pathNotFound, FileRole::userFile),
            "zelvik: what to do: make the directory (mkdir -p), or fix line 2 of ZELVIK.CFG\n");
  EXPECT_EQ(remedyLine(ErrorNumber::diskFull, FileRole::bulletin),
            "zelvik: what to do: make room on the disk (or raise ulimit -f), then run it again\n");
  // No remedy of the bulletin's or of every file's: where the guide tells of it.
  EXPECT_EQ(remedyLine(ErrorNumber::outOfStringSpace, FileRole::bulletin),
            "zelvik: what to do: see status 14 in the sysop's guide, \"When a night fails\"\n");
  EXPECT_EQ(remedyLine(ErrorNumber::divisionByZero, FileRole::userFile),
            "zelvik: what to do: see status 11 in the sysop's guide, \"When a night fails\"\n");
}

// The lines a run out of memory writes without making them.
TEST(Remedy, OfARunOutOfMemoryIsHeldWhole) {
  EXPECT_EQ(kNoMemoryLines,
            std::string(kNoMemoryLeft) + remedyLine(ErrorNumber::outOfMemory, FileRole::none));
}

TEST(RunTimeMessage, CallsANumberWithoutAnEntryUnprintable) {
  const std::uint16_t kWithout[] = {0, 1, 5, 12, 52, 63, 77, 255, 65535};
  for (const std::uint16_t number : kWithout) {
    EXPECT_EQ(runTimeMessage(number), "Unprintable error") << number;
  }
}

TEST(FailureReport, FramesTheMessageAndTheLocationByLineEnds) {
  EXPECT_EQ(FailureReport(RunTimeError{ErrorNumber::fileNotFound, Location::openConfig}).text(),
            "\r\nFile not found in module ZELVIK10 at address 0E4B:0041\r\n");
  // Upper-case hexadecimal digits, leading zeros kept.
  EXPECT_EQ(FailureReport(RunTimeError{ErrorNumber::diskFull, Location::writeBulletinBlock}).text(),
            "\r\nDisk full in module ZELVIK10 at address 0E4B:01F3\r\n");
  EXPECT_EQ(FailureReport(RunTimeError{static_cast<ErrorNumber>(200), Location::percent}).text(),
            "\r\nUnprintable error in module ZELVIK10 at address 0E4B:0152\r\n");
}

}  // namespace
