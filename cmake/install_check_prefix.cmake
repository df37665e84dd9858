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

# The folders this install is about to make (those not there yet, up to the
# prefix), noted for the uninstall target.
set(made_list "${ZARV_BUILD_DIR}/install_made_folders.txt")
set(made "")
if(EXISTS "${made_list}")
  file(STRINGS "${made_list}" made)
endif()
foreach(folder IN LISTS ZARV_INSTALL_FOLDERS)
  set(at "$ENV{DESTDIR}${folder}")
  while(NOT EXISTS "${at}" AND NOT at STREQUAL "/" AND NOT at STREQUAL "")
    list(APPEND made "${at}")
    get_filename_component(at "${at}" DIRECTORY)
  endwhile()
endforeach()
if(made)
  list(REMOVE_DUPLICATES made)
  list(JOIN made "\n" text)
  file(WRITE "${made_list}" "${text}\n")
endif()
