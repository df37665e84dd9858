# Install step, after the program is in place (and stripped, with --strip or
# CPack's strip): the music module goes behind it, where it finds it.
set(installed "$ENV{DESTDIR}${ZARV_INSTALLED_PROGRAM}")
message(STATUS "Putting the music module behind the program: ${installed}")
# In a cross build append_module is the target's program, run by its emulator.
execute_process(COMMAND ${ZARV_EMULATOR} "${ZARV_APPEND_MODULE}" "${installed}" "${ZARV_MUSIC_MODULE}" "${installed}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "The music module could not be put behind ${installed}")
endif()
