// music_report MODULE [WAV]: the numbers to judge the tune by, for whoever
// edits the score and cannot listen at the moment (or wants to check what
// they hear): one pass through the order list as the program's player
// renders it, with its length, peak and clipping, the level of each
// position and of each voice alone, the longest silence, the seam at the
// loop, and how much of the sound falls on each pitch class.
// With WAV it also writes the pass (and 4 seconds of the repeat) there.
#include <adplug/hsc.h>
#include <adplug/nemuopl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/music.h"
#include "music/module_provider.h"
#include "music/music_engine.h"

namespace {

double dbfs(double level) { return level > 0 ? 20.0 * std::log10(level / 32768.0) : -120.0; }

struct Levels {
  double peak = 0, sum_squares = 0;
  long count = 0;
  void add(const std::int16_t* s, long n) {
    for (long i = 0; i < n; ++i) {
      peak = std::max(peak, std::fabs(static_cast<double>(s[i])));
      sum_squares += static_cast<double>(s[i]) * s[i];
    }
    count += n;
  }
  double rms() const { return count ? std::sqrt(sum_squares / count) : 0; }
};

// Renders one pass through the engine, tick by tick, noting the frame of
// the tick that plays row 0 of each position, and goes on for a while into
// the repeat.
struct Pass {
  std::vector<std::int16_t> samples;  // interleaved stereo
  std::vector<long> position_start;   // in frames
  long seam = 0;                      // frame where position 0 comes round again
};

// Renders one tick; returns its frames.
long render_tick(std::vector<std::int16_t>& samples) {
  std::array<std::int16_t, 2> first{};
  engine_render(first.data(), 1);  // the tick itself runs here
  samples.insert(samples.end(), first.begin(), first.end());
  const int rest = engine_frames_to_next_tick();
  const std::size_t at = samples.size();
  samples.resize(at + static_cast<std::size_t>(rest) * MUSIC_CHANNELS);
  engine_render(samples.data() + at, rest);
  return 1 + rest;
}

Pass render_pass(const std::uint8_t* module, int extra_seconds) {
  Pass pass;
  engine_load(module);
  long frames = 0, stop_at = -1;
  int last_row = -1, last_position = -1;
  while (stop_at < 0 || frames < stop_at) {
    const long before = frames;
    frames += render_tick(pass.samples);
    const int row = engine_row(), position = engine_position();
    if (frames > 900L * MUSIC_SAMPLE_RATE) break;  // never comes round
    const bool played = row != last_row || position != last_position;
    last_row = row;
    last_position = position;
    if (!played || row != 1 || stop_at >= 0) continue;  // row 0 of a position was not played
    if (position == 0 && !pass.position_start.empty()) {
      pass.seam = before;
      stop_at = before + static_cast<long>(extra_seconds) * MUSIC_SAMPLE_RATE;
    } else {
      pass.position_start.push_back(before);
    }
  }
  engine_release();
  return pass;
}

// --- one voice alone ------------------------------------------------------------

// Keeps every voice but the chosen one from keying on.
class SoloChip : public Copl {
 public:
  SoloChip(int voice) : chip_(MUSIC_SAMPLE_RATE), voice_(voice) {}
  void write(int reg, int val) override {
    if (reg >= 0xB0 && reg <= 0xB8 && reg - 0xB0 != voice_) val &= ~0x20;
    chip_.write(reg, val);
  }
  void init() override { chip_.init(); }
  void update(short* buf, int samples) override { chip_.update(buf, samples); }

 private:
  CNemuopl chip_;
  int voice_;
};


Levels solo_levels(const std::uint8_t* module, int voice, long frames) {
  SoloChip chip(voice);
  ChscPlayer player(&chip);
  player.load(MODULE_NAME, ModuleProvider(module));
  Levels levels;
  std::vector<std::int16_t> buffer;
  long done = 0;
  int remainder = 0;
  while (done < frames) {
    player.update();
    const int share = MUSIC_SAMPLE_RATE * 10 + remainder;
    const int n = share / TICKS_PER_10_SECONDS;
    remainder = share % TICKS_PER_10_SECONDS;
    buffer.resize(static_cast<std::size_t>(n) * 2);
    chip.update(buffer.data(), n);
    levels.add(buffer.data(), static_cast<long>(buffer.size()));
    done += n;
  }
  return levels;
}

// --- pitch classes ----------------------------------------------------------------

std::array<double, 12> pitch_class_energy(const std::vector<std::int16_t>& stereo, long frames) {
  std::array<double, 12> energy{};
  constexpr int WINDOW = 4096;
  std::vector<double> mono(WINDOW);
  for (long start = 0; start + WINDOW <= frames; start += WINDOW) {
    for (int i = 0; i < WINDOW; ++i)
      mono[i] = (stereo[2 * (start + i)] + stereo[2 * (start + i) + 1]) * 0.5 *
                (0.5 - 0.5 * std::cos(2 * M_PI * i / (WINDOW - 1)));
    for (int midi = 40; midi <= 96; ++midi) {  // E2 .. C7
      const double f = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
      const double w = 2 * M_PI * f / MUSIC_SAMPLE_RATE;
      const double c = 2 * std::cos(w);
      double s1 = 0, s2 = 0;
      for (int i = 0; i < WINDOW; ++i) {
        const double s0 = mono[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      energy[midi % 12] += s1 * s1 + s2 * s2 - c * s1 * s2;
    }
  }
  return energy;
}

void write_wav(const char* path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(MUSIC_CHANNELS);
  u32(MUSIC_SAMPLE_RATE);
  u32(MUSIC_SAMPLE_RATE * MUSIC_CHANNELS * 2);
  u16(MUSIC_CHANNELS * 2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: music_report MODULE [WAV]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  module.resize(MODULE_SIZE);

  const Pass pass = render_pass(module.data(), 4);
  const long frames = pass.seam;
  const double seconds = static_cast<double>(frames) / MUSIC_SAMPLE_RATE;
  std::printf("one pass: %zu positions, %.1f s\n", pass.position_start.size(), seconds);

  Levels all;
  all.add(pass.samples.data(), frames * MUSIC_CHANNELS);
  long clipped = 0;
  for (long i = 0; i < frames * MUSIC_CHANNELS; ++i)
    if (pass.samples[i] >= 32767 || pass.samples[i] <= -32768) ++clipped;
  std::printf("peak %.0f (%.1f dBFS), rms %.1f dBFS, clipped samples %ld\n", all.peak, dbfs(all.peak),
              dbfs(all.rms()), clipped);

  long longest = 0, run = 0;
  for (long f = 0; f < frames; ++f) {
    run = std::abs(pass.samples[2 * f]) < 16 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::printf("longest near-silence: %.0f ms\n", 1000.0 * longest / MUSIC_SAMPLE_RATE);

  std::printf("position  start_s   rms_dBFS  peak_dBFS\n");
  for (std::size_t p = 0; p < pass.position_start.size(); ++p) {
    const long a = pass.position_start[p];
    const long b = p + 1 < pass.position_start.size() ? pass.position_start[p + 1] : frames;
    Levels l;
    l.add(pass.samples.data() + a * 2, (b - a) * 2);
    std::printf("%8zu  %7.1f   %8.1f  %9.1f\n", p, static_cast<double>(a) / MUSIC_SAMPLE_RATE, dbfs(l.rms()),
                dbfs(l.peak));
  }

  Levels before, after;
  before.add(pass.samples.data() + (frames - MUSIC_SAMPLE_RATE) * 2, MUSIC_SAMPLE_RATE * 2L);
  after.add(pass.samples.data() + frames * 2, MUSIC_SAMPLE_RATE * 2L);
  std::printf("seam: last second %.1f dBFS, first second of the repeat %.1f dBFS\n", dbfs(before.rms()),
              dbfs(after.rms()));

  std::printf("voice alone: rms_dBFS peak_dBFS\n");
  for (int v = 0; v < hsc::CHANNELS; ++v) {
    const Levels l = solo_levels(module.data(), v, frames);
    std::printf("  voice %d  %7.1f  %7.1f\n", v, dbfs(l.rms()), dbfs(l.peak));
  }

  // The notes as the order list plays them, on the pitched voices 0..5; a
  // note byte n is MIDI note n + 12: its pitch class is n mod 12, C = 0.
  std::array<long, 12> notes{};
  for (int position = 0; position < hsc::ORDER_BYTES && module[hsc::ORDER_OFFSET + position] < hsc::JUMP_FIRST;
       ++position) {
    const int pattern = module[hsc::ORDER_OFFSET + position];
    for (int row = 0; row < hsc::ROWS; ++row)
      for (int voice = 0; voice < 6; ++voice) {
        const std::uint8_t note = module[hsc::cell_offset(pattern, row, voice)];
        if (note >= 1 && note <= 96) ++notes[note % 12];
      }
  }
  static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  long all_notes = 0;
  for (long n : notes) all_notes += n;
  std::printf("notes played on voices 0..5, by pitch class:\n");
  for (int pc = 0; pc < 12; ++pc)
    if (notes[pc]) std::printf("  %-2s %5ld  %5.1f%%\n", names[pc], notes[pc], 100.0 * notes[pc] / all_notes);

  const auto energy = pitch_class_energy(pass.samples, frames);
  double total = 0;
  for (double e : energy) total += e;
  std::printf("sound by pitch class (share of the energy at E2..C7 note pitches, overtones and drums included):\n");
  for (int pc = 0; pc < 12; ++pc) std::printf("  %-2s %5.1f%%\n", names[pc], 100.0 * energy[pc] / total);

  if (argc == 3) {
    write_wav(argv[2], pass.samples);
    std::printf("written: %s\n", argv[2]);
  }
  return 0;
}
