// A backend whose keys arrive as the bytes a terminal sends (a tty, a telnet
// caller, a test's script): it owns the key decoder that turns them into PC
// key codes, with its wait for the rest of a sequence after a lone Esc.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console_backend.h"
#include "console/key_decoder.h"

class ByteStreamBackend : public ConsoleBackend {
 public:
  bool wait_keys(int timeout_ms, KeyQueue& keys) final;
  void take_rest(KeyQueue& keys) final;

  // How long a lone Esc waits for the rest of its sequence, and what the
  // bytes are (UTF-8 from a Unix terminal, CP437 from a BBS terminal).
  KeyDecoder& decoder() { return decoder_; }

 protected:
  // Waits at most timeout_ms (0: just look, -1: no limit) for typed bytes and
  // appends those that arrived to `bytes`; may return early with none. True
  // as for wait_keys.
  virtual bool wait_bytes(int timeout_ms, std::string& bytes) = 0;

  // Appends what can still be read at once, without waiting: the bytes
  // typed before the line closed or the run was ended.
  virtual void read_rest(std::string& /*bytes*/) {}

  // True while the user can't see the form (a notice asks for a larger
  // window): what they type then is dropped, all but Esc, which saves.
  virtual bool form_hidden() const { return false; }

  // Decodes bytes at once, rather than those wait_bytes hands back after
  // the wait: the keys are judged by the form as it stands now (a window
  // size read next doesn't reach back to them) and reach the key queue at
  // the next wait_keys. Returns how many key codes they gave.
  std::size_t decode_now(std::string_view bytes);

 private:
  // Keys typed while the form is hidden are dropped, all but Esc.
  void pass_on(KeyQueue& typed, KeyQueue& keys) const;
  void pass_on_decoded(KeyQueue& keys);
  // Decodes `bytes` into `keys`, after those decoded already; `settle_all`:
  // what the decoder holds is settled at once rather than when its wait is
  // over.
  void take(const std::string& bytes, std::uint64_t now, bool settle_all, KeyQueue& keys);
  KeyDecoder decoder_;
  KeyQueue decoded_;  // by decode_now, not yet in the key queue
};
