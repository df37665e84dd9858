#include "door/line_pacer.h"

#include <algorithm>

namespace {

// A rate is measured over this much shown, and this long, at least: a
// question or two alone, or answers a little late on their way back, say
// more about the clock than the line.
constexpr std::uint64_t MEASURED_BYTES = 128;
constexpr std::uint64_t MEASURED_MS = 500;
// The rate is the highest measured this recently: a measurement is never
// above the line's rate, only below it when we had little to send.
constexpr std::uint64_t RATE_WINDOW_MS = 10 * 1000;
// An answer this much later than the rate says (and a quarter) waited
// behind a slower line.
constexpr std::uint64_t LINE_BOUND_MS = 20;
// More than the prompt's animation sends in a frame.
constexpr std::uint64_t LARGEST_ANIMATION_FRAME = 128;

}  // namespace

void LinePacer::key_read(std::uint64_t now_ms) {
  echo_until_ms_ = now_ms + ECHO_DUE_MS;
  echo_closing_ = false;
}

void LinePacer::key_asked(bool frame_waiting) {
  if (frame_waiting)
    echo_closing_ = true;
  else
    echo_until_ms_ = 0;
}

void LinePacer::frame_sent(std::uint64_t now_ms) {
  echo_going_ = echo_due(now_ms);
  if (echo_closing_) echo_until_ms_ = 0;
  echo_closing_ = false;
}

void LinePacer::drain(std::uint64_t now_ms) {
  if (now_ms > model_ms_ && rate_ > 0) {
    const double carried = rate_ * static_cast<double>(now_ms - model_ms_) / 1000.0;
    far_ = std::max(0.0, far_ - carried);
    paced_ = std::max(0.0, paced_ - ANIMATION_SHARE * carried);
  }
  model_ms_ = std::max(model_ms_, now_ms);
}

void LinePacer::queued(std::uint64_t now_ms, std::uint64_t total) {
  drain(now_ms);
  if (total > total_) {
    far_ += static_cast<double>(total - total_);
    // An echo's frame (a screen the key brought up, too) isn't the
    // animation's: it takes the line's idle time. A frame larger than the
    // animation makes is a screen (the first paint, a repaint): once it is
    // shown, the animation goes on.
    if (!echo_going_) paced_ += static_cast<double>(std::min(total - total_, LARGEST_ANIMATION_FRAME));
  }
  total_ = std::max(total_, total);
  if (echo_going_) echo_end_total_ = total_;
  echo_going_ = false;
}

void LinePacer::asked(std::uint64_t now_ms, std::uint64_t total) {
  queued(now_ms, total);
  outstanding_ = true;
  asked_ms_ = now_ms;
  asked_total_ = total;
  // When its answer should come if the line is as fast as we think.
  const std::uint64_t round_trip = min_wait_ms_ == UINT64_MAX ? 0 : min_wait_ms_;
  drain_ms_ = rate_ > 0 ? static_cast<std::uint64_t>(far_ * 1000.0 / rate_) : 0;
  expected_wait_ms_ = rate_ > 0 ? round_trip + drain_ms_ : 0;
}

void LinePacer::take_sample(std::uint64_t now_ms) {
  const std::uint64_t shown = asked_total_ - anchor_total_;
  // The later of the two spacings: answers bunched on the way back, or
  // questions asked after a pause, make neither too short.
  const std::uint64_t interval = std::max(asked_ms_ - anchor_asked_ms_, now_ms - anchor_answer_ms_);
  if (shown < MEASURED_BYTES || interval < MEASURED_MS) return;  // measured on, from the same start
  const double measured = static_cast<double>(shown) * 1000.0 / static_cast<double>(interval);
  // An answer later than the rate says shows the line slower; one in time
  // confirms the rate (what we had to send may have been less than the line
  // carries), or raises it.
  const bool late = rate_ <= 0 || now_ms - asked_ms_ > expected_wait_ms_ * 5 / 4 + LINE_BOUND_MS;
  samples_.push_back({now_ms, late ? measured : std::max(measured, rate_)});
  while (samples_.size() > 1 && now_ms - samples_.front().at_ms > RATE_WINDOW_MS) samples_.pop_front();
  rate_ = 0;
  for (const Sample& s : samples_) rate_ = std::max(rate_, s.rate);
  anchor_asked_ms_ = asked_ms_;
  anchor_answer_ms_ = now_ms;
  anchor_total_ = asked_total_;
}

bool LinePacer::answered(std::uint64_t now_ms) {
  if (!outstanding_) return false;
  outstanding_ = false;
  ever_answered_ = true;
  acked_total_ = asked_total_;
  if (!anchored_) {
    anchored_ = true;
    anchor_asked_ms_ = asked_ms_;
    anchor_answer_ms_ = now_ms;
    anchor_total_ = asked_total_;
  } else {
    take_sample(now_ms);
  }
  // The round trip: the wait, less what the line had to show before the
  // question by the rate.
  const std::uint64_t wait = now_ms - asked_ms_;
  min_wait_ms_ = std::min(min_wait_ms_, wait - std::min(wait, drain_ms_));
  // All before the question is shown: what came after is what waits. The
  // animation's share is kept across answers (else a frame goes with each
  // answer and fills the line).
  drain(now_ms);
  far_ = static_cast<double>(total_ - asked_total_);
  return true;
}

void LinePacer::sample(std::uint64_t now_ms, std::uint64_t written, std::uint64_t pending, std::uint64_t rtt_ms) {
  stall_.sample(now_ms, written, pending, rtt_ms);
}

std::uint64_t LinePacer::answer_due_ms() const {
  const double rate = std::max(rate_, SLOWEST_RATE);
  const double ahead_ms = static_cast<double>(asked_total_ - acked_total_) * 1000.0 / rate;
  const std::uint64_t round_trip = min_wait_ms_ == UINT64_MAX ? 0 : min_wait_ms_;
  return asked_ms_ + 2 * (static_cast<std::uint64_t>(ahead_ms) + round_trip) + ANSWER_SLACK_MS;
}

bool LinePacer::answering(std::uint64_t now_ms) const {
  return ever_answered_ && (!outstanding_ || now_ms < answer_due_ms());
}

double LinePacer::unanswered_cap() const {
  const double round_trip = min_wait_ms_ == UINT64_MAX ? 0 : static_cast<double>(min_wait_ms_);
  return std::max(rate_ * static_cast<double>(TARGET_MS) / 1000.0, 2 * rate_ * round_trip / 1000.0);
}

void LinePacer::bound_rate(std::uint64_t now_ms) {
  // An answer still out is an upper bound: in all the time since the
  // question (less a round trip) the caller has not shown what was before
  // it.
  if (!outstanding_ || rate_ <= 0) return;
  const std::uint64_t round_trip = min_wait_ms_ == UINT64_MAX ? 0 : min_wait_ms_;
  const std::uint64_t since = now_ms - std::min(now_ms, asked_ms_ + round_trip);
  if (since < MEASURED_MS) return;
  const double bound = static_cast<double>(asked_total_ - acked_total_) * 1000.0 / static_cast<double>(since);
  if (bound >= rate_) return;
  rate_ = bound;
  for (Sample& s : samples_) s.rate = std::min(s.rate, bound);
}

bool LinePacer::echo_hold(std::uint64_t now_ms) {
  if (!answering(now_ms) || rate_ <= 0) return false;
  drain(now_ms);
  const double shown = static_cast<double>(total_) - far_;
  const double ahead = static_cast<double>(echo_end_total_) - shown;
  return ahead * 1000.0 / rate_ > static_cast<double>(ROOM_MS);
}

bool LinePacer::frame_may_go(std::uint64_t now_ms, std::uint64_t pending) {
  if (!echo_due(now_ms)) return animation_may_go(now_ms, pending);
  // Held for the last echo, it stays due until it goes.
  if (!echo_hold(now_ms)) return true;
  echo_until_ms_ = std::max(echo_until_ms_, now_ms + ECHO_DUE_MS);
  return false;
}

bool LinePacer::animation_may_go(std::uint64_t now_ms, std::uint64_t pending) {
  if (!answering(now_ms)) return stall_.animation_may_go(pending);
  bound_rate(now_ms);
  // Until the line has shown its pace, a frame goes only with a question.
  if (rate_ <= 0) return !outstanding_;
  drain(now_ms);
  const double room = rate_ * static_cast<double>(ROOM_MS) / 1000.0;
  // Kept to its share, the animation never fills the line, so the answers
  // can't show that it got faster: now and then it may fill what may wait
  // unanswered, and what it sent then is not held against it.
  if (now_ms >= probe_ms_ + PROBE_EVERY_MS) probe_ms_ = now_ms;
  const bool probing = now_ms < probe_ms_ + PROBE_MS;
  if (!probing && probed_) paced_ = std::min(paced_, room);
  probed_ = probing;
  return (probing || paced_ <= room) &&
         static_cast<double>(total_ - acked_total_) <= unanswered_cap();
}
