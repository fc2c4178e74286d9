// The failure report: the bytes that tell the sysop why a run ended.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "failure/run_time_error.h"

// CR LF, "<message> in module ZELVIK10 at address SSSS:OOOO", CR LF, held in
// the report itself: writing it needs no memory that may be gone.
class FailureReport {
 public:
  explicit FailureReport(const RunTimeError& error);
  std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  void append(std::string_view text);

  std::array<char, 80> bytes_{};
  std::size_t size_ = 0;
};
