// The system log on a POSIX host: syslog(3), to the journal's /dev/log.
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "host/system_log.h"

namespace host {

bool standardErrorIsTheSystemLog() {
  // systemd names the stream it gives a service as "DEVICE:INODE", in
  // decimal.  Read without allocating: a run out of memory asks too.
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat error {};
  if (stream == nullptr || ::fstat(2, &error) != 0) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long device = std::strtoull(stream, &end, 10);
  if (errno != 0 || end == stream || *end != ':') return false;
  const char* inodeText = end + 1;
  const unsigned long long inode = std::strtoull(inodeText, &end, 10);
  if (errno != 0 || end == inodeText || *end != '\0') return false;
  return device == error.st_dev && inode == error.st_ino;
}

void writeSystemLog(std::string_view message) {
  // No LOG_CONS: an unreachable log drops the message rather than write it
  // onto the system's console.  Closed, so that the run ends holding no file
  // but its own three; by length, as a run out of memory cannot copy it.
  ::openlog("zelvik", LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "%.*s", static_cast<int>(message.size()), message.data());
  ::closelog();
}

}  // namespace host
