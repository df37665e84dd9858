// Saving the answers: the .DIS file's name, its checks, and the closing screens.
#pragma once

#include <cstdint>
#include <string_view>

#include "form/short_string.h"

[[noreturn]] void save_application();

// Free bytes the drive holding the current directory must have before the
// file is created.
inline constexpr std::int64_t MIN_FREE_BYTES = 1200;

// The first eight characters of the Boardname, blanks as underscores, then
// ".DIS" (also left in app_file_ext).
ShortString build_file_name(std::string_view boardname);

// False for a name holding "\", "/", ":" or a control code: such a name is
// never handed to the file system.
bool file_name_allowed(std::string_view name);

// Free bytes of the file system holding the current directory, -1 when the
// query fails.
std::int64_t disk_free_bytes();

// The free-space query save_application asks; tests put their own figure here.
using FreeSpaceQuery = std::int64_t (*)();
extern FreeSpaceQuery g_free_space_query;
