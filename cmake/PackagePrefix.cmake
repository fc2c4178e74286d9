# Read by cpack before it makes a package.  The programs name their installed
# files as the build was configured (zelvik --help names the README), so a
# package for /usr is made only from a build configured for /usr.
string(REGEX REPLACE "(.)/+$" "\\1" configured "${CPACK_ZELVIK_CONFIGURED_PREFIX}")
if(NOT configured STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR "The package installs into ${CPACK_PACKAGING_INSTALL_PREFIX}, but this build is "
    "configured for ${configured}, where its programs would look for their files.  Configure the "
    "package's build with -DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}.")
endif()
