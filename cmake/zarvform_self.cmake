# ZARVFORM_SELF, the path of the program's own file (whose tail is the music
# module), goes into a C++ string literal: it may not be empty, and holds no
# `"`, no `\` and no control character.

# Sets `error_var` to what is wrong with `value`, or to "" when it is fine.
function(zarv_self_fault value error_var)
  set(fault "")
  if(value STREQUAL "")
    set(fault "it is empty")
  elseif(value MATCHES "[\"\\\\]")
    set(fault "it holds a double quote or a backslash")
  else()
    foreach(code RANGE 1 31)
      string(ASCII ${code} control)
      string(FIND "${value}" "${control}" at)
      if(at GREATER_EQUAL 0)
        set(fault "it holds a control character")
      endif()
    endforeach()
    string(ASCII 127 delete)
    string(FIND "${value}" "${delete}" at)
    if(at GREATER_EQUAL 0)
      set(fault "it holds a control character")
    endif()
  endif()
  set(${error_var} "${fault}" PARENT_SCOPE)
endfunction()

# Writes a source file that defines OWN_FILE as `path`, refusing a path the
# literal can't hold.
function(zarv_own_file_source path output)
  zarv_self_fault("${path}" fault)
  if(fault)
    message(FATAL_ERROR "ZARVFORM_SELF \"${path}\" can't be used: ${fault}.")
  endif()
  set(ZARVFORM_SELF_TEXT "${path}")
  configure_file(${PROJECT_SOURCE_DIR}/src/music/own_file.cpp.in ${output} @ONLY)
endfunction()
