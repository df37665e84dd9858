// What the window costs, measured on the real ZARVFORM.exe --window under an
// Xvfb of its own: the time from start to the form's first picture, the
// time from a typed key to its echo on screen (and how many frames came
// between), and the CPU the program's threads take while the form sits idle
// with its prompt shining, sound threads apart -- beside the same idle
// figure for the terminal mode in a pseudo-terminal.
//
//   window_bench [SECONDS]   idle measurement length (default 10)
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A run directory holding the program under the name it looks for.
std::string run_directory() {
  char templ[] = "/tmp/zarvform-bench-XXXXXX";
  if (!::mkdtemp(templ)) std::exit(1);
  const std::string dir = templ;
  if (::symlink(ZARVFORM_EXE, (dir + "/ZARVFORM.exe").c_str()) != 0) std::exit(1);
  return dir;
}

void remove_run_directory(const std::string& dir) {
  for (const char* name : {"/ZARVFORM.exe", "/Caf\xC3\xA9_Bar.DIS"}) ::unlink((dir + name).c_str());
  ::rmdir(dir.c_str());
}

struct Program {
  pid_t pid = -1;
  int pty = -1;  // the terminal run's master side
  std::thread drain;
  std::atomic<bool> draining{false};
};

// Starts ZARVFORM.exe in `dir` with `env` added; in a pseudo-terminal of
// 80x25 whose output is read and dropped, or with no terminal at all.
void start(Program& p, const std::string& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env, bool in_pty) {
  const auto child = [&] {
    for (const std::string& e : env) {
      const auto eq = e.find('=');
      if (eq == std::string::npos) ::unsetenv(e.c_str());
      else ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>("ZARVFORM.exe")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv("./ZARVFORM.exe", argv.data());
    ::_exit(127);
  };
  if (in_pty) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    p.pid = ::forkpty(&p.pty, nullptr, nullptr, &ws);
    if (p.pid == 0) child();
    p.draining = true;
    p.drain = std::thread([&p] {
      char buffer[4096];
      while (p.draining && ::read(p.pty, buffer, sizeof buffer) > 0) {
      }
    });
  } else {
    p.pid = ::fork();
    if (p.pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setsid();
      child();
    }
  }
}

void stop(Program& p) {
  if (p.pid > 0) {
    ::kill(p.pid, SIGKILL);
    ::waitpid(p.pid, nullptr, 0);
  }
  p.draining = false;
  if (p.pty >= 0) ::close(p.pty);
  if (p.drain.joinable()) p.drain.join();
  p.pid = -1;
  p.pty = -1;
}

struct ThreadTime {
  std::string name;
  std::uint64_t cpu_ns = 0;
};

// Each thread's time on a CPU so far, from the scheduler's own clock.
std::map<int, ThreadTime> thread_times(pid_t pid) {
  std::map<int, ThreadTime> times;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return times;
  while (const dirent* task = ::readdir(dir)) {
    if (task->d_name[0] == '.') continue;
    const std::string base = tasks + "/" + task->d_name;
    ThreadTime t;
    std::ifstream(base + "/comm") >> t.name;
    std::ifstream(base + "/schedstat") >> t.cpu_ns;
    times[std::atoi(task->d_name)] = t;
  }
  ::closedir(dir);
  return times;
}

bool is_sound_thread(const std::string& name) {
  return name.rfind("SDLAudio", 0) == 0 || name == "music" || name.rfind("music", 0) == 0;
}

// The share of one core each thread took over `seconds`; returns the total
// of the threads other than sound.
double idle_cpu(pid_t pid, int seconds, const char* what) {
  const auto before = thread_times(pid);
  const auto start = Clock::now();
  pause_ms(seconds * 1000);
  const auto after = thread_times(pid);
  const double elapsed_ns = ms_since(start) * 1e6;
  double others = 0;
  std::printf("%s, idle with the prompt shining, %d s:\n", what, seconds);
  for (const auto& [tid, t] : after) {
    const auto b = before.find(tid);
    const std::uint64_t was = b == before.end() ? 0 : b->second.cpu_ns;
    const double share = 100.0 * static_cast<double>(t.cpu_ns - was) / elapsed_ns;
    const bool sound = is_sound_thread(t.name);
    if (!sound) others += share;
    std::printf("  thread %-16s %6.3f %% of a core%s\n", t.name.c_str(), share, sound ? "  (sound)" : "");
  }
  std::printf("  all but sound:          %6.3f %% of a core\n", others);
  return others;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The picture shows something but black at the title bar's place.
bool form_shown(XSession& x, unsigned long window) {
  const XPicture p = x.picture(window);
  return !p.pixels.empty() && p.pixels[5 * p.width + 5] != 0;
}

// What changes on the idle form with a key typed into the Handle field
// (column 13, row 9) at 720x540: rows 9 to 23, the field and the prompt,
// read back alone so that the reading doesn't keep the server from
// passing the key on.
constexpr int AREA_X = 12 * 9, AREA_Y = 8 * 540 / 25, AREA_WIDTH = 38 * 9, AREA_HEIGHT = 15 * 540 / 25;

XPicture watched(XSession& x, unsigned long window) { return x.picture(window, AREA_X, AREA_Y, AREA_WIDTH, AREA_HEIGHT); }

// Whether column 13 of row 9 holds a white character.
bool typed_shown(const XPicture& p) {
  for (int y = 4; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      if (p.pixels[static_cast<std::size_t>(y) * p.width + x] == 0xFFFFFF) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (!XvfbServer::installed()) {
    std::puts("window_bench: Xvfb is not installed (Debian: xvfb); nothing measured");
    return 0;
  }
  XvfbServer server;
  if (!server.start(1024, 768)) {
    std::puts("window_bench: Xvfb did not start");
    return 1;
  }
  XSession x(server.display());
  const std::vector<std::string> env{"DISPLAY=" + server.display(), "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"};

  // --- the first picture ---------------------------------------------------------
  std::vector<double> first_ms;
  for (int run = 0; run < 5; ++run) {
    const std::string dir = run_directory();
    Program p;
    const auto started = Clock::now();
    start(p, dir, {"--window"}, env, false);
    const unsigned long window = x.wait_for_window("ZARVFORM", 10000);
    while (window && !form_shown(x, window) && ms_since(started) < 10000) {
    }
    first_ms.push_back(ms_since(started));
    stop(p);
    remove_run_directory(dir);
  }
  std::printf("window: first picture of the form %.0f ms after start (median of 5; %.0f to %.0f)\n",
              median(first_ms), *std::min_element(first_ms.begin(), first_ms.end()),
              *std::max_element(first_ms.begin(), first_ms.end()));

  // --- a typed key's echo ------------------------------------------------------------
  const std::string dir = run_directory();
  Program p;
  start(p, dir, {"--window"}, env, false);
  const unsigned long window = x.wait_for_window("ZARVFORM", 10000);
  if (!window) {
    std::puts("window_bench: no window came up");
    return 1;
  }
  while (!form_shown(x, window)) pause_ms(10);
  x.focus(window);
  pause_ms(500);
  // At different moments of the pass: the time to the echo.
  std::vector<double> echo_ms;
  bool typed = false;  // an x stands in the Handle field (column 13)
  const auto type_and_wait = [&](Clock::time_point& pressed, const XPicture* before) {
    typed = !typed;
    pressed = Clock::now();
    x.key(typed ? "x" : "BackSpace");
    int frames = 0;
    XPicture last = before ? *before : XPicture{};
    for (;;) {
      XPicture now = watched(x, window);
      if (typed_shown(now) == typed || ms_since(pressed) > 2000) break;
      if (before && now.pixels != last.pixels) ++frames;
      last = std::move(now);
    }
    return frames;
  };
  for (int key = 0; key < 20; ++key) {
    pause_ms(37 + 11 * key % 50);
    Clock::time_point pressed;
    type_and_wait(pressed, nullptr);
    echo_ms.push_back(ms_since(pressed));
  }
  // Pressed just after a frame came, so that no frame of before the press
  // is taken for one that came after it: the frames between.
  std::vector<int> frames_between;
  for (int key = 0; key < 20; ++key) {
    pause_ms(37 + 11 * key % 50);
    XPicture before = watched(x, window);
    for (XPicture now = watched(x, window); now.pixels == before.pixels; now = watched(x, window)) before = now;
    before = watched(x, window);
    Clock::time_point pressed;
    frames_between.push_back(type_and_wait(pressed, &before));
  }
  std::printf("window: a typed key on screen %.0f ms after the press (median of 20; %.0f to %.0f; a pass is 60 ms)\n",
              median(echo_ms), *std::min_element(echo_ms.begin(), echo_ms.end()),
              *std::max_element(echo_ms.begin(), echo_ms.end()));
  std::printf("window: frames presented between a key and its echo, 20 keys:");
  for (int f : frames_between) std::printf(" %d", f);
  std::puts("");

  // --- idle ------------------------------------------------------------------------------
  const double window_idle = idle_cpu(p.pid, seconds, "window (720x540 on Xvfb)");
  stop(p);
  remove_run_directory(dir);

  const std::string terminal_dir = run_directory();
  Program t;
  start(t, terminal_dir, {}, {"TERM=xterm-256color", "COLORTERM=truecolor", "SDL_AUDIODRIVER=dummy"}, true);
  pause_ms(1000);
  const double terminal_idle = idle_cpu(t.pid, seconds, "terminal (24-bit colour, in a pseudo-terminal)");
  stop(t);
  remove_run_directory(terminal_dir);

  std::printf("idle, all threads but sound: window %.2f %%, terminal %.2f %% of a core\n", window_idle, terminal_idle);
  return 0;
}
