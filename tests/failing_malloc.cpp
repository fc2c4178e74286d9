// Loaded into a whole run with LD_PRELOAD, this makes the run's memory give
// out at an allocation of the test's choosing, the way a machine's memory
// gives out: from the ZELVIK_FAIL_ALLOCATION'th call of malloc on (counted
// from 1), every allocation fails, until some memory is given back; then one
// more may succeed, and the next fails again.  Without the variable nothing
// fails.
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void __libc_free(void* pointer);

namespace {

unsigned long calls = 0;
unsigned long failFrom = 0;  // 0: never
bool configured = false;
bool givenBack = false;

void configure() {
  configured = true;
  if (const char* at = std::getenv("ZELVIK_FAIL_ALLOCATION")) failFrom = std::strtoul(at, nullptr, 10);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (!configured) configure();
  ++calls;
  if (failFrom != 0 && calls >= failFrom) {
    if (!givenBack) return nullptr;
    givenBack = false;
  }
  return __libc_malloc(size);
}

extern "C" void free(void* pointer) {
  if (pointer != nullptr && failFrom != 0 && calls >= failFrom) givenBack = true;
  __libc_free(pointer);
}
