// The module behind the program: where it is and how it is laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "music/music.h"
#include "music_test_support.h"

namespace {

TEST(ZarvformExe, IsTheLinkedImageFollowedByTheModuleByteForByte) {
  const auto exe = read_file(ZARVFORM_EXE);
  const auto image = read_file(ZARVFORM_IMAGE);
  const auto& module = built_module();
  ASSERT_EQ(module.size(), static_cast<std::size_t>(MODULE_SIZE));
  ASSERT_EQ(exe.size(), image.size() + module.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), exe.begin()));
  EXPECT_TRUE(std::equal(module.begin(), module.end(), exe.end() - MODULE_SIZE));
  // The image is a program of its own: the module is not part of what loads.
  EXPECT_TRUE(std::equal(exe.begin(), exe.begin() + 4, "\x7f" "ELF"));
}

struct Part {
  const char* name;
  int offset;
  int size;
};

constexpr Part PARTS[] = {
    {"instruments", hsc::INSTRUMENTS_OFFSET, hsc::INSTRUMENT_RECORDS * hsc::INSTRUMENT_BYTES},
    {"order list", hsc::ORDER_OFFSET, hsc::ORDER_BYTES},
    {"patterns", hsc::PATTERNS_OFFSET, hsc::MODULE_PATTERNS * hsc::PATTERN_BYTES},
    {"trailing byte", hsc::TRAILER_OFFSET, 1},
};

TEST(Module, HasItsPartsInOrderAndTheirContent) {
  const auto& m = built_module();
  int at = 0;
  for (const auto& part : PARTS) {
    EXPECT_EQ(part.offset, at) << part.name;
    at += part.size;
  }
  ASSERT_EQ(at, MODULE_SIZE);
  ASSERT_EQ(m.size(), static_cast<std::size_t>(MODULE_SIZE));

  // Instruments 0..10 defined, the other 117 all zero.
  for (int i = 0; i < hsc::INSTRUMENT_RECORDS; ++i) {
    const auto record = m.begin() + PARTS[0].offset + i * hsc::INSTRUMENT_BYTES;
    const bool zero = std::all_of(record, record + hsc::INSTRUMENT_BYTES, [](std::uint8_t b) { return b == 0; });
    EXPECT_EQ(zero, i > 10) << "instrument " << i;
  }

  // 19 positions playing patterns 0..7, starting with a pattern, then 32
  // end marks: no jumps, and pattern 8 in no position.
  const auto order = m.begin() + PARTS[1].offset;
  std::set<int> played;
  for (int p = 0; p < 19; ++p) {
    EXPECT_LE(order[p], 7) << "position " << p;
    played.insert(order[p]);
  }
  EXPECT_EQ(played.size(), 8u) << "every pattern 0..7 is played";
  for (int p = 19; p < hsc::ORDER_BYTES; ++p) EXPECT_EQ(order[p], hsc::END_MARK) << "position " << p;

  // Every played pattern holds notes; pattern 8 is stored all the same.
  for (int pattern = 0; pattern < 8; ++pattern) {
    const auto cells = m.begin() + PARTS[2].offset + pattern * hsc::PATTERN_BYTES;
    EXPECT_TRUE(std::any_of(cells, cells + hsc::PATTERN_BYTES, [](std::uint8_t b) { return b != 0; })) << pattern;
  }
  EXPECT_EQ(m[PARTS[3].offset], 0x00);
}

}  // namespace
