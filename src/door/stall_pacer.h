// For a caller whose terminal never answers the door's questions: how fast
// the line really carries bytes, seen from our own queue's stalls, so that
// the prompt's animation is sent no faster than that. A WiFi modem or an emulated-speed
// terminal takes a few KB at once and shows them at its own pace: its
// buffer hides the line's speed until it is full, and from then on every
// byte we send waits behind it. Once the line shows its pace -- our queue
// waits, beyond what the round trip explains, most of two seconds running --
// the rate is what the line took in the second of them (the slowest such
// second counts); the far end's buffer is
// modelled as a bucket draining at that rate (replayed over the last two
// minutes, so what it took before the rate showed counts), and animation
// frames wait until the model says it is nearly empty. Frames with a typed
// key's echo don't wait for the model. Until the line shows its pace, the
// model assumes a 4800 bps line (after a full screen the animation pauses a
// few seconds). Now and then the rate is raised a little, in case the line
// got faster. Pure arithmetic on what the backend
// reports.
#pragma once

#include <cstdint>
#include <deque>

class StallPacer {
 public:
  // Lines this fast show a full far-end buffer within a second: never paced.
  static constexpr double PACED_BELOW = 4000;
  // What the far end may hold when an animation frame goes: this long at
  // the line's rate.
  static constexpr std::uint64_t TARGET_MS = 100;
  static constexpr std::uint64_t PROBE_EVERY_MS = 5 * 60 * 1000;
  // Until the line shows its pace, the model takes it for 4800 bps: the
  // fastest line the animation alone can keep busy is not much faster, and
  // a slower one shows its pace soon.
  static constexpr double ASSUMED_RATE = 480;

  // What the line reports now: bytes written to it in all, those of them it
  // has not taken yet, and its round-trip time. The backend reports after
  // each write and every few tens of milliseconds while the line is busy.
  void sample(std::uint64_t now_ms, std::uint64_t written, std::uint64_t pending, std::uint64_t rtt_ms);

  // Whether an animation frame may go, with `pending` bytes not yet taken.
  bool animation_may_go(std::uint64_t pending) const;
  // The line's rate in bytes a second; 0 while it has not shown it.
  double rate() const { return rate_; }
  // The modelled bytes waiting at the far end.
  double far_backlog() const { return far_; }

 private:
  struct Mark {
    std::uint64_t at_ms, bytes;
  };
  void take_rate(double measured, std::uint64_t now_ms);
  double model_rate() const;
  void replay();

  double rate_ = 0;
  double far_ = 0;
  std::uint64_t acked_ = 0, pending_ = 0, last_ms_ = 0;
  bool started_ = false;
  // The current busy spell, and the measuring window's busy time (each
  // spell less a round trip) and what the line took in it.
  std::uint64_t spell_ms_ = 0, spell_acked_ = 0;
  std::uint64_t window_start_ms_ = 0, window_busy_ms_ = 0, window_acked_ = 0;
  int streak_windows_ = 0;  // busy windows running
  // The spell of waiting going on, and the start of the last stall.
  std::uint64_t spell_start_ms_ = 0, spell_start_acked_ = 0;
  bool spell_stalled_ = false;
  std::uint64_t stall_ms_ = 0, stall_acked_ = 0;
  int stalls_ = 0;
  std::uint64_t streak_start_ms_ = 0, streak_carried_ = 0;
  std::uint64_t last_probe_ms_ = 0;
  std::deque<Mark> history_;  // what the line took when, for the model's replay
};
