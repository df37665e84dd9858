// A length-prefixed CP437 string of at most 255 characters, as the form keeps
// its texts. Assigning or appending past the maximum keeps the first
// characters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct ShortString {
  std::uint8_t length = 0;
  std::array<char, 255> chars{};

  std::string_view view() const { return {chars.data(), length}; }
  bool empty() const { return length == 0; }

  void assign(std::string_view text) {
    length = static_cast<std::uint8_t>(text.size() < chars.size() ? text.size() : chars.size());
    for (std::uint8_t i = 0; i < length; ++i) chars[i] = text[i];
  }
  void push_back(std::uint8_t character) {
    if (length < chars.size()) chars[length++] = static_cast<char>(character);
  }
  void pop_back() {
    if (length > 0) --length;
  }
  bool operator==(std::string_view text) const { return view() == text; }
};
