# Runs at install time, from the install script: makes the cron file and the
# systemd service name the program where this install puts it, and installs
# them.  At configure time the prefix is not yet known for certain:
# cmake --install --prefix and CPack (/usr) each bring their own.
#
# Set by the caller: ZELVIK_SOURCE_DIR, ZELVIK_BINARY_DIR, ZELVIK_BINDIR and
# ZELVIK_DOCDIR (GNUInstallDirs' CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_DOCDIR).

# GNUInstallDirs' own rule for CMAKE_INSTALL_FULL_BINDIR, on the prefix of
# this install.
foreach(dir BINDIR DOCDIR)
  set(full "${ZELVIK_${dir}}")
  if(NOT IS_ABSOLUTE "${full}")
    set(full "${CMAKE_INSTALL_PREFIX}/${full}")
  endif()
  cmake_path(NORMAL_PATH full)
  string(REGEX REPLACE "(.)/$" "\\1" full "${full}")
  set(CMAKE_INSTALL_FULL_${dir} "${full}")
endforeach()

set(made)
foreach(file zelvik.cron zelvik.service)
  configure_file("${ZELVIK_SOURCE_DIR}/contrib/${file}.in" "${ZELVIK_BINARY_DIR}/contrib/${file}" @ONLY)
  list(APPEND made "${ZELVIK_BINARY_DIR}/contrib/${file}")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}/contrib" TYPE FILE FILES ${made})
