#include "music/music.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/runtime_error.h"
#include "form/form_state.h"
#include "music/music_engine.h"
#include "music/own_file.h"

// --- loading ------------------------------------------------------------------

namespace {

// Reads until `length` bytes have come or the file ends; -1 on a failure.
long read_block(int fd, std::uint8_t* into, long length) {
  long total = 0;
  while (total < length) {
    const ssize_t n = ::read(fd, into + total, static_cast<std::size_t>(length - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    total += n;
  }
  return total;
}

[[noreturn]] void fail_reading(SourceLocation where = SourceLocation::current()) {
  runtime_error_report(dos_error_number(errno, false), where);
}

}  // namespace

void load_music_module() {
  FormState& s = g_state;
  // A relative path, as by default, is looked up in the current directory.
  s.exe_file = ::open(OWN_FILE, O_RDONLY | O_CLOEXEC);
  if (s.exe_file < 0) fail_reading();
  struct stat status {};
  if (::fstat(s.exe_file, &status) != 0) fail_reading();
  s.exe_size = status.st_size > MODULE_SIZE ? static_cast<std::uint32_t>(status.st_size - MODULE_SIZE) : 0;
  if (::lseek(s.exe_file, s.exe_size, SEEK_SET) < 0) fail_reading();
  // A short read is no failure: what did not arrive stays zero.
  const long count = read_block(s.exe_file, s.module_buffer.data(), MODULE_SIZE);
  if (count < 0) fail_reading();
  s.read_count = static_cast<std::uint16_t>(count);
  if (::close(s.exe_file) != 0) fail_reading();
  s.exe_file = -1;
  s.module_ptr = s.module_buffer.data();
}

// --- the player on the sound device ---------------------------------------------

namespace {

SDL_AudioDeviceID g_device = 0;
bool g_audio_up = false;
SDL_Thread* g_opener = nullptr;
bool g_without_device = false;

void render_callback(void*, Uint8* stream, int length) {
  engine_render(reinterpret_cast<std::int16_t*>(stream),
                length / static_cast<int>(MUSIC_CHANNELS * sizeof(std::int16_t)));
}

void discard_sdl_log(void*, int, SDL_LogPriority, const char*) {}
void discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports on standard error unless given a handler of its own; it is
// looked up at run time because SDL loads ALSA only when it is there.
void quiet_alsa() {
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(discard_alsa_error);
  // Stays loaded, so the handler outlives SDL's own use of the library.
}

// While SDL looks for a device, the libraries behind it (sndio, PulseAudio,
// ALSA plug-ins) may print on standard error, and the terminal is showing
// the form. Nothing else of the program writes there once it runs.
class StderrQuieted {
 public:
  StderrQuieted() {
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~StderrQuieted() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  StderrQuieted(const StderrQuieted&) = delete;
  StderrQuieted& operator=(const StderrQuieted&) = delete;

 private:
  int saved_ = -1;
};

// Runs beside the program: opening a device can take a while, and the
// form's first frame must not wait for it. No device: the music is silent.
// An SDL thread, so that SDL frees what it keeps for the thread.
int open_device(void*) {
  StderrQuieted quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  g_audio_up = true;
  SDL_AudioSpec wanted{};
  wanted.freq = MUSIC_SAMPLE_RATE;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = MUSIC_CHANNELS;
  wanted.samples = MUSIC_DEVICE_BUFFER_FRAMES;
  wanted.callback = render_callback;
  // Whatever rate and format the device takes, SDL converts to; a buffer
  // size of its own the callback fills directly, rather than through SDL's
  // re-buffering stream.
  g_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (g_device != 0) SDL_PauseAudioDevice(g_device, 0);
  return 0;
}

}  // namespace

void music_init() {
  // SIGINT and SIGTERM stay the console's, which restores the terminal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "ZARVFORM");
  SDL_LogSetOutputFunction(discard_sdl_log, nullptr);
  quiet_alsa();
}

void music_without_device() { g_without_device = true; }

void music_start(const std::uint8_t* module) {
  if (g_without_device || !engine_load(module)) return;
  g_opener = SDL_CreateThread(open_device, "music device", nullptr);
}

void music_fade() { engine_fade(); }

void music_stop() {
  if (g_opener) SDL_WaitThread(g_opener, nullptr);
  g_opener = nullptr;
  // Pausing waits for a running callback, and none comes after it.
  if (g_device != 0) SDL_PauseAudioDevice(g_device, 1);
  engine_stop();
}

void music_release() {
  {
    StderrQuieted quiet;
    if (g_device != 0) SDL_CloseAudioDevice(g_device);
    // Only what we started: a window may still be showing.
    if (g_audio_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g_device = 0;
  g_audio_up = false;
  engine_release();
}
