// The door behind a slow line whose far end buffers (a WiFi modem, an
// emulated-speed terminal: 4 KB taken at once, shown at the line's rate):
// how long the first paint takes to show, and how long a typed key takes to
// echo once the form is up. The real ZARVFORM.exe over 127.0.0.1, the
// caller's end emulated by the test caller. A report, not a test:
//   door_line_bench [SECONDS_TO_SETTLE] [KEYS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/door_caller.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int settle_s = argc > 1 ? std::atoi(argv[1]) : 20;
  const int keys = argc > 2 ? std::atoi(argv[2]) : 10;
  std::printf("%8s %12s %10s %10s %10s\n", "bps", "first paint", "echo min", "echo med", "echo max");
  for (int bps : {2400, 4800, 9600, 19200, 38400}) {
    DoorCaller t;
    DoorRun run;
    run.link = DoorLink::Socket;
    run.socket_buffer = 2048;  // so the door's queue shows the backlog
    const Clock::time_point start = Clock::now();
    t.start(run);
    t.throttle(bps / 10, 4096);
    if (!t.wait_for([&] { return t.cell(13, 9).text == "\u00B7" && t.cell(80, 25).text == "\u2588"; }, 120000)) {
      std::printf("%8d the form did not come up\n", bps);
      continue;
    }
    const double paint = seconds_since(start);
    t.pump(settle_s * 1000);
    std::vector<double> echoes;
    for (int k = 0; k < keys; ++k) {
      const std::string key(1, static_cast<char>('A' + k % 18));
      const Clock::time_point typed = Clock::now();
      t.type(key);
      if (!t.wait_for([&] { return t.cell(13 + k % 18, 9).text == key; }, 60000)) break;
      echoes.push_back(seconds_since(typed));
      t.pump(1500);
    }
    std::sort(echoes.begin(), echoes.end());
    if (echoes.empty()) {
      std::printf("%8d %11.1fs  no echo\n", bps, paint);
      continue;
    }
    std::printf("%8d %11.1fs %9.2fs %9.2fs %9.2fs\n", bps, paint, echoes.front(), echoes[echoes.size() / 2],
                echoes.back());
    std::fflush(stdout);
    t.throttle(0);
    t.type("\x1b");
    t.wait_exit();
  }
  return 0;
}
