#include "console/runtime_error.h"

#include <cerrno>
#include <cstdio>

#include "console/console.h"

int dos_error_number(int posix_errno, bool writing) {
  switch (posix_errno) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    default: return writing ? 101 : 100;
  }
}

void runtime_error_report(int error_number, std::source_location where) {
  unsigned segment = 0;
  for (const char* p = where.file_name(); *p; ++p) segment = (segment * 31 + static_cast<unsigned char>(*p)) & 0xFFFF;
  console_flush();
  std::printf("Runtime error %03d at %04X:%04X.\r\n", error_number % 1000, segment,
              static_cast<unsigned>(where.line()) & 0xFFFF);
  std::fflush(stdout);
  console_exit(error_number);
}
