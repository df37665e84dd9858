// The path of the program's own file, whose last MODULE_SIZE bytes are the
// music module: ZARVFORM_SELF when the program was configured, by default
// "ZARVFORM.exe" in the current directory.
//
// zarv_music carries the configured path in an object of its own; a program
// image that defines OWN_FILE itself (the installed program, with its
// absolute path) takes the linker past that object, as a definition in the
// image comes before the library's.
#pragma once

extern const char OWN_FILE[];
