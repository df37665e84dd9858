// Saving the answers: the .DIS file's name, its checks, and the closing screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/run_rules.h"
#include "form/short_string.h"

// Saves the answers as the run's rules say (the name, whether one taken is
// replaced, what the closing screen tells, the door's log line), then ends
// the program with the save's status.
[[noreturn]] void save_application(const RunRules& rules);

// Free bytes the drive holding the current directory must have before the
// file is created.
inline constexpr std::int64_t MIN_FREE_BYTES = 1200;

// The first eight characters of the Boardname, blanks as underscores, then
// ".DIS" (also left in app_file_ext).
ShortString build_file_name(std::string_view boardname);

// False for a name holding "\", "/", ":" or a control code: such a name is
// never handed to the file system.
bool file_name_allowed(std::string_view name);

// The door's file name: build_file_name's, with every code a door's name
// refuses (CodeUse::DoorFileName: what DOS refuses, '.', control codes,
// 0xFF) as "_".
ShortString build_door_file_name(std::string_view boardname);

// The door's numbered name for `base` (as built above): 0 gives `base`,
// n > 0 the stem shortened to make room for n, so "Dark_Sta.DIS" gives
// "Dark_St1.DIS", then "Dark_S10.DIS". Empty when no stem is left for n.
ShortString numbered_file_name(const ShortString& base, int n);

// Free bytes of the file system holding the current directory, -1 when the
// query fails.
std::int64_t disk_free_bytes();

// The free-space query save_application asks; tests put their own figure here.
using FreeSpaceQuery = std::int64_t (*)();
extern FreeSpaceQuery g_free_space_query;
