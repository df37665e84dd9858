// Mirrors the screen model to an ANSI terminal. Keeps what the terminal was
// last sent and emits only the cells that changed since, each run placed by
// cursor addressing so that a glyph drawn wide can't shift the grid. Knows
// the escape sequences; does no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_model.h"

enum class ColourMode : std::uint8_t {
  TrueColour,    // exact VGA palette through 24-bit SGR
  Ansi16,        // 30-37/90-97 on 40-47
  LinuxConsole,  // bright foregrounds through bold
};

// How the terminal told us it paints colours and cursors.
struct TerminalTraits {
  ColourMode colour_mode = ColourMode::Ansi16;
  bool cursor_shapes = true;  // DECSCUSR understood
};

TerminalTraits traits_from_environment(const char* term, const char* colorterm);

// The VGA text-mode palette, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> VGA_PALETTE{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class Renderer {
 public:
  explicit Renderer(TerminalTraits traits) : traits_(traits) {}

  // The terminal's contents are unknown: the next render clears it and sends
  // every cell.
  void invalidate() { valid_ = false; }

  // Appends to `out` what makes the terminal show `model`, and rings the
  // model's pending bells. Sends nothing when nothing changed.
  void render(ScreenModel& model, std::string& out);

  // The bytes that put the terminal's modes back: autowrap on, colours and
  // cursor as the terminal's defaults. Contents and cursor place stay.
  std::string restore_sequence() const;
  // The bytes sent once before the first frame.
  std::string setup_sequence() const;

 private:
  void send_attribute(std::uint8_t attribute, std::string& out);

  TerminalTraits traits_;
  bool valid_ = false;
  std::array<Cell, SCREEN_CELLS> shown_{};
  int shown_column_ = 0;
  int shown_row_ = 0;
  bool shown_cursor_visible_ = false;
  bool shape_sent_ = false;
  bool cursor_known_ = false;
  int sgr_attribute_ = -1;  // attribute the terminal draws in now; -1 unknown
};
