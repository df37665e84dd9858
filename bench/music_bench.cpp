// music_bench [MODULE]: what the background music costs. The CPU time to
// render one minute of the tune the way the audio callback does (the
// chosen emulator, Nuked OPL3, 44.1 kHz stereo, 1024 frames a call), side
// by side with the packaged adplay rendering the same module on the same
// emulator to a file. The goal: no slower than adplay, and under 3% of one
// core in real time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <adplug/hsc.h>
#include <adplug/wemuopl.h>

#include "music/music.h"
#include "music/module_provider.h"
#include "music/music_engine.h"

extern char** environ;

namespace {

double cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds for one minute of music through the engine.
double engine_minute(const std::uint8_t* module) {
  constexpr int CALL_FRAMES = 1024;
  std::vector<std::int16_t> buffer(CALL_FRAMES * MUSIC_CHANNELS);
  engine_load(module);
  const double start = cpu_seconds();
  for (long done = 0; done < 60L * MUSIC_SAMPLE_RATE; done += CALL_FRAMES) engine_render(buffer.data(), CALL_FRAMES);
  const double used = cpu_seconds() - start;
  engine_release();
  return used;
}

// The same minute on AdPlug's DOSBox-derived emulator, for the record: the
// one to take should Nuked ever cost more than 3% of a core.
double woody_minute(const std::uint8_t* module) {
  CWemuopl chip(MUSIC_SAMPLE_RATE, true, true);
  ChscPlayer player(&chip);
  player.load(MODULE_NAME, ModuleProvider(module));
  std::vector<std::int16_t> buffer(3000 * MUSIC_CHANNELS);
  const double start = cpu_seconds();
  int remainder = 0;
  for (long done = 0; done < 60L * MUSIC_SAMPLE_RATE;) {
    player.update();
    const int share = MUSIC_SAMPLE_RATE * 10 + remainder;
    const int n = share / TICKS_PER_10_SECONDS;
    remainder = share % TICKS_PER_10_SECONDS;
    chip.update(buffer.data(), n);
    done += n;
  }
  return cpu_seconds() - start;
}

// adplay's CPU seconds for one pass, and the seconds of music it wrote;
// negative when it could not run.
struct AdplayRun {
  double cpu = -1;
  double music = 0;
};

AdplayRun adplay_pass(const std::string& module_path) {
  const std::string out = "/tmp/music_bench_adplay_" + std::to_string(::getpid()) + ".wav";
  std::vector<std::string> args{"adplay", "-e", "nuked", "-O", "disk", "-d", out, "-o", "-q",
                                "-f", "44100", "--stereo", "--16bit", module_path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  AdplayRun run;
  if (posix_spawnp(&pid, "adplay", &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      struct stat s {};
      if (::stat(out.c_str(), &s) == 0) run.music = static_cast<double>(s.st_size - 44) / (44100.0 * 4);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  ::unlink(out.c_str());
  return run;
}

double best_of(int n, double (*f)(const std::uint8_t*), const std::uint8_t* module) {
  double best = 1e9;
  for (int i = 0; i < n; ++i) best = std::min(best, f(module));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string module_path = argc > 1 ? argv[1] : ZARV_MUSIC_MODULE;
  std::ifstream in(module_path, std::ios::binary);
  std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (module.size() != static_cast<std::size_t>(MODULE_SIZE)) {
    std::fprintf(stderr, "%s: not a module of %d bytes\n", module_path.c_str(), MODULE_SIZE);
    return 1;
  }

  const double ours = best_of(5, engine_minute, module.data());
  std::printf("one minute of music, CPU seconds (best of 5), share of one core in real time:\n");
  std::printf("  ZARVFORM's player, Nuked OPL3 : %.3f s  %.2f%%\n", ours, ours / 60.0 * 100.0);

  double theirs = 1e9;
  for (int i = 0; i < 3; ++i) {
    const AdplayRun run = adplay_pass(module_path);
    if (run.cpu < 0 || run.music <= 0) {
      std::printf("  adplay                        : could not run (is adplay installed?)\n");
      return 0;
    }
    theirs = std::min(theirs, run.cpu * 60.0 / run.music);
  }
  std::printf("  adplay -e nuked -O disk       : %.3f s  %.2f%%\n", theirs, theirs / 60.0 * 100.0);
  std::printf("ours / adplay: %.2f; goal: at most 1 and under 3%% of one core\n", ours / theirs);
  const double woody = best_of(5, woody_minute, module.data());
  std::printf("for the record, the DOSBox-derived emulator: %.3f s  %.2f%%\n", woody, woody / 60.0 * 100.0);
  return 0;
}
