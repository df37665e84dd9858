/*
 * Checks how KeyDecoder turns a terminal's bytes into PC key codes in a KeyQueue, where an
 * extended key takes two entries, 0 and then its scan code. The tests pass in their own clock:
 * feed() takes bytes with the time they arrived, and expire() settles an unfinished sequence once
 * its wait is over. Most tests are tables run through decode(), decode_timed() or decode_door(),
 * which build a fresh decoder for each case, then let the wait pass and empty the queue. A few
 * drive the decoder or the queue step by step, and two go through SimConsole and read_key().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_decoder.h"
#include "support/sim_console.h"

namespace {

using Codes = std::vector<int>;

// Feeds `chunks` one after another, 1 ms apart, then lets the Esc wait pass.
Codes decode(const std::vector<std::string>& chunks, KeyDecoder::Text text = KeyDecoder::Text::Utf8) {
  // A new decoder and queue for each call, so an unfinished sequence in one case can't reach the
  // next.
  KeyDecoder d;
  d.set_text(text);
  KeyQueue q;
  std::uint64_t now = 1000;
  for (const std::string& chunk : chunks) {
    d.feed(chunk, now, q);
    // Runs once between chunks, 1 ms after the feed. That is well within the wait, so an Esc that
    // ends one chunk must still join the next: "\x1b" then "OP" is F1, not 27 and two letters.
    d.expire(++now, q);
  }
  // The last byte came 1 ms before `now`, so this is past its deadline. Without it a trailing Esc
  // would stay in the decoder and be missing from the result.
  d.expire(now + KeyDecoder::DEFAULT_ESC_WAIT_MS, q);
  Codes out;
  while (!q.empty()) out.push_back(q.pop());
  return out;
}

// One read's worth of bytes and the gap before it. Gaps add up: {0, Esc}, {30, "["}, {20, "11~"}
// arrive at 1000, 1030 and 1050.
struct Arrival {
  unsigned after_ms;  // since the previous chunk
  std::string bytes;
};

// Feeds each chunk when it arrives, settling in between as the console does.
Codes decode_timed(const std::vector<Arrival>& arrivals) {
  KeyDecoder d;
  KeyQueue q;
  std::uint64_t now = 1000;
  for (const Arrival& a : arrivals) {
    // Steps through the gap a millisecond at a time, the arrival's own millisecond included,
    // before the bytes are fed. A wait that ends during the gap is therefore settled first: with
    // {150, "x"} after an Esc, 27 is queued before the 'x'.
    for (unsigned t = 0; t < a.after_ms; ++t) d.expire(++now, q);
    d.feed(a.bytes, now, q);
  }
  d.expire(now + KeyDecoder::DEFAULT_ESC_WAIT_MS, q);
  Codes out;
  while (!q.empty()) out.push_back(q.pop());
  return out;
}

// `name` is printed when a case fails. In `expected` an extended key is two numbers, so {0, 59, 0,
// 60} is two keys, F1 and F2.
struct DecodeCase {
  const char* name;
  std::vector<std::string> chunks;
  Codes expected;
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeyCodes) {
  // Some literals are split, as in "\x1b" "a", because a hex escape takes in every hex digit after
  // it: "\x1ba" would be a single escape, not Esc and 'a'. The doubled Esc cases differ by what
  // follows: before a key sequence the first Esc is an Alt prefix, before a plain letter it is a
  // key of its own.
  const DecodeCase cases[] = {
      {"letters and digits", {"aZ9"}, {'a', 'Z', '9'}},
      {"Enter is CR", {"\r"}, {13}},
      {"Backspace as DEL", {"\x7f"}, {8}},
      {"Backspace as BS", {"\x08"}, {8}},
      {"Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-\\, Ctrl-R as codes", {"\x03\x13\x11\x1a\x1c\x12"},
       {3, 19, 17, 26, 28, 18}},
      {"lone Esc after the wait", {"\x1b"}, {27}},
      {"Esc Esc is two Escs", {"\x1b\x1b"}, {27, 27}},
      {"Esc Esc then a letter is Esc and Alt+letter", {"\x1b\x1bx"}, {27, 0, 45}},
      {"rxvt Alt+Up, Alt+F1, Alt+F5 and Linux Alt+F1: never an Esc",
       {"\x1b\x1b[A\x1b\x1b[11~\x1b\x1b[15~\x1b\x1b[[A"}, {0, 72, 0, 104, 0, 108, 0, 104}},
      {"Alt+F1 with its Esc prefix split from the rest", {"\x1b\x1b", "[11~"}, {0, 104}},
      {"rxvt and tmux Alt+F1-F4 and Alt+Up in application mode: never an Esc",
       {"\x1b\x1bOP\x1b\x1bOQ\x1b\x1bOR\x1b\x1bOS\x1b\x1bOA"}, {0, 104, 0, 105, 0, 106, 0, 107, 0, 72}},
      {"Alt+F1 as SS3 with its Esc prefix split from the rest", {"\x1b\x1b", "OP"}, {0, 104}},
      {"Alt+F1 as SS3 split before its final", {"\x1b\x1bO", "P"}, {0, 104}},
      {"F1 xterm", {"\x1bOP"}, {0, 59}},
      {"F1 vt220 / rxvt", {"\x1b[11~"}, {0, 59}},
      {"F1 Linux console", {"\x1b[[A"}, {0, 59}},
      {"F5 Linux console", {"\x1b[[E"}, {0, 63}},
      {"F2-F4 xterm", {"\x1bOQ\x1bOR\x1bOS"}, {0, 60, 0, 61, 0, 62}},
      {"F5-F12", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"Shift-F1 xterm", {"\x1b[1;2P"}, {0, 84}},
      {"Ctrl-F12 xterm", {"\x1b[24;5~"}, {0, 138}},
      {"cursor keys, normal and application mode", {"\x1b[A\x1b[B\x1bOC\x1bOD"},
       {0, 72, 0, 80, 0, 77, 0, 75}},
      {"Home End xterm", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, {0, 71, 0, 79, 0, 71, 0, 79}},
      {"Home End vt220 / rxvt", {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, {0, 71, 0, 79, 0, 71, 0, 79}},
      {"Ins Del PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {0, 82, 0, 83, 0, 73, 0, 81}},
      {"Ctrl-Left xterm", {"\x1b[1;5D"}, {0, 115}},
      {"rxvt Shift-Del", {"\x1b[3$"}, {0, 83}},
      {"Alt+a, Alt+X, Alt+1", {"\x1b" "a", "\x1bX", "\x1b" "1"}, {0, 30, 0, 45, 0, 120}},
      {"Alt+] is scan code 27", {"\x1b]"}, {0, 27}},
      {"sequence split across two reads", {"\x1b[", "11~"}, {0, 59}},
      {"split after Esc", {"\x1b", "OP"}, {0, 59}},
      {"unknown sequence dropped, keys after it kept", {"\x1b[99~x\x1b[?1;2cy"}, {'x', 'y'}},
      {"mouse-free report finals dropped", {"\x1b[I\x1b[O" "q"}, {'q'}},
      {"UTF-8 to CP437", {"\xc3\xa9\xc2\xa3\xe2\x96\x91"}, {130, 156, 176}},
      {"UTF-8 split across reads", {"\xc3", "\xa9"}, {130}},
      {"character outside CP437 dropped", {"a\xe2\x82\xacz"}, {'a', 'z'}},
      {"emoji outside CP437 dropped", {"\xf0\x9f\x98\x80!"}, {'!'}},
      {"stray continuation byte dropped", {"\x80k"}, {'k'}},
      {"keypad Enter in application mode", {"\x1bOM"}, {13}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
}

TEST(KeyDecoder, KeysAsBbsTerminalsSendThem) {
  // The same key comes under different finals: End is ESC [ K here and ESC [ F in the xterm cases,
  // and F5 is ESC O T as well as ESC [ 15 ~. All of them must hold in one decoder, with no setting
  // for the kind of terminal.
  const DecodeCase cases[] = {
      {"SyncTERM Home, End, Ins, PgUp, PgDn", {"\x1b[H\x1b[K\x1b[@\x1b[V\x1b[U"},
       {0, 71, 0, 79, 0, 82, 0, 73, 0, 81}},
      {"SyncTERM cursor keys and F1, F6", {"\x1b[A\x1b[D\x1bOP\x1b[17~"}, {0, 72, 0, 75, 0, 59, 0, 64}},
      {"SyncTERM Backspace and Delete are both Backspace", {"\x08\x7f"}, {8, 8}},
      {"PuTTY ESC[n~ and Linux F1", {"\x1b[11~\x1b[[A"}, {0, 59, 0, 59}},
      {"PuTTY VT100+ F5-F12", {"\x1bOT\x1bOU\x1bOV\x1bOW\x1bOX\x1bOY\x1bOZ\x1bO["},
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"PuTTY SCO F1, F2, F8, F11, F12", {"\x1b[M\x1b[N\x1b[T\x1b[W\x1b[X"},
       {0, 59, 0, 60, 0, 66, 0, 133, 0, 134}},
      {"PuTTY Xterm 216+ Shift-F1 and Ctrl-End", {"\x1b[1;2P\x1b[1;5F"}, {0, 84, 0, 117}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
}

// A BBS terminal's bytes are CP437 codes; its DoorWay keys are NUL and the
// scan code, as a PC sends them; its ANSI keys are read as ever.
TEST(KeyDecoder, BbsTerminalsTypeCp437AndDoorWayKeys) {
  // Strings holding a NUL are built with an explicit length, since a plain literal would end at
  // the first one. The byte after a NUL is itself the scan code: ';' is 59, F1. In "\0\0;" the
  // second NUL can't complete the first, so the first becomes Ctrl-@ (0, 3) and the second pairs
  // with ';'.
  const DecodeCase cases[] = {
      {"DoorWay F1, F10, Up, Del, Alt-X", {std::string("\0;\0D\0H\0S\0-", 10)}, {0, 59, 0, 68, 0, 72, 0, 83, 0, 45}},
      {"DoorWay key cut between reads", {std::string(1, '\0'), ";"}, {0, 59}},
      {"CP437 codes as they are", {"Caf\x82 \xB2\xFF"}, {'C', 'a', 'f', 0x82, ' ', 0xB2, 0xFF}},
      {"a lone NUL is Ctrl-@", {std::string(1, '\0')}, {0, 3}},
      {"NUL before a DoorWay key", {std::string("\0\0;", 3)}, {0, 3, 0, 59}},
      {"ANSI keys, Enter, Backspace as DEL", {"\x1bOP\x1b[B\r\x7f"}, {0, 59, 0, 80, 13, 8}},
      {"Alt with a CP437 code has no PC code", {"\x1b\x82z"}, {'z'}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks, KeyDecoder::Text::Cp437), c.expected) << c.name;
  // The same bytes from a Unix terminal: NUL is Ctrl-@ and 0x82 no character.
  EXPECT_EQ(decode({std::string("\0;", 2), "\x82" "a"}), (Codes{0, 3, ';', 'a'}));
}

TEST(KeyDecoder, TypedTextNeverActsAsACommand) {
  // CP437 has glyphs at the control codes: a pasted left arrow maps to 27, the note to 13 and the
  // inverse bullet to 8. The queue holds bare codes, so a reader couldn't tell these from the real
  // keys, and they have to be dropped before they are queued.
  const DecodeCase cases[] = {
      {"pasted left arrow (Esc's glyph) does not end the form", {"a\xe2\x86\x90" "b"}, {'a', 'b'}},
      {"pasted note (Enter's glyph) is not Enter", {"\xe2\x99\xaa"}, {}},
      {"pasted inverse bullet (Backspace's glyph) is not Backspace", {"\xe2\x97\x98"}, {}},
      {"glyphs of bell, line feed and end of file dropped", {"\xe2\x80\xa2\xe2\x97\x99\xe2\x86\x92"}, {}},
      {"other control glyphs type their codes", {"\xe2\x98\xba\xe2\x99\xa5\xe2\x99\xa6\xe2\x99\xa3\xe2\x99\xa0"},
       {1, 3, 4, 5, 6}},
      {"real Backspace, Enter and Esc keys stay keys", {"\x08\r\x1b"}, {8, 13, 27}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
}

TEST(KeyDecoder, MalformedUtf8IsDroppedAndTheNextKeyKept) {
  // Computed without a range check, C0 9B gives (0 << 6) | 0x1B = 27, an Esc, and E0 80 80 gives
  // 0, which a reader would take for the first half of an extended key and so swallow the 'k'. The
  // edges are covered from both sides: E0 9F BF (0x7FF) is overlong, while E0 A0 80 (0x800) is
  // well formed and dropped only because CP437 lacks it.
  const DecodeCase cases[] = {
      {"overlong 3-byte NUL gave half an extended key", {"\xe0\x80\x80k"}, {'k'}},
      {"overlong 4-byte NUL gave half an extended key", {"\xf0\x80\x80\x80k"}, {'k'}},
      {"overlong 3-byte C1 CSI", {"\xe0\x80\x9bk"}, {'k'}},
      {"overlong 2-byte forms", {"\xc0\x80\xc1\xbf\xc0\x9bk"}, {'k'}},
      {"overlong Esc in 2 bytes typed an Esc", {"\xc0\x9bk"}, {'k'}},
      {"overlong Esc in 3 and 4 bytes", {"\xe0\x80\x9b\xf0\x80\x80\x9bk"}, {'k'}},
      {"highest overlong 3- and 4-byte forms", {"\xe0\x9f\xbf\xf0\x8f\xbf\xbfk"}, {'k'}},
      {"surrogates", {"\xed\xa0\x80\xed\xbf\xbfk"}, {'k'}},
      {"past U+10FFFF", {"\xf4\x90\x80\x80\xf5\x80\x80\x80\xffk"}, {'k'}},
      {"lowest 2-byte form still typed", {"\xc2\xa0"}, {255}},
      {"lowest 3-byte form still decoded", {"\xe0\xa0\x80k"}, {'k'}},
      {"Alt with an overlong form", {"\x1b\xe0\x80\x9bk"}, {'k'}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
}

TEST(KeyDecoder, NoKeyLostAfterATruncatedSequence) {
  // The byte that breaks a sequence off must be read afresh, not dropped with it: in ESC [ 1 CR
  // the CR is still Enter, and in ESC [ 1 ; ESC O P the second Esc starts F1.
  const DecodeCase cases[] = {
      {"Esc [ [ then Enter kept the Enter", {"\x1b[[\r"}, {13}},
      {"Esc [ [ then Up typed [A", {"\x1b[[\x1b[A"}, {0, 72}},
      {"lone UTF-8 lead then a letter", {"\xc3" "a"}, {'a'}},
      {"lone UTF-8 lead then Enter", {"\xc3\r"}, {13}},
      {"half a 3-byte character then a letter", {"\xe2\x96" "a"}, {'a'}},
      {"Alt with a lone UTF-8 lead then Enter", {"\x1b\xc3\r"}, {13}},
      {"unfinished CSI then Enter", {"\x1b[1\r"}, {13}},
      {"unfinished CSI then Esc", {"\x1b[1;\x1b" "OP"}, {0, 59}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
}

TEST(KeyDecoder, OverLongSequenceIsDroppedWholeHoweverItArrives) {
  const std::string digits(100000, '1');
  const std::string endless = "\x1b[" + digits;
  std::vector<std::string> byte_by_byte;
  // Makes 100,004 one-byte chunks. As decode() spaces them 1 ms apart, the sequence as a whole far
  // outlasts the wait although no single gap does.
  for (char c : endless + "Ax") byte_by_byte.emplace_back(1, c);
  // The parameters run on far beyond any real key's, yet the decoder must keep track of where the
  // sequence ends, or the remaining digits would be typed. In the last case the `x` is itself the
  // final byte, after the intermediates, so no key is left.
  const DecodeCase cases[] = {
      {"ended by a final byte, in one read", {endless + "Ax"}, {'x'}},
      {"ended by a final byte, a byte a read", byte_by_byte, {'x'}},
      {"cut by Enter", {endless + "\r"}, {13}},
      {"Alt-prefixed", {"\x1b" + endless + "~y"}, {'y'}},
      {"with a leader and intermediates", {"\x1b[?" + digits + "  $x"}, {}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode(c.chunks), c.expected) << c.name;
  // Left unfinished, it ends with the wait: what comes later is typed.
  EXPECT_EQ(decode_timed({{0, endless}, {200, "5"}}), Codes{'5'});
}

TEST(KeyDecoder, LoneEscWaitsForFollowingBytes) {
  KeyDecoder d;
  KeyQueue q;
  const unsigned wait = KeyDecoder::DEFAULT_ESC_WAIT_MS;
  d.feed("\x1b", 1000, q);
  // The deadline is exact: 1 ms before it the Esc is still held and one millisecond is reported as
  // left, and at 1000 + wait it is queued. With nothing pending, ms_until_expiry() returns -1.
  d.expire(1000 + wait - 1, q);
  EXPECT_TRUE(q.empty()) << "a byte may still follow";
  EXPECT_EQ(d.ms_until_expiry(1000 + wait - 1), 1);
  d.expire(1000 + wait, q);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q.pop(), 27);
  EXPECT_EQ(d.ms_until_expiry(1000 + wait + 1), -1);
}

TEST(KeyDecoder, SequencesSplitBySlowLinksStillDecode) {
  // Each new byte restarts the wait, so gaps of 80 and 80 ms still make F1 though 160 ms pass in
  // all. In the last case the 120 ms gap is too long: ESC [ settles as Alt+[ (0, 26), and "1~"
  // arrives with no sequence open.
  const struct {
    const char* name;
    std::vector<Arrival> arrivals;
    Codes expected;
  } cases[] = {
      {"the wait counts from the last byte: Esc, [ 30 ms later, 11~ 20 ms after that",
       {{0, "\x1b"}, {30, "["}, {20, "11~"}}, {0, 59}},
      {"each gap within the wait, the whole longer than it", {{0, "\x1b"}, {80, "["}, {80, "11~"}}, {0, 59}},
      {"Up with its Esc 60 ms ahead", {{0, "\x1b"}, {60, "[A"}}, {0, 72}},
      {"Esc on its own, then a letter after the wait", {{0, "\x1b"}, {150, "x"}}, {27, 'x'}},
      {"Esc [ left waiting past the wait is Alt+[, the rest typed",
       {{0, "\x1b"}, {30, "["}, {120, "1~"}}, {0, 26, '1', '~'}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_timed(c.arrivals), c.expected) << c.name;
}

TEST(KeyDecoder, ConsoleWaitsForTheRestOfASplitSequence) {
  SimConsole sim;
  // Gaps of 80 ms, as in the table above, but now the console's own reading has to keep the wait.
  // read_key() hands out an extended key over two calls, 0 first.
  sim.type_at(0, "\x1b");
  sim.type_at(80, "[");
  sim.type_at(160, "11~");
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 59);
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
  // Numbers are brought into the range 10 to 5000, even one too large for an integer type. Text
  // that isn't digits throughout, such as "-5", "12ms" or " 50", gives the default and not the
  // part that could be read.
  const struct {
    const char* value;
    unsigned expected;
  } cases[] = {
      {nullptr, 100}, {"", 100},  {"250", 250}, {"25", 25},       {"0", 10},
      {"99999999999999999999", 5000}, {"abc", 100}, {"-5", 100}, {"12ms", 100}, {" 50", 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(esc_wait_from_env(c.value), c.expected) << (c.value ? c.value : "(unset)");
}

TEST(KeyQueue, HoldsHundredsOfKeysInOrderAndNeverSplitsAnExtendedKey) {
  KeyQueue q;
  // Leaves exactly one place free, the only state in which a single code fits and an extended key
  // doesn't.
  for (std::size_t i = 0; i < KeyQueue::CAPACITY - 1; ++i) ASSERT_TRUE(q.push(static_cast<std::uint8_t>('a' + i % 26)));
  // A refused pair must leave nothing behind: a 0 without its scan code would make the next key
  // look like one. The '!' then fitting shows that the place is still free.
  EXPECT_FALSE(q.push_extended(59)) << "only one place left";
  EXPECT_TRUE(q.push('!'));
  EXPECT_FALSE(q.push('?'));
  for (std::size_t i = 0; i < KeyQueue::CAPACITY - 1; ++i) ASSERT_EQ(q.pop(), 'a' + i % 26);
  EXPECT_EQ(q.pop(), '!');
  EXPECT_TRUE(q.empty());
}

TEST(KeyQueue, EscIsKeptWhenAPasteHasFilledTheQueue) {
  KeyDecoder d;
  KeyQueue q;
  d.feed(std::string(3 * KeyQueue::CAPACITY, 'a'), 1000, q);
  d.feed("\x1b", 1001, q);
  d.expire(2000, q);
  // The paste is cut off at CAPACITY, and the settled Esc is taken on top of that, where push()
  // would refuse an ordinary key. Whoever pastes too much can still get out.
  ASSERT_EQ(q.size(), KeyQueue::CAPACITY + 1);
  for (std::size_t i = 0; i < KeyQueue::CAPACITY; ++i) ASSERT_EQ(q.pop(), 'a');
  EXPECT_EQ(q.pop(), 27);
}

TEST(KeyQueue, EscSettledWhileAPasteFillsTheQueueStillReachesReadKey) {
  SimConsole sim;
  // The Esc is the last byte of the same burst, behind twice CAPACITY of letters that find no
  // room. Dropping those must not drop the Esc with them.
  sim.type(std::string(3 * KeyQueue::CAPACITY, 'a') + "\x1b");
  delay_ms(500);  // the paste comes in and the Esc settles while the queue is full
  for (std::size_t i = 0; i < KeyQueue::CAPACITY; ++i) ASSERT_EQ(read_key(), 'a');
  EXPECT_EQ(read_key(), 27);
}

}  // namespace

namespace {

// Keys and cursor reports are gathered separately, so a case can check that an answer shows up in
// one and leaves no trace in the other.
struct Reported {
  Codes keys;
  std::vector<std::pair<int, int>> reports;  // (row, column)
};

// As the door's decoder: CP437, cursor reports kept apart. `cut` splits the
// bytes there (0: not at all), 1 ms apart.
Reported decode_door(const std::string& bytes, std::size_t cut) {
  KeyDecoder d;
  d.set_text(KeyDecoder::Text::Cp437);
  // Changes what ESC [ numbers R means. With this on, "\x1b[1;1R" is a position; with it off, as
  // in decode(), the same form is F3 with a modifier, so "\x1b[1;2R" is Shift+F3 (0, 86).
  d.set_cursor_reports(true);
  KeyQueue q;
  std::uint64_t now = 1000;
  for (const std::string& chunk : cut == 0 ? std::vector<std::string>{bytes}
                                           : std::vector<std::string>{bytes.substr(0, cut), bytes.substr(cut)}) {
    d.feed(chunk, now, q);
    d.expire(++now, q);
  }
  d.expire(now + KeyDecoder::DEFAULT_ESC_WAIT_MS, q);
  Reported r;
  while (!q.empty()) r.keys.push_back(q.pop());
  // take_cursor_report() returns false once none is left, which ends the loop; the reports come
  // out in the order they arrived.
  for (KeyDecoder::CursorReport report; d.take_cursor_report(report);) r.reports.emplace_back(report.row, report.column);
  return r;
}

}  // namespace

// The door asks the caller's terminal where its cursor is; the answers are
// never typed, however the reads cut them, whatever their numbers.
TEST(KeyDecoder, ADoorsDecoderKeepsCursorReportsOutOfTheKeys) {
  // A number left out is reported as -1 and a third one is ignored. Esc before an answer stays a
  // key of its own, unlike Esc before ESC [ A, which makes Alt+Up: the terminal sent the answer,
  // so the Esc can't be its Alt prefix.
  const struct {
    const char* name;
    std::string bytes;
    Codes keys;
    std::vector<std::pair<int, int>> reports;
  } cases[] = {
      {"an answer between keys", "a\x1b[24;80Rb", {'a', 'b'}, {{24, 80}}},
      {"big numbers", "\x1b[999;9999R", {}, {{999, 9999}}},
      {"numbers missing", "\x1b[;R\x1b[5R", {}, {{-1, -1}, {5, -1}}},
      {"three numbers", "\x1b[24;80;1Rx", {'x'}, {{24, 80}}},
      {"Esc typed just before an answer stays Esc", "\x1b\x1b[25;80R", {27}, {{25, 80}}},
      {"two answers, then F3 as SyncTERM and PuTTY send it", "\x1b[1;1R\x1b[2;2R\x1bOP\x1bOR", {0, 59, 0, 61},
       {{1, 1}, {2, 2}}},
      {"a DEC report with a leader is no key either", "\x1b[?24;80;1Rk", {'k'}, {}},
      // No numbers at all is no answer: F3, as some terminals send it.
      {"ESC [ R alone is F3", "\x1b[Rk", {0, 61, 'k'}, {}},
  };
  for (const auto& c : cases) {
    // Tries the whole string (cut 0) and then every place it can be split into two non-empty
    // reads, so the decoder may rely on no part of an answer arriving together.
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
      const Reported r = decode_door(c.bytes, cut);
      EXPECT_EQ(r.keys, c.keys);
      EXPECT_EQ(r.reports, c.reports);
    }
  }
  // A Unix terminal's decoder reads xterm's Shift+F3 as ever.
  EXPECT_EQ(decode({"\x1b[1;2R"}), (Codes{0, 86}));
}
