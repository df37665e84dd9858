// What the form costs the terminal: bytes sent per idle pass and per typed
// key, and the CPU time of one pass (drawing and rendering, without its wait).
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "app/program_flow.h"
#include "console/console.h"
#include "console/byte_stream_backend.h"
#include "console/renderer.h"
#include "console/screen_model.h"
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
  [[noreturn]] void end_process(int) override { std::abort(); }
  void type(std::string_view key) { typed_ += key; }
  std::uint64_t bytes_sent = 0;

 private:
  Renderer renderer_;
  std::string out_;
  std::string typed_;
  std::uint64_t now_ = 0;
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
  backend.bytes_sent = 0;
}

// One pass of the form loop without its wait.
void pass() {
  form_pass(0);
  console_flush();
}

void BM_IdlePass(benchmark::State& state) {
  state.SetLabel(OUTPUTS[state.range(0)].name);
  CountingBackend backend = counting(state);
  open_form(backend);
  std::uint64_t passes = 0;
  for (auto _ : state) {
    pass();
    ++passes;
  }
  state.counters["bytes_per_pass"] = static_cast<double>(backend.bytes_sent) / static_cast<double>(passes);
  console_attach(nullptr);
}

void BM_TypedKeyPass(benchmark::State& state) {
  state.SetLabel(OUTPUTS[state.range(0)].name);
  CountingBackend backend = counting(state);
  open_form(backend);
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

BENCHMARK(BM_IdlePass)->DenseRange(0, std::size(OUTPUTS) - 1);
BENCHMARK(BM_TypedKeyPass)->DenseRange(0, std::size(OUTPUTS) - 1);
BENCHMARK_MAIN();
