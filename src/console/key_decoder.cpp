#include "console/key_decoder.h"

#include "console/cp437.h"

// --- queue ------------------------------------------------------------------

std::uint8_t KeyQueue::pop() {
  if (count_ == 0) return 0;
  const std::uint8_t code = codes_[head_];
  head_ = (head_ + 1) % CAPACITY;
  --count_;
  return code;
}

bool KeyQueue::push(std::uint8_t code) {
  if (count_ == CAPACITY) return false;
  codes_[(head_ + count_) % CAPACITY] = code;
  ++count_;
  return true;
}

bool KeyQueue::push_extended(std::uint8_t scan_code) {
  if (count_ + 2 > CAPACITY) return false;
  push(0);
  push(scan_code);
  return true;
}

// --- PC scan codes ------------------------------------------------------------

namespace {

enum Scan : std::uint8_t {
  HOME = 71, UP = 72, PGUP = 73, LEFT = 75, CENTER = 76, RIGHT = 77, END = 79, DOWN = 80,
  PGDN = 81, INS = 82, DEL = 83,
};

// F1..F12 plain, with Shift, Ctrl and Alt.
constexpr std::uint8_t FKEY[4][12] = {
    {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};

// xterm's modifier parameter (2 = Shift, 3 = Alt, 5 = Ctrl, ...) to a row of FKEY.
int modifier_row(int modifier) {
  if (modifier < 2) return 0;
  const int bits = modifier - 1;
  if (bits & 4) return 2;  // Ctrl wins, as on the PC
  if (bits & 2) return 3;
  if (bits & 1) return 1;
  return 0;
}

// The PC's Ctrl forms of the cursor block, where it has one.
std::uint8_t with_ctrl(std::uint8_t scan) {
  switch (scan) {
    case LEFT: return 115;
    case RIGHT: return 116;
    case HOME: return 119;
    case END: return 117;
    case PGUP: return 132;
    case PGDN: return 118;
    case UP: return 141;
    case DOWN: return 145;
    case INS: return 146;
    case DEL: return 147;
    default: return scan;
  }
}

std::uint8_t cursor_key(std::uint8_t scan, int modifier) {
  return modifier_row(modifier) == 2 ? with_ctrl(scan) : scan;
}

// Alt + an ordinary key: the scan code of that key's place on the keyboard.
int alt_scan_code(std::uint8_t c) {
  static constexpr char ROW_Q[] = "qwertyuiop";   // 16..25
  static constexpr char ROW_A[] = "asdfghjkl";    // 30..38
  static constexpr char ROW_Z[] = "zxcvbnm";      // 44..50
  if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  for (int i = 0; ROW_Q[i]; ++i)
    if (c == ROW_Q[i]) return 16 + i;
  for (int i = 0; ROW_A[i]; ++i)
    if (c == ROW_A[i]) return 30 + i;
  for (int i = 0; ROW_Z[i]; ++i)
    if (c == ROW_Z[i]) return 44 + i;
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  switch (c) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case 0x7F:
    case 0x08: return 14;   // Alt+Backspace
    case '\r': return 28;   // Alt+Enter
    case '\t': return 165;  // Alt+Tab
    default: return -1;
  }
}

// `ESC [ n ~` and rxvt's `ESC [ n $` / `ESC [ n ^`.
int tilde_key(int n, int modifier) {
  switch (n) {
    case 1: case 7: return cursor_key(HOME, modifier);
    case 2: return cursor_key(INS, modifier);
    case 3: return cursor_key(DEL, modifier);
    case 4: case 8: return cursor_key(END, modifier);
    case 5: return cursor_key(PGUP, modifier);
    case 6: return cursor_key(PGDN, modifier);
    default: break;
  }
  static constexpr int FKEY_CODES[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i)
    if (FKEY_CODES[i] == n) return FKEY[modifier_row(modifier)][i];
  return -1;
}

// Final byte of `ESC [ ... X` or `ESC O X` for the cursor keys and F1-F4.
int letter_key(char final, int modifier) {
  switch (final) {
    case 'A': return cursor_key(UP, modifier);
    case 'B': return cursor_key(DOWN, modifier);
    case 'C': return cursor_key(RIGHT, modifier);
    case 'D': return cursor_key(LEFT, modifier);
    case 'H': return cursor_key(HOME, modifier);
    case 'F': return cursor_key(END, modifier);
    case 'E': case 'G': return CENTER;
    case 'P': return FKEY[modifier_row(modifier)][0];
    case 'Q': return FKEY[modifier_row(modifier)][1];
    case 'R': return FKEY[modifier_row(modifier)][2];
    case 'S': return FKEY[modifier_row(modifier)][3];
    // rxvt: Shift+cursor as lower case after CSI, Ctrl+cursor after SS3.
    case 'a': return UP;
    case 'b': return DOWN;
    case 'c': return RIGHT;
    case 'd': return LEFT;
    default: return -1;
  }
}

struct Params {
  int first = -1;
  int modifier = 1;
};

Params parse_params(std::string_view p) {
  Params out;
  int value = -1;
  int index = 0;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    } else if (c == ';' || c == ':') {
      if (index == 0) out.first = value; else if (index == 1 && value > 0) out.modifier = value;
      ++index;
      value = -1;
    }
  }
  if (index == 0) out.first = value; else if (index == 1 && value > 0) out.modifier = value;
  return out;
}

int utf8_length(std::uint8_t lead) {
  if (lead < 0xC2) return 0;  // continuation byte or overlong lead: not a start
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

}  // namespace

// --- decoder ------------------------------------------------------------------

bool KeyDecoder::decode_one(KeyQueue& out, bool settle) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(pending_[i]); };
  const std::uint8_t b = byte(0);

  if (b == 0x1B) {
    if (pending_.size() == 1) {
      if (!settle) return false;
      out.push(27);
      pending_.erase(0, 1);
      return true;
    }
    const std::uint8_t b1 = byte(1);
    if (b1 == '[' || b1 == 'O') {
      // ESC [ [ A..E: the Linux console's F1..F5.
      if (b1 == '[' && pending_.size() >= 3 && byte(2) == '[') {
        if (pending_.size() < 4) {
          if (!settle) return false;
          pending_.clear();
          return true;
        }
        const std::uint8_t f = byte(3);
        if (f >= 'A' && f <= 'E') out.push_extended(FKEY[alt_ ? 3 : 0][f - 'A']);
        pending_.erase(0, 4);
        return true;
      }
      // Parameters 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
      std::size_t i = 2;
      while (i < pending_.size() && byte(i) >= 0x30 && byte(i) <= 0x3F) ++i;
      const std::size_t params_end = i;
      // rxvt ends Shift-modified keys with '$', which is an intermediate byte elsewhere.
      if (i < pending_.size() && byte(i) == '$' && b1 == '[' && params_end > 2) {
        const Params p = parse_params(std::string_view(pending_).substr(2, params_end - 2));
        const int key = tilde_key(p.first, alt_ ? 4 : 2);
        if (key >= 0) out.push_extended(static_cast<std::uint8_t>(key));
        pending_.erase(0, i + 1);
        return true;
      }
      while (i < pending_.size() && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
      if (i == pending_.size()) {
        if (!settle) return false;
        // Only "ESC [" or "ESC O" came: that was Alt+[ or Alt+O.
        if (pending_.size() == 2) {
          out.push_extended(static_cast<std::uint8_t>(alt_scan_code(b1)));
        }
        pending_.clear();
        return true;
      }
      const std::uint8_t final = byte(i);
      if (final < 0x40 || final > 0x7E) {
        // Not a sequence after all: drop what was read and go on with the byte.
        pending_.erase(0, i);
        return true;
      }
      Params p = parse_params(std::string_view(pending_).substr(2, params_end - 2));
      if (alt_ && p.modifier < 2) p.modifier = 3;
      const bool has_intermediates = i != params_end;
      // Parameters opening with < = > ? mark reports and private replies: no key.
      const bool is_report = params_end > 2 && byte(2) >= '<' && byte(2) <= '?';
      int key = -1;
      if (!has_intermediates && !is_report) {
        if (b1 == 'O') {
          if (final == 'M') {
            out.push(13);  // keypad Enter in application mode
          } else if (final >= 'j' && final <= 'y') {
            out.push(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']));
          } else if (final >= 'a' && final <= 'd') {
            key = with_ctrl(static_cast<std::uint8_t>(letter_key(final, 1)));
          } else {
            key = letter_key(static_cast<char>(final), p.modifier);
          }
        } else if (final == '~') {
          key = tilde_key(p.first, p.modifier);
        } else if (final == '^') {
          key = tilde_key(p.first, 5);
        } else {
          key = letter_key(static_cast<char>(final), p.modifier);
        }
      }
      if (key >= 0) out.push_extended(static_cast<std::uint8_t>(key));
      pending_.erase(0, i + 1);
      return true;
    }
    if (b1 == 0x1B) {
      // rxvt, and tmux without xterm-keys, send Alt with a cursor or F-key as
      // Esc followed by that key's own sequence.
      if (pending_.size() == 2 && !settle) return false;
      if (pending_.size() >= 3 && (byte(2) == '[' || byte(2) == 'O')) {
        pending_.erase(0, 1);
        alt_ = true;
        const bool done = decode_one(out, settle);
        alt_ = false;
        if (!done) pending_.insert(0, 1, '\x1b');
        return done;
      }
      // Esc pressed twice: the first one was a key of its own.
      out.push(27);
      pending_.erase(0, 1);
      return true;
    }
    if (b1 >= 0x80) {
      // Alt with a non-ASCII character: the PC has no code for it.
      const int n = utf8_length(b1);
      if (n > 0 && pending_.size() < 1 + static_cast<std::size_t>(n) && !settle) return false;
      pending_.erase(0, n > 0 ? 1 + n : 2);
      return true;
    }
    const int scan = alt_scan_code(b1);
    if (scan >= 0) out.push_extended(static_cast<std::uint8_t>(scan));
    pending_.erase(0, 2);
    return true;
  }

  if (b >= 0x80) {
    const int n = utf8_length(b);
    if (n == 0) {
      pending_.erase(0, 1);
      return true;
    }
    if (pending_.size() < static_cast<std::size_t>(n)) {
      if (!settle) return false;
      pending_.clear();
      return true;
    }
    char32_t glyph = b & (0xFF >> (n + 1));
    for (int i = 1; i < n; ++i) {
      const std::uint8_t c = byte(i);
      if ((c & 0xC0) != 0x80) {  // broken sequence: drop the lead, keep the rest
        pending_.erase(0, 1);
        return true;
      }
      glyph = (glyph << 6) | (c & 0x3F);
    }
    pending_.erase(0, n);
    const int code = unicode_to_cp437(glyph);
    if (code >= 0) out.push(static_cast<std::uint8_t>(code));
    return true;
  }

  pending_.erase(0, 1);
  if (b == 0x7F) {
    out.push(8);
  } else if (b == 0) {
    out.push_extended(3);  // Ctrl-@ (Ctrl-Space), as on the PC
  } else {
    out.push(b);
  }
  return true;
}

void KeyDecoder::feed(std::string_view bytes, std::uint64_t now_ms, KeyQueue& out) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_byte_ms_ = now_ms;
  while (!pending_.empty() && decode_one(out, false)) {
  }
}

void KeyDecoder::expire(std::uint64_t now_ms, KeyQueue& out) {
  if (pending_.empty() || now_ms - last_byte_ms_ < ESC_WAIT_MS) return;
  while (!pending_.empty()) decode_one(out, true);
}

int KeyDecoder::ms_until_expiry(std::uint64_t now_ms) const {
  if (pending_.empty()) return -1;
  const std::uint64_t due = last_byte_ms_ + ESC_WAIT_MS;
  return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}
