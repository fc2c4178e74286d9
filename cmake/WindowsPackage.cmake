# The Windows archive, zelvik-VERSION-win64.zip: `cpack -G ZIP` in the mingw
# cross-build (.ci/windows-zip.sh).  One folder a sysop unpacks anywhere: the
# two programs, the guide made from the manual pages, the licence and the
# news as Notepad shows them, the example board and a Task Scheduler task.
# Its files are the install component "windows"; the zip takes that component
# alone, and none of the Linux layout of Install.cmake.
if(NOT WIN32)
  return()
endif()

set(ZELVIK_ZIP_FILES ${PROJECT_BINARY_DIR}/windows)
file(MAKE_DIRECTORY ${ZELVIK_ZIP_FILES})
set(made)

# The guide is the two manual pages in HTML, made by mandoc, whose HTML keeps
# their examples as they are laid out.  Without mandoc the programs still
# build; the zip refuses to go without its guide.
find_program(ZELVIK_MANDOC mandoc)
if(ZELVIK_MANDOC)
  add_custom_command(OUTPUT ${ZELVIK_ZIP_FILES}/zelvik-guide.html
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${ZELVIK_MANDOC} "-DTITLE=Zelvik ${PROJECT_VERSION}: the sysop's guide"
      "-DPAGES=${PROJECT_SOURCE_DIR}/man/zelvik.1;${PROJECT_SOURCE_DIR}/man/zelvik-view.1"
      -DOUT=${ZELVIK_ZIP_FILES}/zelvik-guide.html -P ${PROJECT_SOURCE_DIR}/cmake/windows/guide.cmake
    DEPENDS man/zelvik.1 man/zelvik-view.1 cmake/windows/guide.cmake
    COMMENT "Making the Windows guide from the manual pages" VERBATIM)
  list(APPEND made ${ZELVIK_ZIP_FILES}/zelvik-guide.html)
else()
  install(CODE "message(FATAL_ERROR \"The Windows zip needs mandoc for its guide: apt-get install mandoc\")"
    COMPONENT windows)
endif()

# Notepad wants CR LF and a .txt to open a file by a double click.
set(texts LICENSE:LICENSE.txt NEWS.md:NEWS.txt)
foreach(pair IN LISTS texts)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${ZELVIK_ZIP_FILES}/${target}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source} -DOUT=${ZELVIK_ZIP_FILES}/${target}
      -P ${PROJECT_SOURCE_DIR}/cmake/windows/crlf.cmake
    DEPENDS ${source} cmake/windows/crlf.cmake VERBATIM)
  list(APPEND made ${ZELVIK_ZIP_FILES}/${target})
endforeach()
# The example board's configuration, whose CR LF the program needs.
add_custom_command(OUTPUT ${ZELVIK_ZIP_FILES}/ZELVIK.CFG
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/examples/ZELVIK.CFG -DOUT=${ZELVIK_ZIP_FILES}/ZELVIK.CFG
    -P ${PROJECT_SOURCE_DIR}/cmake/windows/crlf.cmake
  DEPENDS examples/ZELVIK.CFG cmake/windows/crlf.cmake VERBATIM)
list(APPEND made ${ZELVIK_ZIP_FILES}/ZELVIK.CFG)

# The task in UTF-16 with its byte-order mark and CR LF, as Task Scheduler
# exports its own tasks and so certainly reads them.
find_program(ZELVIK_ICONV iconv REQUIRED)
add_custom_command(OUTPUT ${ZELVIK_ZIP_FILES}/zelvik-task.xml
  COMMAND ${CMAKE_COMMAND} -DICONV=${ZELVIK_ICONV} -DIN=${PROJECT_SOURCE_DIR}/contrib/zelvik-task.xml
    -DOUT=${ZELVIK_ZIP_FILES}/zelvik-task.xml -P ${PROJECT_SOURCE_DIR}/cmake/windows/task.cmake
  DEPENDS contrib/zelvik-task.xml cmake/windows/task.cmake
  COMMENT "Making the Task Scheduler task" VERBATIM)
list(APPEND made ${ZELVIK_ZIP_FILES}/zelvik-task.xml)

add_custom_target(zelvik_windows_zip_files ALL DEPENDS ${made})

install(TARGETS zelvik zelvik-view RUNTIME DESTINATION . COMPONENT windows)
list(REMOVE_ITEM made ${ZELVIK_ZIP_FILES}/ZELVIK.CFG)
install(FILES ${made} DESTINATION . COMPONENT windows)
install(FILES ${ZELVIK_ZIP_FILES}/ZELVIK.CFG examples/USERS.DAT DESTINATION examples COMPONENT windows)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};windows;/")
# The folder is unpacked anywhere: no prefix, and so none to check against the
# configured one.
set(CPACK_PACKAGING_INSTALL_PREFIX /)

