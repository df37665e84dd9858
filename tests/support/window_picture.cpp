// window_picture OUT.png: the README's picture of the window mode, taken
// from the real ZARVFORM.exe --window on an Xvfb of its own, with sample
// answers typed in through XTEST and the prompt in mid-sweep.
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/launch.h"
#include "support/x_display.h"

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One key a pass of 60 ms, and some to spare.
constexpr const char* ANSWERS =
    "Nightshade\r" "120374\r" "Rotterdam\r" "The Netherlands\r" "The Pulse BBS\r" "+31-10-5550123\r"
    "28800 V.34\r" "about 120 a day\r" "Blue Haze,\r" "Northern Lights";

// Returns whether libpng wrote the file. Each 0xRRGGBB pixel becomes three bytes, red first, so
// 0x12AB34 goes out as 12 AB 34.
bool write_png(const std::string& path, const XPicture& picture) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (const std::uint32_t p : picture.pixels)
    for (const int shift : {16, 8, 0}) rgb.push_back(static_cast<std::uint8_t>(p >> shift));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows lie one after another with no padding, which is
  // how rgb was filled.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_picture OUT.png\n", stderr);
    return 2;
  }
  XvfbServer server;
  if (!XvfbServer::installed() || !server.start(1024, 768)) {
    std::fputs("window_picture: no Xvfb to run the window on (Debian: xvfb)\n", stderr);
    return 1;
  }
  // Declared after the server, so it is destroyed first and closes its connection while the server
  // still runs.
  XSession x(server.display());

  char dir[] = "/tmp/zarvform-picture-XXXXXX";
  if (!::mkdtemp(dir) || ::symlink(ZARVFORM_EXE, (std::string(dir) + "/ZARVFORM.exe").c_str()) != 0) return 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The child leaves through _exit, since returning from main would run the parent's destructors
    // here and end the server it still needs.
    if (::chdir(dir) != 0) ::_exit(126);
    exec_program("./ZARVFORM.exe", {"--window"});
    ::_exit(127);
  }
  // Stays a failure unless a window turns up and its picture is written; the program and its
  // directory are cleared away either way.
  int status = 1;
  if (const unsigned long window = x.wait_for_window("ZARVFORM", 10000)) {
    x.focus(window);
    pause_ms(300);
    x.type(ANSWERS);
    // Keys arrive faster than the program takes them, so this waits for it to catch up: 126
    // characters make 7560 ms, and 1200 ms on top.
    pause_ms(static_cast<int>(std::string(ANSWERS).size()) * 60 + 1200);
    status = write_png(argv[1], x.picture(window)) ? 0 : 1;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::unlink((std::string(dir) + "/ZARVFORM.exe").c_str());
  ::rmdir(dir);
  if (status != 0) std::fprintf(stderr, "window_picture: cannot make %s\n", argv[1]);
  return status;
}
