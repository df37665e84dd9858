#include "music/music_engine.h"

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "music/module_provider.h"
#include "music/music.h"

namespace {

// The emulator: Nuked OPL3, in its OPL2-compatible mode, costs well under
// the budget of 3% of one core (bench/music_bench).
using Chip = CNemuopl;

// AdPlug's HSC player, opened up for what the engine must see of it.
class TunePlayer : public ChscPlayer {
 public:
  explicit TunePlayer(Copl* chip) : ChscPlayer(chip) {}

  // The player follows end marks to position 0 and jumps to their target
  // without looking at what stands there; both must be patterns.
  bool order_list_playable() const {
    if (song[0] & 0x80) return false;
    for (int position = 0; position < 51; ++position) {
      const unsigned entry = song[position];
      if (entry >= 0x80 && entry <= 0xB1 && (song[entry & 0x7F] & 0x80)) return false;
    }
    return true;
  }
  int position() const { return songpos; }
  int row() const { return pattpos; }
};

// Frames of 10 seconds, shared out over 182 ticks.
constexpr int FRAMES_PER_10_SECONDS = MUSIC_SAMPLE_RATE * 10;
// The chip's operator offsets of voices 0..8 (modulator; the carrier is +3).
constexpr std::array<int, 9> OPERATOR_OFFSET{0, 1, 2, 8, 9, 10, 16, 17, 18};

struct Engine {
  std::unique_ptr<Chip> chip;
  std::unique_ptr<TunePlayer> player;
  bool playing = false;
  int frames_to_tick = 0;
  int tick_remainder = 0;  // of FRAMES_PER_10_SECONDS / 182, carried on
  int fade_step = 0;
  std::atomic<bool> fade_marked{false};
  std::uint64_t ticks = 0;
};

Engine g_engine;

void tick() {
  Engine& e = g_engine;
  if (e.fade_marked.load(std::memory_order_relaxed) && e.fade_step < FADE_STEPS) ++e.fade_step;
  // At the end mark the player goes on from position 0 by itself; what it
  // says about the song's end does not matter here.
  e.player->update();
  ++e.ticks;
  const int share = FRAMES_PER_10_SECONDS + e.tick_remainder;
  e.frames_to_tick = share / TICKS_PER_10_SECONDS;
  e.tick_remainder = share % TICKS_PER_10_SECONDS;
}

void apply_gain(std::int16_t* samples, int count, std::int32_t gain) {
  for (int i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * gain / 32768);
}

}  // namespace

bool engine_load(const std::uint8_t* module) {
  Engine& e = g_engine;
  engine_release();
  e.chip = std::make_unique<Chip>(MUSIC_SAMPLE_RATE);
  e.player = std::make_unique<TunePlayer>(e.chip.get());
  const ModuleProvider provider(module);
  e.playing = e.player->load(MODULE_NAME, provider) && e.player->order_list_playable();
  e.frames_to_tick = 0;
  e.tick_remainder = 0;
  e.fade_step = 0;
  e.fade_marked = false;
  e.ticks = 0;
  return e.playing;
}

void engine_render(std::int16_t* frames, int frame_count) {
  Engine& e = g_engine;
  while (frame_count > 0) {
    if (!e.playing) {
      std::fill(frames, frames + frame_count * MUSIC_CHANNELS, std::int16_t{0});
      return;
    }
    if (e.frames_to_tick == 0) tick();
    const int n = std::min(frame_count, e.frames_to_tick);
    e.chip->update(frames, n);
    if (e.fade_step > 0) apply_gain(frames, n * MUSIC_CHANNELS, FADE_GAIN[e.fade_step]);
    frames += n * MUSIC_CHANNELS;
    frame_count -= n;
    e.frames_to_tick -= n;
  }
}

void engine_fade() { g_engine.fade_marked.store(true, std::memory_order_relaxed); }

void engine_stop() {
  Engine& e = g_engine;
  e.playing = false;
  if (!e.chip) return;
  for (int voice = 0; voice < 9; ++voice) {
    e.chip->write(0xB0 + voice, 0);  // key off
    e.chip->write(0x40 + OPERATOR_OFFSET[voice], 0x3F);
    e.chip->write(0x43 + OPERATOR_OFFSET[voice], 0x3F);
  }
  e.chip->write(0xBD, 0);  // no percussion either
}

void engine_release() {
  Engine& e = g_engine;
  e.playing = false;
  e.player.reset();
  e.chip.reset();
}

int engine_frames_to_next_tick() { return g_engine.frames_to_tick; }
int engine_fade_step() { return g_engine.fade_step; }
int engine_position() { return g_engine.player ? g_engine.player->position() : 0; }
int engine_row() { return g_engine.player ? g_engine.player->row() : 0; }
std::uint64_t engine_ticks() { return g_engine.ticks; }
