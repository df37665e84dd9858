#include "console/byte_stream_backend.h"

#include "console/console.h"

void ByteStreamBackend::pass_on(KeyQueue& typed, KeyQueue& keys) const {
  const bool hidden = form_hidden();
  while (!typed.empty()) {
    const std::uint8_t code = typed.pop();
    if (code == KEY_EXTENDED && !typed.empty()) {
      const std::uint8_t scan = typed.pop();  // the scan code goes with it
      if (!hidden) keys.push_extended(scan);
    } else if (!hidden || code == KEY_ESC) {
      keys.push(code);
    }
  }
}

std::size_t ByteStreamBackend::decode_now(std::string_view bytes) {
  KeyQueue typed;
  decoder_.feed(bytes, now_ms(), typed);
  const std::size_t count = typed.size();
  pass_on(typed, decoded_);
  return count;
}

bool ByteStreamBackend::wait_keys(int timeout_ms, KeyQueue& keys) {
  pass_on_decoded(keys);
  if (!keys.empty()) typed_ahead();
  // Wake up in time to settle a lone Esc once its wait is over.
  const int settle_ms = decoder_.ms_until_expiry(now_ms());
  if (settle_ms >= 0 && (timeout_ms < 0 || settle_ms < timeout_ms)) timeout_ms = settle_ms;
  std::string bytes;
  const bool repaint = wait_bytes(timeout_ms, bytes);
  pass_on_decoded(keys);
  const std::uint64_t now = now_ms();
  KeyQueue typed;
  decoder_.feed(bytes, now, typed);
  decoder_.expire(now, typed);
  pass_on(typed, keys);
  return repaint;
}

void ByteStreamBackend::pass_on_decoded(KeyQueue& keys) {
  while (!decoded_.empty()) {
    const std::uint8_t code = decoded_.pop();
    if (code == KEY_EXTENDED && !decoded_.empty())
      keys.push_extended(decoded_.pop());
    else
      keys.push(code);
  }
}
