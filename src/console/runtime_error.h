// The run-time error report: "Runtime error NNN at SSSS:OOOO." then CR LF on
// standard output where the cursor stands, and the error number as exit
// status. The location names the failing statement: the segment is a
// checksum of its source file's name, the offset its line.
#pragma once

#include <source_location>

[[noreturn]] void runtime_error_report(int error_number,
                                       std::source_location where = std::source_location::current());

// Maps a POSIX errno to the error numbers the report uses: 2 file not found,
// 3 path not found, 4 too many open files, 5 access denied, 100 disk read
// error, 101 disk write error, 150 + device code for device faults.
int dos_error_number(int posix_errno, bool writing);
