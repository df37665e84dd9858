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
    {"instruments", 0, 128 * 12},
    {"order list", 1536, 51},
    {"patterns", 1587, 9 * 64 * 9 * 2},
    {"trailing byte", 11955, 1},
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
  for (int i = 0; i < 128; ++i) {
    const auto record = m.begin() + PARTS[0].offset + i * 12;
    const bool zero = std::all_of(record, record + 12, [](std::uint8_t b) { return b == 0; });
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
  for (int p = 19; p < 51; ++p) EXPECT_EQ(order[p], 0xFF) << "position " << p;

  // Every played pattern holds notes; pattern 8 is stored all the same.
  for (int pattern = 0; pattern < 8; ++pattern) {
    const auto cells = m.begin() + PARTS[2].offset + pattern * 1152;
    EXPECT_TRUE(std::any_of(cells, cells + 1152, [](std::uint8_t b) { return b != 0; })) << pattern;
  }
  EXPECT_EQ(m[PARTS[3].offset], 0x00);
}

}  // namespace
