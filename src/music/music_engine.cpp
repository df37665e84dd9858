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

  int position() const { return songpos; }
  int row() const { return pattpos; }
};

// Frames of 10 seconds, shared out over 182 ticks.
constexpr int FRAMES_PER_10_SECONDS = MUSIC_SAMPLE_RATE * 10;
// The chip's registers that silencing touches, by their OPL2 names. Each
// melodic voice has one of the A0/B0/C0 rows; its two operators sit at its
// operator offset (the modulator) and 3 past it (the carrier).
constexpr int REG_KEY_ON_BLOCK_FNUM_HIGH = 0xB0;  // + voice; 0 keys the note off
constexpr int REG_KSL_TOTAL_LEVEL = 0x40;          // + operator offset
constexpr int REG_RHYTHM = 0xBD;                   // 0: no percussion
constexpr int CARRIER = 3;
constexpr int TOTAL_LEVEL_SILENT = 0x3F;  // the most attenuation, 47.25 dB
constexpr std::array<int, hsc::CHANNELS> OPERATOR_OFFSET{0, 1, 2, 8, 9, 10, 16, 17, 18};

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
  e.frames_to_tick = 0;
  e.tick_remainder = 0;
  e.fade_step = 0;
  e.fade_marked = false;
  e.ticks = 0;
  if (!module_playable(module)) return false;
  e.chip = std::make_unique<Chip>(MUSIC_SAMPLE_RATE);
  e.player = std::make_unique<TunePlayer>(e.chip.get());
  const ModuleProvider provider(module);
  e.playing = e.player->load(MODULE_NAME, provider);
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
  for (int voice = 0; voice < hsc::CHANNELS; ++voice) {
    e.chip->write(REG_KEY_ON_BLOCK_FNUM_HIGH + voice, 0);
    e.chip->write(REG_KSL_TOTAL_LEVEL + OPERATOR_OFFSET[voice], TOTAL_LEVEL_SILENT);
    e.chip->write(REG_KSL_TOTAL_LEVEL + OPERATOR_OFFSET[voice] + CARRIER, TOTAL_LEVEL_SILENT);
  }
  e.chip->write(REG_RHYTHM, 0);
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
