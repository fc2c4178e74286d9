// The line reader and the configuration on arbitrary bytes.
//
// The bytes are read twice: from memory with readTextLine until it fails, and
// as ZELVIK.CFG of the in-memory file host with loadRunConfig, which reads
// them in blocks, so that a line end split across two blocks is met too.
// Both must agree with a model written here from the line rules in another
// shape: every byte is first given a role, then the roles are cut into lines.
#include <optional>
#include <string>
#include <vector>

#include "failure/run_time_error.h"
#include "fuzz_check.h"
#include "host/host_files_fake.h"
#include "in_memory_text.h"
#include "input/run_config.h"
#include "input/text_line_reader.h"
#include "raised_error.h"

namespace {

enum class Role { text, dropped, lineEnd, lineEndLf };

struct Expected {
  std::vector<std::string> lines;  // every line the reader returns
  bool tooLong = false;            // the call after the last line raises "Out of string space"
};

Expected model(const std::string& bytes) {
  // Nothing from the first Ctrl-Z on is ever read.
  const std::string seen = bytes.substr(0, bytes.find('\x1A'));
  std::vector<Role> roles(seen.size(), Role::text);
  for (std::size_t p = 0; p < seen.size(); ++p) {
    const char c = seen[p];
    const bool afterTextLf = p > 0 && seen[p - 1] == '\n' && roles[p - 1] == Role::text;
    if (c == '\0') {
      roles[p] = Role::dropped;
    } else if (c == '\n' && p > 0 && roles[p - 1] == Role::lineEnd) {
      roles[p] = Role::lineEndLf;
    } else if (c == '\r' && !afterTextLf) {
      roles[p] = Role::lineEnd;
    }
  }
  Expected expected;
  std::string line;
  bool open = false;  // a line has begun: some byte after the last line end
  for (std::size_t p = 0; p < seen.size(); ++p) {
    if (roles[p] == Role::lineEndLf) continue;
    open = true;
    if (roles[p] == Role::text) line += seen[p];
    if (roles[p] == Role::lineEnd) {
      expected.lines.push_back(line);
      line.clear();
      open = false;
    }
  }
  if (open) expected.lines.push_back(line);
  for (std::size_t i = 0; i < expected.lines.size(); ++i) {
    if (expected.lines[i].size() > kLongestLine) {
      expected.lines.resize(i);
      expected.tooLong = true;
      break;
    }
  }
  return expected;
}

// What holds for any line, whatever the model says.
void checkLine(const std::string& line) {
  check(line.size() <= kLongestLine, "a line is longer than the longest kept");
  check(line.find('\0') == std::string::npos, "a NUL is in a line");
  check(line.find('\x1A') == std::string::npos, "a Ctrl-Z is in a line");
  // A CR is text only right after an LF of the same line.
  for (std::size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at + 1)) {
    check(at > 0 && line[at - 1] == '\n', "a CR in a line does not follow an LF of that line");
  }
}

void checkEnd(const std::optional<RunTimeError>& error, ErrorNumber expected) {
  check(error.has_value(), "the reader returned where it should have failed");
  check(error->errorNumber == expected, "the reader ended with the wrong error",
        std::to_string(static_cast<int>(error->errorNumber)));
  check(error->location == Location::readConfigLine, "the reader failed at another location");
}

void readFromMemory(const std::string& bytes, const Expected& expected) {
  TextInputFile input = inMemoryText(bytes);
  std::vector<std::string> lines;
  const std::optional<RunTimeError> end = raisedBy([&] {
    for (;;) {
      lines.push_back(input.readTextLine());
      checkLine(lines.back());
      check(lines.size() <= expected.lines.size(), "more lines than the bytes hold");
    }
  });
  checkEnd(end, expected.tooLong ? ErrorNumber::outOfStringSpace : ErrorNumber::inputPastEndOfFile);
  check(lines == expected.lines, "the lines differ from the model");
  if (expected.tooLong) return;
  // Once ended, the file stays ended.
  for (int again = 0; again < 2; ++again) {
    checkEnd(raisedBy([&] { input.readTextLine(); }), ErrorNumber::inputPastEndOfFile);
  }
}

void loadFromFile(const std::string& bytes, const Expected& expected) {
  host::fake::reset();
  host::fake::putFile(kConfigName, bytes);
  std::optional<RunConfig> config;
  const std::optional<RunTimeError> error = raisedBy([&] { config = loadRunConfig(); });
  if (error) {
    check(expected.lines.size() < 3, "a configuration of three lines was refused");
    checkEnd(error, expected.tooLong ? ErrorNumber::outOfStringSpace : ErrorNumber::inputPastEndOfFile);
  } else {
    check(expected.lines.size() >= 3, "a configuration of fewer than three lines was taken");
    check(config->userFilePrefix == expected.lines[1], "line 2 differs from the model");
    check(config->bulletinBase == expected.lines[2], "line 3 differs from the model");
  }
  check(host::fake::fileBytes(kConfigName) == bytes, "the configuration was changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Expected expected = model(bytes);
  readFromMemory(bytes, expected);
  loadFromFile(bytes, expected);
  return 0;
}
