// A console backend for tests: a simulated clock that only moves when the
// program waits, typed bytes scheduled at chosen times, and process ends
// turned into an exception, so whole runs take no real time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/byte_stream_backend.h"
#include "console/screen_model.h"

struct ProcessEnded {
  int status;
};

class SimConsole : public ByteStreamBackend {
 public:
  // Attaches itself to the console, which starts afresh (blank screen,
  // attribute 0x07, no keys, the default Esc wait), and resets g_state to
  // zero.
  SimConsole();
  ~SimConsole() override;

  // Makes `bytes` arrive as terminal input at simulated time `at_ms`
  // (default: now). Bytes are decoded exactly as a terminal's would be.
  void type(std::string_view bytes);
  void type_at(std::uint64_t at_ms, std::string_view bytes);
  // Makes the terminal lose its picture at `at_ms`, as a resize or a
  // continue after Ctrl-Z does.
  void lose_picture_at(std::uint64_t at_ms);

  const ScreenModel& screen() const;
  // Text of a row as CP437 bytes, columns from..to (1-based, inclusive).
  std::string row_text(int row, int from = 1, int to = 80) const;

  std::uint64_t now_ms() override { return now_; }
  void present(ScreenModel& model) override;
  [[noreturn]] void end_process(int status) override;

  unsigned presents = 0;      // how often the program waited (flushed)
  std::vector<std::uint64_t> present_times_ms;  // the simulated time of each
  unsigned bells = 0;         // bells rung so far
  std::uint64_t waited_ms = 0;

 protected:
  bool wait_bytes(int timeout_ms, std::string& bytes) override;

 private:
  struct Pending {
    std::uint64_t at_ms;
    std::string bytes;
    bool lost_picture;
  };
  void schedule(Pending event);
  bool take_due(std::string& bytes);  // the event due now, if any; true when it lost the picture
  std::uint64_t now_ = 0;
  std::vector<Pending> pending_;
  static constexpr unsigned STILL_LOOKS_LIMIT = 10000;
  unsigned still_looks_ = 0;  // waits of 0 ms in a row at now_ that brought nothing
};

// Thrown when the program asks the simulated clock for 0 ms waits over and
// over while nothing arrives: it waits for time to pass, which only a wait
// that asks for it brings. Real time would move on; the simulated one spins.
struct SimClockStuck : std::logic_error {
  using std::logic_error::logic_error;
};
