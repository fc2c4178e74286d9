// What zelvik-view's terminal does alike on every platform: its writes go
// through the file host's one write loop.
#include "host/terminal_stops.h"

namespace host::terminal {

WriteResult writeOutput(std::string_view bytes, OnStop onStop) {
  WriteResult result;
  const Done wrote = writeStandardStream(1, bytes, result.written, stopsWaitingFor(onStop));
  if (wrote) return result;
  const Failure& failure = wrote.failure();
  if (failure.error == FileError::interrupted) {
    result.status = WriteStatus::interrupted;
  } else {
    result.status = failure.error == FileError::readerGone ? WriteStatus::closed : WriteStatus::failed;
    result.reason = reasonText(failure.reason);
  }
  return result;
}

}  // namespace host::terminal
