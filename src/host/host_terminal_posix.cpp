// The terminal under zelvik-view on a POSIX host.
#include <langinfo.h>
#include <poll.h>

#include <cctype>
#include <clocale>
#include <string_view>

#include "host/host_console.h"
#include "host/posix.h"

namespace host::terminal {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t stops = 0;  // how many requests to stop came
std::sig_atomic_t stopsBefore = 0;     // ... before the last write after a stop began

void onStop(int signal) {
  stopSignal = signal;
  stops = stops + 1;
}

bool anotherStop() { return stops != stopsBefore; }

bool outputWasTerminal = false;
bool hangupCaught = false;  // false when the program was started with SIGHUP ignored (nohup)

// A terminal's files are marked hung up before the session gets SIGHUP: the
// hangup is taken as that SIGHUP, so the end is the same whichever comes first.
bool terminalHungUp() {
  if (!outputWasTerminal || !hangupCaught) return false;
  pollfd output{STDOUT_FILENO, 0, 0};
  return ::poll(&output, 1, 0) == 1 && (output.revents & POLLHUP) != 0;
}

// "UTF-8", "utf8", "UTF8" all name it.
bool namesUtf8(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset)
    if (c != '-' && c != '_') letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return letters == "utf8";
}

}  // namespace

void prepareOutput() { openClosedStandardStreams(); }

bool outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

Charset localeCharset() {
  std::setlocale(LC_ALL, "");
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && namesUtf8(codeset) ? Charset::utf8 : Charset::ascii;
}

void catchStops() {
  ::signal(SIGPIPE, SIG_IGN);
  catchEndingSignals(endBySameSignal, false);
  constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kStops) sigaddset(&held, signal);
  for (const int signal : kStops) catchUnlessIgnored(signal, onStop, held);
  struct sigaction hangup {};
  hangupCaught = ::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler == onStop;
  outputWasTerminal = outputIsTerminal();
}

bool stopRequested() {
  if (stopSignal == 0 && terminalHungUp()) stopSignal = SIGHUP;
  return stopSignal != 0;
}

void endAsStopped() { endBySameSignal(stopSignal != 0 ? stopSignal : SIGINT); }

StopsWaiting stopsWaiting(OnStop onStop) {
  stopsBefore = stops;
  return onStop == OnStop::interrupt ? stopRequested : anotherStop;
}

}  // namespace host::terminal
