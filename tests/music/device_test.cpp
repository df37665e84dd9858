// The player on SDL's sound drivers: nothing on standard error, the
// program's signal handlers untouched, whether or not a device is there; and
// once the music stops, no device of ours runs on.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "music/music.h"
#include "music_test_support.h"
#include "support/scratch_dir.h"

// sndio's ALSA back end keeps the log it opens when it fails to open a
// device; that memory is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:snd_output_stdio_attach\n"; }

namespace {

// Whether SDL has a device playing: it numbers those it opens from 1, 16
// at most, and says "stopped" for a number it never gave.
bool a_device_plays() {
  for (SDL_AudioDeviceID id = 1; id <= 16; ++id)
    if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return true;
  return false;
}

struct Driver {
  const char* what;
  const char* driver;
  const char* device;  // AUDIODEV, which SDL's ALSA and sndio drivers open
  bool writes_file;
};

TEST(MusicDevice, QuietOnStandardErrorAndLeavesTheSignalsAlone) {
  ScratchDir dir;
  const std::string sound_file = dir.path() + "/sound.raw";
  const Driver drivers[] = {
      {"SDL's disk driver", "disk", nullptr, true},
      {"ALSA without the device", "alsa", "zarvform-no-such-device", false},
      {"sndio without the device", "sndio", "zarvform-no-such-device", false},
      {"a driver that is not there", "zarvform-no-such-driver", nullptr, false},
  };
  for (const auto& d : drivers) {
    ::setenv("SDL_AUDIODRIVER", d.driver, 1);
    ::setenv("SDL_DISKAUDIOFILE", sound_file.c_str(), 1);
    if (d.device) {
      ::setenv("AUDIODEV", d.device, 1);
    } else {
      ::unsetenv("AUDIODEV");
    }
    ::unlink(sound_file.c_str());
    // SDL puts its own handlers only where it finds the default one.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);

    testing::internal::CaptureStderr();
    music_init();
    music_start(built_module().data());
    const auto has_sound = [&] {
      std::ifstream in(sound_file, std::ios::binary);  // not there until the device opens
      return std::any_of(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                         [](char b) { return b != 0; });
    };
    if (d.writes_file) {
      // However slowly the device opens, some music reaches the file.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!has_sound() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (d.writes_file) {
      EXPECT_TRUE(a_device_plays()) << d.what;
    }
    music_fade();
    music_stop();  // waits for the device to open, if there is one
    // Its callback would race the engine's stop and release.
    EXPECT_FALSE(a_device_plays()) << d.what << ": the device runs on after the music stopped";
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction now {};
      ::sigaction(sig, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << d.what << ", signal " << sig;
    }
    music_release();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << d.what;
    if (d.writes_file) {
      EXPECT_TRUE(has_sound()) << d.what;
    }
    ::unlink(sound_file.c_str());
  }
}

}  // namespace
