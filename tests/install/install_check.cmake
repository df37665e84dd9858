# cmake -P, one step of trying the install as a user does:
#   STEP=build  configure BUILD for PREFIX (the program is built knowing where
#               it will live) and build the program, without tests
#   STEP=plain  install BUILD afresh into PREFIX, then run installed_program_test
#               on it (and, before the install, on the program without its file)
#   STEP=strip  the same with `cmake --install --strip`: stripped, and the
#               music still behind it
#   STEP=deb    cpack -G DEB in BUILD (PREFIX /usr): the package's name, its
#               file list, its dependencies, the program inside it, and
#               lintian's verdict where lintian is installed
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${line} failed (${failed}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Fails unless `file` is an ELF file without a symbol table, as strip leaves it.
function(expect_stripped file)
  run(readelf -S --wide "${file}")
  if(output MATCHES "\\.symtab")
    message(FATAL_ERROR "${file} is not stripped")
  endif()
endfunction()

function(expect_ends_in_module file)
  file(SIZE "${file}" size)
  file(SIZE "${MODULE}" module_size)
  math(EXPR offset "${size} - ${module_size}")
  file(READ "${file}" tail OFFSET ${offset} HEX)
  file(READ "${MODULE}" module HEX)
  if(NOT tail STREQUAL module)
    message(FATAL_ERROR "${file} does not end in the music module")
  endif()
endfunction()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 2)
  set(cores 2)
endif()

string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(cross "")
if(TOOLCHAIN)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DZARV_CROSS_LIBS=${CROSS_LIBS})
endif()

if(STEP STREQUAL "build")
  run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${cross}
      -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} -DCMAKE_INSTALL_PREFIX=${PREFIX}
      -DZARV_TESTS=OFF -DZARV_BENCH=OFF -DZARV_SANITIZE=OFF -DZARV_FUZZ=OFF)
  run(${CMAKE_COMMAND} --build ${BUILD} -j ${cores})

elseif(STEP STREQUAL "plain" OR STEP STREQUAL "strip")
  set(program ${PREFIX}/bin/zarvform)
  file(REMOVE_RECURSE ${PREFIX})
  set(env ${CMAKE_COMMAND} -E env ZARV_MUSIC_MODULE=${MODULE})
  # Another program's file, in a folder the install shares: the uninstall
  # leaves both.
  set(others ${PREFIX}/share/applications/someone-elses.desktop)
  file(WRITE ${others} "[Desktop Entry]\n")
  if(STEP STREQUAL "plain")
    run(${env} ZARV_PROGRAM=${BUILD}/installed/zarvform ${EMULATOR} ${TEST_PROGRAM}
        --gtest_filter=InstalledProgram.WithoutItsInstalledFile*)
    run(${CMAKE_COMMAND} --install ${BUILD})
  else()
    run(${CMAKE_COMMAND} --install ${BUILD} --strip)
    expect_stripped(${program})
  endif()
  expect_ends_in_module(${program})
  foreach(installed share/man/man1/zarvform.1.gz share/doc/zarvform/README.md share/doc/zarvform/docs/form.png
          share/doc/zarvform/docs/window.png share/applications/zarvform.desktop share/icons/hicolor/128x128/apps/zarvform.png)
    if(NOT EXISTS ${PREFIX}/${installed})
      message(FATAL_ERROR "not installed: ${installed}")
    endif()
  endforeach()
  # Every picture the installed README shows is installed beside it.
  file(READ ${PREFIX}/share/doc/zarvform/README.md readme)
  # (The links' targets alone: a CMake list can't hold the brackets.)
  string(REGEX MATCHALL "\\(docs/[^()]+\\.png\\)" shown "${readme}")
  if(NOT shown)
    message(FATAL_ERROR "the installed README shows no picture")
  endif()
  foreach(link IN LISTS shown)
    string(REGEX REPLACE "[()]" "" picture "${link}")
    if(NOT EXISTS ${PREFIX}/share/doc/zarvform/${picture})
      message(FATAL_ERROR "the installed README shows ${picture}, which is not installed")
    endif()
  endforeach()
  run(${env} ZARV_PROGRAM=${program} ${EMULATOR} ${TEST_PROGRAM} --gtest_filter=-InstalledProgram.WithoutItsInstalledFile*)
  message("${output}")

  # The uninstall target: everything installed goes, the folders the install
  # made too; the other program's file and its folder stay.
  run(${CMAKE_COMMAND} --build ${BUILD} --target uninstall)
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${PREFIX} ${PREFIX}/*)
  if(NOT left STREQUAL "share;share/applications;share/applications/someone-elses.desktop")
    message(FATAL_ERROR "after the uninstall, ${PREFIX} holds: ${left}")
  endif()

elseif(STEP STREQUAL "deb")
  set(out ${BUILD}/deb)
  file(REMOVE_RECURSE ${out})
  file(STRINGS ${SOURCE}/CMakeLists.txt project_line REGEX "^project\\(zarvform VERSION")
  string(REGEX MATCH "VERSION ([0-9.]+)" _ "${project_line}")
  set(version ${CMAKE_MATCH_1})
  # dpkg's name for the architecture the compiler builds for.
  run(${C} -dumpmachine)
  string(STRIP "${output}" triplet)
  run(dpkg-architecture -t ${triplet} -qDEB_HOST_ARCH)
  string(STRIP "${output}" arch)
  run(cpack --config ${BUILD}/CPackConfig.cmake -G DEB -B ${out})
  set(deb ${out}/zarvform_${version}_${arch}.deb)
  if(NOT EXISTS ${deb})
    file(GLOB made ${out}/*.deb)
    message(FATAL_ERROR "no ${deb}; made: ${made}")
  endif()

  run(dpkg-deb -c ${deb})
  set(want ./usr/bin/zarvform ./usr/share/man/man1/zarvform.1.gz ./usr/share/doc/zarvform/README.md
      ./usr/share/doc/zarvform/copyright ./usr/share/doc/zarvform/changelog.gz
      ./usr/share/doc/zarvform/docs/form.png ./usr/share/doc/zarvform/docs/conditions.png
      ./usr/share/doc/zarvform/docs/window.png
      ./usr/share/applications/zarvform.desktop ./usr/share/icons/hicolor/128x128/apps/zarvform.png)
  foreach(path ${want})
    string(REPLACE "." "\\." pattern "${path}")
    if(NOT output MATCHES " ${pattern}\n")
      message(FATAL_ERROR "${deb} lacks ${path}:\n${output}")
    endif()
  endforeach()
  if(NOT output MATCHES "-rwxr-xr-x root/root [^\n]* \\./usr/bin/zarvform\n")
    message(FATAL_ERROR "the program is not an executable of root's:\n${output}")
  endif()
  if(output MATCHES " \\./usr/local/")
    message(FATAL_ERROR "files under /usr/local:\n${output}")
  endif()

  run(dpkg-deb -f ${deb} Package Version Architecture Depends)
  foreach(field "Package: zarvform" "Version: ${version}" "Architecture: ${arch}" "libsdl2-2.0-0" "libadplug" "libc6")
    string(FIND "${output}" "${field}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the control file lacks ${field}:\n${output}")
    endif()
  endforeach()

  run(dpkg-deb -x ${deb} ${out}/root)
  expect_stripped(${out}/root/usr/bin/zarvform)
  expect_ends_in_module(${out}/root/usr/bin/zarvform)

  find_program(LINTIAN lintian)
  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 ${deb} OUTPUT_VARIABLE tags ERROR_VARIABLE tags)
    message("lintian:\n${tags}")
    if(tags MATCHES "(^|\n)E: ")
      message(FATAL_ERROR "lintian reports errors")
    endif()
  else()
    message("lintian is not installed: the package was not checked by it")
  endif()

else()
  message(FATAL_ERROR "unknown STEP ${STEP}")
endif()
