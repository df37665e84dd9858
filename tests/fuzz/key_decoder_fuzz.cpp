// The key decoder on arbitrary bytes, arriving in arbitrary reads at
// arbitrary times. The input's front chooses the reads (how long each waits
// after the one before, how many bytes it brings) and a seed for splitting
// them further; the rest are the bytes. Checked:
// - never half an extended key: every 0 a call gives is followed, in the
//   same call, by its (non-zero) scan code;
// - the same bytes at the same times decode the same, read whole, a byte at
//   a time or split anywhere;
// - without an Esc byte, no Esc, Enter, Backspace or extended key comes but
//   from the bytes for those keys (typed text never acts as a command);
// - no key is lost after whatever came before: an Enter fed straight after
//   it is still a key, and after the wait a 'Z' comes out last.
// - the same cursor reports come out however the bytes are cut, where no
//   piece brings more than the decoder keeps (MAX_REPORTS: the door asks
//   one question at a time, so more are no answers of its).
// Whose keys the bytes are comes from the top bit of the run's 32-bit seed:
// set, a BBS terminal's as the door reads them (CP437, NUL and a scan code
// for an extended key, cursor reports kept apart); clear, a Unix terminal's
// (UTF-8).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "console/key_decoder.h"

namespace {

using Codes = std::vector<std::uint8_t>;

struct Read {
  std::uint64_t at_ms;
  std::string bytes;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key_decoder_fuzz: %s\n", what);
  std::abort();
}

// Takes what one call queued, checking that no extended key is cut.
void drain(KeyQueue& q, Codes& out) {
  Codes batch;
  while (!q.empty()) batch.push_back(q.pop());
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (batch[i] == 0 && (++i == batch.size() || batch[i] == 0)) fail("half an extended key");
  out.insert(out.end(), batch.begin(), batch.end());
}

enum class Cut { WHOLE, BYTES, RANDOM };

// Runs the reads the way the console does: what is pending is settled when
// its wait is over, before the next read arrives. Each read is fed whole, a
// byte at a time, or in pieces of 1 to 7 bytes chosen by `seed`.
class Run {
 public:
  explicit Run(KeyDecoder::Text text) {
    d_.set_text(text);
    d_.set_cursor_reports(text == KeyDecoder::Text::Cp437);
  }
  Codes codes;
  std::vector<std::pair<int, int>> reports;
  bool reports_dropped = false;  // a piece brought more than the decoder keeps

  void play(const std::vector<Read>& reads, Cut cut, std::uint32_t seed = 0) {
    for (const Read& r : reads) {
      settle_until(r.at_ms);
      for (std::size_t pos = 0; pos < r.bytes.size();) {
        std::size_t n = r.bytes.size() - pos;
        if (cut == Cut::BYTES) n = 1;
        if (cut == Cut::RANDOM) n = std::min<std::size_t>(n, 1 + next(seed) % 7);
        d_.feed(std::string_view(r.bytes).substr(pos, n), r.at_ms, q_);
        drain(q_, codes);
        d_.expire(r.at_ms, q_);
        drain(q_, codes);
        std::size_t taken = 0;
        for (KeyDecoder::CursorReport c; d_.take_cursor_report(c); ++taken) reports.emplace_back(c.row, c.column);
        if (taken >= KeyDecoder::MAX_REPORTS) reports_dropped = true;
        pos += n;
      }
      now_ = r.at_ms;
    }
  }

  void feed(std::string_view bytes) {
    d_.feed(bytes, now_, q_);
    drain(q_, codes);
  }

  void settle() { settle_until(now_ + 10 * KeyDecoder::MAX_ESC_WAIT_MS); }

 private:
  void settle_until(std::uint64_t until) {
    for (int i = 0; i < 4; ++i) {
      const int wait = d_.ms_until_expiry(now_);
      if (wait < 0 || now_ + static_cast<std::uint64_t>(wait) > until) break;
      now_ += static_cast<std::uint64_t>(wait);
      d_.expire(now_, q_);
      drain(q_, codes);
    }
    if (d_.ms_until_expiry(now_) == 0) fail("the wait is over but nothing was settled");
    now_ = std::max(now_, until);
  }

  std::uint32_t next(std::uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  }

  KeyDecoder d_;
  KeyQueue q_;
  std::uint64_t now_ = 1000;
};

std::vector<Read> make_reads(FuzzedDataProvider& in) {
  const int count = in.ConsumeIntegralInRange(1, 12);
  std::vector<std::pair<unsigned, std::size_t>> shape;
  for (int i = 0; i < count; ++i)
    shape.emplace_back(in.ConsumeIntegralInRange(0u, 300u), in.ConsumeIntegralInRange<std::size_t>(0, 200));
  std::vector<Read> reads;
  std::uint64_t at = 1000;
  for (auto [gap, length] : shape) {
    at += gap;
    reads.push_back({at, in.ConsumeBytesAsString(length)});
  }
  // Whatever is left comes in reads of their own; none is large enough to
  // fill the key queue in one go.
  while (in.remaining_bytes() > 0) reads.push_back({++at, in.ConsumeBytesAsString(200)});
  return reads;
}

void check_commands_come_from_their_bytes(const std::vector<Read>& reads, const Codes& codes, bool cp437) {
  std::size_t esc = 0, cr = 0, bs = 0, nul = 0;
  for (const Read& r : reads)
    for (char c : r.bytes) {
      esc += c == '\x1b';
      cr += c == '\r';
      bs += c == '\b' || c == '\x7f';
      nul += c == '\0';
    }
  if (esc > 0) return;
  const auto count = [&](std::uint8_t v) { return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), v)); };
  // A DoorWay key's scan code may be any byte, an Enter's or Backspace's too.
  const bool scans = cp437 && nul > 0;
  if (count(27) != 0 || count(0) != nul || (!scans && (count(13) != cr || count(8) != bs)))
    fail("a typed character acted as Esc, Enter, Backspace or an extended key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
  const std::vector<Read> reads = make_reads(in);

  const bool cp437 = (seed & 0x80000000u) != 0;
  const KeyDecoder::Text text = cp437 ? KeyDecoder::Text::Cp437 : KeyDecoder::Text::Utf8;
  Run whole(text), bytewise(text), split(text);
  whole.play(reads, Cut::WHOLE);
  bytewise.play(reads, Cut::BYTES);
  split.play(reads, Cut::RANDOM, seed);
  if (whole.codes != bytewise.codes || whole.codes != split.codes)
    fail("the same bytes at the same times decoded differently");
  // A byte at a time brings one report at most, a piece of up to 7 bytes
  // three: neither more than the decoder keeps.
  if (whole.reports != bytewise.reports && !whole.reports_dropped)
    fail("the same bytes at the same times gave different cursor reports");
  if (split.reports != bytewise.reports)
    fail("the same bytes at the same times gave different cursor reports");
  // A BBS terminal's last NUL waits for its scan code: settled first.
  Run settled = whole;
  settled.settle();
  check_commands_come_from_their_bytes(reads, settled.codes, cp437);

  // An Enter straight after anything is still a key (Alt+Enter after a lone Esc).
  const std::size_t before = whole.codes.size();
  whole.feed("\r");
  whole.settle();
  const Codes tail(whole.codes.begin() + static_cast<std::ptrdiff_t>(before), whole.codes.end());
  if (tail.empty() || (tail.back() != 13 && tail.back() != 28)) fail("an Enter after the input was lost");

  bytewise.settle();
  bytewise.feed("Z");
  if (bytewise.codes.empty() || bytewise.codes.back() != 'Z') fail("a key after a settled input was lost");
  return 0;
}
