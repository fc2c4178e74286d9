# Runs at install time, from the install script: puts the Debian package's
# cron file and systemd units beside the documentation as examples, with the
# programs named where this install puts them.  At configure time the prefix
# is not yet known for certain: cmake --install --prefix brings its own.
#
# Set by the caller: ZELVIK_SOURCE_DIR, ZELVIK_BINARY_DIR, ZELVIK_BINDIR,
# ZELVIK_DOCDIR and ZELVIK_LIBEXECDIR (GNUInstallDirs' CMAKE_INSTALL_*DIR).

# GNUInstallDirs' own rule for CMAKE_INSTALL_FULL_BINDIR, on the prefix of
# this install.
foreach(dir BINDIR DOCDIR LIBEXECDIR)
  set(full "${ZELVIK_${dir}}")
  if(NOT IS_ABSOLUTE "${full}")
    set(full "${CMAKE_INSTALL_PREFIX}/${full}")
  endif()
  cmake_path(NORMAL_PATH full)
  string(REGEX REPLACE "(.)/$" "\\1" full "${full}")
  set(CMAKE_INSTALL_FULL_${dir} "${full}")
endforeach()

set(made)
foreach(pair "zelvik.cron.d;zelvik.cron" "zelvik.env;zelvik.env" "zelvik.service;zelvik.service"
             "zelvik.timer;zelvik.timer" "zelvik.zelvik-mail@.service;zelvik-mail@.service"
             "zelvik.zelvik-page.service;zelvik-page.service" "zelvik.zelvik-stale.service;zelvik-stale.service"
             "zelvik.zelvik-stale.timer;zelvik-stale.timer" "zelvik.zelvik@.service;zelvik@.service"
             "zelvik.zelvik@.timer;zelvik@.timer" "zelvik.zelvik-page@.service;zelvik-page@.service"
             "zelvik.zelvik-stale@.service;zelvik-stale@.service" "zelvik.zelvik-stale@.timer;zelvik-stale@.timer")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(READ "${ZELVIK_SOURCE_DIR}/debian/${source}" text)
  string(REPLACE "/usr/bin/zelvik" "${CMAKE_INSTALL_FULL_BINDIR}/zelvik" text "${text}")
  string(REPLACE "/usr/libexec/zelvik" "${CMAKE_INSTALL_FULL_LIBEXECDIR}/zelvik" text "${text}")
  file(WRITE "${ZELVIK_BINARY_DIR}/contrib/${name}" "${text}")
  list(APPEND made "${ZELVIK_BINARY_DIR}/contrib/${name}")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}/contrib" TYPE FILE FILES ${made})
# The units' helper runs zelvik-view by its full path.
file(READ "${ZELVIK_SOURCE_DIR}/debian/board" text)
string(REPLACE "/usr/bin/zelvik" "${CMAKE_INSTALL_FULL_BINDIR}/zelvik" text "${text}")
file(WRITE "${ZELVIK_BINARY_DIR}/libexec/board" "${text}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_LIBEXECDIR}/zelvik" TYPE PROGRAM
  FILES "${ZELVIK_SOURCE_DIR}/debian/mail-failure" "${ZELVIK_BINARY_DIR}/libexec/board")
