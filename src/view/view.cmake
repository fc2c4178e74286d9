# zelvik-view: shows a bulletin display file on a terminal as callers see it,
# draws it as a PNG picture through libansilove, or writes it as ANSI art.
# Its tests are built with the others, in tests/CMakeLists.txt.
set(ZELVIK_VIEW_DIR ${PROJECT_SOURCE_DIR}/src/view)

# Pictures need Debian's libansilove (libansilove-dev), which ships no CMake
# or pkg-config file.  AUTO draws them when it is found, ON insists on it (the
# Debian package), OFF builds without.
set(ZELVIK_PNG AUTO CACHE STRING "Build zelvik-view --png with libansilove: AUTO, ON or OFF")
set_property(CACHE ZELVIK_PNG PROPERTY STRINGS AUTO ON OFF)
if(NOT ZELVIK_PNG STREQUAL "OFF")
  find_path(ANSILOVE_INCLUDE_DIR ansilove.h)
  find_library(ANSILOVE_LIBRARY ansilove)
endif()
if(ANSILOVE_INCLUDE_DIR AND ANSILOVE_LIBRARY AND NOT ZELVIK_PNG STREQUAL "OFF")
  set(ZELVIK_VIEW_PICTURES ON)
  message(STATUS "zelvik-view draws pictures with ${ANSILOVE_LIBRARY}")
elseif(ZELVIK_PNG STREQUAL "ON")
  message(FATAL_ERROR "ZELVIK_PNG=ON, but libansilove was not found (apt-get install libansilove-dev)")
else()
  set(ZELVIK_VIEW_PICTURES OFF)
  message(STATUS "zelvik-view is built without --png: libansilove was not found or ZELVIK_PNG is OFF")
endif()

# The terminal under the viewer, one file per platform.
if(WIN32)
  set(ZELVIK_VIEW_TERMINAL ${PROJECT_SOURCE_DIR}/src/host/host_terminal_win32.cpp)
else()
  set(ZELVIK_VIEW_TERMINAL ${PROJECT_SOURCE_DIR}/src/host/host_terminal_posix.cpp)
endif()
add_library(zelvik_host_terminal STATIC ${ZELVIK_VIEW_TERMINAL})
target_link_libraries(zelvik_host_terminal PUBLIC zelvik_host PRIVATE zelvik_flags)
if(WIN32)
  # The rule for what the console is lives with the console host, and files
  # are opened by the file host, under the same names as in zelvik.
  target_link_libraries(zelvik_host_terminal PUBLIC zelvik_host_console zelvik_host_files)
endif()

add_library(zelvik_view_core STATIC ${ZELVIK_VIEW_DIR}/cp437.cpp ${ZELVIK_VIEW_DIR}/display_file.cpp
  ${ZELVIK_VIEW_DIR}/ansi_art.cpp ${ZELVIK_VIEW_DIR}/output.cpp ${ZELVIK_VIEW_DIR}/picture.cpp)
zelvik_include_root(zelvik_view_core view PUBLIC)
target_link_libraries(zelvik_view_core PUBLIC zelvik_host_terminal PRIVATE zelvik_flags)

if(ZELVIK_VIEW_PICTURES)
  add_library(zelvik_view_picture STATIC ${ZELVIK_VIEW_DIR}/picture_ansilove.cpp)
  target_include_directories(zelvik_view_picture PRIVATE ${ANSILOVE_INCLUDE_DIR})
  target_link_libraries(zelvik_view_picture PUBLIC ${ANSILOVE_LIBRARY})
else()
  add_library(zelvik_view_picture STATIC ${ZELVIK_VIEW_DIR}/picture_none.cpp)
endif()
target_link_libraries(zelvik_view_picture PUBLIC zelvik_view_core PRIVATE zelvik_flags)

add_executable(zelvik-view ${ZELVIK_VIEW_DIR}/view_main.cpp)
target_link_libraries(zelvik-view PRIVATE zelvik_view_core zelvik_view_picture zelvik_host_files zelvik_build_info
  zelvik_flags)
