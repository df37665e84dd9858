#include "door/line_pacer.h"

#include <algorithm>

namespace {

// The model is replayed over this much of the past when the rate changes.
constexpr std::uint64_t HISTORY_MS = 2 * 60 * 1000;
constexpr std::uint64_t HISTORY_STEP_MS = 50;
// A measurement: a window this long in which our queue waited for the line
// three quarters of the time at least.
constexpr std::uint64_t WINDOW_MS = 1000;
constexpr std::uint64_t BUSY_MS = WINDOW_MS * 3 / 4;
constexpr double PROBE_FACTOR = 1.05;

}  // namespace

void LinePacer::replay() {
  far_ = 0;
  for (std::size_t i = 1; i < history_.size(); ++i) {
    const double carried = rate_ * static_cast<double>(history_[i].at_ms - history_[i - 1].at_ms) / 1000.0;
    far_ = std::max(0.0, far_ + static_cast<double>(history_[i].bytes - history_[i - 1].bytes) - carried);
  }
}

void LinePacer::take_rate(double measured, std::uint64_t now_ms) {
  // A window in which the far end's buffer had room counts what it took in
  // as carried: the slowest measurement is the line's. Only a probe raises
  // the rate.
  if (rate_ > 0 && measured >= rate_) return;
  rate_ = measured;
  last_probe_ms_ = now_ms;
  // A slower line than thought: its buffer holds more than the model said.
  replay();
}

void LinePacer::sample(std::uint64_t now_ms, std::uint64_t written, std::uint64_t pending, std::uint64_t rtt_ms) {
  const std::uint64_t acked = written - std::min(pending, written);
  if (!started_) {
    started_ = true;
    last_ms_ = window_start_ms_ = last_probe_ms_ = now_ms;
    history_.push_back({now_ms, acked_});
  }
  const std::uint64_t dt = now_ms - last_ms_;
  const std::uint64_t took = acked - acked_;

  if (rate_ > 0) far_ = std::max(0.0, far_ + static_cast<double>(took) - rate_ * static_cast<double>(dt) / 1000.0);
  // One entry per step; the latest moves on with the samples, the first
  // stays where the record begins.
  if (history_.size() < 2 || now_ms - history_[history_.size() - 2].at_ms >= HISTORY_STEP_MS)
    history_.push_back({now_ms, acked});
  else
    history_.back() = {now_ms, acked};
  while (history_.size() > 2 && now_ms - history_.front().at_ms > HISTORY_MS) history_.pop_front();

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
    // The window before too, or the buffer may have had room at the start.
    const bool busy_window = busy >= BUSY_MS && carried > 0;
    if (busy_window && last_window_busy_) {
      const double measured = static_cast<double>(carried) * 1000.0 / static_cast<double>(now_ms - window_start_ms_);
      if (measured < PACED_BELOW) take_rate(measured, now_ms);
    }
    last_window_busy_ = busy_window;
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

bool LinePacer::animation_may_go(std::uint64_t pending) const {
  if (pending > 0) return false;
  return rate_ == 0 || far_ <= rate_ * static_cast<double>(TARGET_MS) / 1000.0;
}
