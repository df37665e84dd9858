# Install step, first: the installed program reads its music from the path it
# was built with, so it must land there (below DESTDIR, when one is given).
# Also clears the way, so that the program is copied afresh and has exactly
# one module behind it.
if(NOT "${CMAKE_INSTALL_PREFIX}/${ZARV_INSTALL_BINDIR}/zarvform" STREQUAL "${ZARV_INSTALLED_PROGRAM}")
  message(FATAL_ERROR "The program was built to be installed as ${ZARV_INSTALLED_PROGRAM}, not under "
                      "${CMAKE_INSTALL_PREFIX}: configure with -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX} "
                      "instead of choosing the prefix when installing.")
endif()
file(REMOVE "$ENV{DESTDIR}${ZARV_INSTALLED_PROGRAM}")
