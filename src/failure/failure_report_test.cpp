#include "failure/failure_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "failure/run_time_error.h"

namespace {

// The messages as the sysop reads them: the status table of the README, the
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

std::string textOf(const Part& part) {
  std::ifstream in(std::filesystem::path(ZELVIK_SOURCE_DIR) / part.document, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << part.document;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t start = text.find("\n" + part.from);
  EXPECT_NE(start, std::string::npos) << part.document << " has no line starting with " << part.from;
  if (start == std::string::npos) return "";
  return text.substr(start, text.find(part.to, start + 1) - start) + "\n";
}

// Every match of `entry` in that part: the number and the message, in the
// groups its pattern names.
Messages documentedMessages(const Part& part, const std::regex& entry, std::size_t numberGroup,
                            std::size_t messageGroup) {
  Messages messages;
  const std::string text = textOf(part);
  for (std::sregex_iterator match(text.begin(), text.end(), entry), end; match != end; ++match) {
    const auto number = static_cast<std::uint16_t>(std::stoul((*match)[numberGroup].str()));
    EXPECT_TRUE(messages.emplace(number, (*match)[messageGroup].str()).second)
        << part.document << " lists " << number << " twice";
  }
  return messages;
}

// The status table: "| 53 | File not found | ... |".
Messages readmeMessages() {
  return documentedMessages({"README.md", "| Status | Message |", "\n\n"},
                            std::regex(R"(\n\| (\d+) \| ([^|\n]+?) \|)"), 1, 2);
}

// DIAGNOSTICS: .BR "File not found " (53)
Messages manualMessages() {
  return documentedMessages({"man/zelvik.1", ".SH DIAGNOSTICS", "\n.SH "},
                            std::regex(R"(\n\.BR "([^"\n]+?) " \((\d+)\)\n)"), 2, 1);
}

// "| Condition | **cannot happen** ... | Division by zero | 11 | ... |" in
// the table of devices, memory and arithmetic.
Messages messagesThatCannotHappen() {
  return documentedMessages(
      {"docs/fault-matrix.md", "## Devices, memory and arithmetic", "\n## "},
      std::regex(R"(\n\| [^|\n]+ \| \*\*cannot happen\*\*[^|\n]* \| ([^|\n]+?) \| (\d+) \|)"), 2, 1);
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

TEST(RunTimeMessage, IsTheOneTheStatusTableOfTheReadmeGives) {
  const Messages documented = readmeMessages();
  EXPECT_EQ(documented.at(53), "File not found") << "the table was not found where it stands";
  expectDocumented(documented, "README.md");
}

TEST(RunTimeMessage, IsTheOneTheManualPageGives) {
  const Messages documented = manualMessages();
  EXPECT_EQ(documented.at(53), "File not found") << "the DIAGNOSTICS were not found where they stand";
  expectDocumented(documented, "man/zelvik.1");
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
