# zelvik_debian_flags: in a Release build on Debian, the flags dpkg-buildflags
# gives a Debian package, with every hardening feature on (bind-now,
# fortified functions, the stack protector and the rest), so that the
# release, the package among them, is built as Debian builds its own.
# Empty in other builds, and where there is no dpkg-buildflags or the build
# is for another system.
add_library(zelvik_debian_flags INTERFACE)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_CROSSCOMPILING)
  find_program(ZELVIK_DPKG_BUILDFLAGS dpkg-buildflags)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_CROSSCOMPILING AND ZELVIK_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source tree: the file-prefix map it gives is for the directory it runs in.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${ZELVIK_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(ZELVIK_DEBIAN_${kind} ${flags})
  endforeach()
  target_compile_options(zelvik_debian_flags INTERFACE ${ZELVIK_DEBIAN_CPPFLAGS} ${ZELVIK_DEBIAN_CXXFLAGS})
  target_link_options(zelvik_debian_flags INTERFACE ${ZELVIK_DEBIAN_LDFLAGS})
  set(shown)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    list(JOIN ZELVIK_DEBIAN_${kind} " " text)
    string(APPEND shown " ${text}")
  endforeach()
  message(STATUS "A release with Debian's build flags:${shown}")
endif()
