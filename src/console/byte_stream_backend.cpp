#include "console/byte_stream_backend.h"

bool ByteStreamBackend::wait_keys(int timeout_ms, KeyQueue& keys) {
  // Wake up in time to settle a lone Esc once its wait is over.
  const int settle_ms = decoder_.ms_until_expiry(now_ms());
  if (settle_ms >= 0 && (timeout_ms < 0 || settle_ms < timeout_ms)) timeout_ms = settle_ms;
  std::string bytes;
  const bool repaint = wait_bytes(timeout_ms, bytes);
  const std::uint64_t now = now_ms();
  decoder_.feed(bytes, now, keys);
  decoder_.expire(now, keys);
  return repaint;
}
