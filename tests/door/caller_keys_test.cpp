// The hand-trial caller types what a BBS terminal would: CP437, however the
// UTF-8 keyboard's bytes are cut up.
#include <gtest/gtest.h>

#include <string>

#include "support/cp437_stream.h"

TEST(CallerKeys, Utf8TypedGoesOutAsCp437EvenWhenCutBetweenReads) {
  const struct {
    std::string typed, sent;
  } rows[] = {
      {"Caf\xC3\xA9", "Caf\x82"},            // é
      {"\xE2\x96\x93x", "\xB2x"},            // ▓
      {"\x1B[A\r\x7F", "\x1B[A\r\x7F"},      // keys pass as they are
      {"a\xE2\x82\xAC" "b", "ab"},           // € has no CP437 code
      {"\xC3" "a", "a"},                     // a character cut short
      {"\xF0\x9F\x98\x80!", "!"},            // outside the code page
  };
  for (const auto& row : rows) {
    Cp437Keys whole;
    EXPECT_EQ(whole.encode(row.typed), row.sent) << row.typed;
    Cp437Keys bytewise;
    std::string sent;
    for (char c : row.typed) sent += bytewise.encode(std::string(1, c));
    EXPECT_EQ(sent, row.sent) << row.typed;
  }
}
