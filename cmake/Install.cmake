# Installation.  The Debian package (debian/, built with dpkg-buildpackage)
# installs this tree too, with its own scheduler files.
#
# The installed tree is what a sysop needs beside the board: the programs, their
# manual pages, and in the documentation directory the sysop's guide, the
# news, the example board and the scheduler files, in the same places the
# sysop's guide names them.
include(GNUInstallDirs)

install(TARGETS zelvik zelvik-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(ZELVIK_MAN_PAGES zelvik.1 zelvik-view.1)

# Debian wants manual pages and the changelog compressed with gzip -9n; man
# reads them so anywhere, so every build installs them compressed, unless the
# build machine has no gzip (Windows).
find_program(ZELVIK_GZIP gzip)
set(ZELVIK_MAN_FILES)
set(ZELVIK_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
if(ZELVIK_GZIP)
  function(zelvik_gzip source output)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DGZIP=${ZELVIK_GZIP} -DIN=${source} -DOUT=${output}
        -P ${PROJECT_SOURCE_DIR}/man/gzip.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/man/gzip.cmake
      COMMENT "Compressing ${source}" VERBATIM)
  endfunction()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  foreach(page IN LISTS ZELVIK_MAN_PAGES)
    zelvik_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
    list(APPEND ZELVIK_MAN_FILES ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endforeach()
  # A package whose version has no Debian revision is native: changelog.gz.
  zelvik_gzip(${ZELVIK_CHANGELOG} ${PROJECT_BINARY_DIR}/changelog.gz)
  set(ZELVIK_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_target(zelvik_compressed_docs ALL DEPENDS ${ZELVIK_MAN_FILES} ${ZELVIK_CHANGELOG})
else()
  list(TRANSFORM ZELVIK_MAN_PAGES PREPEND ${PROJECT_SOURCE_DIR}/man/ OUTPUT_VARIABLE ZELVIK_MAN_FILES)
endif()
install(FILES ${ZELVIK_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sysop's guide is installed as it stands: it is written for the
# package's paths, and says where cmake --install puts them instead.
install(FILES docs/sysop-guide.md NEWS.md debian/copyright ${ZELVIK_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# run.sh is left out: it builds Zelvik from the source tree.  make-users.sh is
# run with sh, and a documentation directory holds no executables.
install(FILES examples/ZELVIK.CFG examples/USERS.DAT examples/make-users.sh
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The scheduler files, as examples beside the documentation and nowhere a
# scheduler looks: in /etc/cron.d or a unit directory they would start running
# by themselves.  They are the Debian package's own, which the package
# installs where cron and systemd look (ZELVIK_SCHEDULER_EXAMPLES=OFF), with
# the program named by the full path this install gives it (cron's PATH is
# /usr/bin:/bin); a Windows build has neither scheduler.
if(NOT WIN32 AND ZELVIK_SCHEDULER_EXAMPLES)
  install(CODE "
    set(ZELVIK_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(ZELVIK_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
    set(ZELVIK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(ZELVIK_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    set(ZELVIK_LIBEXECDIR \"${CMAKE_INSTALL_LIBEXECDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/SchedulerFiles.cmake\")")
endif()

# The Windows build's zip, made by CPack (cmake/WindowsPackage.cmake).
if(WIN32)
  set(CPACK_PACKAGE_NAME zelvik)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "Zelvik developers <maintainers@users.noreply.c-seed-8a7cd204.example>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor preference bulletin for a dial-up bulletin board")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
  include(CPack)
endif()
