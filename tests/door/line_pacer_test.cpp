// The door's pace, as arithmetic on a simulated line: the caller's terminal
// shows bytes at the line's rate and answers each question once it has shown
// everything before it, a round trip later; frames go when the pacer says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "door/line_pacer.h"

namespace {

struct SimLine {
  double rate;                    // bytes a second the caller's screen shows
  std::uint64_t round_trip_ms = 20;
  bool answers = true;
  std::uint64_t jitter_ms = 0;    // answers up to this much later on their way back
  std::uint64_t faster_at_ms = UINT64_MAX;  // from then on the line carries
  double faster_rate = 0;                   // this many (or fewer)
};

struct Outcome {
  std::vector<double> echoes_s;  // each key's echo, from the key to its bytes shown
  int frames = 0;                // animation frames sent after the first paint showed
  double rate = 0;
  double rate_after_change = 0;  // 15 s after the line's pace changed
  bool answering = false;
  std::uint64_t most_unshown = 0;  // after the first paint showed, when a frame went
};

double at(std::vector<double> v, double part) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 1e9 : v[std::min(v.size() - 1, static_cast<std::size_t>(part * static_cast<double>(v.size())))];
}

// Three minutes of the door: the size question, the first paint (2600
// bytes), a prompt frame (25 bytes) due every 60 ms, a key every 2 s from a
// second after the first paint showed, its echo (15 bytes) a pass later.
Outcome run(const SimLine& line, std::uint64_t minutes_ms = 180000) {
  LinePacer pacer;
  Outcome out;
  std::uint64_t total = 0, shown = 0;
  double carry = 0;
  std::uint64_t question_at = 0;  // the byte that ends the question out
  std::uint64_t answer_due = UINT64_MAX;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> echoes;  // (bytes to show, typed at)
  const auto send = [&](std::uint64_t now, std::uint64_t bytes) {
    total += bytes;
    pacer.queued(now, total);
    if (pacer.may_ask() && pacer.unasked()) {
      total += 4;
      pacer.asked(now, total);
      question_at = total;
    }
  };
  send(0, 16);
  std::uint64_t painted = 0, shown_at = 0, next_key = UINT64_MAX, echo_at = UINT64_MAX;
  bool held = false;
  std::uint64_t seed = 1;
  for (std::uint64_t now = 1; now <= minutes_ms + 30000; ++now) {
    const double rate = now >= line.faster_at_ms ? line.faster_rate : line.rate;
    if (now == line.faster_at_ms + 15000) out.rate_after_change = pacer.rate();
    carry = shown < total ? carry + rate / 1000.0 : 0;
    const auto n = std::min<std::uint64_t>(total - shown, static_cast<std::uint64_t>(carry));
    carry -= static_cast<double>(n);
    shown += n;
    pacer.sample(now, total, total - shown, line.round_trip_ms);
    if (line.answers && !pacer.may_ask() && answer_due == UINT64_MAX && shown >= question_at) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      answer_due = now + line.round_trip_ms + (line.jitter_ms ? (seed >> 33) % (line.jitter_ms + 1) : 0);
    }
    if (now >= answer_due) {
      answer_due = UINT64_MAX;
      pacer.answered(now);
      send(now, 0);
    }
    if (painted == 0 && (pacer.may_ask() || now > 1500)) {
      send(now, 2600);
      painted = total;
    }
    if (painted > 0 && shown_at == 0 && shown >= painted) {
      shown_at = now;
      next_key = now + 1000;
    }
    if (now == next_key) {
      pacer.key_typed(now);
      echo_at = now + 30;
      next_key = now + 2000 < shown_at + minutes_ms ? now + 2000 : UINT64_MAX;
    }
    if (now == echo_at) {
      echoes.emplace_back(total + 15, now - 30);
      pacer.frame_sent();
      send(now, 15);
    }
    while (!echoes.empty() && shown >= echoes.front().first) {
      out.echoes_s.push_back(static_cast<double>(now - echoes.front().second) / 1000.0);
      echoes.erase(echoes.begin());
    }
    if (painted > 0 && now % 60 == 0) held = true;
    if (held && now % 20 == 0 && echo_at < now && pacer.frame_may_go(now, total - shown)) {
      held = false;
      if (shown_at > 0) {
        ++out.frames;
        out.most_unshown = std::max(out.most_unshown, total - shown);
      }
      send(now, 25);
    }
  }
  out.rate = pacer.rate();
  out.answering = pacer.answering(minutes_ms);
  return out;
}

// The goals: echo median, p90 and max by line; frames that still go.
TEST(LinePacer, EchoStaysPromptAndTheAnimationThinsToTheLinesPace) {
  const struct {
    double rate;
    double median, p90, max;
  } lines[] = {
      {120, 0.3, 1, 2}, {240, 0.3, 1, 2}, {480, 0.15, 0.3, 1}, {960, 0.15, 0.3, 1}, {1e6, 0.15, 0.3, 1},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.rate);
    const Outcome r = run(SimLine{l.rate, 20, true, 100});
    ASSERT_GT(r.echoes_s.size(), 80u);
    EXPECT_LE(at(r.echoes_s, 0.5), l.median);
    EXPECT_LE(at(r.echoes_s, 0.9), l.p90);
    EXPECT_LE(at(r.echoes_s, 1.0), l.max);
    EXPECT_TRUE(r.answering);
    // Measured from the answers, never much above the line's own rate
    // (answers come back up to 0.1 s late).
    EXPECT_LE(r.rate, l.rate * 1.25);
    if (l.rate < 1e5) {
      EXPECT_GE(r.rate, l.rate * 0.75);
    }
    // What waits unshown stays within about 0.3 s at the line's rate.
    EXPECT_LE(static_cast<double>(r.most_unshown), std::max(l.rate * 0.35, 64.0 + 45));
    // The animation goes at what the line carries, besides the keys.
    const double frames_fit = std::min(180.0 * 1000 / 60, 180 * (l.rate * 0.7) / 29);
    EXPECT_GE(r.frames, frames_fit * 0.6);
  }
}

// A line whose pace changes (a modem's retrain, an emulated speed lifted)
// is followed within seconds, and the echo stays prompt.
TEST(LinePacer, ALineWhosePaceChangesIsFollowed) {
  const Outcome faster = run(SimLine{240, 20, true, 50, 60000, 9600}, 90000);
  EXPECT_GT(faster.rate_after_change, 240 * 1.9);
  const Outcome slower = run(SimLine{960, 20, true, 50, 60000, 240}, 90000);
  EXPECT_LT(slower.rate_after_change, 240 * 1.3);
  EXPECT_LE(at(slower.echoes_s, 0.9), 1.0);
  // From a fast line to 600 bps: the answer overdue says so at once, and
  // what was sent for the fast line is all that an echo waits behind.
  const Outcome much_slower = run(SimLine{1e5, 20, true, 50, 30000, 60}, 60000);
  EXPECT_LT(much_slower.rate_after_change, 60 * 1.3);
  EXPECT_LE(at(much_slower.echoes_s, 0.9), 3.0);
  EXPECT_LE(at(much_slower.echoes_s, 1.0), 8.0);
}

// A line whose answers take long (a far board, a relay): the animation is not
// starved by its own caution.
TEST(LinePacer, ALongRoundTripStillAnimates) {
  const Outcome r = run(SimLine{1e6, 1500}, 60000);
  EXPECT_TRUE(r.answering);
  EXPECT_GT(r.frames, 60000 / 60 / 2);
}

// A terminal that never answers is found out and paced by the stall model;
// one that answers late is answering again from its answer on.
TEST(LinePacer, ATerminalThatNeverAnswersGetsTheStallModel) {
  LinePacer pacer;
  pacer.asked(0, 20);
  pacer.queued(10, 2620);
  EXPECT_FALSE(pacer.answering(10));
  // Today's model: a full screen, and the animation goes on a few seconds on.
  for (std::uint64_t t = 20; t <= 8000; t += 20) pacer.sample(t, 2620, 0, 0);
  EXPECT_TRUE(pacer.frame_may_go(8000, 0));
  const Outcome never = run(SimLine{960, 20, false}, 60000);
  EXPECT_FALSE(never.answering);
  EXPECT_GT(never.frames, 100);
  // The late answer: the question it answers was the only one out.
  EXPECT_TRUE(pacer.answered(30000));
  EXPECT_TRUE(pacer.answering(30000));
  EXPECT_FALSE(pacer.answered(30001)) << "no question out: not ours";
}

// A typed key opens a window in which frames go at once, whatever waits.
TEST(LinePacer, ATypedKeyLetsFramesGoAtOnce) {
  LinePacer pacer;
  pacer.asked(0, 20);
  pacer.answered(30);
  pacer.queued(40, 2620);
  pacer.asked(40, 2624);
  pacer.answered(11000);  // 2400 bps
  pacer.queued(11000, 5000);
  EXPECT_FALSE(pacer.frame_may_go(11010, 0)) << "the line is busy for seconds";
  pacer.key_typed(11020);
  EXPECT_TRUE(pacer.frame_may_go(11020 + LinePacer::ECHO_DUE_MS - 1, 0));
  pacer.frame_sent();
  EXPECT_FALSE(pacer.frame_may_go(11030, 0)) << "the echo went: the rest waits";
  pacer.key_typed(11040);
  EXPECT_FALSE(pacer.frame_may_go(11040 + LinePacer::ECHO_DUE_MS, 0)) << "too late to be its echo";
}

}  // namespace
