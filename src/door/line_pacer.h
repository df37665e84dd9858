// When the door's frames may go to the caller. The caller's terminal is
// asked where its cursor is (`ESC [ 6 n`) behind the bytes sent; it answers
// only once it has shown everything before the question, through every
// buffer on the way (a WiFi modem's, an emulated-speed terminal's). So an
// answer says how much the caller has seen, and answers' times say how fast
// the line carries bytes (bytes shown a second, as the later of the two
// questions' and the two answers' spacing has it, the highest of the last
// few seconds; an answer overdue lowers it at once).
//
// What the caller has not yet shown is kept small, and the animation leaves
// the line idle part of the time, so that a key's echo mostly finds it
// free: the animation's own frames take ANIMATION_SHARE of the line's rate
// (a frame goes only once what it has sent, drained at that share, is under
// a twentieth of a second's worth), and none goes while more than TARGET_MS
// of what was sent (or, on a line whose answers take longer, two round
// trips of it) waits by the last answer alone. For a second in ten the
// animation may fill that much, so that the answers show whether the line
// got faster. A typed key's echo never waits for the animation: what the
// form draws after reading a key, until it asks for the next, goes at once,
// unless the last key's echo is still on its way and would take longer to
// show than this one would wait for it: then this one waits for it to be
// nearly shown, and takes every key typed meanwhile along.
// Nothing about a line is assumed: until its first answer after a paint,
// frames wait for it (a fast line answers within its round trip). At most one
// question is out at a time, so an answer is always the outstanding one's.
//
// A terminal that never answers (or stops answering) is found out by a
// timeout: its frames then go by the stall model (stall_pacer.h) until an
// answer comes after all. Pure arithmetic on what the backend reports.
#pragma once

#include <cstdint>
#include <deque>

#include "door/stall_pacer.h"

class LinePacer {
 public:
  // After the form reads a key, the frames until it asks for the next one go
  // at once (they show what the key did: its echo, a screen it brought up),
  // if they come within this long.
  static constexpr std::uint64_t ECHO_DUE_MS = 300;
  // The share of the line's rate the animation may take: the rest is idle
  // time in which an echo finds the line free.
  static constexpr double ANIMATION_SHARE = 0.6;
  // What may wait unshown at most, in time at the line's rate.
  static constexpr std::uint64_t TARGET_MS = 300;
  // What may wait unshown when an animation frame goes, by the model.
  static constexpr std::uint64_t ROOM_MS = 50;
  // How often, and how long, the animation may fill the line to see whether
  // it carries more than measured.
  static constexpr std::uint64_t PROBE_EVERY_MS = 10 * 1000;
  static constexpr std::uint64_t PROBE_MS = 1000;
  // The slowest line waited for before a terminal is taken for one that
  // doesn't answer: 1200 bps, and a second more.
  static constexpr double SLOWEST_RATE = 110;
  static constexpr std::uint64_t ANSWER_SLACK_MS = 1000;

  // The form read a key at `now_ms`: the frames it draws for it go at once.
  void key_read(std::uint64_t now_ms);
  // The form asks for the next key: the key's frames are drawn (the last of
  // them still waits for the line, if `frame_waiting`, and ends the window
  // when it goes).
  void key_asked(bool frame_waiting);
  // A frame went; the next `queued` total ends it.
  void frame_sent(std::uint64_t now_ms);
  // `total`: every byte queued for the caller so far, the question's
  // included.
  void queued(std::uint64_t now_ms, std::uint64_t total);
  // May a question go (none is out)?
  bool may_ask() const { return !outstanding_; }
  // Bytes queued since the last question.
  bool unasked() const { return total_ > asked_total_; }
  // A question went; `total` counts it.
  void asked(std::uint64_t now_ms, std::uint64_t total);
  // An answer came: false if no question was out (then it is ignored).
  bool answered(std::uint64_t now_ms);
  // The line's own view, for the stall model: see StallPacer::sample.
  void sample(std::uint64_t now_ms, std::uint64_t written, std::uint64_t pending, std::uint64_t rtt_ms);

  // Whether a frame may go now, a key's echo at once; `pending`: what the
  // kernel still holds, for the stall model.
  bool frame_may_go(std::uint64_t now_ms, std::uint64_t pending);
  // The same for a frame of the animation alone: no key's echo in it.
  bool animation_may_go(std::uint64_t now_ms, std::uint64_t pending);
  // A key's echo is due.
  bool echo_due(std::uint64_t now_ms) const { return now_ms < echo_until_ms_; }

  // The terminal answers (it has once, and the last question is not overdue).
  bool answering(std::uint64_t now_ms) const;
  // Bytes a second the caller has been seen to take; 0 while unknown.
  double rate() const { return rate_; }
  // What the caller has not shown yet, by the model.
  double unshown() const { return far_; }
  const StallPacer& stall_model() const { return stall_; }

 private:
  struct Sample {
    std::uint64_t at_ms;
    double rate;
  };
  void drain(std::uint64_t now_ms);
  void take_sample(std::uint64_t now_ms);
  std::uint64_t answer_due_ms() const;
  double unanswered_cap() const;
  void bound_rate(std::uint64_t now_ms);

  bool echo_hold(std::uint64_t now_ms);

  bool ever_answered_ = false;
  bool echo_going_ = false;          // the frame being queued shows a key's echo
  bool echo_closing_ = false;        // the window ends with the frame that waits
  std::uint64_t echo_end_total_ = 0;  // where the last echo's frame ends
  bool outstanding_ = false;
  std::uint64_t echo_until_ms_ = 0;
  std::uint64_t total_ = 0;   // queued so far
  double far_ = 0;            // not yet shown, by the model
  double paced_ = 0;          // the animation's own, drained at its share
  std::uint64_t expected_wait_ms_ = 0;  // for the question out
  std::uint64_t drain_ms_ = 0;          // of that, showing what was ahead of it
  std::uint64_t model_ms_ = 0;
  // The question out, and the last one answered.
  std::uint64_t asked_ms_ = 0, asked_total_ = 0;
  std::uint64_t acked_total_ = 0;
  // The quickest answer yet: the round trip with nothing ahead of it.
  std::uint64_t min_wait_ms_ = UINT64_MAX;
  // Where the next rate measurement starts: a question and its answer.
  bool anchored_ = false;
  std::uint64_t anchor_asked_ms_ = 0, anchor_answer_ms_ = 0, anchor_total_ = 0;
  std::uint64_t probe_ms_ = 0;  // when the last probe of the line's pace began
  bool probed_ = false;         // the last look was in it
  double rate_ = 0;
  std::deque<Sample> samples_;
  StallPacer stall_;
};
