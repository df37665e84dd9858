// The HSC-Tracker module format, as far as this program writes and plays
// it: where the parts of a module lie, what the bytes of the order list and
// of a pattern cell mean, and the surprises in how players read them. The
// composer, the player's guard and the tests all take their numbers here.
#pragma once

#include <cstdint>

namespace hsc {

// --- layout ----------------------------------------------------------------

inline constexpr int INSTRUMENT_RECORDS = 128;
inline constexpr int INSTRUMENT_BYTES = 12;
inline constexpr int ORDER_BYTES = 51;  // positions 0..50 of the order list
inline constexpr int ROWS = 64;
inline constexpr int CHANNELS = 9;  // one melodic voice of the chip each
inline constexpr int CELL_BYTES = 2;  // a note byte, then an effect byte
inline constexpr int PATTERN_BYTES = ROWS * CHANNELS * CELL_BYTES;

inline constexpr int INSTRUMENTS_OFFSET = 0;
inline constexpr int ORDER_OFFSET = INSTRUMENTS_OFFSET + INSTRUMENT_RECORDS * INSTRUMENT_BYTES;
inline constexpr int PATTERNS_OFFSET = ORDER_OFFSET + ORDER_BYTES;

// The module this program carries: nine patterns and a trailing zero byte.
// Quirk: a module has no pattern count of its own; a player takes it from
// the size, as whole patterns after the order list (the trailing byte is
// not one).
inline constexpr int MODULE_PATTERNS = 9;
inline constexpr int TRAILER_OFFSET = PATTERNS_OFFSET + MODULE_PATTERNS * PATTERN_BYTES;
inline constexpr int MODULE_BYTES = TRAILER_OFFSET + 1;
static_assert(ORDER_OFFSET == 1536 && PATTERNS_OFFSET == 1587 && PATTERN_BYTES == 1152);
static_assert(MODULE_BYTES == 11956);
static_assert((MODULE_BYTES - PATTERNS_OFFSET) / PATTERN_BYTES == MODULE_PATTERNS);

constexpr int cell_offset(int pattern, int row, int channel) {
  return PATTERNS_OFFSET + pattern * PATTERN_BYTES + (row * CHANNELS + channel) * CELL_BYTES;
}

// --- the order list ----------------------------------------------------------

// An entry below JUMP_FIRST plays that pattern. JUMP_FIRST..JUMP_LAST goes
// on at position (entry - JUMP_FIRST) and plays the pattern found there.
// Quirk: the player does not follow a jump it finds at a jump's target.
inline constexpr std::uint8_t JUMP_FIRST = 0x80;
inline constexpr std::uint8_t JUMP_LAST = 0xB1;  // to position 49
// Quirk: not only END_MARK ends the song; every byte past JUMP_LAST does.
// At an end the player goes on at position 0 and plays the entry there as a
// pattern number, without following a jump.
inline constexpr std::uint8_t END_MARK = 0xFF;

constexpr bool is_jump(std::uint8_t entry) { return entry >= JUMP_FIRST && entry <= JUMP_LAST; }
constexpr bool is_end(std::uint8_t entry) { return entry > JUMP_LAST; }
constexpr int jump_target(std::uint8_t entry) { return entry - JUMP_FIRST; }
static_assert(jump_target(JUMP_LAST) < ORDER_BYTES);

// --- pattern cells ----------------------------------------------------------

// Note bytes 1..96 play C#0..C-8; NOTE_OFF ends the voice's note.
inline constexpr std::uint8_t NOTE_OFF = 0x7F;
// A note byte with this bit set changes the voice's instrument to the number
// in the effect byte, and plays no note.
// Quirk: the effect byte may hold any number, and players index their
// INSTRUMENT_RECORDS-entry table with it unchecked.
inline constexpr std::uint8_t SET_INSTRUMENT = 0x80;

constexpr bool is_instrument_change(std::uint8_t note) { return (note & SET_INSTRUMENT) != 0; }

// --- instrument records -------------------------------------------------------

// Quirk: the two level bytes (key scaling and output level) are stored with
// bit 7 flipped wherever bit 6 is set; the player flips them back before it
// writes the chip. The flip is its own inverse.
constexpr std::uint8_t flip_level_byte(std::uint8_t level) {
  return static_cast<std::uint8_t>(level ^ ((level & 0x40) << 1));
}
static_assert(flip_level_byte(0x40) == 0xC0 && flip_level_byte(0xC0) == 0x40 && flip_level_byte(0x80) == 0x80);

}  // namespace hsc
