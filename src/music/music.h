// Background music: the module stored behind our own executable, and the
// player that plays it on its own tick.
#pragma once

#include <cstdint>

#include "data/hsc_format.h"

inline constexpr int MODULE_SIZE = hsc::MODULE_BYTES;

void load_music_module();

void music_init();
// Nothing may open a sound device (a door on a board's machine): the music
// stays silent. Before music_start.
void music_without_device();
void music_start(const std::uint8_t* module);
void music_fade();
void music_stop();
void music_release();
