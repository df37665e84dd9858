// The music guard and the player on arbitrary module bytes. Input shorter
// than a module is padded with zeros, as a short read of the executable
// leaves it; longer input is cut. Properties:
//  - a module the guard accepts loads, renders on the program's emulator,
//    and never leads AdPlug's player outside its pattern or instrument
//    table, however long it plays;
//  - a module the guard rejects plays silence.
// AdPlug itself is not instrumented, so its reads inside its own object
// would pass the sanitizers unseen; the player's state is checked instead.
#include <adplug/hsc.h>
#include <adplug/silentopl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/hsc_format.h"
#include "music/module_provider.h"
#include "music/music.h"
#include "music/music_engine.h"

namespace {

// The rows of several passes through a long order list; at the slowest
// speed a row takes 16 ticks, at the default 2.
constexpr int WATCHED_TICKS = 8192;
// About a quarter of a second on the chip.
constexpr int RENDERED_FRAMES = MUSIC_SAMPLE_RATE / 4;

class WatchedPlayer : public ChscPlayer {
 public:
  explicit WatchedPlayer(Copl* chip) : ChscPlayer(chip) {}

  // What the player's next row reads, found the way its update finds it.
  bool next_row_inside_tables() const {
    std::uint8_t entry = song[songpos];
    if (hsc::is_end(entry))
      entry = song[0];
    else if (hsc::is_jump(entry))
      entry = song[hsc::jump_target(entry)];
    if (entry >= std::size(patterns)) return false;
    for (const hscchan& c : channel)
      if (c.inst >= std::size(instr)) return false;
    return songpos < std::size(song);
  }
};

std::array<std::uint8_t, MODULE_SIZE> g_module;
std::array<std::int16_t, RENDERED_FRAMES * MUSIC_CHANNELS> g_frames;

void watch_player() {
  CSilentopl chip;
  WatchedPlayer player(&chip);
  if (!player.load(MODULE_NAME, ModuleProvider(g_module.data()))) std::abort();
  for (int tick = 0; tick < WATCHED_TICKS; ++tick) {
    if (!player.next_row_inside_tables()) std::abort();
    player.update();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_module.fill(0);
  std::memcpy(g_module.data(), data, std::min(size, g_module.size()));

  const bool playable = module_playable(g_module.data());
  if (engine_load(g_module.data()) != playable) std::abort();
  g_frames.fill(1);
  engine_render(g_frames.data(), RENDERED_FRAMES);
  if (!playable && std::any_of(g_frames.begin(), g_frames.end(), [](std::int16_t s) { return s != 0; }))
    std::abort();
  engine_release();
  if (playable) watch_player();
  return 0;
}
