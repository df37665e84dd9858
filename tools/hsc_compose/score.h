// The score of the background tune, as text, turned into an HSC-Tracker
// module laid out the way the program carries it behind its executable.
//
// The score's form is described at the top of src/data/music/tune.score.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hsc {

// The module's layout.
inline constexpr int INSTRUMENT_RECORDS = 128;
inline constexpr int INSTRUMENT_BYTES = 12;
inline constexpr int DEFINED_INSTRUMENTS = 11;  // 0..10; the rest stay zero
inline constexpr int ORDER_BYTES = 51;
inline constexpr int ORDER_LENGTH = 19;         // then end marks
inline constexpr int PLAYED_PATTERNS = 8;       // the order list plays patterns 0..7
inline constexpr int PATTERNS = 9;              // pattern 8 is stored but never played
inline constexpr int ROWS = 64;
inline constexpr int VOICES = 9;
inline constexpr int PATTERN_BYTES = ROWS * VOICES * 2;
inline constexpr std::uint8_t END_MARK = 0xFF;

inline constexpr int INSTRUMENTS_OFFSET = 0;
inline constexpr int ORDER_OFFSET = INSTRUMENTS_OFFSET + INSTRUMENT_RECORDS * INSTRUMENT_BYTES;
inline constexpr int PATTERNS_OFFSET = ORDER_OFFSET + ORDER_BYTES;
inline constexpr int TRAILER_OFFSET = PATTERNS_OFFSET + PATTERNS * PATTERN_BYTES;
inline constexpr int MODULE_BYTES = TRAILER_OFFSET + 1;
static_assert(ORDER_OFFSET == 1536 && PATTERNS_OFFSET == 1587 && MODULE_BYTES == 11956);

// Cell bytes: a note byte and an effect byte.
inline constexpr std::uint8_t NOTE_OFF = 0x7F;
inline constexpr std::uint8_t SET_INSTRUMENT = 0x80;  // the effect byte holds its number

struct ScoreError {
  int line;
  std::string message;
};

struct ComposeResult {
  std::vector<std::uint8_t> module;  // MODULE_BYTES when the score is sound
  std::vector<ScoreError> errors;    // empty when it is
};

ComposeResult compose(std::string_view score_text);

// The note byte of a note name such as "A-4" or "C#5"; 0 when it is none.
std::uint8_t note_byte(std::string_view name);

}  // namespace hsc
