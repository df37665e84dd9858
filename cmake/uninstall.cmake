# cmake --build BUILD --target uninstall: takes away what `cmake --install
# BUILD` put in place: each file of its manifest, then each folder the
# install made that is left empty (install_check_prefix.cmake notes them as
# it goes). Folders that were there before, or that hold anything else, stay.
# Run with the DESTDIR the install had, if any.
set(manifest ${BUILD}/install_manifest.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "Nothing to uninstall: ${manifest} is missing (no cmake --install from this build).")
endif()
file(STRINGS ${manifest} files)
set(failed "")
set(removed 0)
foreach(installed IN LISTS files)
  # The manifest names the files without DESTDIR.
  set(file "$ENV{DESTDIR}${installed}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    math(EXPR removed "${removed} + 1")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      list(APPEND failed "${file}")
    endif()
  endif()
endforeach()
if(failed)
  string(REPLACE ";" "\n  " failed "${failed}")
  message(FATAL_ERROR "Could not remove (run it as the user who installed, e.g. with sudo):\n  ${failed}")
endif()

if(removed EQUAL 0)
  message(STATUS "None of the installed files is there any more (DESTDIR=\"$ENV{DESTDIR}\").")
endif()

# The folders the install made, deepest first; only those under this
# install's root (a package staging's are not).
set(made ${BUILD}/install_made_folders.txt)
if(EXISTS ${made})
  file(STRINGS ${made} folders)
  list(SORT folders ORDER DESCENDING)
  set(root "$ENV{DESTDIR}${PREFIX}")
  foreach(folder IN LISTS folders)
    string(FIND "${folder}/" "${root}/" at)
    if(at EQUAL 0 AND IS_DIRECTORY "${folder}")
      file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
      if(NOT left)
        message(STATUS "Removing the empty folder ${folder}")
        execute_process(COMMAND rmdir "${folder}" ERROR_QUIET)
      endif()
    endif()
  endforeach()
endif()
