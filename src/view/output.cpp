#include "view/output.h"

#include <algorithm>
#include <string>

#include "host/host_console.h"
#include "host/host_files.h"

namespace view {

namespace {

constexpr char kEscape = '\x1b';
// Longer than any escape sequence the preview writes.
constexpr std::size_t kLongestSequence = 16;

bool isParameter(char c) { return c >= 0x20 && c <= 0x3F; }

}  // namespace

std::size_t characterEnd(std::string_view block, std::size_t written, Encoding encoding) {
  if (written == 0 || written >= block.size()) return written;
  // The preview writes ESC only to start a sequence of its own, so the last
  // ESC before the cut tells whether the cut is inside one.
  const std::size_t from = written > kLongestSequence ? written - kLongestSequence : 0;
  const std::size_t escape = block.substr(from, written - from).rfind(kEscape);
  if (escape != std::string_view::npos) {
    std::size_t end = from + escape + 1;
    if (end < block.size() && block[end] == '[') ++end;
    while (end < block.size() && isParameter(block[end])) ++end;
    end = std::min(end + 1, block.size());  // the final byte
    if (written < end) return end;
  }
  std::size_t end = written;
  if (encoding == Encoding::utf8) {
    while (end < block.size() && (static_cast<unsigned char>(block[end]) & 0xC0) == 0x80) ++end;
  }
  return end;
}

bool StandardOutput::write(std::string_view block) {
  std::size_t written = 0;
  const host::Done wrote = host::writeStandardStream(
      1, block, written, host::terminal::stopsWaiting(host::terminal::OnStop::interrupt));
  if (wrote) return true;
  const host::Failure& failure = wrote.failure();
  if (failure.error == host::FileError::interrupted) {
    const std::size_t end = characterEnd(block, written, encoding_);
    stop(block.substr(written, end - written));
  }
  // A terminal that hangs up fails the write and sends SIGHUP: the signal
  // decides how the program ends.
  stopIfRequested();
  // A reader that has gone (a closed pipe) needs no message.
  if (failure.error != host::FileError::readerGone) {
    static_cast<void>(host::writeStandardStream(
        2, "zelvik-view: standard output: " + std::string(host::reasonText(failure.reason)) + "\n", written));
  }
  return false;
}

void StandardOutput::stopIfRequested() {
  if (host::terminal::stopRequested()) stop({});
}

void StandardOutput::stop(std::string_view unfinished) {
  std::string last(unfinished);
  if (coloured_) last += "\x1b[0m";
  std::size_t written = 0;
  static_cast<void>(host::writeStandardStream(1, last, written,
                                              host::terminal::stopsWaiting(host::terminal::OnStop::carryOn)));
  host::terminal::endAsStopped();
}

}  // namespace view
