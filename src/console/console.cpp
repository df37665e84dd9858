#include "console/console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/console_backend.h"
#include "console/key_queue.h"
#include "console/presenter.h"
#include "console/screen_model.h"
#include "console/signal_exit.h"
#include "console/terminal.h"

namespace {

ScreenModel g_model;
KeyQueue g_keys;
ConsoleBackend* g_backend = nullptr;

// How the run ends. The rules are the command line's; `reported` is what a
// backend has reported and the console not yet acted on; `ended` what ended
// the run, from which on nothing waits.
struct RunState {
  RunRules terminal_rules = RunRules::terminal();
  const RunRules* rules = &terminal_rules;
  bool saving = false;
  std::optional<RunEnd> reported;
  std::optional<RunEnd> ended;
};
RunState g_run;

ConsoleBackend& backend() {
  if (!g_backend) {
    std::fputs("ZARVFORM: the console was used before it was opened\n", stderr);
    std::abort();
  }
  return *g_backend;
}

std::optional<RunEnd> reported_end() {
  if (g_run.reported) return g_run.reported;
  switch (signal_exit_pending()) {
    case SIGHUP: return RunEnd::HangUpSignal;
    case SIGTERM: return RunEnd::Terminated;
    default: return std::nullopt;
  }
}

// An ending has been reported: once an Esc has reached us -- read already
// (saving), or waiting among the keys, in the decoder, or in what can still
// be read -- the answers are saved, the keys before the Esc taken at once
// and those after it dropped. Without one, the run ends as the rules say.
void act_on_ending() {
  if (g_run.ended) return;
  const std::optional<RunEnd> end = reported_end();
  if (!end) return;
  ConsoleBackend& b = backend();
  b.take_rest(g_keys);
  g_run.ended = end;
  b.ending(*end);
  if (g_run.saving || g_keys.keep_through_esc()) return;
  if (RunRules::saves_without_esc(*end)) {
    g_keys.push(KEY_ESC);
    return;
  }
  g_run.rules->log(RunRules::not_saved(*end));
  b.end_process(RunRules::status_without_save(*end));
}

// Takes in the keys typed, waiting at most timeout_ms (-1: until something
// arrives). Once the run has ended nothing more is read.
void take_input(int timeout_ms) {
  if (g_run.ended) return;
  ConsoleBackend& b = backend();
  if (b.wait_keys(timeout_ms, g_keys)) b.present(g_model);
  act_on_ending();
}

}  // namespace

ScreenModel& console_model() { return g_model; }

void console_run_ended(RunEnd end) {
  if (!g_run.reported) g_run.reported = end;
}

void console_run_rules(const RunRules& rules) { g_run.rules = &rules; }

std::optional<RunEnd> console_run_end() { return g_run.ended; }

void console_attach(ConsoleBackend* b) {
  g_backend = b;
  g_model = ScreenModel{};
  g_keys.clear();
  g_run.saving = false;
  g_run.reported.reset();
  g_run.ended.reset();
}

void console_init() {
  if (g_backend) return;  // a test has put the console on its own backend
  static TerminalBackend terminal;
  if (!terminal.open()) {
    std::fprintf(stderr, "ZARVFORM: no terminal to run in; start it from a terminal window of at least %dx%d.\n",
                 SCREEN_COLUMNS, Presenter::VIEW_ROWS);
    std::exit(1);
  }
  // As ncurses programs do: whoever sits behind a slow link can lengthen
  // the wait that tells a lone Esc from the start of a key's sequence.
  terminal.decoder().set_esc_wait_ms(esc_wait_from_env(std::getenv("ESCDELAY")));
  console_attach(&terminal);
}

void console_flush() { backend().present(g_model); }

void console_saving() { g_run.saving = true; }

std::string_view console_notice() { return backend().notice(); }

void console_show_last() { backend().present_last(g_model); }

void ConsoleBackend::report(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void console_report(std::string_view text) { backend().report(text); }

void console_exit(int status) {
  console_show_last();
  backend().end_process(status);
  std::abort();  // end_process never returns
}

// --- screen -------------------------------------------------------------------

void goto_xy(int column, int row) { model_goto_xy(g_model, column, row); }
void set_attr(std::uint8_t attribute) { g_model.attribute = attribute; }
void set_foreground(std::uint8_t colour) { model_set_foreground(g_model, colour); }
void set_background(std::uint8_t colour) { model_set_background(g_model, colour); }
void put_char(std::uint8_t character) { model_put_char(g_model, character); }

void put_text(std::string_view text) {
  for (char c : text) model_put_char(g_model, static_cast<std::uint8_t>(c));
}

void put_line(std::string_view text) {
  put_text(text);
  model_put_char(g_model, 13);
  model_put_char(g_model, 10);
}

void clear_screen() { model_clear(g_model); }

void poke_cell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  model_poke_cell(g_model, column, row, character, attribute);
}

void hide_cursor() {
  g_model.cursor_start = 0x20;
  g_model.cursor_end = 0x00;
}

void show_cursor() {
  g_model.cursor_start = 6;
  g_model.cursor_end = 7;
}

// Raw mode already hands Ctrl-C (and Ctrl-Break's stand-ins) over as key
// codes; nothing is left to switch off.
void disable_break() {}

int where_x() { return g_model.column; }
int where_y() { return g_model.row; }
std::uint8_t current_attr() { return g_model.attribute; }

// --- keyboard and timer -------------------------------------------------------

bool key_pressed() {
  console_flush();
  backend().key_asked();
  take_input(0);
  return !g_keys.empty() || g_run.ended;
}

std::uint8_t read_key() {
  console_flush();
  backend().key_asked();
  while (g_keys.empty()) {
    if (g_run.ended) return KEY_ESC;
    take_input(-1);
  }
  const std::uint8_t key = g_keys.pop();
  backend().key_read();
  return key;
}

void delay_ms(unsigned milliseconds) {
  console_flush();
  ConsoleBackend& b = backend();
  const std::uint64_t until = b.now_ms() + milliseconds;
  // Keys typed meanwhile are taken in, so none is lost while we wait.
  for (std::uint64_t now = b.now_ms(); now < until && !g_run.ended; now = b.now_ms())
    take_input(static_cast<int>(until - now));
}
