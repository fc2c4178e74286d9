// How a host call fails.  Native codes become FileError once, at each
// platform's boundary; which run-time error that is, failure/file_errors.h
// decides.  A failure that truly does not matter is static_cast<void>.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace host {

enum class FileError {
  notFound,           // no file of that name, its directory exists
  pathNotFound,       // a directory part of the name does not exist
  accessDenied,       // refused for a reason other than sharing or locking
  sharingViolation,   // another holder's sharing mode or lock refuses it
  writeProtected,     // the medium is read-only
  diskFull,           // no room for more bytes
  tooManyFiles,       // no file handle or directory entry is free
  badName,            // the file system refuses the name itself
  deviceIo,           // a device reports an error (bad data, seek, read fault, ...)
  notReady,           // a drive without its medium
  unknownMedia,       // a medium whose format is not recognised
  deviceUnavailable,  // a drive or device that does not exist
  writeFault,         // a device reports a write fault
  outOfPaper,         // a printer out of paper
  outOfMemory,
  readerGone,   // a pipe or a socket whose reader has closed it
  interrupted,  // a signal came first; the host calls again, unless its caller stops waiting (StopsWaiting)
  other,
};

// The system's code, or the words of a rule that refused the file.
struct Reason {
  long code = 0;
  std::string_view refusal;
};

// Needs no memory, so that a run out of memory can say so too.
std::string_view reasonText(const Reason& reason);

struct Failure {
  FileError error;
  Reason reason = {};
};

// Asking a failed result for its value throws: the caller's mistake.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Failure failure) : state_(std::in_place_index<1>, failure) {}

  explicit operator bool() const { return state_.index() == 0; }
  bool failedWith(FileError error) const { return !*this && failure().error == error; }

  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Failure failure) : failure_(failure) {}

  explicit operator bool() const { return !failure_; }
  bool failedWith(FileError error) const { return failure_ && failure_->error == error; }
  const Failure& failure() const { return failure_.value(); }

 private:
  std::optional<Failure> failure_;
};

using Done = Expected<void>;

}  // namespace host
