#include "console/key_decoder.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/pc_keys.h"

namespace {

// --- what a key is, before its modifiers -------------------------------------

// Short names for the tables below (pc_keys.h).
constexpr PcScan HOME = SCAN_HOME, UP = SCAN_UP, PGUP = SCAN_PGUP, LEFT = SCAN_LEFT, CENTER = SCAN_CENTER,
                 RIGHT = SCAN_RIGHT, END = SCAN_END, DOWN = SCAN_DOWN, PGDN = SCAN_PGDN, INS = SCAN_INS,
                 DEL = SCAN_DEL;
enum Mod : unsigned { SHIFT = PC_SHIFT, ALT = PC_ALT, CTRL = PC_CTRL };

enum class Kind : std::uint8_t { FKEY, CURSOR, CODE };

struct Key {
  Kind kind;
  std::uint8_t value;  // F-key number 1..12, a scan code, or an ordinary code
  unsigned mods = 0;   // modifiers the sequence itself stands for
};

constexpr Key fkey(int n, unsigned mods = 0) { return {Kind::FKEY, static_cast<std::uint8_t>(n), mods}; }
constexpr Key cursor(PcScan s, unsigned mods = 0) { return {Kind::CURSOR, s, mods}; }
constexpr Key code(char c) { return {Kind::CODE, static_cast<std::uint8_t>(c), 0}; }

// The scan code `key` gives with `mods` held, or -1 for an ordinary code.
int scan_code(const Key& key, unsigned mods) {
  mods |= key.mods;
  if (key.kind == Kind::FKEY) return fkey_scan_code(key.value, mods);
  if (key.kind == Kind::CURSOR) return cursor_scan_code(static_cast<PcScan>(key.value), mods);
  return -1;
}

void push_key(const Key& key, unsigned mods, KeyQueue& out) {
  const int scan = scan_code(key, mods);
  if (scan >= 0) out.push_extended(static_cast<std::uint8_t>(scan));
  else out.push(key.value);
}

// --- the tables ----------------------------------------------------------------

constexpr int ANY = -1;  // a row that takes any first parameter (or none)

// `ESC intro params final`: intro '[' (CSI), 'O' (SS3) or 0 for both.
struct Row {
  char intro;
  char final;
  int param;  // the first parameter, or ANY
  Key key;
};

constexpr Row KEYS[] = {
    // Cursor keys, normal and application mode; xterm's `ESC [ 1 ; m A` forms.
    {0, 'A', ANY, cursor(UP)}, {0, 'B', ANY, cursor(DOWN)},
    {0, 'C', ANY, cursor(RIGHT)}, {0, 'D', ANY, cursor(LEFT)},
    {0, 'H', ANY, cursor(HOME)}, {0, 'F', ANY, cursor(END)},
    {0, 'E', ANY, cursor(CENTER)}, {0, 'G', ANY, cursor(CENTER)},  // keypad 5
    // F1-F4: xterm (SS3, and CSI with modifiers), screen, SyncTERM, NetRunner.
    {0, 'P', ANY, fkey(1)}, {0, 'Q', ANY, fkey(2)}, {0, 'R', ANY, fkey(3)}, {0, 'S', ANY, fkey(4)},
    // rxvt: Shift+cursor as lower case after CSI, Ctrl+cursor after SS3.
    {'[', 'a', ANY, cursor(UP, SHIFT)}, {'[', 'b', ANY, cursor(DOWN, SHIFT)},
    {'[', 'c', ANY, cursor(RIGHT, SHIFT)}, {'[', 'd', ANY, cursor(LEFT, SHIFT)},
    {'O', 'a', ANY, cursor(UP, CTRL)}, {'O', 'b', ANY, cursor(DOWN, CTRL)},
    {'O', 'c', ANY, cursor(RIGHT, CTRL)}, {'O', 'd', ANY, cursor(LEFT, CTRL)},
    // The keypad in application mode.
    {'O', 'M', ANY, code('\r')},
    {'O', 'j', ANY, code('*')}, {'O', 'k', ANY, code('+')}, {'O', 'l', ANY, code(',')},
    {'O', 'm', ANY, code('-')}, {'O', 'n', ANY, code('.')}, {'O', 'o', ANY, code('/')},
    {'O', 'p', ANY, code('0')}, {'O', 'q', ANY, code('1')}, {'O', 'r', ANY, code('2')},
    {'O', 's', ANY, code('3')}, {'O', 't', ANY, code('4')}, {'O', 'u', ANY, code('5')},
    {'O', 'v', ANY, code('6')}, {'O', 'w', ANY, code('7')}, {'O', 'x', ANY, code('8')},
    {'O', 'y', ANY, code('9')},
    // vt220, rxvt, the Linux console, PuTTY: `ESC [ n ~`.
    {'[', '~', 1, cursor(HOME)}, {'[', '~', 7, cursor(HOME)}, {'[', '~', 2, cursor(INS)},
    {'[', '~', 3, cursor(DEL)}, {'[', '~', 4, cursor(END)}, {'[', '~', 8, cursor(END)},
    {'[', '~', 5, cursor(PGUP)}, {'[', '~', 6, cursor(PGDN)},
    {'[', '~', 11, fkey(1)}, {'[', '~', 12, fkey(2)}, {'[', '~', 13, fkey(3)},
    {'[', '~', 14, fkey(4)}, {'[', '~', 15, fkey(5)}, {'[', '~', 17, fkey(6)},
    {'[', '~', 18, fkey(7)}, {'[', '~', 19, fkey(8)}, {'[', '~', 20, fkey(9)},
    {'[', '~', 21, fkey(10)}, {'[', '~', 23, fkey(11)}, {'[', '~', 24, fkey(12)},
    // SyncTERM and NetRunner (ANSI-BBS). Their Delete is a bare DEL, which
    // stays Backspace, and SyncTERM's F5 (`ESC O t`) is the keypad's 4 above.
    {'[', 'K', ANY, cursor(END)}, {'[', '@', ANY, cursor(INS)},
    {'[', 'V', ANY, cursor(PGUP)}, {'[', 'U', ANY, cursor(PGDN)},
    // PuTTY's VT100+ function keys, F5-F12 (F1-F4 as xterm's).
    {'O', 'T', ANY, fkey(5)}, {'O', 'U', ANY, fkey(6)}, {'O', 'V', ANY, fkey(7)},
    {'O', 'W', ANY, fkey(8)}, {'O', 'X', ANY, fkey(9)}, {'O', 'Y', ANY, fkey(10)},
    {'O', 'Z', ANY, fkey(11)}, {'O', '[', ANY, fkey(12)},
    // PuTTY's SCO function keys, those not taken above (F3-F7, F9, F10 are
    // a focus report, xterm's F1-F4 and SyncTERM's PgDn, PgUp).
    {'[', 'M', ANY, fkey(1)}, {'[', 'N', ANY, fkey(2)}, {'[', 'T', ANY, fkey(8)},
    {'[', 'W', ANY, fkey(11)}, {'[', 'X', ANY, fkey(12)},
};

// rxvt ends Shift- and Ctrl-modified `ESC [ n ~` keys with '$' and '^'.
struct FinalAlias {
  char final, as;
  unsigned mods;
};
constexpr FinalAlias FINAL_ALIASES[] = {{'$', '~', SHIFT}, {'^', '~', CTRL}};

// Sequences outside the CSI/SS3 grammar, matched byte for byte after the Esc.
struct FixedRow {
  std::string_view bytes;
  Key key;
};
constexpr FixedRow FIXED[] = {
    // The Linux console's F1-F5.
    {"[[A", fkey(1)}, {"[[B", fkey(2)}, {"[[C", fkey(3)}, {"[[D", fkey(4)}, {"[[E", fkey(5)},
};

// --- collecting a sequence -----------------------------------------------------

enum class Parse { COMPLETE, INCOMPLETE, NOT_SEQUENCE, OVERLONG };

// `ESC intro [leader] params intermediates final`, taken apart.
struct Sequence {
  char intro = 0;
  char leader = 0;  // < = > ? opening the parameters: a report or private reply
  int params[2] = {-1, -1};
  int count = 0;    // parameters begun so far
  bool intermediates = false;
  char final = 0;
  std::size_t length = 0;  // bytes used, the Esc included
};

void add_param_byte(Sequence& s, char c) {
  if (s.count == 0) s.count = 1;
  if (c == ';' || c == ':') {
    ++s.count;
    return;
  }
  if (c < '0' || c > '9' || s.count > 2) return;
  int& p = s.params[s.count - 1];
  p = (p < 0 ? 0 : p) * 10 + (c - '0');
  if (p > 100000) p = 100000;
}

// `in` starts with Esc and an intro byte. Looks at MAX_SEQUENCE bytes at
// most, so a sequence is judged the same however its bytes arrive.
Parse parse_sequence(std::string_view in, Sequence& s) {
  s.intro = in[1];
  const std::size_t end = std::min(in.size(), KeyDecoder::MAX_SEQUENCE);
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(in[k]); };
  std::size_t i = 2;
  if (i < end && at(i) >= '<' && at(i) <= '?') s.leader = in[i++];
  for (; i < end && at(i) >= 0x30 && at(i) <= 0x3F; ++i) add_param_byte(s, in[i]);
  // rxvt's '$' is an intermediate byte elsewhere but ends its Shift keys.
  const bool rxvt_end = s.intro == '[' && !s.leader && s.count > 0 && i < end && in[i] == '$';
  for (; !rxvt_end && i < end && at(i) >= 0x20 && at(i) <= 0x2F; ++i) s.intermediates = true;
  if (i == KeyDecoder::MAX_SEQUENCE) return Parse::OVERLONG;
  if (i == in.size()) return Parse::INCOMPLETE;
  s.length = i + 1;
  s.final = in[i];
  if (rxvt_end || (at(i) >= 0x40 && at(i) <= 0x7E)) return Parse::COMPLETE;
  s.length = i;
  return Parse::NOT_SEQUENCE;
}

const Row* find_row(const Sequence& s, unsigned& mods) {
  char final = s.final;
  for (const FinalAlias& a : FINAL_ALIASES)
    if (s.intro == '[' && final == a.final) {
      final = a.as;
      mods |= a.mods;
    }
  for (const Row& row : KEYS)
    if ((row.intro == 0 || row.intro == s.intro) && row.final == final &&
        (row.param == ANY || row.param == s.params[0]))
      return &row;
  return nullptr;
}

// --- decoding one key ------------------------------------------------------------

// What one step did: bytes used (0: it needs more) and whether it ran into an
// over-long sequence whose rest must be skipped.
struct Step {
  std::size_t used = 0;
  bool overlong = false;
};

using Reports = std::vector<KeyDecoder::CursorReport>;

// `ESC [ row ; column R`, numbers or not: a terminal's answer to where its
// cursor is. `ESC [ R` alone stays a key.
bool is_cursor_report(const Sequence& s) {
  return s.intro == '[' && s.final == 'R' && !s.leader && !s.intermediates && s.count > 0;
}

// A sequence led by `ESC [` or `ESC O`; `mods` come from an Alt prefix.
// `reports`, given, takes cursor reports instead of their keys.
Step decode_sequence(std::string_view in, unsigned mods, bool settle, KeyQueue& out, Reports* reports) {
  for (const FixedRow& f : FIXED) {
    if (in.substr(1, f.bytes.size()) == f.bytes) {
      push_key(f.key, mods, out);
      return {1 + f.bytes.size()};
    }
    if (in.size() > 2 && in.size() < 1 + f.bytes.size() && f.bytes.substr(0, in.size() - 1) == in.substr(1))
      return {settle ? in.size() : 0};  // may still become this one
  }
  Sequence s;
  switch (parse_sequence(in, s)) {
    case Parse::OVERLONG: return {KeyDecoder::MAX_SEQUENCE, true};
    case Parse::NOT_SEQUENCE: return {s.length};
    case Parse::INCOMPLETE:
      if (!settle) return {};
      // Only "ESC [" or "ESC O" came: that was Alt+[ or Alt+O.
      if (in.size() == 2) out.push_extended(static_cast<std::uint8_t>(alt_scan_code(in[1])));
      return {in.size()};
    case Parse::COMPLETE: break;
  }
  if (reports && is_cursor_report(s)) {
    if (reports->size() < KeyDecoder::MAX_REPORTS) reports->push_back({s.params[0], s.params[1]});
    return {s.length};
  }
  if (s.count > 1 && s.params[1] >= 2) mods |= static_cast<unsigned>(s.params[1] - 1) & 7;
  const Row* row = s.leader || s.intermediates ? nullptr : find_row(s, mods);
  if (row) push_key(row->key, mods, out);
  return {s.length};
}

// Esc followed by something other than another Esc.
Step decode_escape(std::string_view in, bool settle, bool cp437, KeyQueue& out, Reports* reports) {
  if (in.size() == 1) {
    if (!settle) return {};
    out.push(27);
    return {1};
  }
  const std::uint8_t next = static_cast<std::uint8_t>(in[1]);
  if (next == '[' || next == 'O') return decode_sequence(in, 0, settle, out, reports);
  if (next >= 0x80 && cp437) return {2};  // Alt with a code the PC has no Alt form of
  if (next >= 0x80) {
    // Alt with a non-ASCII character: the PC has no code for it.
    char32_t glyph = 0;
    std::size_t length = 1;
    const Utf8Read r = read_utf8(in.substr(1), glyph, length);
    if (r == Utf8Read::Incomplete) return {settle ? in.size() : 0};
    return {1 + (r == Utf8Read::Complete ? length : 1)};
  }
  const int scan = alt_scan_code(next);
  if (scan >= 0) out.push_extended(static_cast<std::uint8_t>(scan));
  return {2};
}

// Esc Esc: rxvt, and tmux without xterm-keys, send Alt with a cursor or F-key
// as Esc followed by that key's own sequence; otherwise the first Esc was a
// key of its own.
// A cursor report straight after an Esc key leaves the Esc a key.
Step decode_double_escape(std::string_view in, bool settle, KeyQueue& out, Reports* reports) {
  if (in.size() == 2 && !settle) return {};
  if (in.size() >= 3 && (in[2] == '[' || in[2] == 'O')) {
    Sequence report;
    const bool reported = reports && parse_sequence(in.substr(1), report) == Parse::COMPLETE && is_cursor_report(report);
    if (!reported) {
      Step s = decode_sequence(in.substr(1), ALT, settle, out, reports);
      if (s.used > 0) ++s.used;
      return s;
    }
  }
  out.push(27);
  return {1};
}

// A BBS terminal's bytes: CP437 codes, and NUL with a scan code for an
// extended key. A NUL alone (or before another) is Ctrl-@, as on the PC.
Step decode_cp437(std::string_view in, bool settle, KeyQueue& out) {
  const std::uint8_t b = static_cast<std::uint8_t>(in[0]);
  if (b != 0) {
    if (b == 0x7F) out.push(8);
    else out.push(b);
    return {1};
  }
  if (in.size() == 1 && !settle) return {};
  if (in.size() >= 2 && in[1] != 0) {
    out.push_extended(static_cast<std::uint8_t>(in[1]));
    return {2};
  }
  out.push_extended(3);
  return {1};
}

Step decode_text(std::string_view in, bool settle, KeyQueue& out) {
  const std::uint8_t b = static_cast<std::uint8_t>(in[0]);
  if (b < 0x80) {
    if (b == 0x7F) out.push(8);
    else if (b == 0) out.push_extended(SCAN_CTRL_AT);  // Ctrl-@ (Ctrl-Space), as on the PC
    else out.push(b);
    return {1};
  }
  char32_t glyph = 0;
  std::size_t length = 1;
  switch (read_utf8(in, glyph, length)) {
    case Utf8Read::Incomplete: return {settle ? in.size() : 0};
    case Utf8Read::Invalid: return {1};  // drop the lead; what follows is looked at afresh
    case Utf8Read::Complete: break;
  }
  const int code = typed_code(glyph);
  if (code >= 0) out.push(static_cast<std::uint8_t>(code));
  return {length};
}

Step decode_key(std::string_view in, bool settle, bool cp437, KeyQueue& out, Reports* reports) {
  if (in[0] != '\x1b') return cp437 ? decode_cp437(in, settle, out) : decode_text(in, settle, out);
  if (in.size() >= 2 && in[1] == '\x1b') return decode_double_escape(in, settle, out, reports);
  return decode_escape(in, settle, cp437, out, reports);
}

// Bytes of an over-long sequence's rest: parameters and intermediates, then
// its final byte. Returns how many of them start `in`, and whether the end
// was among them.
std::size_t skip_sequence_rest(std::string_view in, bool& ended) {
  std::size_t i = 0;
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) ++i;
  ended = i < in.size();
  if (ended && in[i] >= 0x40 && in[i] <= 0x7E) ++i;
  return i;
}

}  // namespace

// --- decoder ---------------------------------------------------------------------

void KeyDecoder::decode(KeyQueue& out, bool settle) {
  const std::string_view in(pending_);
  std::size_t pos = 0;
  while (pos < in.size()) {
    if (skipping_) {
      bool ended = false;
      pos += skip_sequence_rest(in.substr(pos), ended);
      skipping_ = !ended;
      continue;
    }
    const Step step =
        decode_key(in.substr(pos), settle, text_ == Text::Cp437, out, cursor_reports_ ? &reports_ : nullptr);
    if (step.used == 0) break;
    pos += step.used;
    skipping_ = step.overlong;
  }
  pending_.erase(0, pos);
}

void KeyDecoder::feed(std::string_view bytes, std::uint64_t now_ms, KeyQueue& out) {
  if (bytes.empty()) return;
  expire(now_ms, out);
  pending_.append(bytes);
  last_byte_ms_ = now_ms;
  decode(out, false);
}

void KeyDecoder::expire(std::uint64_t now_ms, KeyQueue& out) {
  if (now_ms - last_byte_ms_ < esc_wait_ms_) return;
  skipping_ = false;
  decode(out, true);
}

int KeyDecoder::ms_until_expiry(std::uint64_t now_ms) const {
  if (pending_.empty()) return -1;
  const std::uint64_t due = last_byte_ms_ + esc_wait_ms_;
  return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}

bool KeyDecoder::take_cursor_report(CursorReport& report) {
  if (reports_.empty()) return false;
  report = reports_.front();
  reports_.erase(reports_.begin());
  return true;
}

void KeyDecoder::settle(KeyQueue& out) {
  skipping_ = false;
  decode(out, true);
}

unsigned esc_wait_from_env(const char* value) {
  if (!value || !*value) return KeyDecoder::DEFAULT_ESC_WAIT_MS;
  unsigned long ms = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return KeyDecoder::DEFAULT_ESC_WAIT_MS;
    ms = std::min<unsigned long>(ms * 10 + static_cast<unsigned long>(*c - '0'), KeyDecoder::MAX_ESC_WAIT_MS);
  }
  return static_cast<unsigned>(std::max<unsigned long>(ms, KeyDecoder::MIN_ESC_WAIT_MS));
}
