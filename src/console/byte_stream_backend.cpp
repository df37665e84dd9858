/*
 * Turns a terminal's bytes into key codes by way of the decoder and drops what was typed while the
 * form was hidden. Keys from decode_now wait in decoded_ and go out ahead of newer ones, so typing
 * order holds.
 */
#include "console/byte_stream_backend.h"

#include "console/console.h"

void ByteStreamBackend::pass_on(KeyQueue& typed, KeyQueue& keys) const {
  const bool hidden = form_hidden();
  while (!typed.empty()) {
    const std::uint8_t code = typed.pop();
    // Taking the pair together keeps a scan code of 27 from passing as Esc.
    if (code == KEY_EXTENDED && !typed.empty()) {
      const std::uint8_t scan = typed.pop();  // the scan code goes with it
      if (!hidden) keys.push_extended(scan);
    } else if (!hidden || code == KEY_ESC) {
      keys.push(code);
    }
  }
}

// No form_hidden check here: decode_now filtered these keys when they were decoded.
void ByteStreamBackend::pass_on_decoded(KeyQueue& keys) {
  while (!decoded_.empty()) {
    const std::uint8_t code = decoded_.pop();
    if (code == KEY_EXTENDED && !decoded_.empty())
      keys.push_extended(decoded_.pop());
    else
      keys.push(code);
  }
}

std::size_t ByteStreamBackend::decode_now(std::string_view bytes) {
  KeyQueue typed;
  decoder_.feed(bytes, now_ms(), typed);
  // Counted before pass_on empties the queue, so dropped codes count too.
  const std::size_t count = typed.size();
  pass_on(typed, decoded_);
  return count;
}

void ByteStreamBackend::take(const std::string& bytes, std::uint64_t now, bool settle_all, KeyQueue& keys) {
  pass_on_decoded(keys);
  KeyQueue typed;
  decoder_.feed(bytes, now, typed);
  // Runs even when no bytes came, which is how a lone Esc gets out after its wait.
  if (settle_all)
    decoder_.settle(typed);
  else
    decoder_.expire(now, typed);
  pass_on(typed, keys);
}

bool ByteStreamBackend::wait_keys(int timeout_ms, KeyQueue& keys) {
  pass_on_decoded(keys);
  // Wake up in time to settle a lone Esc once its wait is over.
  const int settle_ms = decoder_.ms_until_expiry(now_ms());
  // With no limit (-1) and 30 ms left to settle, the wait is 30; a timeout of 0 stays 0.
  if (settle_ms >= 0 && (timeout_ms < 0 || settle_ms < timeout_ms)) timeout_ms = settle_ms;
  std::string bytes;
  const bool repaint = wait_bytes(timeout_ms, bytes);
  take(bytes, now_ms(), false, keys);
  return repaint;
}

void ByteStreamBackend::take_rest(KeyQueue& keys) {
  std::string bytes;
  read_rest(bytes);
  take(bytes, now_ms(), true, keys);
}
