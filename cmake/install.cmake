# cmake --install: the program as bin/zarvform, its manual, the README and
# pictures, a desktop entry and its icon.
#
# The program in the build tree reads its music from ZARVFORM_SELF (by
# default ZARVFORM.exe in the current directory); an installed program runs
# from its user's folder, so it is a second image of the same program whose
# own file is the installed one, by absolute path. Strip tools cut off what
# follows an ELF file's sections, so the module is put behind the program
# only once it is in place, after `--strip` (and CPack's strip) are done.
include(GNUInstallDirs)

set(ZARV_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/zarvform)
zarv_own_file_source("${ZARV_INSTALLED_PROGRAM}" ${CMAKE_BINARY_DIR}/generated/installed/own_file.cpp)

# The build tree's image as it is made in src/app (whatever it links), with
# the installed program's own OWN_FILE.
get_target_property(image_sources zarvform_image SOURCES)
get_target_property(image_source_dir zarvform_image SOURCE_DIR)
list(TRANSFORM image_sources PREPEND ${image_source_dir}/ REGEX "^[^/$]")
add_executable(zarvform_installed_image ${image_sources} ${CMAKE_BINARY_DIR}/generated/installed/own_file.cpp)
foreach(property LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS)
  get_target_property(value zarvform_image ${property})
  if(value)
    set_property(TARGET zarvform_installed_image PROPERTY ${property} "${value}")
  endif()
endforeach()
set_target_properties(zarvform_installed_image PROPERTIES
  OUTPUT_NAME zarvform
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)

# The manual, compressed as Debian keeps them (no time stamp in the gzip header).
set(ZARV_MAN_PAGE ${CMAKE_BINARY_DIR}/installed/zarvform.1.gz)
add_custom_command(
  OUTPUT ${ZARV_MAN_PAGE}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/zarvform.1 > ${ZARV_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/zarvform.1
  COMMENT "Compressing the manual page"
  VERBATIM)
set(ZARV_CHANGELOG ${CMAKE_BINARY_DIR}/installed/changelog.gz)
add_custom_command(
  OUTPUT ${ZARV_CHANGELOG}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/cmake/dist/changelog > ${ZARV_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/dist/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
# The icon: a 16x8-cell crop of the form's logo, 128x128 pixels in the VGA font.
set(ZARV_ICON ${CMAKE_BINARY_DIR}/installed/zarvform.png)
add_custom_command(
  OUTPUT ${ZARV_ICON}
  COMMAND picture icon ${ZARV_ICON}
  DEPENDS picture
  COMMENT "Drawing the icon from the form's art"
  VERBATIM)
add_custom_target(zarvform_installed ALL
  DEPENDS zarvform_installed_image append_module zarv_music_module ${ZARV_MUSIC_MODULE}
          ${ZARV_MAN_PAGE} ${ZARV_CHANGELOG} ${ZARV_ICON})

install(CODE "
  set(ZARV_INSTALLED_PROGRAM \"${ZARV_INSTALLED_PROGRAM}\")
  set(ZARV_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ZARV_APPEND_MODULE \"$<TARGET_FILE:append_module>\")
  set(ZARV_EMULATOR \"${CMAKE_CROSSCOMPILING_EMULATOR}\")
  set(ZARV_BUILD_DIR \"${CMAKE_BINARY_DIR}\")
  set(ZARV_INSTALL_FOLDERS \"${CMAKE_INSTALL_FULL_BINDIR};${CMAKE_INSTALL_FULL_MANDIR}/man1;${CMAKE_INSTALL_FULL_DOCDIR}/docs;${CMAKE_INSTALL_FULL_DATADIR}/applications;${CMAKE_INSTALL_FULL_DATADIR}/icons/hicolor/128x128/apps\")
  set(ZARV_MUSIC_MODULE \"${ZARV_MUSIC_MODULE}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_check_prefix.cmake)
install(TARGETS zarvform_installed_image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install_append_module.cmake)

install(FILES ${ZARV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README's pictures and links are relative to it: docs/ beside it.
install(FILES README.md ${CMAKE_BINARY_DIR}/installed/changelog.gz cmake/dist/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/form.png docs/conditions.png docs/form-filled.png docs/door-caller.png docs/window.png
              docs/DEVELOPING.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES cmake/dist/zarvform.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZARV_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

# cmake --build BUILD --target uninstall: what `cmake --install BUILD` put
# in place goes again, and the folders it made, once empty (CMake has no
# uninstall of its own).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what cmake --install put in ${CMAKE_INSTALL_PREFIX}"
  VERBATIM)
