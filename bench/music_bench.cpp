// music_bench [MODULE [SECONDS]]: what the background music costs, as CPU
// time for one minute of the tune on the chosen emulator (Nuked OPL3,
// 44.1 kHz stereo):
//  - offline: the engine alone, 1024 frames a call, as fast as it goes;
//  - live: the player as the program runs it, through SDL's disk driver
//    writing to /dev/null, for SECONDS (30) of wall clock: the CPU time of
//    SDL's audio thread, which runs our callback and SDL's own work around
//    it, read from the kernel's clock for that thread; its sleeps are not
//    CPU time. Counted per minute of music it rendered (the disk driver
//    runs a little slower than real time) and per minute of wall clock;
//  - the offline render again on a thread of its own while the live run
//    plays, which meets the same load of the machine as the live run does;
//  - the packaged adplay rendering the same module on the same emulator.
// The goals: live at most 1.1 times the offline render paced like the
// device (the same bursts and sleeps without SDL and our callback around
// them, so the same on any machine), offline no slower than adplay, and
// both under 3% of one core in real time.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <adplug/hsc.h>
#include <adplug/nemuopl.h>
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

// One tick of the tune straight on AdPlug: the player's step, then the
// tick's share of frames from the chip. Returns the frames made.
int play_tick(ChscPlayer& player, Copl& chip, std::vector<std::int16_t>& buffer, int& remainder) {
  player.update();
  const int share = MUSIC_SAMPLE_RATE * 10 + remainder;
  const int n = share / TICKS_PER_10_SECONDS;
  remainder = share % TICKS_PER_10_SECONDS;
  chip.update(buffer.data(), n);
  return n;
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
    done += play_tick(player, chip, buffer, remainder);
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

// --- the player live, through SDL's disk driver -------------------------------------

// The thread SDL plays the device on, by the name SDL gives it; 0 while
// there is none.
pid_t audio_thread() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return 0;
  pid_t found = 0;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudioP", 0) == 0) found = static_cast<pid_t>(std::atoi(task->d_name));
  }
  ::closedir(tasks);
  return found;
}

// The CPU time of another thread of this process, to the nanosecond: the
// kernel's per-thread clock, named by the thread's id as glibc's
// pthread_getcpuclockid names it.
double thread_cpu_seconds(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  timespec t{};
  if (::clock_gettime(clock, &t) != 0) return -1;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The offline render again, on a thread of its own for as long as the live
// run plays, so that both meet the same load of the machine: straight on
// (`paced` false), or paced like the device, a buffer's frames at a time
// and then asleep until the music's time has come, as the audio thread
// works but without SDL and our callback.
struct Beside {
  bool paced = false;
  std::atomic<bool> stop{false};
  double cpu = 0;
  double music = 0;
  void run(const std::uint8_t* module) {
    CNemuopl chip(MUSIC_SAMPLE_RATE);
    ChscPlayer player(&chip);
    player.load(MODULE_NAME, ModuleProvider(module));
    std::vector<std::int16_t> buffer(3000 * MUSIC_CHANNELS);
    const auto start = std::chrono::steady_clock::now();
    timespec t0{}, t1{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    long done = 0, burst = 0;
    int remainder = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const int n = play_tick(player, chip, buffer, remainder);
      done += n;
      burst += n;
      if (paced && burst >= MUSIC_DEVICE_BUFFER_FRAMES) {
        burst -= MUSIC_DEVICE_BUFFER_FRAMES;
        std::this_thread::sleep_until(start + std::chrono::microseconds(done * 1000000 / MUSIC_SAMPLE_RATE));
      }
    }
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    cpu = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
    music = static_cast<double>(done) / MUSIC_SAMPLE_RATE;
  }
};

struct LiveRun {
  double cpu = -1;        // the audio thread's CPU seconds
  double wall = 0;        // seconds it played
  double music = 0;       // seconds of music it rendered
  double beside = 0;      // CPU seconds a minute of the offline render meanwhile
  double paced = 0;       // the same, paced like the device
};

// The player as the program runs it, for `seconds`, with SDL's disk driver
// writing to /dev/null: everything on the audio thread counts (our callback
// and SDL's own work around it), its sleeps do not.
LiveRun live_run(const std::uint8_t* module, int seconds) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  music_init();
  Beside beside, paced;
  paced.paced = true;
  std::thread reference([&] { beside.run(module); });
  std::thread paced_reference([&] { paced.run(module); });
  const auto start = std::chrono::steady_clock::now();
  music_start(module);
  pid_t tid = 0;
  while (tid == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tid = audio_thread();
  }
  LiveRun run;
  if (tid != 0) {
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    run.cpu = thread_cpu_seconds(tid);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  beside.stop = paced.stop = true;
  reference.join();
  paced_reference.join();
  if (beside.music > 0) run.beside = beside.cpu * 60.0 / beside.music;
  if (paced.music > 0) run.paced = paced.cpu * 60.0 / paced.music;
  music_stop();  // no callback runs from here on, so the count is settled
  run.music = static_cast<double>(engine_ticks()) * 10.0 / TICKS_PER_10_SECONDS;
  music_release();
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
  const int live_seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  std::ifstream in(module_path, std::ios::binary);
  std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (module.size() != static_cast<std::size_t>(MODULE_SIZE)) {
    std::fprintf(stderr, "%s: not a module of %d bytes\n", module_path.c_str(), MODULE_SIZE);
    return 1;
  }

  const auto line = [](const char* what, double seconds) {
    std::printf("  %-44s: %.3f s  %.2f%%\n", what, seconds, seconds / 60.0 * 100.0);
  };
  std::printf("one minute of music, CPU seconds, share of one core in real time:\n");
  const double ours = best_of(5, engine_minute, module.data());
  line("offline, the engine alone (best of 5)", ours);
  std::fflush(stdout);
  const LiveRun live = live_run(module.data(), live_seconds);
  if (live.cpu < 0 || live.music <= 0) {
    std::printf("  live: no audio thread came up\n");
  } else {
    const double per_minute = live.cpu * 60.0 / live.music;
    const std::string what = "live, SDL's audio thread (" + std::to_string(static_cast<int>(live.wall + 0.5)) + " s)";
    line(what.c_str(), per_minute);
    line("  the same a minute of wall clock", live.cpu * 60.0 / live.wall);
    line("offline, rendered meanwhile", live.beside);
    line("offline, meanwhile, paced like the device", live.paced);
    std::printf("live / offline: %.2f, live / offline meanwhile: %.2f\n", per_minute / ours,
                per_minute / live.beside);
    std::printf("live / paced offline: %.2f (what SDL and our callback add to the same bursts); goal: at most 1.1\n",
                per_minute / live.paced);
  }
  std::fflush(stdout);

  double theirs = 1e9;
  for (int i = 0; i < 3; ++i) {
    const AdplayRun run = adplay_pass(module_path);
    if (run.cpu < 0 || run.music <= 0) {
      theirs = -1;
      break;
    }
    theirs = std::min(theirs, run.cpu * 60.0 / run.music);
  }
  if (theirs < 0) {
    std::printf("  adplay: could not run (is adplay installed?)\n");
  } else {
    line("adplay -e nuked -O disk", theirs);
    std::printf("offline / adplay: %.2f; goal: at most 1 and under 3%% of one core\n", ours / theirs);
  }
  const double woody = best_of(5, woody_minute, module.data());
  std::printf("for the record, the DOSBox-derived emulator offline: %.3f s  %.2f%%\n", woody, woody / 60.0 * 100.0);
  return 0;
}
