# zelvik-view: shows a bulletin display file on a UTF-8 terminal as callers
# see it.  Its tests are built with the others, in tests/CMakeLists.txt.
set(ZELVIK_VIEW_DIR ${PROJECT_SOURCE_DIR}/src/view)

add_library(zelvik_view_core STATIC ${ZELVIK_VIEW_DIR}/cp437.cpp ${ZELVIK_VIEW_DIR}/display_file.cpp)
target_include_directories(zelvik_view_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zelvik_view_core PRIVATE zelvik_flags)

add_executable(zelvik-view ${ZELVIK_VIEW_DIR}/view_main.cpp)
target_link_libraries(zelvik-view PRIVATE zelvik_view_core zelvik_flags)
