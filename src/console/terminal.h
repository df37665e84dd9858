// The controlling terminal as the console's backend: raw mode, the screen
// drawn by a Presenter, and the terminal put back as it was found on every
// way out (normal end, hang-up, SIGTERM, SIGHUP, SIGQUIT, crashes, Ctrl-Z).
#pragma once

#include <string>

#include "console/byte_stream_backend.h"
#include "console/presenter.h"

class TerminalBackend : public ByteStreamBackend {
 public:
  // Opens /dev/tty; false when the process has no controlling terminal.
  // Only one may be open: the signal handlers restore that one.
  bool open();

  std::uint64_t now_ms() override;
  void present(ScreenModel& model) override;
  void present_last(ScreenModel& model) override;
  [[noreturn]] void end_process(int status) override;
  void ending(RunEnd end) override;

 protected:
  bool wait_bytes(int timeout_ms, std::string& bytes) override;
  void read_rest(std::string& bytes) override;
  bool form_hidden() const override { return presenter_.too_small(); }

 private:
  void enter_raw_mode();
  void check_size();
  bool handle_signal_bytes();
  // One read of what was typed; false when nothing came (a hang-up is
  // reported to the console).
  bool read_tty(std::string& bytes);
  void send();

  Presenter presenter_{TerminalTraits{}};
  std::string out_;
  // Said on standard error at the end, below the last screen, where it stays.
  std::string colour_complaint_;
  bool signalled_ = false;  // a signal ended the run
};
