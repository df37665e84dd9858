// Background music: the module stored behind our own executable, and the
// player that plays it on its own tick.
#pragma once

#include <cstdint>

#include "data/hsc_format.h"

inline constexpr int MODULE_SIZE = hsc::MODULE_BYTES;

// Frames the device asks for at a time: 93 ms. The render costs the same
// instructions whatever the size, but a thread that sleeps between bursts
// runs them slower than one that renders on (bench/music_bench measures
// both); a quarter of the wake-ups of 1024 frames, and the fade still
// starts well within a tenth of a second.
inline constexpr int MUSIC_DEVICE_BUFFER_FRAMES = 4096;

void load_music_module();

void music_init();
// Nothing may open a sound device (a door on a board's machine): the music
// stays silent. Before music_start.
void music_without_device();
void music_start(const std::uint8_t* module);
void music_fade();
void music_stop();
void music_release();
