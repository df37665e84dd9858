// What the form costs the terminal: bytes of the first paint, bytes sent per
// idle pass and per typed key and an idle form's bytes a second at the full
// pass rate (on the simulated clock), and the CPU time of one pass (drawing
// and rendering, without its wait).
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "app/program_flow.h"
#include "console/console.h"
#include "console/byte_stream_backend.h"
#include "console/renderer.h"
#include "console/screen_model.h"
#include "data/screen_layout.h"
#include "door/door_backend.h"
#include "form/form_state.h"

namespace {

// Renders every flush as the terminal backend would and counts the bytes;
// the clock only moves when the program waits.
class CountingBackend : public ByteStreamBackend {
 public:
  explicit CountingBackend(TerminalTraits traits) : renderer_(traits) {}
  std::uint64_t now_ms() override { return now_; }
  bool wait_bytes(int timeout_ms, std::string& bytes) override {
    if (!typed_.empty()) {
      bytes += typed_;
      typed_.clear();
    }
    if (timeout_ms > 0) now_ += static_cast<std::uint64_t>(timeout_ms);
    return false;
  }
  void present(ScreenModel& model) override {
    out_.clear();
    renderer_.render(model, out_);
    bytes_sent += out_.size();
  }
  void present_last(ScreenModel& model) override { present(model); }
  [[noreturn]] void end_process(int) override { std::abort(); }
  void type(std::string_view key) { typed_ += key; }
  std::uint64_t bytes_sent = 0;
  std::uint64_t now_ = 0;

 private:
  Renderer renderer_;
  std::string out_;
  std::string typed_;
};

// The ways the bytes go out: a terminal's colour modes, and a door's caller
// (CP437, the DOS driver's colour codes).
struct Output {
  const char* name;
  TerminalTraits traits;
};
const Output OUTPUTS[] = {
    {"terminal 24-bit", {ColourMode::TrueColour, true}},
    {"terminal 256 colours", {ColourMode::Xterm256, true}},
    {"terminal 16 colours", {ColourMode::Ansi16, true}},
    {"door CP437", door_traits()},
};

CountingBackend counting(const benchmark::State& state) {
  const Output& output = OUTPUTS[state.range(0)];
  return CountingBackend(output.traits);
}

void open_form(CountingBackend& backend) {
  console_attach(&backend);
  g_state = FormState{};
  start_form();
  console_flush();
}

// One pass of the form loop; its wait only moves the simulated clock.
void pass() { form_pass(PASS_DELAY_MS); }

void BM_FirstPaint(benchmark::State& state) {
  state.SetLabel(OUTPUTS[state.range(0)].name);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CountingBackend backend = counting(state);
    open_form(backend);
    bytes = backend.bytes_sent;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  console_attach(nullptr);
}

void BM_IdlePass(benchmark::State& state) {
  state.SetLabel(OUTPUTS[state.range(0)].name);
  CountingBackend backend = counting(state);
  open_form(backend);
  backend.bytes_sent = 0;
  const std::uint64_t start_ms = backend.now_;
  std::uint64_t passes = 0;
  for (auto _ : state) {
    pass();
    ++passes;
  }
  state.counters["bytes_per_pass"] = static_cast<double>(backend.bytes_sent) / static_cast<double>(passes);
  state.counters["bytes_per_second"] =
      static_cast<double>(backend.bytes_sent) * 1000.0 / static_cast<double>(backend.now_ - start_ms);
  console_attach(nullptr);
}

void BM_TypedKeyPass(benchmark::State& state) {
  state.SetLabel(OUTPUTS[state.range(0)].name);
  CountingBackend backend = counting(state);
  open_form(backend);
  backend.bytes_sent = 0;
  std::uint64_t passes = 0;
  for (auto _ : state) {
    // Type into the Handle field, emptying it again before it is full.
    backend.type(g_state.edit_length < 18 ? "x" : "\x7f");
    pass();
    ++passes;
  }
  state.counters["bytes_per_pass"] = static_cast<double>(backend.bytes_sent) / static_cast<double>(passes);
  console_attach(nullptr);
}

}  // namespace

BENCHMARK(BM_FirstPaint)->DenseRange(0, std::size(OUTPUTS) - 1);
BENCHMARK(BM_IdlePass)->DenseRange(0, std::size(OUTPUTS) - 1);
BENCHMARK(BM_TypedKeyPass)->DenseRange(0, std::size(OUTPUTS) - 1);
BENCHMARK_MAIN();
