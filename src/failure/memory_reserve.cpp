#include "failure/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace {

// Far more than the exception of a failed run takes, with room for what the
// unwinding may ask of the C library.
constexpr std::size_t kReserveBytes = 16 * 1024;

void* reserve = nullptr;

[[noreturn]] void outOfMemory() {
  releaseMemoryReserve();
  throw std::bad_alloc();
}

}  // namespace

bool reserveMemory() {
  reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) return false;
  std::set_new_handler(outOfMemory);
  return true;
}

void releaseMemoryReserve() {
  std::free(reserve);
  reserve = nullptr;
}
