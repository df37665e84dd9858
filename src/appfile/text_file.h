// Text files written through a 128-byte buffer, written out when full and on
// closing. A file is written under a temporary name next to its own and takes
// its place only when everything reached the disk, so a failure never leaves
// a partial file behind nor destroys the one that was there.
#pragma once

#include <string_view>

#include "form/form_state.h"

// Opens `file` for writing as a new, empty file that will be `path` (bytes as
// the file system takes them). An existing entry of that name is replaced
// only when it is a regular file that we may write; otherwise, or when the
// temporary file can't be created, nothing happens and the result is false.
bool text_file_create(TextFile& file, std::string_view path);

void text_file_write(TextFile& file, std::string_view bytes);
// `text`, then CR LF.
void text_file_write_line(TextFile& file, std::string_view text);

// Writes out the buffer, closes the file and puts it in place of `path`.
// False when any write since the creation, the closing or the replacing
// failed; the temporary file is then removed and `path` is as it was.
bool text_file_close(TextFile& file);
