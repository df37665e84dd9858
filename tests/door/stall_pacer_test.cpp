// The pace of a slow line, on a simulated one: a kernel queue the door can
// see, a far end that takes 4 KB at once and shows them at the line's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "door/stall_pacer.h"

namespace {

struct Line {
  double rate;                  // bytes a second the far end shows
  std::uint64_t far_size = 4096;
  std::uint64_t queue_size = 8192;
  std::uint64_t queued = 0, far = 0;  // in the kernel's queue, in the far end's buffer
  std::uint64_t written = 0, shown = 0;
  double carry = 0;
  bool bursts = false;  // the far end.s TCP window opens only once half its buffer is free

  void step_ms() {
    const std::uint64_t room = far_size - far;
    const std::uint64_t taken = bursts && room < far_size / 2 ? 0 : std::min(queued, room);
    queued -= taken;
    far += taken;
    // An idle line saves up no time.
    carry = far > 0 ? carry + rate / 1000.0 : std::min(carry + rate / 1000.0, 1.0);
    const auto n = std::min<std::uint64_t>(far, static_cast<std::uint64_t>(carry));
    carry -= static_cast<double>(n);
    far -= n;
    shown += n;
  }
  bool write(std::uint64_t bytes) {
    if (queued + bytes > queue_size) return false;
    queued += bytes;
    written += bytes;
    return true;
  }
};

struct Outcome {
  double echo_worst_s = 0;  // after the first minute and a half
  int frames = 0;           // animation frames sent after the first minute and a half
  double rate = 0;
};

// Three minutes of the door on `line`: the first paint, an animation frame
// (25 bytes, as the prompt's are) due every 60 ms, a key every 1.5 s whose
// echo goes at once.
Outcome run(Line line, std::uint64_t run_ms = 180000) {
  StallPacer pacer;
  Outcome result;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> echoes;  // (written by then, when)
  const auto send = [&](std::uint64_t now, std::uint64_t bytes) {
    if (!line.write(bytes)) return false;
    pacer.sample(now, line.written, line.queued, 0);
    return true;
  };
  send(0, 2600);
  bool held = false;
  for (std::uint64_t now = 1; now <= run_ms; ++now) {
    line.step_ms();
    if (now % 20 == 0) pacer.sample(now, line.written, line.queued, 0);
    if (now % 60 == 0) held = true;
    if (held && now % 20 == 0 && pacer.animation_may_go(line.queued) && send(now, 25)) {
      held = false;
      if (now > run_ms - 90000) ++result.frames;
    }
    if (now % 1500 == 0 && send(now, 12)) echoes.emplace_back(line.written, now);
    while (!echoes.empty() && line.shown >= echoes.front().first) {
      if (echoes.front().second > run_ms - 90000)
        result.echo_worst_s = std::max(result.echo_worst_s, static_cast<double>(now - echoes.front().second) / 1000);
      echoes.erase(echoes.begin());
    }
  }
  result.rate = pacer.rate();
  return result;
}

TEST(StallPacer, EchoStaysPromptBehindAFarEndThatBuffersAndTheAnimationGoesOn) {
  const struct {
    double rate;
    double echo_within_s;
  } lines[] = {{240, 1.0}, {480, 1.0}, {960, 0.3}, {1920, 0.3}, {14400, 0.3}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.rate);
    const Outcome r = run(Line{l.rate});
    EXPECT_LE(r.echo_worst_s, l.echo_within_s);
    // Frames dropped where the line is too slow for them all, not more.
    const double due = 90 * 1000 / 60;
    EXPECT_GT(r.frames, std::min(due, due * l.rate / (25 * 1000 / 60)) * 0.8);
    // Measured where the line's own pace showed.
    if (r.rate > 0) {
      EXPECT_NEAR(r.rate, l.rate, l.rate * 0.25);
    }
  }
}

// A line whose window opens in bursts is measured from stall to stall; a
// measured line is raised now and then, in case it got faster, and so never
// falls below its own pace.
TEST(StallPacer, ALineThatOpensInBurstsIsMeasuredAndAMeasuredRateIsOnlyRaised) {
  Line bursty{240};
  bursty.bursts = true;
  const Outcome b = run(bursty);
  EXPECT_NEAR(b.rate, 240, 240 * 0.3);
  const Outcome longer = run(Line{240}, 16 * 60 * 1000);
  EXPECT_GE(longer.rate, 240 * 0.95);
  EXPECT_LE(longer.echo_worst_s, 1.5);
}

}  // namespace
