# cpack -G DEB: a Debian package of what cmake --install installs. Configure
# with -DCMAKE_INSTALL_PREFIX=/usr for it: the installed program knows its own
# path, so the package holds the files where they were built to be.
set(ZARV_PACKAGE_MAINTAINER "ZARVFORM developers <zarvform@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME zarvform)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZARV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS distro application form with FM music")
# Installed below a staging DESTDIR at the configured prefix, and stripped
# there: the module goes behind the program after the strip.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_check.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build (cmake/cross/) packages for its target: the architecture is
# dpkg's name for the compiler's triplet, and dpkg-shlibdeps reads the
# target's libraries (it matches them to the program's ELF machine). Those
# unpacked in ZARV_CROSS_LIBS carry their package's DEBIAN/shlibs there.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-architecture -t ${triplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(FATAL_ERROR "dpkg-architecture has no Debian architecture for ${triplet} (dpkg-dev installed?)")
  endif()
  if(ZARV_CROSS_LIBS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZARV_CROSS_LIBS}/usr/lib/${triplet})
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's long description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The Z<|RVO distro application form: a sysop who wants a board to become
one of the group's distribution sites fills in twelve fields on a
full-screen 80x25 colour text form while an FM tune plays, reads the
group's conditions, and ends with Esc; the answers land in a CP437 .DIS
file ready to upload to the group's HQ board. It runs in a terminal, in a
window of its own, or as a BBS door (DOOR32.SYS, a socket, or standard
input and output).")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
