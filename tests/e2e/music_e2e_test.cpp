// The real program in a pseudo-terminal, its music caught by SDL's disk
// driver: music while the form is open, the fade after Esc, silence before
// the saving step; nothing on standard error; and the run-time error report
// when "ZARVFORM.exe" is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include <string>
#include <vector>

#include "music/music_engine.h"
#include "support/pty_terminal.h"
#include "support/run_to_end.h"
#include "support/scratch_dir.h"

namespace {

constexpr int RATE = 44100;
constexpr int FRAME_BYTES = 4;  // 16-bit stereo

long file_size(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

// The level of frames [from, to) of a 16-bit stereo file's bytes, in dBFS.
double level_db(const std::vector<std::uint8_t>& bytes, long from, long to) {
  double sum = 0;
  long n = 0;
  for (long f = std::max(0L, from); f < to && (f + 1) * FRAME_BYTES <= static_cast<long>(bytes.size()); ++f) {
    const auto s = static_cast<std::int16_t>(bytes[f * FRAME_BYTES] | bytes[f * FRAME_BYTES + 1] << 8);
    sum += static_cast<double>(s) * s;
    ++n;
  }
  return n && sum > 0 ? 10 * std::log10(sum / n / (32768.0 * 32768.0)) : -200;
}

struct ProgramRun {
  PtyTerminal term;
  std::string dir, sound, errors;

  ProgramRun(std::vector<std::string> env, bool with_program) {
    dir = make_run_directory(with_program);
    sound = dir + "/sound.raw";
    errors = dir + "/stderr.txt";
    env.push_back("SDL_DISKAUDIOFILE=" + sound);
    PtyOptions options;
    options.cwd = dir;
    options.env = std::move(env);
    options.stderr_path = errors;
    term.start(zarvform_path(), options);
  }
  bool form_up() {
    return term.wait_for([&] { return term.cell(13, 9).text == "·"; });
  }
  std::string standard_error() const {
    return read_bytes(errors);
  }
};

TEST(MusicEndToEnd, PlaysWhileTheFormIsOpenFadesAfterEscAndStopsBeforeTheSavingStep) {
  ProgramRun run({"SDL_AUDIODRIVER=disk"}, true);
  ASSERT_TRUE(run.form_up()) << run.term.row_text(9);
  ASSERT_TRUE(run.term.wait_for([&] { return file_size(run.sound) > 3L * RATE * FRAME_BYTES; }, 10000))
      << "three seconds of music reach the driver";
  const long esc_frame = file_size(run.sound) / FRAME_BYTES;
  run.term.send("\x1b");
  ASSERT_EQ(run.term.wait_exit(), 0);

  const std::string raw = read_bytes(run.sound);
  const std::vector<std::uint8_t> sound(raw.begin(), raw.end());
  const long frames = static_cast<long>(sound.size()) / FRAME_BYTES;
  long last_sound = frames - 1;
  while (last_sound > 0 && sound[last_sound * FRAME_BYTES] == 0 && sound[last_sound * FRAME_BYTES + 1] == 0) --last_sound;

  const double playing = level_db(sound, esc_frame - RATE, esc_frame);
  const double fading = level_db(sound, esc_frame + RATE / 2, esc_frame + RATE);
  const double last = level_db(sound, last_sound - RATE * 2 / 5, last_sound);
  EXPECT_GT(playing, -40.0) << "music while the form is open";
  EXPECT_LT(fading, playing) << "the fade has begun";
  // The fade goes one step (0.75 dB) a tick of music actually played, so on a
  // loaded machine, where the sound thread plays less of the 2 seconds, it
  // ends shallower; judge it by the ticks that reached the driver, with room
  // for the tune's own swings and the Esc arriving a little late.
  const double ticks_before_window = (last_sound - RATE * 2 / 5 - esc_frame) * (TICKS_PER_10_SECONDS / 10.0) / RATE;
  EXPECT_GT(ticks_before_window, 10.0) << "the music went on after Esc";
  EXPECT_LT(last, playing - 0.75 * ticks_before_window / 2) << "faded as far as the ticks played";
  EXPECT_GT(last, -90.0) << "stopped while still audible, not faded out";
  // It stops after the 2-second wait, before the saving step ends the run.
  const double after_esc = static_cast<double>(last_sound - esc_frame) / RATE;
  EXPECT_GT(after_esc, 1.0);
  EXPECT_LT(after_esc, 4.0);
  EXPECT_EQ(run.standard_error(), "");
}

TEST(MusicEndToEnd, WithoutASoundDeviceTheFormWorksInSilenceAndSaysNothing) {
  for (const char* driver : {"SDL_AUDIODRIVER=alsa", "SDL_AUDIODRIVER=sndio"}) {
    ProgramRun run({driver, "AUDIODEV=zarvform-no-such-device"}, true);
    ASSERT_TRUE(run.form_up()) << driver;
    run.term.pump(500);
    run.term.send("\x1b");
    EXPECT_EQ(run.term.wait_exit(), 0) << driver;
    EXPECT_EQ(run.standard_error(), "") << driver;
  }
}

TEST(MusicEndToEnd, WithoutZarvformExeTheReportStandsOnTheClearedScreen) {
  ProgramRun run({"SDL_AUDIODRIVER=disk"}, false);
  EXPECT_EQ(run.term.wait_exit(), 2);
  // Where the cursor stood after the clearing: the top left.
  EXPECT_TRUE(is_report(run.term.row_text(1), 2, std::string(80 - 31, ' '))) << run.term.row_text(1);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(run.term.row_text(row), std::string(80, ' ')) << row;
  EXPECT_EQ(file_size(run.sound), -1) << "the music never started";
  EXPECT_EQ(run.standard_error(), "");
}

}  // namespace
