# zelvik-view: shows a bulletin display file on a terminal as callers see it,
# draws it as a PNG picture through libansilove, or writes it as ANSI art or
# as a web page.
# Its tests are built with the others, in tests/CMakeLists.txt.
set(ZELVIK_VIEW_DIR ${PROJECT_SOURCE_DIR}/src/view)

# Pictures need Debian's libansilove (libansilove-dev), which ships no CMake
# or pkg-config file.  Whether zelvik-view has them is said, never guessed: a
# package built on a machine that happens to lack the library must fail, not
# lose --png.  ON by default, where Debian has the library; OFF for Windows.
if(WIN32)
  option(ZELVIK_PNG "Build zelvik-view --png with libansilove" OFF)
else()
  option(ZELVIK_PNG "Build zelvik-view --png with libansilove" ON)
endif()
# The old AUTO among them.
string(TOUPPER "${ZELVIK_PNG}" png)
if(NOT png MATCHES "^(ON|OFF|YES|NO|TRUE|FALSE|Y|N|1|0)$")
  message(FATAL_ERROR "ZELVIK_PNG is ON or OFF, not ${ZELVIK_PNG}: configure with -DZELVIK_PNG=ON or OFF")
endif()
if(ZELVIK_PNG)
  find_path(ANSILOVE_INCLUDE_DIR ansilove.h)
  find_library(ANSILOVE_LIBRARY ansilove)
  if(NOT ANSILOVE_INCLUDE_DIR OR NOT ANSILOVE_LIBRARY)
    message(FATAL_ERROR "ZELVIK_PNG is ON, but libansilove was not found: apt-get install libansilove-dev, "
      "or configure with -DZELVIK_PNG=OFF for a zelvik-view without --png")
  endif()
  set(ZELVIK_VIEW_PICTURES ON)
  message(STATUS "zelvik-view draws pictures with ${ANSILOVE_LIBRARY}")
else()
  set(ZELVIK_VIEW_PICTURES OFF)
  message(STATUS "zelvik-view is built without --png: ZELVIK_PNG is OFF")
endif()

# The terminal under the viewer, one file per platform.
if(WIN32)
  set(ZELVIK_VIEW_TERMINAL ${PROJECT_SOURCE_DIR}/src/host/host_terminal_win32.cpp)
else()
  set(ZELVIK_VIEW_TERMINAL ${PROJECT_SOURCE_DIR}/src/host/host_terminal_posix.cpp)
endif()
add_library(zelvik_host_terminal STATIC ${ZELVIK_VIEW_TERMINAL})
target_link_libraries(zelvik_host_terminal PUBLIC zelvik_host zelvik_host_files PRIVATE zelvik_flags)
if(WIN32)
  # The rule for what the console is lives with the console host.
  target_link_libraries(zelvik_host_terminal PUBLIC zelvik_host_console)
endif()

add_library(zelvik_view_core STATIC ${ZELVIK_VIEW_DIR}/cp437.cpp ${ZELVIK_VIEW_DIR}/display_file.cpp
  ${ZELVIK_VIEW_DIR}/ansi_art.cpp ${ZELVIK_VIEW_DIR}/output.cpp ${ZELVIK_VIEW_DIR}/picture.cpp
  ${ZELVIK_VIEW_DIR}/html_page.cpp)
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
# Of the console host, only the system log, where its failures go.
target_link_libraries(zelvik-view PRIVATE zelvik_view_core zelvik_view_picture zelvik_host_files zelvik_host_console
  zelvik_build_info zelvik_flags)
