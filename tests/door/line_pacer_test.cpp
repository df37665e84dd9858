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
  bool burst = false;  // instead of a key every 2 s, 18 at once 10 s after the first paint showed
  // A key then brings up a screen of 2000 bytes (as F1 does), this long
  // after the first paint showed.
  std::uint64_t screen_at_ms = UINT64_MAX;
};

struct Outcome {
  std::vector<double> echoes_s;  // each key's echo, from the key to its bytes shown
  int frames = 0;                // animation frames sent after the first paint showed
  double rate = 0;
  double rate_after_change = 0;  // 15 s after the line's pace changed
  bool answering = false;
  std::uint64_t most_unshown = 0;  // after the first paint showed, when a frame went
  double burst_s = 0;              // from the 18 keys to the last one shown
  double first_animation_s = -1;  // from the first paint shown to the first animation frame
  double animation_after_screen_s = -1;  // from the screen shown (and the line idle) to the next animation frame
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
  // The burst: the passes take a key each, a millisecond apart; a frame
  // shows every key taken since the last (12 bytes, and 3 a key).
  int burst_left = 0, burst_unsent = 0;
  std::uint64_t burst_from = 0, burst_end = UINT64_MAX;
  std::uint64_t screen_end = UINT64_MAX, screen_shown_at = 0;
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
      next_key = line.burst ? UINT64_MAX : now + 1000;
      if (line.burst) burst_from = now + 10000;
    }
    if (shown_at > 0 && line.screen_at_ms != UINT64_MAX && now == shown_at + line.screen_at_ms) {
      pacer.key_read(now);
      pacer.frame_sent(now);
      send(now, 2000);
      pacer.key_asked(false);
      screen_end = total;
    }
    // Shown, and the echoes of the keys typed meanwhile too: the line is idle.
    if (shown >= screen_end && shown == total) {
      screen_shown_at = now;
      screen_end = UINT64_MAX;
    }
    if (now == burst_from) burst_left = 18;
    if (burst_left > 0) {
      --burst_left;
      ++burst_unsent;
      pacer.key_read(now);
    }
    if (burst_unsent > 0 && (burst_left > 0 || now % 20 == 0) && pacer.frame_may_go(now, total - shown)) {
      pacer.frame_sent(now);
      send(now, 12 + 3 * static_cast<std::uint64_t>(burst_unsent));
      pacer.key_asked(false);
      burst_unsent = 0;
      if (burst_left == 0) burst_end = total;
    }
    if (shown >= burst_end) {
      out.burst_s = static_cast<double>(now - burst_from) / 1000.0;
      burst_end = UINT64_MAX;
    }
    if (now == next_key) {
      pacer.key_read(now);
      echo_at = now + 30;
      next_key = now + 2000 < shown_at + minutes_ms ? now + 2000 : UINT64_MAX;
    }
    if (now == echo_at) {
      echoes.emplace_back(total + 15, now - 30);
      pacer.frame_sent(now);
      send(now, 15);
      pacer.key_asked(false);
    }
    while (!echoes.empty() && shown >= echoes.front().first) {
      out.echoes_s.push_back(static_cast<double>(now - echoes.front().second) / 1000.0);
      echoes.erase(echoes.begin());
    }
    if (painted > 0 && now % 60 == 0) held = true;
    if (held && now % 20 == 0 && (echo_at == UINT64_MAX || echo_at < now) && pacer.frame_may_go(now, total - shown)) {
      held = false;
      if (shown_at > 0) {
        ++out.frames;
        if (out.first_animation_s < 0) out.first_animation_s = static_cast<double>(now - shown_at) / 1000.0;
        out.most_unshown = std::max(out.most_unshown, total - shown);
        if (screen_shown_at > 0 && out.animation_after_screen_s < 0)
          out.animation_after_screen_s = static_cast<double>(now - screen_shown_at) / 1000.0;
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
    // The animation goes at what the line carries, besides the keys; on a
    // fast line at once once the first paint is shown (a screen is no
    // animation to be paced for).
    const double frames_fit = std::min(180.0 * 1000 / 60, 180 * (l.rate * 0.7) / 29);
    EXPECT_GE(r.frames, frames_fit * 0.6);
    if (l.rate >= 480) {
      EXPECT_GE(r.first_animation_s, 0);
      EXPECT_LE(r.first_animation_s, 1.0);
    }
  }
}

// At 1200 bps the animation keeps to its share of the line across answers,
// so a key's echo mostly finds the line free rather than behind a frame. A
// screen that a key brought up is no animation: once it is shown, the
// animation goes on.
TEST(LinePacer, TheAnimationKeepsItsShareAcrossAnswers) {
  const Outcome r = run(SimLine{120, 20, true, 100});
  // A frame is 25 bytes and its question 4, over 180 s; while the line's
  // pace is probed, the animation may take all of it.
  const double animation_rate = r.frames * 29.0 / 180;
  const double probing = static_cast<double>(LinePacer::PROBE_MS) / LinePacer::PROBE_EVERY_MS;
  EXPECT_LE(animation_rate, 120 * (LinePacer::ANIMATION_SHARE * (1 - probing) + probing) * 1.1) << r.frames;
  EXPECT_GE(animation_rate, 120 * LinePacer::ANIMATION_SHARE * 0.6) << r.frames;
  for (const double rate : {120.0, 240.0}) {
    SCOPED_TRACE(rate);
    SimLine line{rate, 20, true, 100};
    line.screen_at_ms = 20000;
    const Outcome s = run(line, 60000);
    EXPECT_GE(s.animation_after_screen_s, 0);
    EXPECT_LE(s.animation_after_screen_s, 1.0);
  }
}

// 18 keys typed at once go in a few frames, not one each, as a key's frame
// waits for the one before it to be nearly shown; and none waits long.
TEST(LinePacer, KeysTypedAtOnceShareTheirFrames) {
  for (const double rate : {120.0, 240.0, 960.0}) {
    SCOPED_TRACE(rate);
    SimLine line{rate, 20, true, 50};
    line.burst = true;
    const Outcome r = run(line, 30000);
    // One frame a key would take 18 * 15 bytes; two frames take 15 + 66.
    EXPECT_GT(r.burst_s, 0);
    EXPECT_LE(r.burst_s, (15 + 66 + 18 * 3 + 60) / rate + 0.2);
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
  const Outcome much_slower = run(SimLine{1e5, 20, true, 50, 30000, 60}, 90000);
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

// The form's reading a key opens a window in which frames go at once,
// whatever waits, until it asks for the next key; a frame still waiting
// then goes as the key's too.
TEST(LinePacer, ATypedKeyLetsFramesGoAtOnce) {
  LinePacer pacer;
  pacer.asked(0, 20);
  pacer.answered(30);
  pacer.queued(40, 2620);
  pacer.asked(40, 2624);
  pacer.answered(11000);  // 2400 bps
  pacer.queued(11000, 5000);
  EXPECT_FALSE(pacer.frame_may_go(11010, 0)) << "the line is busy for seconds";
  pacer.key_read(11020);
  EXPECT_TRUE(pacer.frame_may_go(11020 + LinePacer::ECHO_DUE_MS - 1, 0));
  pacer.frame_sent(11030);
  pacer.queued(11030, 5015);
  EXPECT_TRUE(pacer.echo_due(11040)) << "the key may draw more";
  pacer.key_asked(false);
  EXPECT_FALSE(pacer.frame_may_go(11040, 0)) << "the echo went and the form asks for a key: the rest waits";
  pacer.key_read(11050);
  pacer.key_asked(true);
  EXPECT_TRUE(pacer.echo_due(11060)) << "its frame still waits";
  pacer.frame_sent(11070);
  EXPECT_FALSE(pacer.echo_due(11080)) << "its frame went";
  pacer.key_read(11082);
  pacer.key_asked(true);
  pacer.key_read(11084);  // the next key, read before the waiting frame went
  pacer.frame_sent(11086);
  EXPECT_TRUE(pacer.echo_due(11088)) << "the next key's window lasts until the form asks again";
  pacer.key_read(11090);
  EXPECT_FALSE(pacer.frame_may_go(11090 + LinePacer::ECHO_DUE_MS, 0)) << "too late to be its echo";

  // A frame sent once a window has run out (the form never asked) is the
  // animation's: the next key's echo doesn't wait for it.
  LinePacer late;
  late.asked(0, 20);
  late.answered(30);
  late.queued(40, 2620);
  late.asked(40, 2624);
  late.answered(11000);
  late.queued(11000, 5000);
  late.key_read(11020);
  late.frame_sent(11020 + LinePacer::ECHO_DUE_MS + 10);
  late.queued(11330, 5030);
  late.key_read(11340);
  EXPECT_TRUE(late.frame_may_go(11340, 0));
}

}  // namespace
