/*
 * Turns the text of a score into the bytes of an HSC-Tracker module, or into a list of faults.
 * compose goes over the lines twice; the parsing helpers throw a Failure, which is caught line by
 * line, so one bad line does not hide the faults of the next. Whether the score is complete is
 * checked after both passes, the seam at the loop only when nothing else is wrong, and the bytes
 * are written last. Each step can thus rely on what the earlier ones have refused, and a result
 * holds either faults or a module, not both.
 */
#include "score.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <set>

namespace hsc {
namespace {

// Carries no line number, because the helpers do not know it; compose adds it where it catches the
// failure.
struct Failure {
  std::string message;
};

// Narrows the view without copying; a blank line becomes empty. The casts are needed because
// isspace is undefined for negative char values, which bytes above 127 can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A comment runs from a '#' that begins a word to the end of the line; the
// '#' of a sharp (C#5) stands inside a word.
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) return line.substr(0, i);
  return line;
}

// The words are views into the caller's text and must not outlive it. Runs of blanks count as one
// gap and give no empty words.
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// The whole word must be a decimal number: from_chars stops at the x of "12x", which the end check
// catches, and it takes neither leading blanks nor a plus sign. Leading zeros are fine, so "07" is
// 7. A value too large for int is reported as not a number.
int number(std::string_view text, int low, int high, std::string_view what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    throw Failure{std::string(what) + ": \"" + std::string(text) + "\" is not a number"};
  if (value < low || value > high)
    throw Failure{std::string(what) + " " + std::string(text) + " is outside " + std::to_string(low) + ".." +
                  std::to_string(high)};
  return value;
}

// --- instruments ------------------------------------------------------------------

struct Operator {
  // The order must match OPERATOR_KEYS, since parse_operator fills the fields by position.
  // Swapping two here would compile and exchange their values.
  int mult, level, attack, decay, sustain, release, wave, ksl, tremolo, vibrato, hold, ksr;
};

struct Instrument {
  int line = 0;
  // Empty until the line has been read, which is how a second line of the same kind and a missing
  // one are noticed; voice_given does the same for the voice line.
  std::optional<Operator> modulator, carrier;
  bool voice_given = false;
  int feedback = 0, additive = 0, finetune = 0;
};

struct KeyRange {
  const char* key;
  int low, high;
};

// The limits are also the widths of the bit fields the values are packed into, 0..15 for four bits
// and 0..63 for six, so the shifts below cannot spill into a neighbouring field.
constexpr std::array<KeyRange, 12> OPERATOR_KEYS{{{"mult", 0, 15},
                                                  {"level", 0, 63},
                                                  {"attack", 0, 15},
                                                  {"decay", 0, 15},
                                                  {"sustain", 0, 15},
                                                  {"release", 0, 15},
                                                  {"wave", 0, 3},
                                                  {"ksl", 0, 3},
                                                  {"tremolo", 0, 1},
                                                  {"vibrato", 0, 1},
                                                  {"hold", 0, 1},
                                                  {"ksr", 0, 1}}};

// key=value words, each key once, all of `keys` present.
std::map<std::string, std::string> key_values(const std::vector<std::string_view>& words,
                                              const std::vector<std::string>& keys) {
  std::map<std::string, std::string> values;
  // Starts at 1 because word 0 is the line's own keyword.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == words[i].size())
      throw Failure{"\"" + std::string(words[i]) + "\" is not key=value"};
    const std::string key(words[i].substr(0, eq));
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) throw Failure{"unknown key \"" + key + "\""};
    // emplace leaves an existing entry alone and says so in second, so a repeated key is refused
    // rather than overwritten.
    if (!values.emplace(key, std::string(words[i].substr(eq + 1))).second)
      throw Failure{"key \"" + key + "\" given twice"};
  }
  // Unknown and repeated keys are already refused, so after this the map holds exactly `keys` and
  // the callers' at() cannot fail.
  for (const auto& key : keys)
    if (!values.count(key)) throw Failure{"key \"" + key + "\" is missing"};
  return values;
}

Operator parse_operator(const std::vector<std::string_view>& words) {
  std::vector<std::string> keys;
  for (const auto& k : OPERATOR_KEYS) keys.emplace_back(k.key);
  const auto values = key_values(words, keys);
  std::array<int, OPERATOR_KEYS.size()> v{};
  for (std::size_t i = 0; i < OPERATOR_KEYS.size(); ++i)
    v[i] = number(values.at(OPERATOR_KEYS[i].key), OPERATOR_KEYS[i].low, OPERATOR_KEYS[i].high, OPERATOR_KEYS[i].key);
  return Operator{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
}

// The chip's register bits 7-6 for a key scaling of none, 1.5, 3 and 6 dB
// an octave.
constexpr std::array<std::uint8_t, 4> KSL_BITS{0x00, 0x80, 0x40, 0xC0};

// Four flags above a four-bit multiplier: vibrato 1, hold 1 and mult 2 give 0x40 | 0x20 | 0x02 =
// 0x62.
std::uint8_t character_byte(const Operator& op) {
  return static_cast<std::uint8_t>(op.tremolo << 7 | op.vibrato << 6 | op.hold << 5 | op.ksr << 4 | op.mult);
}

// The scaling takes bits 7-6 and the level the six below: ksl 1 with level 10 is 0x80 | 0x0A =
// 0x8A, which then goes through flip_level_byte.
std::uint8_t level_byte(const Operator& op) {
  return flip_level_byte(static_cast<std::uint8_t>(KSL_BITS[op.ksl] | op.level));
}

// Needs both operators to be set; compose refuses a score with an incomplete instrument before it
// gets here. In each pair of bytes the carrier's comes first. Attack 15 with decay 2 packs to
// 0xF2, feedback 7 with connection "add" to 0x0F, and finetune 3 to 0x30.
std::array<std::uint8_t, INSTRUMENT_BYTES> instrument_record(const Instrument& ins) {
  const Operator& m = *ins.modulator;
  const Operator& c = *ins.carrier;
  return {character_byte(c),
          character_byte(m),
          level_byte(c),
          level_byte(m),
          static_cast<std::uint8_t>(c.attack << 4 | c.decay),
          static_cast<std::uint8_t>(m.attack << 4 | m.decay),
          static_cast<std::uint8_t>(c.sustain << 4 | c.release),
          static_cast<std::uint8_t>(m.sustain << 4 | m.release),
          static_cast<std::uint8_t>(ins.feedback << 1 | ins.additive),
          static_cast<std::uint8_t>(c.wave),
          static_cast<std::uint8_t>(m.wave),
          static_cast<std::uint8_t>(ins.finetune << 4)};
}

// --- patterns -----------------------------------------------------------------------

struct Cell {
  // 0 means no note, so a cell left at its defaults is the "--- .." of the score.
  std::uint8_t note = 0;
  // Holds the instrument's number when the note is SET_INSTRUMENT, otherwise an effect, with 0 for
  // none.
  std::uint8_t effect = 0;
};

struct Pattern {
  // The heading's line, kept for the fault of a wrong number of rows, which no single row can be
  // blamed for.
  int line = 0;
  std::vector<std::array<Cell, CHANNELS>> rows;
};

// The index is the semitone within the octave, which note_byte adds to twelve times the octave.
constexpr std::array<const char*, 12> NOTE_NAMES{"C-", "C#", "D-", "D#", "E-", "F-",
                                                 "F#", "G-", "G#", "A-", "A#", "B-"};

// Takes capital letters only; a lower-case digit gives -1 and its effect is refused.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "A-4 C8" becomes note 57 and effect 0xC8. The word lengths are checked first, so the effect's
// two characters can be read without further tests.
Cell parse_cell(std::string_view text, const std::set<int>& instruments) {
  const auto words = split_words(text);
  if (words.size() != 2 || words[0].size() != 3 || words[1].size() != 2)
    throw Failure{"cell \"" + std::string(text) + "\" is not a note and an effect, like \"A-4 ..\""};
  const std::string_view note = words[0];
  const std::string_view effect = words[1];
  Cell cell;
  // Here the second word is a decimal instrument number and not a hex effect, so the cell is
  // finished before the effect is parsed: "ins 12" stores 12, not 0x12.
  if (note == "ins") {
    const int n = number(effect, 0, 99, "instrument");
    if (!instruments.count(n)) throw Failure{"instrument " + std::to_string(n) + " is not defined"};
    cell.note = SET_INSTRUMENT;
    cell.effect = static_cast<std::uint8_t>(n);
    return cell;
  }
  if (note == "off") {
    cell.note = NOTE_OFF;
  } else if (note != "---") {
    cell.note = note_byte(note);
    if (cell.note == 0) throw Failure{"\"" + std::string(note) + "\" is no note from C#0 to C-8"};
  }
  if (effect != "..") {
    const int high = hex_digit(effect[0]);
    const int low = hex_digit(effect[1]);
    // Only effects that keep every pass through the song alike.
    if (low < 0 || (high != 0xC && high != 0x1 && high != 0x2))
      throw Failure{"effect \"" + std::string(effect) + "\" is none of Cx (level), 1x, 2x (slides)"};
    cell.effect = static_cast<std::uint8_t>(high << 4 | low);
  }
  return cell;
}

std::array<Cell, CHANNELS> parse_row(std::string_view line, int expected_row, const std::set<int>& instruments) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // The bar after the last cell may be left out: what follows the last bar counts only if it is
  // not blank. An empty field between two bars does count, and parse_cell then refuses it.
  for (std::size_t bar = line.find('|'); bar != std::string_view::npos; bar = line.find('|', start)) {
    fields.push_back(trim(line.substr(start, bar - start)));
    start = bar + 1;
  }
  const std::string_view tail = trim(line.substr(start));
  if (!tail.empty()) fields.push_back(tail);
  if (fields.size() != CHANNELS + 1)
    throw Failure{"a row has its number and " + std::to_string(CHANNELS) + " cells between bars; this one has " +
                  std::to_string(fields.size() - 1) + " cells"};
  const int row = number(fields[0], 0, ROWS - 1, "row");
  // The number does not place the row, it only confirms its place, so a row left out or written
  // twice is noticed where it happens.
  if (row != expected_row)
    throw Failure{"row " + std::to_string(row) + " stands where row " + std::to_string(expected_row) + " belongs"};
  std::array<Cell, CHANNELS> cells;
  for (int v = 0; v < CHANNELS; ++v) cells[v] = parse_cell(fields[v + 1], instruments);
  return cells;
}

// --- the seam at the loop --------------------------------------------------------------

// The player sets instrument v on voice v only when it starts; a level (Cx)
// lasts until the next instrument change. The second pass through the order
// list must find each voice as the first pass did by its first note.
void check_seam(const std::vector<int>& order, const std::map<int, Pattern>& patterns,
                std::vector<ScoreError>& errors, int order_line) {
  for (int v = 0; v < CHANNELS; ++v) {
    // The state of the voice as the song plays on; a level of -1 means that none is set. After the
    // loop they hold what the second pass starts with.
    int instrument = v, level = -1;
    // What the voice sets again before its first note on the second pass.
    bool noted = false, instrument_settled = false, level_settled = false;
    for (int p : order)
      for (const auto& row : patterns.at(p).rows) {
        const Cell& c = row[v];
        // A new instrument brings its own level, so it drops any Cx and, before the first note,
        // settles both questions.
        if (c.note == SET_INSTRUMENT) {
          instrument = c.effect;
          level = -1;
          if (!noted) instrument_settled = level_settled = true;
          continue;
        }
        // Looked at before the note of the same cell, so a level written beside the first note
        // still counts as set in time. Swapping this with the test for a note would report such
        // scores.
        if ((c.effect >> 4) == 0xC) {
          level = c.effect & 0x0F;
          if (!noted) level_settled = true;
        }
        if (c.note != 0 && c.note != NOTE_OFF) noted = true;
      }
    // A voice that plays no note cannot sound different on the repeat.
    if (!noted) continue;
    // If voice 2 first plays on its own instrument 2 and later changes to 5, the repeat would play
    // its first note on 5. Going back to 2 before the end is enough.
    if (!instrument_settled && instrument != v)
      errors.push_back({order_line, "voice " + std::to_string(v) + " ends the song on instrument " +
                                        std::to_string(instrument) + " but starts it on " + std::to_string(v) +
                                        ": the repeat would sound different"});
    else if (!level_settled && level != -1)
      errors.push_back({order_line, "voice " + std::to_string(v) +
                                        " ends the song on a level (Cx) that its first note does not set again"});
  }
}

}  // namespace

// "A-4" is 12 * 4 + 9 = 57. C-0 would be 0 and C#8 would be 97, both out of range. 0 can stand for
// "no such note" because no valid note has that value.
std::uint8_t note_byte(std::string_view name) {
  if (name.size() != 3 || name[2] < '0' || name[2] > '8') return 0;
  for (int pc = 0; pc < 12; ++pc)
    if (name.substr(0, 2) == NOTE_NAMES[pc]) {
      const int byte = 12 * (name[2] - '0') + pc;  // C#0 is 1, C-8 is 96
      return (byte >= 1 && byte <= 96) ? static_cast<std::uint8_t>(byte) : 0;
    }
  return 0;
}

ComposeResult compose(std::string_view text) {
  ComposeResult result;
  auto& errors = result.errors;
  std::map<int, Instrument> instruments;
  std::map<int, Pattern> patterns;
  std::vector<int> order;
  // 0 also means that no order list has been seen, since lines are counted from 1.
  int order_line = 0;

  std::vector<std::string_view> lines;
  // A final newline leaves one empty line at the end, which is skipped later. A carriage return
  // stays on its line until trim removes it.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  // Two passes: instruments and the order list first, so that the cells of
  // the patterns can be checked against the instruments.
  std::set<int> defined;
  for (int pass = 0; pass < 2; ++pass) {
    // Points to the section the following lines belong to. Inserting into a std::map does not move
    // its elements, so the pointer stays valid.
    Instrument* instrument = nullptr;
    Pattern* pattern = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int line_number = static_cast<int>(i) + 1;
      std::string_view line = lines[i];
      line = without_comment(line);
      line = trim(line);
      if (line.empty()) continue;
      const auto words = split_words(line);
      const std::string_view head = words[0];
      // Both signs are needed; a line that starts with a digit but has no bar is refused as
      // unknown.
      const bool is_row = std::isdigit(static_cast<unsigned char>(head[0])) && line.find('|') != std::string_view::npos;
      // Everything but patterns and their rows belongs to the first pass, unknown lines too, so
      // those are reported once.
      const bool in_pass = is_row || head == "pattern" ? pass == 1 : pass == 0;
      // A heading of another kind closes the open section, even if the heading itself is faulty,
      // so a stray line after it is refused instead of being added to the wrong section.
      if (head == "instrument" || head == "order") pattern = nullptr;
      if (head == "pattern" || head == "order") instrument = nullptr;
      try {
        if (head == "instrument") {
          if (words.size() < 3) throw Failure{"an instrument needs a number and a name"};
          const int n = number(words[1], 0, DEFINED_INSTRUMENTS - 1, "instrument");
          // Inserts in the first pass only; the second would otherwise find each instrument
          // defined twice.
          if (pass == 0 && !instruments.emplace(n, Instrument{line_number, {}, {}, false, 0, 0, 0}).second)
            throw Failure{"instrument " + std::to_string(n) + " is defined twice"};
          defined.insert(n);
          instrument = &instruments.at(n);
        } else if (!in_pass) {
          // the other pass's line
        } else if (head == "modulator" || head == "carrier" || head == "voice") {
          if (!instrument) throw Failure{"\"" + std::string(head) + "\" outside an instrument"};
          if (head == "voice") {
            if (instrument->voice_given) throw Failure{"\"voice\" given twice"};
            const auto values = key_values(words, {"feedback", "connection", "finetune"});
            instrument->feedback = number(values.at("feedback"), 0, 7, "feedback");
            const std::string& connection = values.at("connection");
            if (connection != "fm" && connection != "add")
              throw Failure{"connection is \"fm\" or \"add\", not \"" + connection + "\""};
            instrument->additive = connection == "add";
            instrument->finetune = number(values.at("finetune"), 0, 15, "finetune");
            // Set last, after the three values have been read without a fault.
            instrument->voice_given = true;
          } else {
            auto& slot = head == "modulator" ? instrument->modulator : instrument->carrier;
            if (slot) throw Failure{"\"" + std::string(head) + "\" given twice"};
            slot = parse_operator(words);
          }
        } else if (head == "order") {
          if (order_line) throw Failure{"the order list is given twice"};
          // Noted before the entries are read, so a faulty list is not reported as missing as
          // well.
          order_line = line_number;
          for (std::size_t w = 1; w < words.size(); ++w)
            order.push_back(number(words[w], 0, PLAYED_PATTERNS - 1, "order list entry"));
          if (order.size() != ORDER_LENGTH)
            throw Failure{"the order list has " + std::to_string(order.size()) + " positions, not " +
                          std::to_string(ORDER_LENGTH)};
        } else if (head == "pattern") {
          if (words.size() < 3) throw Failure{"a pattern needs a number and a name"};
          const int n = number(words[1], 0, MODULE_PATTERNS - 1, "pattern");
          if (!patterns.emplace(n, Pattern{line_number, {}}).second)
            throw Failure{"pattern " + std::to_string(n) + " is defined twice"};
          pattern = &patterns.at(n);
        } else if (is_row) {
          if (!pattern) throw Failure{"a row outside a pattern"};
          // Tested before parsing, so a surplus row gets this message and not one about its row
          // number.
          if (pattern->rows.size() == ROWS) throw Failure{"a pattern has " + std::to_string(ROWS) + " rows"};
          // The row is parsed before it is appended. A refused row does not raise the count, so
          // the rows after it are reported as out of place too.
          pattern->rows.push_back(parse_row(line, static_cast<int>(pattern->rows.size()), defined));
        } else {
          throw Failure{"\"" + std::string(head) + "\" begins no known line"};
        }
      } catch (const Failure& f) {
        // An instrument header belongs to both passes; report it once.
        if (head != "instrument" || pass == 0) errors.push_back({line_number, f.message});
      }
    }
  }

  for (int n = 0; n < DEFINED_INSTRUMENTS; ++n) {
    const auto it = instruments.find(n);
    if (it == instruments.end()) {
      errors.push_back({0, "instrument " + std::to_string(n) + " is not defined"});
      continue;
    }
    const Instrument& ins = it->second;
    if (!ins.modulator || !ins.carrier || !ins.voice_given)
      errors.push_back({ins.line, "instrument " + std::to_string(n) + " needs a modulator, a carrier and a voice line"});
  }
  for (int n = 0; n < MODULE_PATTERNS; ++n) {
    const auto it = patterns.find(n);
    if (it == patterns.end())
      errors.push_back({0, "pattern " + std::to_string(n) + " is not defined"});
    else if (it->second.rows.size() != ROWS)
      errors.push_back({it->second.line, "pattern " + std::to_string(n) + " has " +
                                             std::to_string(it->second.rows.size()) + " rows, not " +
                                             std::to_string(ROWS)});
  }
  if (!order_line) errors.push_back({0, "the score has no order list"});
  // From here on the defined instruments are complete, the patterns have their full number of rows
  // and the order list its full length; the code below indexes them without asking again.
  if (!errors.empty()) return result;

  check_seam(order, patterns, errors, order_line);
  if (!errors.empty()) return result;

  std::vector<std::uint8_t>& m = result.module;
  // Zeroes the whole module first, so bytes that nothing below writes have a fixed value and the
  // same score gives the same file.
  m.assign(MODULE_BYTES, 0);
  for (const auto& [n, ins] : instruments) {
    const auto record = instrument_record(ins);
    std::copy(record.begin(), record.end(), m.begin() + INSTRUMENTS_OFFSET + n * INSTRUMENT_BYTES);
  }
  // The positions after the order list's entries are filled with END_MARK up to the end of the
  // table.
  for (int i = 0; i < ORDER_BYTES; ++i)
    m[ORDER_OFFSET + i] = i < ORDER_LENGTH ? static_cast<std::uint8_t>(order[i]) : END_MARK;
  for (const auto& [n, pattern] : patterns)
    for (int r = 0; r < ROWS; ++r)
      for (int v = 0; v < CHANNELS; ++v) {
        // A cell takes two bytes, the note first and then the effect.
        const std::size_t at = cell_offset(n, r, v);
        m[at] = pattern.rows[r][v].note;
        m[at + 1] = pattern.rows[r][v].effect;
      }
  // The trailing byte stays 0.
  return result;
}

}  // namespace hsc
