# Sanitizer and fuzzing builds, as flags on the INTERFACE target
# zelvik_sanitizers, which every target of the project links.
#
#   cmake -S . -B build/sanitize -DZELVIK_SANITIZE=ON
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZELVIK_FUZZ=ON -DBUILD_TESTING=OFF
#
# Both are plain options: turning one off again gives the plain build back.

option(ZELVIK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZELVIK_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

add_library(zelvik_sanitizers INTERFACE)

if(ZELVIK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZELVIK_FUZZ needs clang (CC=clang CXX=clang++); "
                      "with another compiler the corpus replay drivers are built instead")
endif()

# A fuzz target finds memory faults only where the sanitizers look, so a fuzz
# build is a sanitizer build too.
if(ZELVIK_SANITIZE OR ZELVIK_FUZZ)
  # Every finding is fatal: a test that meets one fails instead of printing a
  # warning nobody reads.  No finding is suppressed.
  target_compile_options(zelvik_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zelvik_sanitizers INTERFACE -fsanitize=address,undefined)
  # Lets a test skip what the sanitizers make meaningless (peak memory, an
  # address-space limit) and say so.
  target_compile_definitions(zelvik_sanitizers INTERFACE ZELVIK_SANITIZED=1)
endif()
if(ZELVIK_FUZZ)
  # A fuzz target learns only from code that carries coverage counters.
  target_compile_options(zelvik_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
