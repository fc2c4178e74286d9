#include "view/output.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/host_console.h"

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
  const host::terminal::WriteResult result = host::terminal::writeOutput(block);
  // A terminal that hangs up fails the write and sends SIGHUP: the signal
  // decides how the program ends.
  if (result.status == host::terminal::WriteStatus::closed ||
      result.status == host::terminal::WriteStatus::failed) {
    stopIfRequested();
  }
  switch (result.status) {
    case host::terminal::WriteStatus::done: return true;
    case host::terminal::WriteStatus::interrupted: {
      const std::size_t end = characterEnd(block, result.written, encoding_);
      stop(block.substr(result.written, end - result.written));
    }
    case host::terminal::WriteStatus::closed: return false;
    case host::terminal::WriteStatus::failed:
      std::fprintf(stderr, "zelvik-view: standard output: %s\n", result.reason.c_str());
      return false;
  }
  return false;
}

void StandardOutput::stopIfRequested() {
  if (host::terminal::stopRequested()) stop({});
}

void StandardOutput::stop(std::string_view unfinished) {
  std::string last(unfinished);
  if (coloured_) last += "\x1b[0m";
  host::terminal::writeOutput(last, host::terminal::OnStop::carryOn);
  host::terminal::endAsStopped();
}

}  // namespace view
