# Sanitizer and fuzzing builds.  Included before any target is defined, so
# that every object of the build, tests included, gets the same flags.
#
#   cmake -S . -B build/sanitize -DZELVIK_SANITIZE=ON
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZELVIK_FUZZ=ON -DBUILD_TESTING=OFF

option(ZELVIK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZELVIK_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(ZELVIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZELVIK_FUZZ needs clang (CC=clang CXX=clang++); "
                        "with another compiler the corpus replay drivers are built instead")
  endif()
  # A fuzz target learns only from code that carries coverage counters, and
  # finds memory faults only where the sanitizers look.
  set(ZELVIK_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ZELVIK_SANITIZE)
  # Every finding is fatal: a test that meets one fails instead of printing a
  # warning nobody reads.  No finding is suppressed.
  set(zelvik_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${zelvik_sanitize_flags})
  add_link_options(-fsanitize=address,undefined)
  # Lets a test skip what the sanitizers make meaningless (peak memory, an
  # address-space limit) and say so.
  add_compile_definitions(ZELVIK_SANITIZED=1)
endif()
