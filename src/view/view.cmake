# zelvik-view: shows a bulletin display file on a UTF-8 terminal as callers see it.
set(ZELVIK_VIEW_DIR ${PROJECT_SOURCE_DIR}/src/view)

add_library(zelvik_view_core STATIC ${ZELVIK_VIEW_DIR}/cp437.cpp ${ZELVIK_VIEW_DIR}/display_file.cpp)
target_include_directories(zelvik_view_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zelvik_view_core PRIVATE zelvik_warnings)

add_executable(zelvik-view ${ZELVIK_VIEW_DIR}/view_main.cpp)
target_link_libraries(zelvik-view PRIVATE zelvik_view_core zelvik_warnings)

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(zelvik_view_tests
    ${ZELVIK_VIEW_DIR}/cp437_test.cpp
    ${ZELVIK_VIEW_DIR}/display_file_test.cpp
    ${ZELVIK_VIEW_DIR}/view_main_test.cpp)
  target_compile_definitions(zelvik_view_tests PRIVATE
    ZELVIK_VIEW_PROGRAM="$<TARGET_FILE:zelvik-view>"
    ZELVIK_VIEW_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  target_link_libraries(zelvik_view_tests PRIVATE zelvik_view_core zelvik_warnings
    GTest::gtest GTest::gtest_main)
  add_dependencies(zelvik_view_tests zelvik-view)
  gtest_discover_tests(zelvik_view_tests DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
endif()
