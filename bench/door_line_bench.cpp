// The door behind an emulated line: the real ZARVFORM.exe over 127.0.0.1, the
// caller's end emulated by the tests' caller (libvterm; with a far-end
// buffer it takes that much from the socket at once and shows it at the
// line's rate, as a WiFi modem or an emulated-speed terminal does). For each
// line, with a terminal that answers the door's cursor questions and with one
// that never does: how long the first paint takes, the echo of a key typed
// every 2 s from the first paint on (median, p90, max), the first echo of the
// form after F1 and back (from the form being back), 18 keys at once (until
// all show), the longest the prompt stands still while keys are typed and
// idle, and in the 10 s after F1 and back, and the bytes a second while idle.
// A report, not a test:
//   door_line_bench [SECONDS [BPS[/FAR_BUFFER] ...]]
// SECONDS (180) of keys per line; lines by default 1200 to 9600 bps and
// unlimited, each with a 4 KB far-end buffer and without.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/door_caller.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double at(std::vector<double> v, double part) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(part * static_cast<double>(v.size())))];
}

struct Line {
  int bps;  // 0: no limit
  std::size_t far_buffer;
};

// The prompt slot's 17 cells, to see the animation move.
std::string slot(const DoorCaller& t) {
  std::string s;
  for (int c = 33; c < 50; ++c) {
    const TermCell cell = t.cell(c, 23);
    s += cell.text + std::to_string(cell.fg) + (cell.bold ? "b" : "");
  }
  return s;
}

void measure(const Line& line, CursorAnswers answers, int seconds) {
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.socket_buffer = 2048;  // so the door's queue shows a backlog
  run.answers = answers;
  const Clock::time_point start = Clock::now();
  t.start(run);
  t.throttle(line.bps / 10, line.far_buffer);
  const auto form_up = [&] { return t.cell(13, 9).text == "\u00B7" && t.cell(80, 25).text == "\u2588"; };
  const std::string name = (line.bps ? std::to_string(line.bps) : std::string("none")) + " " +
                           (line.far_buffer ? std::to_string(line.far_buffer / 1024) + "K" : std::string("-")) +
                           (answers == CursorAnswers::AtOnce ? " answers" : " never");
  if (!t.wait_for(form_up, 120000)) {
    std::printf("%-20s the form did not come up\n", name.c_str());
    return;
  }
  const double paint = seconds_since(start);
  const std::size_t paint_bytes = t.received().size();

  // A key every 2 s; between keys the prompt is watched for standing still.
  std::vector<double> echoes;
  double still_max = 0;
  std::string last_slot = slot(t);
  Clock::time_point moved = Clock::now();
  // The prompt's longest pause once the first paint is up, and once the
  // form is back after F1.
  const auto look = [&] {
    const std::string now = slot(t);
    if (now != last_slot) {
      still_max = std::max(still_max, seconds_since(moved));
      moved = Clock::now();
      last_slot = now;
    }
  };
  const auto watch = [&](int ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      t.pump(10);
      look();
    }
    still_max = std::max(still_max, seconds_since(moved));
  };
  // Waits for `done`, watching the prompt meanwhile.
  const auto wait = [&](const std::function<bool()>& done) {
    return t.wait_for([&] {
      look();
      return done();
    }, 60000);
  };
  const Clock::time_point keys_from = Clock::now();
  int column = 13;
  for (int k = 0; seconds_since(keys_from) < seconds; ++k) {
    const std::string key(1, static_cast<char>('A' + k % 26));
    if (column > 30) {  // the Handle field is full: back to its start
      t.type(std::string(18, '\x7f'));
      wait([&] { return t.cell(13, 9).text == "\u00B7"; });
      column = 13;
    }
    const Clock::time_point typed = Clock::now();
    t.type(key);
    if (!wait([&] { return t.cell(column, 9).text == key; })) break;
    echoes.push_back(seconds_since(typed));
    ++column;
    watch(static_cast<int>(std::max(0.0, 2000 - seconds_since(typed) * 1000)));
  }
  // Idle: bytes a second over 10 s.
  const std::size_t idle_from = t.received().size();
  watch(10000);
  const double idle_rate = static_cast<double>(t.received().size() - idle_from) / 10;
  const double keys_still = still_max;

  // F1, back, and the next key's echo from the form being back.
  t.type("\x1bOP");
  t.wait_for_text("C O N D I T I O N S", 120000);
  t.type("\x1b");
  t.wait_for([&] { return t.cell(80, 25).text == "\u2588" && t.row_text(9).find("Handle:") != std::string::npos; },
             120000);
  const Clock::time_point back = Clock::now();
  moved = back;
  last_slot = slot(t);
  t.type("!");
  wait([&] { return t.cell(column, 9).text == "!"; });
  const double after_f1 = seconds_since(back);
  ++column;
  still_max = 0;
  watch(10000);
  const double f1_still = still_max;

  // 18 keys at once, into the emptied Handle.
  t.type(std::string(19, '\x7f'));
  t.wait_for([&] { return t.cell(13, 9).text == "\u00B7"; }, 60000);
  t.pump(1000);
  const std::string burst_keys = "ABCDEFGHIJKLMNOPQR";
  const Clock::time_point burst = Clock::now();
  t.type(burst_keys);
  t.wait_for([&] { return t.text_at(13, 9, 18) == burst_keys; }, 60000);
  const double burst_s = seconds_since(burst);

  std::printf("%-20s %6.2fs %6zuB %7.2f %7.2f %7.2f %8.2f %7.2f %7.2f %7.2f %8.0f\n", name.c_str(), paint,
              paint_bytes, at(echoes, 0.5), at(echoes, 0.9), at(echoes, 1.0), after_f1, burst_s, keys_still, f1_still,
              idle_rate);
  std::fflush(stdout);
  t.throttle(0);
  t.type("\x1b");
  t.wait_exit();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 180;
  std::vector<Line> lines;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const std::size_t slash = a.find('/');
    lines.push_back({std::atoi(a.c_str()), slash == std::string::npos ? 0 : std::stoul(a.substr(slash + 1))});
  }
  if (lines.empty())
    for (int bps : {1200, 2400, 4800, 9600, 0})
      for (std::size_t far : {std::size_t{4096}, std::size_t{0}}) lines.push_back({bps, far});
  std::printf("%-20s %7s %7s %7s %7s %7s %8s %7s %7s %7s %8s\n", "bps far terminal", "paint", "bytes", "echo50",
              "echo90", "max", "after F1", "18 keys", "still", "stillF1", "idle B/s");
  std::fflush(stdout);
  for (const Line& line : lines)
    for (CursorAnswers answers : {CursorAnswers::AtOnce, CursorAnswers::Never}) measure(line, answers, seconds);
  return 0;
}
