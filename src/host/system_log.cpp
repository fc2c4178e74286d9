/*
 * Sends text bound for standard error to the system log too, line by line: by a priority prefix
 * where the two are one, else by direct calls.
 */
#include "host/system_log.h"

#include <new>

namespace host {

std::string_view loggedAtErr(std::string_view lines, std::string& journalLines, std::string_view more) {
  if (standardErrorIsTheSystemLog()) {
    try {
      journalLines.clear();
      for (std::string_view rest = lines; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
        journalLines.append("<3>").append(rest.substr(0, length));
        rest.remove_prefix(length);
      }
      // This view points into the caller's journalLines, which must stay alive and unchanged until
      // the bytes are written.
      return journalLines;
    } catch (const std::bad_alloc&) {
      return lines;
    }
  }
  // Read without allocating: a run out of memory logs its line too.
  constexpr std::string_view kTagged = "zelvik: ";
  for (std::string_view rest = lines; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // Without a last newline, npos + 1 would wrap to 0 and the loop would never end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.starts_with(kTagged)) line.remove_prefix(kTagged.size());
    writeSystemLog(line);
  }
  if (!more.empty()) writeSystemLog(more);
  return lines;
}

}  // namespace host
