// Text files written through a 128-byte buffer, written out when full and on
// closing. A file is written under a temporary name next to its own and takes
// its place only when everything reached the disk, so a failure never leaves
// a partial file behind nor destroys the one that was there.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "form/form_state.h"

// Opens `file` for writing as a new, empty file that will be `path` (bytes as
// the file system takes them). An existing entry of that name is replaced
// only when it is a regular file that we may write; otherwise, or when the
// temporary file can't be created, nothing happens and the result is false.
bool text_file_create(TextFile& file, std::string_view path);

// The same for a file that must not replace anything: only the temporary
// file is made here; text_file_close_new names it.
bool text_file_create_new(TextFile& file, std::string_view path);

void text_file_write(TextFile& file, std::string_view bytes);
// `text`, then CR LF.
void text_file_write_line(TextFile& file, std::string_view text);

// Writes out the buffer, closes the file and puts it in place of `path`.
// False when any write since the creation, the closing or the replacing
// failed; the temporary file is then removed and `path` is as it was.
bool text_file_close(TextFile& file);

// Writes out the buffer, closes the file and gives it the first free name of
// names(0), names(1), ... (an empty name: no more to try). Each is taken
// exclusively, so an entry of that name is never replaced, and two savers
// at once never take the same one. `taken` gets the index of the name.
// False when a write failed (`failed` is then set) or no name could be taken
// (`failed` stays clear); the temporary file is then removed.
bool text_file_close_new(TextFile& file, const std::function<std::string(int)>& names, int& taken);
