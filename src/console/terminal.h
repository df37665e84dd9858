// The controlling terminal as the console's backend: raw mode, the screen
// mirrored through the renderer, and the terminal put back as it was found on
// every way out (normal end, SIGTERM, SIGHUP, SIGQUIT, crashes, Ctrl-Z).
#pragma once

#include <string>

#include "console/console_backend.h"
#include "console/renderer.h"

class TerminalBackend : public ConsoleBackend {
 public:
  // Opens /dev/tty; false when the process has no controlling terminal.
  bool open();

  std::uint64_t now_ms() override;
  void wait_input(int timeout_ms, std::string& bytes) override;
  void present(ScreenModel& model) override;
  [[noreturn]] void end_process(int status) override;

 private:
  void enter_raw_mode();
  void check_size();
  void handle_signal_bytes();
  void send(const std::string& bytes);

  Renderer renderer_{TerminalTraits{}};
  std::string out_;
  int columns_ = 80;
  int rows_ = 25;
  bool too_small_ = false;
  bool notice_shown_ = false;
};
