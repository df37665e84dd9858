// The music player's sound engine: AdPlug's HSC-Tracker player driving an
// emulated OPL chip, its tick counted in output samples. It renders into
// the caller's buffer and knows nothing of sound devices, so the audio
// callback, the tests and the tools drive it alike.
//
// One engine per process. engine_render runs on the audio thread; the
// others on the program's thread while no render runs, except engine_fade,
// which any thread may call at any time.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int MUSIC_SAMPLE_RATE = 44100;
inline constexpr int MUSIC_CHANNELS = 2;  // frames are interleaved stereo
// The player's tick: 18.2 a second, as the format's timer runs.
inline constexpr int TICKS_PER_10_SECONDS = 182;
inline constexpr int FADE_STEPS = 63;

// Output gain of each fade step, in 1/32768: each step takes the level down
// by 0.75 dB, one step of the chip's own volume scale, and the last one
// to silence.
inline constexpr std::array<std::int32_t, FADE_STEPS + 1> FADE_GAIN = [] {
  std::array<std::int32_t, FADE_STEPS + 1> gain{};
  double level = 32768.0;
  for (int step = 0; step < FADE_STEPS; ++step) {
    gain[step] = static_cast<std::int32_t>(level + 0.5);
    level *= 0.9172759353897796;  // 10^(-0.75/20)
  }
  gain[FADE_STEPS] = 0;
  return gain;
}();

namespace fade_gain_checks {
constexpr bool falls_to_silence() {
  if (FADE_GAIN[0] != 32768 || FADE_GAIN[FADE_STEPS] != 0) return false;
  for (int step = 1; step <= FADE_STEPS; ++step)
    if (FADE_GAIN[step] >= FADE_GAIN[step - 1]) return false;
  return true;
}
}  // namespace fade_gain_checks
static_assert(fade_gain_checks::falls_to_silence());

// Whether the player can play the module's MODULE_SIZE bytes at `module`
// without being led outside its tables, whatever AdPlug's loader makes of
// them: every order-list entry a pattern of the module, a jump to one or an
// end, with a pattern at position 0 and at every jump's target; and no
// instrument change in the patterns it names past the instrument table.
bool module_playable(const std::uint8_t* module);

// Builds the player on the module's MODULE_SIZE bytes at `module`, from its
// first position, and starts the clock at a tick. Returns false, and plays
// nothing, for a module that is not module_playable: the player has no
// guard of its own.
bool engine_load(const std::uint8_t* module);

// Fills `frame_count` stereo frames. Ticks the player whenever a tick's
// worth of frames has gone out; after engine_stop (or a failed load) the
// frames are zero.
void engine_render(std::int16_t* frames, int frame_count);

// Marks the fade; from the next tick on the level falls one step per tick.
void engine_fade();

// Detaches the player from its tick and silences every voice of the chip;
// everything rendered afterwards is zero.
void engine_stop();

// Frees the player and the chip.
void engine_release();

// --- what tests and tools look at ---------------------------------------------

// Frames still to go before the next tick; 0 right before a tick.
int engine_frames_to_next_tick();
int engine_fade_step();
// The order-list position and row that the next tick plays.
int engine_position();
int engine_row();
std::uint64_t engine_ticks();
