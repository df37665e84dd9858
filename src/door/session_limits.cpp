#include "door/session_limits.h"

#include <algorithm>
#include <cstdlib>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/screen_model.h"

SessionLimits::SessionLimits(ConsoleBackend& transport, std::optional<std::uint64_t> time_left_ms,
                             std::uint64_t idle_ms)
    : transport_(transport), idle_ms_(idle_ms), last_key_ms_(transport.now_ms()), start_ms_(last_key_ms_) {
  if (time_left_ms) deadline_ms_ = last_key_ms_ + *time_left_ms;
}

namespace {

constexpr std::uint64_t MINUTE_MS = 60 * 1000;
constexpr std::size_t NOTICE_CELLS = 17;

std::string padded(std::string text) {
  text.resize(NOTICE_CELLS, ' ');
  return text;
}

}  // namespace

std::string SessionLimits::time_notice(std::uint64_t now) const {
  if (!deadline_ms_ || now >= *deadline_ms_) return {};
  const std::uint64_t left = *deadline_ms_ - now;
  // Each warning shows from the moment the time falls to its mark (or from
  // the start, for a caller who came with less), the nearer mark first.
  for (const std::uint64_t mark : {std::uint64_t{1}, std::uint64_t{3}}) {
    const std::uint64_t mark_ms = mark * MINUTE_MS;
    const std::uint64_t from = *deadline_ms_ > start_ms_ + mark_ms ? *deadline_ms_ - mark_ms : start_ms_;
    if (left > mark_ms) continue;
    if (now >= from + TIME_WARNING_MS) return {};
    const std::uint64_t minutes = std::min<std::uint64_t>(mark, (left + MINUTE_MS - 1) / MINUTE_MS);
    return padded("TIME: " + std::to_string(minutes) + " MIN LEFT");
  }
  return {};
}

std::string SessionLimits::idle_notice(std::uint64_t now) const {
  const std::uint64_t lead = std::min(IDLE_WARNING_MS, idle_ms_ / 2);
  const std::uint64_t idle_at = last_key_ms_ + idle_ms_;
  if (now + lead < idle_at || now >= idle_at) return {};
  if (lead == IDLE_WARNING_MS) return padded("IDLE: 1 MIN LEFT");
  return padded("IDLE: " + std::to_string(lead / 1000) + " SEC LEFT");
}

std::string SessionLimits::current_notice(std::uint64_t now) const {
  if (over_) return {};
  std::string text = time_notice(now);
  return text.empty() ? idle_notice(now) : text;
}

std::string_view SessionLimits::notice() {
  notice_ = current_notice(now_ms());
  if (!notice_.empty()) drawn_ = notice_;
  return notice_;
}

void SessionLimits::present(ScreenModel& model) {
  // One bell as each warning begins, with its words: in the frame that
  // first shows them, not before the screen has drawn them.
  if (current_notice(now_ms()).empty()) rung_.clear();
  if (!drawn_.empty() && drawn_ != rung_) {
    ++model.pending_bells;
    rung_ = drawn_;
  }
  drawn_.clear();
  transport_.present(model);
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
    const bool out_of_time = deadline_ms_ && now >= *deadline_ms_;
    console_run_ended(out_of_time ? RunEnd::TimeLimit : RunEnd::IdleLimit);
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
