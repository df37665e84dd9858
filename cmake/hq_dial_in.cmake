# The HQ board's dial-in number goes into a C++ string literal and onto the
# closing screen's upload line, after the longest file name: printable ASCII
# only, no `"` or `\`, and at most HQ_DIAL_IN_MAX_LENGTH characters, so the
# line ends before the screen's last column and never wraps.
#
# "Now Please Upload \"" (19), the name (up to 12), "\" At Z<|RVO HQ #1 : "
# (20) and " [24H]" (6) leave 80 - 57 - 1 = 22 columns.
set(HQ_DIAL_IN_MAX_LENGTH 22)

# Sets `error_var` to what is wrong with `value`, or to "" when it is fine.
function(zarv_hq_dial_in_fault value error_var)
  string(LENGTH "${value}" length)
  if(length EQUAL 0)
    set(fault "it is empty")
  elseif(length GREATER HQ_DIAL_IN_MAX_LENGTH)
    set(fault "it has ${length} characters; the upload line has room for ${HQ_DIAL_IN_MAX_LENGTH}")
  elseif(NOT value MATCHES "^[ -~]+$")
    set(fault "it holds a character that is not printable ASCII")
  elseif(value MATCHES "[\"\\\\]")
    set(fault "it holds a double quote or a backslash")
  else()
    set(fault "")
  endif()
  set(${error_var} "${fault}" PARENT_SCOPE)
endfunction()
