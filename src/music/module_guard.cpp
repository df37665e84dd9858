#include "music/music_engine.h"

#include <array>

#include "data/hsc_format.h"

// AdPlug's HSC player takes what it finds in the order list and the cells as
// indexes into its pattern and instrument tables, unchecked. Only its loader
// tidies the order list, and how differs from version to version, so the
// module's own bytes are judged here, against the module's own pattern count.
namespace {

constexpr int PATTERN_COUNT = (hsc::MODULE_BYTES - hsc::PATTERNS_OFFSET) / hsc::PATTERN_BYTES;

bool is_pattern(std::uint8_t entry) { return entry < PATTERN_COUNT; }

// Every entry is judged, past the first end mark too: a position jump in a
// cell can lead there.
bool order_list_playable(const std::uint8_t* order) {
  // At an end the player takes position 0 as a pattern number, jump or not.
  if (!is_pattern(order[0])) return false;
  for (int position = 0; position < hsc::ORDER_BYTES; ++position) {
    const std::uint8_t entry = order[position];
    if (hsc::is_end(entry)) continue;
    if (hsc::is_jump(entry)) {
      if (!is_pattern(order[hsc::jump_target(entry)])) return false;
    } else if (!is_pattern(entry)) {
      return false;
    }
  }
  return true;
}

bool instrument_changes_playable(const std::uint8_t* module, int pattern) {
  for (int row = 0; row < hsc::ROWS; ++row)
    for (int channel = 0; channel < hsc::CHANNELS; ++channel) {
      const std::uint8_t* cell = module + hsc::cell_offset(pattern, row, channel);
      if (hsc::is_instrument_change(cell[0]) && cell[1] >= hsc::INSTRUMENT_RECORDS) return false;
    }
  return true;
}

}  // namespace

bool module_playable(const std::uint8_t* module) {
  const std::uint8_t* order = module + hsc::ORDER_OFFSET;
  if (!order_list_playable(order)) return false;
  // Only the patterns that the order list names are ever played.
  std::array<bool, PATTERN_COUNT> named{};
  for (int position = 0; position < hsc::ORDER_BYTES; ++position)
    if (is_pattern(order[position])) named[order[position]] = true;
  for (int pattern = 0; pattern < PATTERN_COUNT; ++pattern)
    if (named[pattern] && !instrument_changes_playable(module, pattern)) return false;
  return true;
}
