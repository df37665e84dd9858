// Saving the answers: the .DIS file's name, its checks, and the closing screens.
#pragma once

#include <cstdint>
#include <string>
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

// A board's caller, as its drop file names them; node 0 and empty names
// where the board gave none.
struct BoardCaller {
  int node = 0;
  std::string handle;     // CP437, as the board wrote them
  std::string real_name;
};

// From now on saving follows the door's rules: the name comes from anyone on
// the internet and goes on to HQ's DOS tools, so what DOS refuses in a name
// becomes "_"; a name already taken is never replaced (the first free
// numbered name is used instead, created exclusively); the closing screen
// says the application has reached HQ; and each ending is logged in DOOR_LOG.
void save_for_door(const BoardCaller& caller);

inline constexpr const char* DOOR_LOG = "ZARVFORM.LOG";

// From now on the closing screen of a saved application also says in which
// folder the file landed: for a window, which may have been started from a
// desktop menu, in whatever folder that chose.
void save_showing_folder();

// One line in DOOR_LOG for this run's ending when saving for a door (see
// save_for_door): when, the node, the caller, and `what`. Nothing otherwise.
void door_log(std::string_view what);

// The door's file name: build_file_name's, with every character DOS refuses
// ('"*+,;<=>?[]|', '\', '/', ':', '.', codes below 0x20 and 0x7F) as "_".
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
