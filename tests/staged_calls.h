// Faults staged through the host's table of primitives (host_native.h), on
// the in-memory host or the real one: each helper puts its own primitive in
// the place of the one there and gives the guard that puts it back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/host_native.h"

namespace staged {

using host::native::Calls;
using host::native::ReplacedCalls;

// A disk with room for `room` more bytes: the write that reaches the end
// takes what fits, as a system's does, and every write after it fails with
// `error`.
inline ReplacedCalls roomFor(std::size_t room, host::FileError error = host::FileError::diskFull) {
  auto left = std::make_shared<std::size_t>(room);
  return ReplacedCalls(
      &Calls::writeSome,
      [left, error, write = host::native::calls().writeSome](
          std::intptr_t handle, std::span<const unsigned char> bytes) -> host::Expected<std::size_t> {
        if (*left == 0) return host::Failure{error};
        const auto some = write(handle, bytes.first(std::min(bytes.size(), *left)));
        if (some) *left -= *some;
        return some;
      });
}

// A system that takes at most `most` bytes at each write, without an error:
// the short writes a pipe or a signal gives.
inline ReplacedCalls shortWrites(std::size_t most) {
  return ReplacedCalls(&Calls::writeSome, [most, write = host::native::calls().writeSome](
                                              std::intptr_t handle, std::span<const unsigned char> bytes) {
    return write(handle, bytes.first(std::min(bytes.size(), most)));
  });
}

// The size of every write asked of the system from here on, in order.
inline ReplacedCalls writesSeen(std::vector<std::size_t>& sizes) {
  return ReplacedCalls(&Calls::writeSome, [&sizes, write = host::native::calls().writeSome](
                                              std::intptr_t handle, std::span<const unsigned char> bytes) {
    sizes.push_back(bytes.size());
    return write(handle, bytes);
  });
}

// A directory closed to new files: neither a new file beside another nor a
// missing file can be made, for `error`.
// (The in-memory host makes its new files through the open.)
inline ReplacedCalls noNewFiles(host::FileError error) {
  return ReplacedCalls(
      &Calls::open,
      [error, open = host::native::calls().open](const std::string& path, host::Access access,
                                                 bool create) -> host::Expected<host::native::Opened> {
        if (create) return host::Failure{error};
        return open(path, access, create);
      });
}

}  // namespace staged
