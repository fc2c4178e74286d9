// A whole run without the console: any bytes as USERS.DAT on the in-memory
// file host, then configuration, scan, statistics and bulletin as the run
// calls them.  The counts are taken from the bytes here, and the bulletin is
// checked against them: its lines, the width of every field that fits, and
// the 36 columns of every bar.  The run is then repeated with the disk full
// after a number of bytes the input chooses.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "bulletin/editor_captions.h"
#include "failure/run_time_error.h"
#include "fuzz_check.h"
#include "host/host_files_fake.h"
#include "input/run_config.h"
#include "input/user_file.h"
#include "run/run_sequence.h"
#include "stats/editor_tally.h"

namespace {

namespace fake = host::fake;

constexpr char kBulletin[] = "EDIT.BBS";
constexpr char kOldBulletin[] = "an older bulletin";

struct Outcome {
  std::optional<RunTimeError> error;
  std::optional<std::string> bulletin;
};

Outcome run(const std::string& users, std::optional<std::size_t> room) {
  fake::reset();
  fake::putFile(kConfigName, "Fuzz board\r\n\r\nEDIT\r\n");
  fake::putFile(kUserFileName, users);
  fake::putFile(kBulletin, kOldBulletin);
  if (room) fake::failWritesAfter(*room, host::FileError::diskFull);
  Outcome outcome;
  try {
    const RunConfig config = loadRunConfig();
    EditorTally tally;
    scanUserFile(config, tally);
    finishTally(tally);
    writeBulletin(config, tally);
  } catch (const RunTimeError& error) {
    outcome.error = error;
  }
  check(fake::fileBytes(kUserFileName) == users, "the user file was changed");
  outcome.bulletin = fake::fileBytes(kBulletin);
  return outcome;
}

void expectError(const Outcome& outcome, ErrorNumber number, Location location) {
  check(outcome.error.has_value(), "the run did not fail");
  check(outcome.error->errorNumber == number && outcome.error->location == location,
        "the run failed with another error or at another location");
}

std::vector<std::string> linesOf(const std::string& bulletin) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bulletin.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bulletin.substr(start, end - start));
  }
  check(start == bulletin.size(), "bytes after the last line end");
  return lines;
}

// Takes `expected` from the front of `rest`.
void take(std::string& rest, const std::string& expected, const char* what) {
  check(rest.compare(0, expected.size(), expected) == 0, what, rest);
  rest.erase(0, expected.size());
}

// Takes the text up to `stop`, and `stop` with it.
std::string takeUntil(std::string& rest, const std::string& stop, const char* what) {
  const std::size_t at = rest.find(stop);
  check(at != std::string::npos, what, rest);
  std::string taken = rest.substr(0, at);
  rest.erase(0, at + stop.size());
  return taken;
}

std::string expectedCount(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  return digits.size() <= 6 ? std::string(6 - digits.size(), ' ') + digits : "%" + digits;
}

struct Row {
  int bar = 0;
};

Row checkRow(const std::string& line, std::size_t slot, std::uint64_t count, std::uint64_t records) {
  std::string rest = line;
  take(rest,
       "@X0F\xDB@X07\xDB@X11\xDB@X10\xB3@X1B" + std::string(kEditorCaptions[slot]) + "@X19\xB3@X10\xB3@X1B",
       "a row does not start with its frame and caption");
  const std::string countField = takeUntil(rest, " @X19\xB3@X10\xB3@X1B", "a row has no count box");
  check(countField == expectedCount(count), "the count field is wrong", countField);
  const std::string percentField = takeUntil(rest, " @X1A", "a row has no bar");
  if (percentField[0] != '%') {
    check(percentField.size() == 7, "a fitting percentage lost its width", percentField);
    const auto blanks = percentField.find_first_not_of(' ');
    const std::string shown = percentField.substr(blanks);
    check(shown.size() >= 4 && shown[shown.size() - 3] == '.' &&
              std::all_of(shown.begin(), shown.end(),
                          [](char c) { return c == '.' || (c >= '0' && c <= '9'); }),
          "a percentage is not a number with two decimals", percentField);
    std::string hundredths = shown;
    hundredths.erase(hundredths.size() - 3, 1);
    // The single held is within 100 * 2^-24 of the exact share; the field
    // rounds it to the nearest hundredth.
    const double error =
        std::stod(hundredths) / 100 - 100.0 * static_cast<double>(count) / static_cast<double>(records);
    check(error <= 0.005 + 1e-5 && error >= -0.005 - 1e-5, "the percentage is not the share", percentField);
  }
  const std::string end = " @X19\xB3@X11\xDB@X07\xDB@X08\xDB";
  check(rest.size() == 36 + end.size() && rest.compare(36, std::string::npos, end) == 0,
        "the bar area is not 36 columns before the right side", rest);
  const auto bar = static_cast<int>(std::min<std::size_t>(rest.find_first_not_of('\xDF'), 36));
  const std::string blanks = rest.substr(static_cast<std::size_t>(bar), static_cast<std::size_t>(36 - bar));
  check(blanks.find_first_not_of(' ') == std::string::npos, "the bar is not blocks then blanks", rest);
  return Row{bar};
}

void checkBulletin(const std::string& bulletin, const std::array<std::uint64_t, 3>& counts,
                   std::uint64_t records) {
  const std::vector<std::string> lines = linesOf(bulletin);
  check(lines.size() == 8, "the bulletin does not have eight lines");
  check(lines[0] == "@X0F@MOREOFF@@BREAKON@@CLS@", "line 1 is wrong");
  const std::size_t fixedLengths[] = {27, 97, 141, 0, 0, 0, 125, 97};
  for (const std::size_t fixed : {1u, 2u, 6u, 7u})
    check(lines[fixed].size() == fixedLengths[fixed], "a fixed line changed its length");
  // Lines without numbers are the same for every user file.
  static const std::vector<std::string> first = lines;
  for (const std::size_t fixed : {1u, 2u, 6u, 7u})
    check(lines[fixed] == first[fixed], "a line without numbers changed");

  const std::uint64_t most = *std::max_element(counts.begin(), counts.end());
  std::array<int, 3> bars{};
  for (std::size_t slot = 0; slot < 3; ++slot)
    bars[slot] = checkRow(lines[3 + slot], slot, counts[slot], records).bar;
  for (std::size_t slot = 0; slot < 3; ++slot) {
    if (counts[slot] == 0) check(bars[slot] == 0, "an editor nobody chose has a bar");
    if (counts[slot] == most) check(bars[slot] >= 35, "the largest share has a bar shorter than 35");
    // Within one cell of the exact proportion, and never above it.
    const double exact = 36.0 * static_cast<double>(counts[slot]) / static_cast<double>(most);
    check(bars[slot] <= exact + 1e-9 && bars[slot] > exact - 2, "a bar is out of proportion");
    for (std::size_t other = 0; other < 3; ++other) {
      if (counts[slot] >= counts[other]) check(bars[slot] >= bars[other], "a larger count has a shorter bar");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string users(reinterpret_cast<const char*>(data), size);
  const std::uint64_t records = size / kUserRecordSize;
  std::array<std::uint64_t, 3> counts{};
  for (std::uint64_t k = 0; k < records; ++k) {
    const std::size_t at = k * kUserRecordSize + kEditorPreferenceOffset;
    const int value = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)));
    if (value >= 0 && value <= 2) ++counts[static_cast<std::size_t>(value)];
  }

  const Outcome complete = run(users, std::nullopt);
  if (records == 0 || counts[0] + counts[1] + counts[2] == 0) {
    expectError(complete, ErrorNumber::overflow, records == 0 ? Location::percent : Location::barLength);
    check(complete.bulletin == kOldBulletin, "a failure before the bulletin changed it");
    return 0;
  }
  check(!complete.error.has_value(), "a run with counted records failed");
  checkBulletin(*complete.bulletin, counts, records);

  // The same run on a disk that fills up: the bulletin keeps what fitted.
  const std::size_t room = size % (complete.bulletin->size() + 1);
  const Outcome full = run(users, room);
  if (room < complete.bulletin->size()) {
    expectError(full, ErrorNumber::diskFull, Location::writeBulletinBlock);
    check(full.bulletin == complete.bulletin->substr(0, room),
          "a full disk kept other bytes than those that fitted");
  } else {
    check(!full.error.has_value() && full.bulletin == complete.bulletin,
          "the same user file gave another bulletin");
  }
  return 0;
}
