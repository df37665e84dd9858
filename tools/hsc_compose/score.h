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

#include "data/hsc_format.h"

namespace hsc {

// The tune's own shape, within the format's layout.
inline constexpr int DEFINED_INSTRUMENTS = 11;  // 0..10; the rest stay zero
inline constexpr int ORDER_LENGTH = 19;         // then end marks
inline constexpr int PLAYED_PATTERNS = 8;       // the order list plays patterns 0..7
static_assert(PLAYED_PATTERNS < MODULE_PATTERNS, "the last pattern is stored but never played");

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
