// The player's engine, rendered offline without a device, tick by tick.
#include "music/music_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "music/music.h"
#include "music_test_support.h"

namespace {

using Samples = std::vector<std::int16_t>;

// Renders the next tick: the frames from one tick up to the next.
Samples render_tick() {
  Samples out(2);
  engine_render(out.data(), 1);  // the tick runs here
  const int rest = engine_frames_to_next_tick();
  out.resize(static_cast<std::size_t>(1 + rest) * MUSIC_CHANNELS);
  engine_render(out.data() + MUSIC_CHANNELS, rest);
  return out;
}

double rms(const Samples& s) {
  double sum = 0;
  for (auto x : s) sum += static_cast<double>(x) * x;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

bool all_zero(const Samples& s) {
  return std::all_of(s.begin(), s.end(), [](std::int16_t x) { return x == 0; });
}

void append(Samples& to, const Samples& from) { to.insert(to.end(), from.begin(), from.end()); }

class Player : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine_load(built_module().data())); }
  void TearDown() override { engine_release(); }
};

TEST_F(Player, SoundsAtTheFormatsTickRateCountedInSamples) {
  Samples ten_seconds;
  for (int t = 0; t < 182; ++t) append(ten_seconds, render_tick());
  EXPECT_EQ(engine_ticks(), 182u);
  EXPECT_EQ(ten_seconds.size(), static_cast<std::size_t>(10 * MUSIC_SAMPLE_RATE * MUSIC_CHANNELS));
  EXPECT_GT(rms(ten_seconds), 1000.0) << "about -30 dBFS";
  const auto peak = *std::max_element(ten_seconds.begin(), ten_seconds.end(),
                                      [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(std::abs(peak), 32000) << "no clipping";
}

TEST_F(Player, AfterAWholePassGoesOnFromPositionZeroWithoutAPause) {
  // Until the tick that plays row 0 of position 0 again.
  Samples last_seconds;
  int furthest = 0;
  std::uint64_t pass_ticks = 0;
  while (pass_ticks == 0 && engine_ticks() < 20000) {
    Samples tick = render_tick();
    furthest = std::max(furthest, engine_position());
    if (furthest > 0 && engine_position() == 0 && engine_row() == 1) pass_ticks = engine_ticks() - 1;
    append(last_seconds, tick);
    if (last_seconds.size() > 4u * MUSIC_SAMPLE_RATE) last_seconds.erase(last_seconds.begin(), last_seconds.begin() + 2 * MUSIC_SAMPLE_RATE);
  }
  // A row every 2 ticks: 19 positions of 64 rows.
  EXPECT_EQ(pass_ticks, 19u * 64u * 2u);
  EXPECT_GT(static_cast<double>(pass_ticks) / 18.2, 90.0) << "well over a minute";

  Samples repeat;
  for (int t = 0; t < 36; ++t) append(repeat, render_tick());
  EXPECT_GT(rms(repeat), 500.0);
  // No gap where the pass ends and the repeat begins.
  Samples seam = last_seconds;
  append(seam, repeat);
  int quiet = 0, longest = 0;
  for (std::size_t i = 0; i < seam.size(); i += MUSIC_CHANNELS) {
    quiet = std::abs(seam[i]) < 8 ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, MUSIC_SAMPLE_RATE / 20) << "no 50 ms of silence";
}

TEST_F(Player, FadesFromTheNextTickOneStepATickToSilenceAtStep63) {
  constexpr int BEFORE = 40, DURING = 75;
  std::vector<Samples> plain;
  for (int t = 0; t < BEFORE + DURING; ++t) plain.push_back(render_tick());

  ASSERT_TRUE(engine_load(built_module().data()));
  for (int t = 0; t < BEFORE - 1; ++t) render_tick();
  // The fade is marked halfway through a tick; that tick plays on unchanged.
  Samples tick(plain[BEFORE - 1].size());
  const int half = static_cast<int>(tick.size() / MUSIC_CHANNELS / 2);
  engine_render(tick.data(), half);
  engine_fade();
  engine_render(tick.data() + half * MUSIC_CHANNELS, static_cast<int>(tick.size() / MUSIC_CHANNELS) - half);
  EXPECT_EQ(tick, plain[BEFORE - 1]);
  EXPECT_EQ(engine_fade_step(), 0);

  std::int32_t last_gain = 32768;
  int rows_played = 0;
  for (int k = 1; k <= DURING; ++k) {
    const int row_before = engine_row();
    const Samples faded = render_tick();
    const Samples& reference = plain[BEFORE - 1 + k];
    const int step = std::min(k, FADE_STEPS);
    ASSERT_EQ(engine_fade_step(), step) << "tick " << k;
    const std::int32_t gain = FADE_GAIN[step];
    EXPECT_TRUE(gain < last_gain || step == FADE_STEPS) << "the level never rises";
    last_gain = gain;
    ASSERT_EQ(faded.size(), reference.size());
    for (std::size_t i = 0; i < faded.size(); ++i)
      ASSERT_EQ(faded[i], static_cast<std::int16_t>(reference[i] * gain / 32768)) << "tick " << k << " sample " << i;
    if (step == FADE_STEPS) {
      EXPECT_TRUE(all_zero(faded)) << "tick " << k;
    }
    if (engine_row() != row_before) ++rows_played;
  }
  EXPECT_GE(rows_played, DURING / 2) << "playback goes on, a row every 2 ticks";
  // Equal steps of the chip's volume scale: 0.75 dB each.
  for (int step = 1; step < FADE_STEPS; ++step)
    EXPECT_NEAR(20 * std::log10(static_cast<double>(FADE_GAIN[step]) / 32768.0), -0.75 * step, 0.05) << step;
}

TEST_F(Player, AfterStopEveryFrameIsZeroAndNoTickRuns) {
  Samples sounding;
  for (int t = 0; t < 30; ++t) append(sounding, render_tick());
  ASSERT_GT(rms(sounding), 500.0);
  const std::uint64_t ticks = engine_ticks();
  engine_stop();
  Samples after(5 * MUSIC_SAMPLE_RATE * MUSIC_CHANNELS, 1);
  engine_render(after.data(), 5 * MUSIC_SAMPLE_RATE);
  EXPECT_TRUE(all_zero(after));
  EXPECT_EQ(engine_ticks(), ticks);
}

// A module whose order list is laid out as given, on the tune's patterns.
std::vector<std::uint8_t> with_order(std::initializer_list<int> entries, int at = 0) {
  std::vector<std::uint8_t> module = built_module();
  std::fill(module.begin() + hsc::ORDER_OFFSET, module.begin() + hsc::PATTERNS_OFFSET, hsc::END_MARK);
  for (int e : entries) module[hsc::ORDER_OFFSET + at++] = static_cast<std::uint8_t>(e);
  return module;
}

// The tune with one cell of a pattern changed to an instrument change.
std::vector<std::uint8_t> with_instrument_change(int pattern, int instrument) {
  std::vector<std::uint8_t> module = built_module();
  const int cell = hsc::cell_offset(pattern, 5, 2);
  module[cell] = hsc::SET_INSTRUMENT;
  module[cell + 1] = static_cast<std::uint8_t>(instrument);
  return module;
}

TEST(PlayerGuard, PlaysNothingWhereTheModuleWouldLeadThePlayerOutsideItsTables) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> module;
    bool plays;
  };
  const int first = built_module()[hsc::ORDER_OFFSET];
  const Case cases[] = {
      {"the tune", built_module(), true},
      {"nothing but zeros", std::vector<std::uint8_t>(MODULE_SIZE, 0), true},
      {"an end mark first", with_order({0xFF, 1, 2}), false},
      {"an end other than 0xFF", with_order({0, 1, 0xB2}), true},
      {"a jump to an end mark", with_order({0, 0x85, 2}), false},
      {"a jump to a jump", with_order({0, 0x82, 0x81}), false},
      {"a jump to a pattern", with_order({0, 1, 0x80}), true},
      // An end leads to position 0, whose entry is then played as a pattern.
      {"a jump at position 0", with_order({0x81, 1, 2}), false},
      // The loader of one AdPlug makes these end marks, another might not.
      {"pattern 9, one past the module's patterns", with_order({0, 9, 1}), false},
      {"pattern 0x32", with_order({0, 0x32, 1}), false},
      {"pattern 0x7F", with_order({0, 1, 0x7F}), false},
      {"pattern 8, the last one stored", with_order({0, 8, 1}), true},
      {"an unplayable entry after the end mark", with_order({0, 0xFF, 0x7F}), false},
      // A jump as far as jumps go, to a pattern there; one loader makes it an end.
      {"a jump to position 49", [] {
         auto m = with_order({0, 0xB1});
         m[hsc::ORDER_OFFSET + 49] = 3;
         return m;
       }(), true},
      {"a jump to position 49 holding an end mark", with_order({0, 0xB1}), false},
      {"an instrument change to 127", with_instrument_change(first, 127), true},
      {"an instrument change to 128, past the table", with_instrument_change(first, 128), false},
      {"an instrument change to 255", with_instrument_change(first, 255), false},
      {"an instrument change to 200 in pattern 8, which no position plays", with_instrument_change(8, 200), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(module_playable(c.module.data()), c.plays) << c.what;
    EXPECT_EQ(engine_load(c.module.data()), c.plays) << c.what;
    // A refused module stays silent past every end mark (20 s); the fuzz
    // target plays accepted ones for long, so a few seconds do here.
    const int seconds = c.plays ? 2 : 20;
    Samples out(static_cast<std::size_t>(MUSIC_SAMPLE_RATE) * MUSIC_CHANNELS * seconds, 1);
    engine_render(out.data(), MUSIC_SAMPLE_RATE * seconds);
    if (!c.plays) {
      EXPECT_TRUE(all_zero(out)) << c.what;
    }
    engine_release();
  }
}

}  // namespace
