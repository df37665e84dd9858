// The run-time error report: "Runtime error NNN at SSSS:OOOO." then CR LF on
// standard output where the cursor stands, and the error number as exit
// status. The location names the failing statement: the segment is a
// checksum of its source file's name, the offset its line.
#pragma once

// Where a failing statement stands. std::source_location would do, but
// clang 14 (the fuzz build's compiler) can't build it with libstdc++ 12; the
// builtins behind it work in both compilers.
struct SourceLocation {
  const char* file = "";
  unsigned line_number = 0;
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const { return file; }
  constexpr unsigned line() const { return line_number; }
};

[[noreturn]] void runtime_error_report(int error_number,
                                       SourceLocation where = SourceLocation::current());

// The error numbers the report uses.
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr int ERROR_ACCESS_DENIED = 5;
inline constexpr int ERROR_INVALID_HANDLE = 6;
inline constexpr int ERROR_DISK_READ = 100;
inline constexpr int ERROR_DISK_WRITE = 101;
// Device faults are 150 plus the device's error code.
inline constexpr int ERROR_DEVICE_FAULT = 150;
inline constexpr int DEVICE_WRITE_PROTECTED = 0;
inline constexpr int DEVICE_UNKNOWN_UNIT = 1;
inline constexpr int DEVICE_NOT_READY = 2;
inline constexpr int DEVICE_UNKNOWN_MEDIA = 7;
inline constexpr int DEVICE_WRITE_FAULT = 10;
inline constexpr int DEVICE_READ_FAULT = 11;

// Maps a POSIX errno, from a read or a write, to the report's error number.
// An errno the table does not know is a disk read or write error.
int dos_error_number(int posix_errno, bool writing);
