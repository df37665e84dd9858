#include "door/stall_pacer.h"

#include <algorithm>

namespace {

// The model is replayed over this much of the past when the rate changes.
constexpr std::uint64_t HISTORY_MS = 2 * 60 * 1000;
constexpr std::uint64_t HISTORY_STEP_MS = 50;
// A measurement: windows this long in which our queue waited for the line
// three quarters of the time at least, this many of them running.
constexpr std::uint64_t WINDOW_MS = 1000;
constexpr std::uint64_t BUSY_MS = WINDOW_MS * 3 / 4;
constexpr int MIN_STREAK = 3;
// A TCP window that stays shut for seconds opens for half its buffer: a
// measurement spans a few of those.
constexpr std::uint64_t MIN_MEASURED = 1536;
constexpr std::uint64_t STALL_MS = 1000;
constexpr double PROBE_FACTOR = 1.05;
constexpr double PACE_MARGIN = 0.9;

}  // namespace

// A little under the rate measured: a measurement a little high would fill
// the far end's buffer again, slowly and unseen.
double StallPacer::model_rate() const { return (rate_ > 0 ? rate_ : ASSUMED_RATE) * PACE_MARGIN; }

void StallPacer::replay() {
  far_ = 0;
  for (std::size_t i = 1; i < history_.size(); ++i) {
    const double carried = model_rate() * static_cast<double>(history_[i].at_ms - history_[i - 1].at_ms) / 1000.0;
    far_ = std::max(0.0, far_ + static_cast<double>(history_[i].bytes - history_[i - 1].bytes) - carried);
  }
}

void StallPacer::take_rate(double measured, std::uint64_t now_ms) {
  const double before = rate_;
  rate_ = measured;
  last_probe_ms_ = now_ms;
  // A slower line than thought: its buffer holds more than the model said.
  if (before == 0 || rate_ < before) replay();
}

void StallPacer::sample(std::uint64_t now_ms, std::uint64_t written, std::uint64_t pending, std::uint64_t rtt_ms) {
  // What the line has taken only grows (a local socket counts its queue's
  // memory, more than the bytes in it).
  const std::uint64_t acked = std::max(acked_, written - std::min(pending, written));
  if (!started_) {
    started_ = true;
    last_ms_ = window_start_ms_ = last_probe_ms_ = now_ms;
    history_.push_back({now_ms, acked_});
  }
  const std::uint64_t dt = now_ms - last_ms_;
  const std::uint64_t took = acked - acked_;

  far_ = std::max(0.0, far_ + static_cast<double>(took) - model_rate() * static_cast<double>(dt) / 1000.0);
  // One entry per step; the latest moves on with the samples, the first
  // stays where the record begins.
  if (history_.size() < 2 || now_ms - history_[history_.size() - 2].at_ms >= HISTORY_STEP_MS)
    history_.push_back({now_ms, acked});
  else
    history_.back() = {now_ms, acked};
  while (history_.size() > 2 && now_ms - history_.front().at_ms > HISTORY_MS) history_.pop_front();

  // A stall: our queue waits a whole second and more, the far end's buffers
  // full. From the start of one stall to the start of the next, the line
  // carried what it took in between, however the TCP window opened.
  if (pending > 0 && pending_ == 0) {
    spell_start_ms_ = now_ms;
    spell_start_acked_ = acked;
    spell_stalled_ = false;
  }
  if (pending > 0 && !spell_stalled_ && now_ms - spell_start_ms_ >= STALL_MS + rtt_ms) {
    spell_stalled_ = true;
    if (stalls_ > 0 && spell_start_acked_ - stall_acked_ >= MIN_MEASURED) {
      const double measured = static_cast<double>(spell_start_acked_ - stall_acked_) * 1000.0 /
                              static_cast<double>(spell_start_ms_ - stall_ms_);
      if (measured < PACED_BELOW) take_rate(measured, now_ms);
    }
    if (stalls_ == 0 || spell_start_acked_ - stall_acked_ >= MIN_MEASURED) {
      stall_ms_ = spell_start_ms_;
      stall_acked_ = spell_start_acked_;
    }
    ++stalls_;
  }

  // Busy since the last look: all of it if still busy, half if it emptied.
  if (pending_ > 0) {
    spell_ms_ += pending > 0 ? dt : dt / 2;
    spell_acked_ += took;
  }
  if (pending == 0 && (spell_ms_ > 0 || spell_acked_ > 0)) {
    window_busy_ms_ += spell_ms_ > rtt_ms ? spell_ms_ - rtt_ms : 0;
    window_acked_ += spell_acked_;
    spell_ms_ = spell_acked_ = 0;
  }
  if (now_ms - window_start_ms_ >= WINDOW_MS) {
    // A spell still going counts as far as it has come.
    const std::uint64_t busy = window_busy_ms_ + (spell_ms_ > rtt_ms ? spell_ms_ - rtt_ms : 0);
    const std::uint64_t carried = window_acked_ + spell_acked_;
    // Our queue waiting most of the window means the far end's buffer was
    // full all along: what it took is what the line carried.
    // Busy windows running: what the line took over all of them but the
    // first (the buffer may have had room then), as a TCP window may stay
    // shut for seconds and then open in a burst.
    if (busy < BUSY_MS) {
      streak_windows_ = 0;
    } else if (streak_windows_++ == 0) {
      streak_start_ms_ = now_ms;
      streak_carried_ = 0;
    } else {
      streak_carried_ += carried;
      const double measured =
          static_cast<double>(streak_carried_) * 1000.0 / static_cast<double>(now_ms - streak_start_ms_);
      if (streak_windows_ >= MIN_STREAK && streak_carried_ >= MIN_MEASURED && measured < PACED_BELOW) {
        take_rate(measured, now_ms);
        streak_windows_ = 1;  // the next measurement starts afresh
        streak_start_ms_ = now_ms;
        streak_carried_ = 0;
      }
    }
    window_start_ms_ = now_ms;
    window_busy_ms_ = window_acked_ = 0;
    if (spell_ms_ > rtt_ms) spell_ms_ = rtt_ms;  // counted; its round trip still to come off
    spell_acked_ = 0;
  }

  if (rate_ > 0 && now_ms - last_probe_ms_ >= PROBE_EVERY_MS) {
    rate_ *= PROBE_FACTOR;  // perhaps the line got faster
    last_probe_ms_ = now_ms;
  }
  acked_ = acked;
  pending_ = pending;
  last_ms_ = now_ms;
}

bool StallPacer::animation_may_go(std::uint64_t pending) const {
  return pending == 0 && far_ <= model_rate() * static_cast<double>(TARGET_MS) / 1000.0;
}
