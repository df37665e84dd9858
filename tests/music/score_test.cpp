// The composer: a score in, the module out, or the score's faults with
// their lines (which stop the build).
#include "score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Every operator key has a different value in the modulator and the carrier, so swapped operators
// show up in the composed record.
const std::string INSTRUMENT_BODY =
    "  modulator mult=1 level=10 attack=15 decay=2 sustain=3 release=4 wave=1 ksl=2 tremolo=1 vibrato=0 hold=1 ksr=0\n"
    "  carrier   mult=2 level=0  attack=14 decay=5 sustain=6 release=7 wave=2 ksl=1 tremolo=0 vibrato=1 hold=0 ksr=1\n"
    "  voice     feedback=5 connection=add finetune=3\n";

std::string empty_row(int r) {
  std::string row = (r < 10 ? "0" : "") + std::to_string(r);
  for (int v = 0; v < 9; ++v) row += " | --- ..";
  return row + " |\n";
}

// A sound score: eleven instruments, 19 positions, nine patterns with one
// note in pattern 0.
std::string sound_score() {
  std::string s = "# a test score\n";
  for (int i = 0; i <= 10; ++i) s += "instrument " + std::to_string(i) + " test #" + std::to_string(i) + "\n" + INSTRUMENT_BODY;
  s += "order 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1 2\n";
  for (int p = 0; p <= 8; ++p) {
    s += "pattern " + std::to_string(p) + " test\n";
    for (int r = 0; r < 64; ++r) s += empty_row(r);
  }
  return s;
}

// Counts lines from 1 by the newlines before the first occurrence of piece, and gives -1 when
// there is none.
int line_of(const std::string& text, const std::string& piece) {
  const auto at = text.find(piece);
  if (at == std::string::npos) return -1;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// Changes the first occurrence only, so a text shared by all instruments is altered in instrument
// 0. EXPECT_NE is used because the ASSERT macros need a function returning void; a missing text is
// reported and the score comes back unchanged.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The first row of pattern p.
std::string row_of_pattern(int p, int r) {
  // Gives the heading and rows 0 to r, not one row alone: empty rows read the same in all
  // patterns, and the heading makes the text match in pattern p.
  return "pattern " + std::to_string(p) + " test\n" + [&] {
    std::string rows;
    for (int k = 0; k <= r; ++k) rows += empty_row(k);
    return rows;
  }();
}

TEST(Composer, WritesTheModulesLayoutFromASoundScore) {
  std::string score = sound_score();
  const std::string row0 = empty_row(0);
  score = replace_once(score, "pattern 0 test\n" + row0,
                       "pattern 0 test\n00 | C#4 C3 | off .. | ins 09 | A-0 1F | C-8 2A | --- .. | --- .. | --- .. | --- .. |\n");
  const hsc::ComposeResult r = hsc::compose(score);
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].line << ": " << r.errors[0].message;
  const auto& m = r.module;
  ASSERT_EQ(m.size(), 11956u);

  // Instrument records as the player reads them: carrier before modulator;
  // the level byte's key-scaling bits stored the way the player flips back.
  const std::uint8_t record[12] = {0x52, 0xA1, 0x80, 0xCA, 0xE5, 0xF2, 0x67, 0x34, 0x0B, 0x02, 0x01, 0x30};
  // A record byte can pack several keys. The carrier's 0x52 is vibrato 0x40, ksr 0x10 and mult 2;
  // 0xE5 is attack 14 and decay 5; 0x0B is feedback 5 shifted left by one, plus 1 for
  // connection=add; finetune 3 sits in the high half of 0x30.
  for (int i = 0; i <= 10; ++i)
    for (int b = 0; b < 12; ++b) EXPECT_EQ(m[i * 12 + b], record[b]) << "instrument " << i << " byte " << b;
  // Inverts bit 7 when bit 6 is set: 0xCA, stored for ksl=2 and level 10, becomes 0x4A, while
  // 0x80, stored for ksl=1 and level 0, stays as it is.
  auto as_the_chip_gets_it = [](std::uint8_t x) { return static_cast<std::uint8_t>(x ^ ((x & 0x40) << 1)); };
  EXPECT_EQ(as_the_chip_gets_it(m[3]), 0x40 | 10) << "3 dB an octave, level 10";
  EXPECT_EQ(as_the_chip_gets_it(m[2]), 0x80 | 0) << "1.5 dB an octave, level 0";
  for (int b = 11 * 12; b < 1536; ++b) ASSERT_EQ(m[b], 0) << b;

  const std::uint8_t order[19] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2};
  for (int p = 0; p < 19; ++p) EXPECT_EQ(m[1536 + p], order[p]);
  for (int p = 19; p < 51; ++p) EXPECT_EQ(m[1536 + p], 0xFF);

  // Two bytes a cell, the note first. A note is 12 times the octave plus the semitones above C, so
  // C#4 is 4 * 12 + 1 = 49 and A-0 is 9. 0x7F stands for off, and 0x80 is followed by the
  // instrument number.
  const std::uint8_t cells[] = {49, 0xC3, 0x7F, 0x00, 0x80, 9, 9, 0x1F, 96, 0x2A};
  for (int b = 0; b < 10; ++b) EXPECT_EQ(m[1587 + b], cells[b]) << "cell byte " << b;
  for (std::size_t b = 1587 + 10; b < m.size(); ++b) ASSERT_EQ(m[b], 0) << b;
}

struct Fault {
  const char* what;
  std::string from, to;  // the change to the sound score
  std::string at;        // text on the line the fault is reported on; "": line 0; LAST: the change's last line
  const char* says;      // part of the message
};
// Compared by value with a fault's at, so it must not be text that a fault looks for in the score.
const std::string LAST = "<last>";

TEST(Composer, NamesEachFaultWithItsLineAndWritesNothing) {
  const std::string base = sound_score();
  const std::string r5 = row_of_pattern(3, 5);
  const std::string r5_bad_note = replace_once(r5, "05 | --- ..", "05 | H-4 ..");
  // By the note formula C-0 would be 0, the same byte as an empty cell.
  const Fault faults[] = {
      {"a note that is none", r5, r5_bad_note, LAST, "no note"},
      {"a note below the player's range", r5, replace_once(r5, "05 | --- ..", "05 | C-0 .."), LAST, "no note"},
      {"a cell too few", r5, replace_once(r5, "05 | --- .. |", "05 |"), LAST, "cells"},
      {"rows out of order", r5, replace_once(r5, "05 |", "06 |"), LAST, "row 6 stands where row 5"},
      {"a jump effect", r5, replace_once(r5, "05 | --- ..", "05 | --- D1"), LAST, "effect"},
      {"a speed effect", r5, replace_once(r5, "05 | --- ..", "05 | A-4 F3"), LAST, "effect"},
      {"an instrument never defined", r5, replace_once(r5, "05 | --- ..", "05 | ins 11"), LAST, "not defined"},
      {"a pattern a row short", empty_row(63) + "pattern 8", "pattern 8", "pattern 7 test", "63 rows"},
      {"an instrument missing", "instrument 4 test #4\n" + INSTRUMENT_BODY, "", "", "instrument 4 is not defined"},
      {"a key missing", "decay=5 sustain=6 release=7 wave=2 ksl=1 tremolo=0 vibrato=1 hold=0 ksr=1\n",
       "decay=5 sustain=6 release=7 wave=2 ksl=1 tremolo=0 vibrato=1 hold=0\n", "hold=0\n", "\"ksr\" is missing"},
      {"a key twice", "level=10 attack=15", "level=10 level=12 attack=15", "level=12", "twice"},
      {"a value out of range", "level=10 attack=15", "level=64 attack=15", "level=64", "outside 0..63"},
      {"an unknown connection", "connection=add", "connection=am", "connection=am", "connection"},
      {"an order list a position short", "order 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1 2",
       "order 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1", "order", "18 positions"},
      {"pattern 8 in the order list", "order 0 1 2", "order 8 1 2", "order", "outside 0..7"},
      {"an unknown line", "order 0", "tempo 3\norder 0", "tempo", "no known line"},
  };
  for (const auto& f : faults) {
    const std::string score = replace_once(base, f.from, f.to);
    const hsc::ComposeResult r = hsc::compose(score);
    EXPECT_TRUE(r.module.empty()) << f.what;
    ASSERT_FALSE(r.errors.empty()) << f.what;
    // For LAST, the changed text starts at line_of(score, f.to), and its newlines less one lead to
    // its last line. A change of pattern 3 up to row 5 has seven newlines, so a heading on line n
    // puts the fault on line n + 6.
    const int line = f.at.empty()  ? 0
                     : f.at == LAST ? line_of(score, f.to) + static_cast<int>(std::count(f.to.begin(), f.to.end(), '\n')) - 1
                                    : line_of(score, f.at);
    EXPECT_EQ(r.errors[0].line, line) << f.what << ": " << r.errors[0].message;
    EXPECT_NE(r.errors[0].message.find(f.says), std::string::npos) << f.what << ": " << r.errors[0].message;
  }
}

// A repeat begins with the instrument and level the voice was left with, so the first note sounds
// the same again only if these are back at their starting values or are set anew by the time it
// plays.
TEST(Composer, RefusesASongWhoseRepeatWouldSoundDifferent) {
  const std::string base = sound_score();
  const std::string first = row_of_pattern(0, 2);
  struct Seam {
    const char* what;
    std::string row0, row1, row2;
    bool sound;
  };
  // In the first case A-4 starts on instrument 0 and would repeat on 9; in the second, ins 09
  // comes ahead of the note both times. Setting the instrument also resets the level, so ins 00
  // undoes C4. In the last case the early level does not make up for the changed instrument.
  const Seam seams[] = {
      {"an instrument change that stays", "A-4 ..", "ins 09", "--- ..", false},
      {"an instrument change before the first note", "ins 09", "A-4 ..", "--- ..", true},
      {"a level that stays", "A-4 ..", "--- ..", "A-4 C4", false},
      {"a level set by the first note", "A-4 C0", "--- ..", "A-4 C4", true},
      {"a level, then the instrument set again", "A-4 ..", "A-4 C4", "ins 00", true},
      {"a level before the first note, an instrument change that stays", "--- C4", "A-4 ..", "ins 09", false},
  };
  for (const auto& s : seams) {
    std::string rows = "pattern 0 test\n";
    rows += "00 | " + s.row0 + " | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. |\n";
    rows += "01 | " + s.row1 + " | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. |\n";
    rows += "02 | " + s.row2 + " | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. | --- .. |\n";
    const hsc::ComposeResult r = hsc::compose(replace_once(base, first, rows));
    EXPECT_EQ(r.errors.empty(), s.sound) << s.what << (r.errors.empty() ? "" : ": " + r.errors[0].message);
  }
}

}  // namespace
