// A caller's time on the board is limited: when their minutes are used up,
// or when no key has come for a while, the form ends as if they had pressed
// Esc (their answers are saved and the closing screen is sent) and the board
// gets its node back. Before that the caller is warned, with one bell, in
// the prompt slot: a minute before the idle limit (until a key comes), and
// for a few seconds when their time falls to 3 minutes and to 1. Sits
// between the console and the door's transport.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_backend.h"

class SessionLimits : public ConsoleBackend {
 public:
  static constexpr std::uint64_t IDLE_LIMIT_MS = 5 * 60 * 1000;  // unless the board says otherwise
  // Esc comes again at this pace once the session is over: the first one
  // may only close the conditions screen.
  static constexpr std::uint64_t ESC_REPEAT_MS = 1000;
  // How long before the idle limit its warning shows (at most half the limit).
  static constexpr std::uint64_t IDLE_WARNING_MS = 60 * 1000;
  // How long a warning of the caller's time shows.
  static constexpr std::uint64_t TIME_WARNING_MS = 10 * 1000;

  // `time_left_ms`: what the caller has left from now; none for no limit.
  // `idle_ms`: how long the form waits for a key.
  SessionLimits(ConsoleBackend& transport, std::optional<std::uint64_t> time_left_ms,
                std::uint64_t idle_ms = IDLE_LIMIT_MS);

  std::uint64_t now_ms() override { return transport_.now_ms(); }
  bool wait_keys(int timeout_ms, KeyQueue& keys) override;
  void present(ScreenModel& model) override;
  void key_read() override { transport_.key_read(); }
  void key_asked() override { transport_.key_asked(); }
  std::string_view notice() override;
  void present_last(ScreenModel& model) override { transport_.present_last(model); }
  void report(std::string_view text) override { transport_.report(text); }
  [[noreturn]] void end_process(int status) override;
  void take_rest(KeyQueue& keys) override { transport_.take_rest(keys); }
  void ending(RunEnd end) override { transport_.ending(end); }

  // Whether a limit has ended the session. Nothing in the program asks (the
  // console learns of it as an ending); it is what the limits' tests look at.
  bool over() const { return over_; }

 private:
  std::uint64_t limit_at() const;
  std::string time_notice(std::uint64_t now) const;
  std::string idle_notice(std::uint64_t now) const;
  std::string current_notice(std::uint64_t now) const;

  ConsoleBackend& transport_;
  std::optional<std::uint64_t> deadline_ms_;
  std::uint64_t idle_ms_;
  std::uint64_t last_key_ms_;
  bool over_ = false;
  std::uint64_t next_esc_ms_ = 0;
  std::uint64_t start_ms_;
  std::string notice_;  // as notice() gave it last
  std::string rung_;    // the warning whose bell has rung
  std::string drawn_;   // the warning the screen has taken since the last present
};
