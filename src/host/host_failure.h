// How a host call fails: one Failure (the error in the words of the failure
// rules, and why), carried by one result type for every call.
//
// Native error codes are translated once, at each platform's boundary, into
// FileError; which run-time error a FileError becomes depends on the file and
// the step and is decided in failure/file_errors.h.  A result is
// [[nodiscard]], so no failure can be dropped by accident; a call whose
// failure truly does not matter says so with static_cast<void>.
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

// Why a file operation failed: the system's own code, or the words of a rule
// that refused the file, which then stand instead.
struct Reason {
  long code = 0;
  std::string_view refusal;
};

// The reason in words: the system's message ("Permission denied", "No space
// left on device": strerror on POSIX, the system's message in English on
// Windows) or the rule's ("Marked read-only, for every user").  Needs no
// memory, so that a run out of memory can say so too.
std::string_view reasonText(const Reason& reason);

struct Failure {
  FileError error;
  Reason reason = {};
};

// The value of a call that succeeded, or its Failure.  Asking a failed
// result for its value, or a good one for its failure, throws
// (std::bad_variant_access): a mistake of the caller's, never a run's fault.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Failure failure) : state_(std::in_place_index<1>, failure) {}

  explicit operator bool() const { return state_.index() == 0; }
  // Whether the call failed with `error` in particular.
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

// A call that gives nothing back but whether it failed.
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
