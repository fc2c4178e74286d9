// The in-memory console and process (host_console_fake.h).  The console
// functions keep the promises of host_console.h as far as bytes go; exitProcess
// cannot end the process that runs the fuzz target or the test, so it throws.
#include "host/host_console_fake.h"

#include <string_view>

namespace host {

namespace {

struct ConsoleState {
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  std::vector<std::string> calls;
};

ConsoleState& console() {
  static ConsoleState state;
  return state;
}

void record(std::string call) { console().calls.push_back(std::move(call)); }

}  // namespace

void startConsole() { record("start"); }
bool standardInputIsConsole() { return console().inputIsConsole; }
bool standardOutputIsConsole() { return console().outputIsConsole; }

void clearScreen() { record("clear"); }

void writeColouredLine(std::string_view text, int foreground, int background) {
  record("line " + std::to_string(foreground) + " " + std::to_string(background) + " " + std::string(text));
}

void writeStandardOutput(std::string_view bytes) { record("output " + std::string(bytes)); }

std::string writeStandardOutputChecked(std::string_view bytes) {
  writeStandardOutput(bytes);
  return {};
}

// A sysop at the console has standard error on the same screen.
bool standardErrorSharesTheConsole() { return console().outputIsConsole; }

void writeStandardError(std::string_view bytes) { record("error " + std::string(bytes)); }

bool standardErrorIsTheSystemLog() { return false; }

void writeSystemLog(std::string_view message) { record("log error " + std::string(message)); }

void waitForKey() { record("wait"); }

void restoreConsole() { record("restore"); }

void exitProcess(int status) {
  record("exit " + std::to_string(status));
  throw fake::ProcessExit{status};
}

namespace fake {

void resetConsole(bool inputIsConsole, bool outputIsConsole) {
  console() = ConsoleState{inputIsConsole, outputIsConsole, {}};
}

const std::vector<std::string>& consoleCalls() { return console().calls; }

}  // namespace fake

}  // namespace host
