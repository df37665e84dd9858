/*
 * Turns a failed system call's errno into a DOS-style error number, and ends the program with a
 * one-line report of such a number. The two halves share no state: a caller maps an errno first,
 * then passes the result to the report, which doesn't return. The mapping is one constant table,
 * checked while compiling. The report goes through the console's calls in a fixed order: show the
 * screen, print the line, exit.
 */
#include "console/runtime_error.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "console/console.h"

namespace {

// One errno and its number for each direction. The two differ only for EIO: 150 + 11 = 161 when
// reading, 150 + 10 = 160 when writing.
struct ErrnoMapping {
  int posix_errno;
  int when_reading;
  int when_writing;
};

// A device fault never becomes a question to the user: it is an error
// number like any other.
constexpr std::array<ErrnoMapping, 20> ERRNO_TABLE{{
    {ENOENT, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},  // a directory of the path is a file
    {ENAMETOOLONG, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {ETXTBSY, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {ENOSPC, ERROR_DISK_WRITE, ERROR_DISK_WRITE},  // disk full
    {EDQUOT, ERROR_DISK_WRITE, ERROR_DISK_WRITE},
    {EFBIG, ERROR_DISK_WRITE, ERROR_DISK_WRITE},
    {EROFS, ERROR_DEVICE_FAULT + DEVICE_WRITE_PROTECTED, ERROR_DEVICE_FAULT + DEVICE_WRITE_PROTECTED},
    {ENODEV, ERROR_DEVICE_FAULT + DEVICE_UNKNOWN_UNIT, ERROR_DEVICE_FAULT + DEVICE_UNKNOWN_UNIT},
    {ENXIO, ERROR_DEVICE_FAULT + DEVICE_UNKNOWN_UNIT, ERROR_DEVICE_FAULT + DEVICE_UNKNOWN_UNIT},
    {ENOMEDIUM, ERROR_DEVICE_FAULT + DEVICE_NOT_READY, ERROR_DEVICE_FAULT + DEVICE_NOT_READY},
    {EMEDIUMTYPE, ERROR_DEVICE_FAULT + DEVICE_UNKNOWN_MEDIA, ERROR_DEVICE_FAULT + DEVICE_UNKNOWN_MEDIA},
    {EIO, ERROR_DEVICE_FAULT + DEVICE_READ_FAULT, ERROR_DEVICE_FAULT + DEVICE_WRITE_FAULT},
}};

// The lookup stops at the first match, so a second row for the same errno would never be used; the
// build fails instead.
constexpr bool each_errno_once() {
  for (std::size_t a = 0; a < ERRNO_TABLE.size(); ++a)
    for (std::size_t b = a + 1; b < ERRNO_TABLE.size(); ++b)
      if (ERRNO_TABLE[a].posix_errno == ERRNO_TABLE[b].posix_errno) return false;
  return true;
}
// The report prints three digits.
constexpr bool numbers_fit_the_report() {
  for (const auto& m : ERRNO_TABLE)
    if (m.when_reading < 1 || m.when_reading > 999 || m.when_writing < 1 || m.when_writing > 999) return false;
  return true;
}
static_assert(each_errno_once());
static_assert(numbers_fit_the_report());

}  // namespace

int dos_error_number(int posix_errno, bool writing) {
  for (const auto& m : ERRNO_TABLE)
    if (m.posix_errno == posix_errno) return writing ? m.when_writing : m.when_reading;
  // An errno of 0 has no row either, so it too comes out as 100 or 101.
  return writing ? ERROR_DISK_WRITE : ERROR_DISK_READ;
}

void runtime_error_report(int error_number, SourceLocation where) {
  unsigned segment = 0;
  // The mask keeps the sum to four hex digits. The cast makes bytes above 127 count the same
  // whether char is signed or not. "ab" gives 97 * 31 + 98 = 3105, shown as 0C21.
  for (const char* p = where.file_name(); *p; ++p) segment = (segment * 31 + static_cast<unsigned char>(*p)) & 0xFFFF;
  // The report stands where the cursor is: the screen must be on the
  // terminal before it.
  console_show_last();
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", error_number % 1000, segment,
                static_cast<unsigned>(where.line()) & 0xFFFF);
  console_report(text);
  console_exit(error_number);
}
