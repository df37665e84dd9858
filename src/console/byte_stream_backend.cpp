#include "console/byte_stream_backend.h"

#include "console/console.h"

bool ByteStreamBackend::wait_keys(int timeout_ms, KeyQueue& keys) {
  // Wake up in time to settle a lone Esc once its wait is over.
  const int settle_ms = decoder_.ms_until_expiry(now_ms());
  if (settle_ms >= 0 && (timeout_ms < 0 || settle_ms < timeout_ms)) timeout_ms = settle_ms;
  std::string bytes;
  const bool repaint = wait_bytes(timeout_ms, bytes);
  const std::uint64_t now = now_ms();
  if (!form_hidden()) {
    decoder_.feed(bytes, now, keys);
    decoder_.expire(now, keys);
    return repaint;
  }
  KeyQueue typed;
  decoder_.feed(bytes, now, typed);
  decoder_.expire(now, typed);
  while (!typed.empty()) {
    const std::uint8_t code = typed.pop();
    if (code == KEY_EXTENDED && !typed.empty())
      typed.pop();  // the scan code goes with it
    else if (code == KEY_ESC)
      keys.push(KEY_ESC);
  }
  return repaint;
}
