# For cmake -P tables of a configure-time setting's check: after
#   include(setting_check.cmake)  with CHECK set to the check's function,
# expect(VALUE TRUE|FALSE) says whether VALUE must pass, and
# setting_check_done() fails naming every value judged wrongly.
set(failures "")
function(expect value want_ok)
  cmake_language(CALL ${CHECK} "${value}" fault)
  if(want_ok AND NOT fault STREQUAL "")
    set(failures "${failures}refused [${value}]: ${fault}\n" PARENT_SCOPE)
  elseif(NOT want_ok AND fault STREQUAL "")
    set(failures "${failures}let [${value}] through\n" PARENT_SCOPE)
  endif()
endfunction()

macro(setting_check_done)
  if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${failures}")
  endif()
endmacro()
