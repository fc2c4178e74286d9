# Installation and the Debian package.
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
set(ZELVIK_CHANGELOG ${PROJECT_SOURCE_DIR}/contrib/debian/changelog)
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
install(FILES docs/sysop-guide.md NEWS.md contrib/debian/copyright ${ZELVIK_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# run.sh is left out: it builds Zelvik from the source tree.  make-users.sh is
# run with sh, and a documentation directory holds no executables.
install(FILES examples/ZELVIK.CFG examples/USERS.DAT examples/make-users.sh
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The scheduler files, as examples beside the documentation and nowhere a
# scheduler looks: in /etc/cron.d or a unit directory they would start running
# by themselves, as a user and in a directory that stand for the board's.
# The sysop copies them and sets both.  The cron file and the service name the
# program by its full path, which only the install knows (cron's PATH is
# /usr/bin:/bin); a Windows build has neither scheduler.
if(NOT WIN32)
  install(CODE "
    set(ZELVIK_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(ZELVIK_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
    set(ZELVIK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(ZELVIK_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/SchedulerFiles.cmake\")")
  install(FILES contrib/zelvik.timer DESTINATION ${CMAKE_INSTALL_DOCDIR}/contrib)
endif()

# The Debian package: cpack -G DEB in a Release build configured with
# -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelvik developers <maintainers@users.noreply.c-seed-8a7cd204.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor preference bulletin for a dial-up bulletin board")
# CPack puts the summary first and indents these lines for the control file.
set(CPACK_PACKAGE_DESCRIPTION "zelvik reads the board's user file USERS.DAT, counts how many users chose
each editor (no default, line, full-screen) and writes a colour bulletin
display file (.BBS) that the board shows its callers.  It is meant to run
unattended every night, from cron or a systemd timer.

zelvik-view shows a bulletin display file on a terminal as callers see it,
draws it as a PNG picture, or writes it as an ANSI art file.")
# The licence:
# SPDX-License-Identifier: MIT
# A Debian package carries it in /usr/share/doc/zelvik/copyright, in Debian's
# machine-readable format, which names the MIT licence Expat.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds every library the programs link, libansilove's for
# zelvik-view --png included; ZELVIK_PNG is ON unless said otherwise, so that
# a machine without libansilove-dev cannot build a package without pictures.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_ZELVIK_CONFIGURED_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackagePrefix.cmake)
# Modes as Debian policy asks, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)  # a Windows build makes the zip instead
include(CPack)
