#include "music/music.h"

void load_music_module() {}
void music_init() {}
void music_start(const std::uint8_t*) {}
void music_fade() {}
void music_stop() {}
void music_release() {}
