# Read by cpack: a Debian package's files live below /usr, and the program
# inside was built knowing its path.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "A Debian package installs into /usr, but this build is for "
                      "${CPACK_PACKAGING_INSTALL_PREFIX}: configure a build with "
                      "-DCMAKE_INSTALL_PREFIX=/usr for the package.")
endif()
