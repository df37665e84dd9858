// For tests of a process that ends while the .DIS is being written: in a
// child, the file started as the saving step starts it, with part of it out
// on the disk in its temporary file and the rest still to come.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "appfile/text_file.h"

// The child's exit statuses when it could not get there.
inline constexpr int HALF_WRITE_CANT_CREATE = 90;
inline constexpr int HALF_WRITE_NOT_ON_DISK = 91;

// Leaves `file` open with two of its 128-byte buffers written out; ends the
// child with one of the statuses above when that fails.
inline void write_half_of_an_application(TextFile& file) {
  if (!text_file_create(file, "Dark_Sta.DIS")) ::_exit(HALF_WRITE_CANT_CREATE);
  text_file_write(file, std::string(300, 'a'));
  struct stat st {};
  if (::stat(std::string(file.temp_path.view()).c_str(), &st) != 0 || st.st_size != 256)
    ::_exit(HALF_WRITE_NOT_ON_DISK);
}
