#include "console/byte_stream_backend.h"

#include "console/console.h"

void ByteStreamBackend::take(const std::string& bytes, std::uint64_t now, bool settle_all, KeyQueue& keys) {
  KeyQueue typed;
  KeyQueue& into = form_hidden() ? typed : keys;
  decoder_.feed(bytes, now, into);
  if (settle_all)
    decoder_.settle(into);
  else
    decoder_.expire(now, into);
  while (!typed.empty()) {
    const std::uint8_t code = typed.pop();
    if (code == KEY_EXTENDED && !typed.empty())
      typed.pop();  // the scan code goes with it
    else if (code == KEY_ESC)
      keys.push(KEY_ESC);
  }
}

bool ByteStreamBackend::wait_keys(int timeout_ms, KeyQueue& keys) {
  // Wake up in time to settle a lone Esc once its wait is over.
  const int settle_ms = decoder_.ms_until_expiry(now_ms());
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
