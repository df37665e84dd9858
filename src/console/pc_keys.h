// What the PC keyboard gives for its keys, as the BIOS reports them: the
// scan codes of the extended keys (sent as code 0 and then the scan code)
// with their Shift, Ctrl and Alt forms, and which typed characters count as
// keys at all. One table for every way keys come in: the key decoder's
// terminal sequences (key_decoder.cpp) and a window's key events
// (src/window/key_map.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/cp437.h"
#include "console/refused_codes.h"

// The cursor block and keypad, unmodified; Shift+Tab.
enum PcScan : std::uint8_t {
  SCAN_BACKTAB = 15,
  SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_CENTER = 76,  // keypad 5
  SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83,
};
// Ctrl-@ (Ctrl-2, Ctrl-Space): the PC's key code 0 would start an extended
// key, so it comes as one.
inline constexpr std::uint8_t SCAN_CTRL_AT = 3;

// Modifier bits, numbered as xterm's key parameter counts them (1 + these).
enum PcModifier : unsigned { PC_SHIFT = 1, PC_ALT = 2, PC_CTRL = 4 };

// F1..F12, plain and with Shift, Ctrl and Alt.
inline constexpr std::uint8_t PC_FKEY_SCAN[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};

// The scan code of F`number` (1..12) with `modifiers` held; Ctrl wins over
// Alt, Alt over Shift, as on the PC.
constexpr std::uint8_t fkey_scan_code(int number, unsigned modifiers) {
  const int row = (modifiers & PC_CTRL) ? 2 : (modifiers & PC_ALT) ? 3 : (modifiers & PC_SHIFT) ? 1 : 0;
  return PC_FKEY_SCAN[row][number - 1];
}

// The scan code of a cursor-block key with `modifiers` held: its Ctrl form
// where the PC has one, else the key's own.
constexpr std::uint8_t cursor_scan_code(PcScan plain, unsigned modifiers) {
  struct CtrlForm {
    PcScan plain;
    std::uint8_t ctrl;
  };
  constexpr CtrlForm CTRL_FORMS[] = {
      {SCAN_LEFT, 115}, {SCAN_RIGHT, 116}, {SCAN_HOME, 119}, {SCAN_END, 117}, {SCAN_PGUP, 132},
      {SCAN_PGDN, 118}, {SCAN_UP, 141},    {SCAN_DOWN, 145}, {SCAN_INS, 146}, {SCAN_DEL, 147},
  };
  if (modifiers & PC_CTRL)
    for (const CtrlForm& f : CTRL_FORMS)
      if (f.plain == plain) return f.ctrl;
  return plain;
}

// Alt with an ordinary key: the scan code of that key's place on the
// (US) keyboard, or -1 where the PC has none.
constexpr int alt_scan_code(std::uint8_t c) {
  struct AltRow {
    std::string_view keys;
    std::uint8_t first_scan;  // of keys[0]; the others follow on
  };
  constexpr AltRow ALT_KEYS[] = {
      {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"123456789", 120},
      {"0-=", 129},       {"[]", 26},        {";'`", 39},     {"\\", 43},
      {",./", 51},        {"\x7f", 14},      {"\b", 14},      {"\r", 28}, {"\t", 165},
  };
  if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  for (const AltRow& row : ALT_KEYS) {
    const std::size_t at = row.keys.find(static_cast<char>(c));
    if (at != std::string_view::npos) return row.first_scan + static_cast<int>(at);
  }
  return -1;
}

// The code a typed (or pasted) character gives, or -1 for none: what the
// form and the console act on comes only from real keys (refused_codes.h).
inline int typed_code(char32_t glyph) {
  const int code = unicode_to_cp437(glyph);
  if (code < 0 || code_refused(CodeUse::TypedGlyph, static_cast<std::uint8_t>(code))) return -1;
  return code;
}

static_assert(fkey_scan_code(1, 0) == 59 && fkey_scan_code(1, PC_SHIFT | PC_CTRL) == 94 &&
              fkey_scan_code(12, PC_ALT | PC_SHIFT) == 140);
static_assert(cursor_scan_code(SCAN_LEFT, PC_CTRL) == 115 && cursor_scan_code(SCAN_CENTER, PC_CTRL) == SCAN_CENTER);
static_assert(alt_scan_code('Q') == 16 && alt_scan_code('m') == 50 && alt_scan_code('0') == 129 &&
              alt_scan_code(0xE9) == -1);
