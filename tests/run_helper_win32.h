// Whole runs that only a Windows host can stage.
#pragma once

#include <windows.h>

#include "run_helper.h"

// A Windows handle closed when it goes; INVALID_HANDLE_VALUE or null when
// there is none.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The standard handles of a run without a console, as a scheduler or a
// service may start it: invalid, null, or the null device.
enum class DetachedHandles { invalid, none, nullDevice };
// zelvik in `directory` with no console at all (DETACHED_PROCESS); the exit
// status, or -1 when it hung and was stopped.
int runZelvikDetached(const fs::path& directory, DetachedHandles handles);
