// A whole run on the in-memory host: any bytes as USERS.DAT, then the run
// as zelvik's main runs it (runProgram: start, run sequence, end), with
// the console in memory too.  The counts are taken from the bytes here; what
// the run showed, its exit status and the bulletin are checked against them:
// the bulletin's lines, the width of every field that fits, and the 36
// columns of every bar.  The run is then repeated at an interactive console
// with the disk full after a number of bytes the input chooses.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/editor_captions.h"
#include "failure/failure_report.h"
#include "failure/memory_reserve.h"
#include "failure/run_time_error.h"
#include "fuzz_check.h"
#include "host/host_console_fake.h"
#include "host/host_files_fake.h"
#include "input/run_config.h"
#include "input/user_file.h"
#include "run/run_sequence.h"
#include "staged_calls.h"
#include "text_lines.h"
#include "user_records.h"

namespace {

namespace fake = host::fake;

constexpr char kBulletin[] = "EDIT.BBS";
constexpr char kOldBulletin[] = "an older bulletin";

struct Outcome {
  int status = -1;
  std::vector<std::string> calls;  // the console and process calls, in order
  std::optional<std::string> bulletin;
};

Outcome run(const std::string& users, std::optional<std::size_t> room, bool atTheConsole) {
  fake::reset();
  fake::resetConsole(atTheConsole, atTheConsole);
  fake::putFile(kConfigName, "Fuzz board\r\n\r\nEDIT\r\n");
  fake::putFile(kUserFileName, users);
  fake::putFile(kBulletin, kOldBulletin);
  std::optional<staged::ReplacedCalls> full;
  if (room) full.emplace(staged::roomFor(*room));
  Outcome outcome;
  try {
    const char* const arguments[] = {"zelvik", nullptr};
    runProgram(1, arguments);
  } catch (const fake::ProcessExit& exit) {
    outcome.status = exit.status;
  }
  // What the process would have given back at its end.
  releaseMemoryReserve();
  check(outcome.status >= 0, "the run ended without exiting");
  check(fake::fileBytes(kUserFileName) == users, "the user file was changed");
  outcome.calls = fake::consoleCalls();
  outcome.bulletin = fake::fileBytes(kBulletin);
  return outcome;
}

// The banner on a cleared screen, then `rest`, the console put back, `last`
// and the process ended with `status`.
std::vector<std::string> runShowing(std::vector<std::string> rest, int status,
                                    std::vector<std::string> last = {}) {
  std::vector<std::string> calls = {"start", "clear", std::string("line 14 0 ") + kBannerTitle,
                                    std::string("line 3 0 ") + kBannerNotice};
  calls.insert(calls.end(), rest.begin(), rest.end());
  calls.push_back("restore");
  calls.insert(calls.end(), last.begin(), last.end());
  calls.push_back("exit " + std::to_string(status));
  return calls;
}

void expectComplete(const Outcome& outcome) {
  check(outcome.status == 0, "a run with counted records failed");
  check(outcome.calls == runShowing({}, 0), "a complete run showed more than the banner");
}

// The detail line and the line of what to do on standard error, and their
// words in the system log, whatever they say.
constexpr char kDetailLines[] = "error zelvik: ...\nzelvik: what to do: ...\n";
constexpr char kLoggedDetail[] = "log error ...";
constexpr char kLoggedRemedy[] = "log error what to do: ...";

bool sameCall(const std::string& call, const std::string& expected) {
  if (expected == kDetailLines) {
    const std::size_t end = call.find('\n');
    return call.starts_with("error zelvik: ") && end != std::string::npos &&
           call.compare(end + 1, 20, "zelvik: what to do: ") == 0 &&
           call.find('\n', end + 1) == call.size() - 1;
  }
  if (expected == kLoggedRemedy) {
    return call.starts_with("log error what to do: ") && call.size() > 22 &&
           call.find('\n') == std::string::npos;
  }
  if (expected == kLoggedDetail) {
    return call.starts_with("log error ") && !call.starts_with("log error zelvik: ") &&
           !call.starts_with("log error what to do: ") && call.find('\n') == std::string::npos;
  }
  return call == expected;
}

// The report under the banner; the detail line, what to do and the report
// in the system log; redirected, the detail line and what to do on standard
// error; at an interactive console the key wait, and those lines once the
// console is given back; the error number as the exit status.
void expectError(const Outcome& outcome, ErrorNumber number, Location location, bool atTheConsole) {
  const int status = static_cast<int>(number);
  check(outcome.status == status, "the run failed with another error");
  const std::string report(FailureReport(RunTimeError{number, location}).text());
  std::vector<std::string> shown = {"output " + report, kLoggedDetail, kLoggedRemedy,
                                    "log error " + report.substr(2, report.size() - 4)};
  if (atTheConsole) {
    for (const char* call : {"output \r\nHit any key to return to system", "wait", "output \r\n"})
      shown.push_back(call);
  } else {
    shown.push_back(kDetailLines);
  }
  const std::vector<std::string> expected = runShowing(
      shown, status, atTheConsole ? std::vector<std::string>{kDetailLines} : std::vector<std::string>{});
  check(outcome.calls.size() == expected.size() &&
            std::equal(outcome.calls.begin(), outcome.calls.end(), expected.begin(), sameCall),
        "the run showed another report, at another location or in another order");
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
  std::string unended;
  const std::vector<std::string> lines = linesOf(bulletin, unended);
  check(unended.empty(), "bytes after the last line end");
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
  const std::uint64_t records = size / kRecordBytes;
  std::array<std::uint64_t, 3> counts{};
  for (std::uint64_t k = 0; k < records; ++k) {
    const int value = editorPreferenceAt(data + k * kRecordBytes);
    if (value >= 0 && value <= 2) ++counts[static_cast<std::size_t>(value)];
  }

  const Outcome complete = run(users, std::nullopt, false);
  if (records == 0 || counts[0] + counts[1] + counts[2] == 0) {
    expectError(complete, ErrorNumber::overflow, records == 0 ? Location::percent : Location::barLength,
                false);
    check(complete.bulletin == kOldBulletin, "a failure before the bulletin changed it");
    return 0;
  }
  expectComplete(complete);
  checkBulletin(*complete.bulletin, counts, records);

  // The same run at the console, on a disk that fills up: the old bulletin
  // stays whole, and the new one's file is gone.
  const std::size_t room = size % (complete.bulletin->size() + 1);
  const Outcome full = run(users, room, true);
  if (room < complete.bulletin->size()) {
    expectError(full, ErrorNumber::diskFull, Location::writeBulletinBlock, true);
    check(full.bulletin == kOldBulletin, "a full disk changed the old bulletin");
    check(!fake::fileBytes(".zelvik-new"), "a full disk left the new bulletin's file behind");
  } else {
    expectComplete(full);
    check(full.bulletin == complete.bulletin, "the same user file gave another bulletin");
  }
  return 0;
}
