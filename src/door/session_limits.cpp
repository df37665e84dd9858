#include "door/session_limits.h"

#include <algorithm>
#include <cstdlib>

#include "console/console.h"
#include "console/key_queue.h"

SessionLimits::SessionLimits(ConsoleBackend& transport, std::optional<std::uint64_t> time_left_ms,
                             std::uint64_t idle_ms)
    : transport_(transport), idle_ms_(idle_ms), last_key_ms_(transport.now_ms()) {
  if (time_left_ms) deadline_ms_ = last_key_ms_ + *time_left_ms;
}

std::uint64_t SessionLimits::limit_at() const {
  const std::uint64_t idle_at = last_key_ms_ + idle_ms_;
  return deadline_ms_ ? std::min(*deadline_ms_, idle_at) : idle_at;
}

bool SessionLimits::wait_keys(int timeout_ms, KeyQueue& keys) {
  std::uint64_t now = now_ms();
  // Wake up in time for the next thing to do.
  const std::uint64_t next = over_ ? next_esc_ms_ : limit_at();
  const int until_next = next > now ? static_cast<int>(std::min<std::uint64_t>(next - now, 1u << 30)) : 0;
  if (timeout_ms < 0 || until_next < timeout_ms) timeout_ms = until_next;

  bool repaint;
  if (over_) {
    // Whatever the caller types now can't keep the form open: only our Esc
    // reaches it. The line is still read, for a hang-up or a new size.
    KeyQueue ignored;
    repaint = transport_.wait_keys(timeout_ms, ignored);
  } else {
    const std::size_t before = keys.size();
    repaint = transport_.wait_keys(timeout_ms, keys);
    if (keys.size() > before) last_key_ms_ = now_ms();
  }
  now = now_ms();
  if (!over_ && now >= limit_at()) {
    over_ = true;
    next_esc_ms_ = now;
  }
  if (over_ && now >= next_esc_ms_) {
    keys.push(KEY_ESC);
    next_esc_ms_ = now + ESC_REPEAT_MS;
  }
  return repaint;
}

void SessionLimits::end_process(int status) {
  transport_.end_process(status);
  std::abort();  // end_process never returns
}
