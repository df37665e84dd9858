// load_music_module: the last MODULE_SIZE bytes of "ZARVFORM.exe" in the
// current directory, or the run-time error report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "form/form_state.h"
#include "music/music.h"
#include "music_test_support.h"

namespace {

// Byte i is from + 7 * i, cut to 8 bits: from 3 it runs 3, 10, 17, and at i = 37 the sum 262
// becomes 6. As 7 is odd, the run repeats only after 256 bytes, so data landing a few bytes off
// does not compare equal.
std::vector<std::uint8_t> counting_bytes(std::size_t n, std::uint8_t from) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(from + i * 7);
  return bytes;
}

// The listing holds a descriptor of its own while it counts, so the number is good only for
// comparing with another call.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

struct FailureCase {
  const char* what;
  // Called once the case's ScratchDir exists, since the names it creates are relative.
  std::function<bool()> make;  // false: the case cannot be made here
  int status;
};

TEST(LoadMusicModule, FailuresEndWithTheReportAndTheirNumber) {
  const FailureCase cases[] = {
      {"no such file", [] { return true; }, 2},
      {"a directory of that name",
       [] {
         std::filesystem::create_directory("ZARVFORM.exe");
         return true;
       },
       5},
      {"a file it may not read",
       [] {
         write_file("ZARVFORM.exe", counting_bytes(20000, 1));
         ::chmod("ZARVFORM.exe", 0);
         return ::geteuid() != 0;  // root reads it all the same
       },
       5},
      {"the name in another case",
       [] {
         // File names on Linux are case-sensitive, so this ends like the missing file, with 2 and
         // not 5.
         write_file("zarvform.exe", counting_bytes(20000, 1));
         return true;
       },
       2},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (!c.make()) continue;
    SimConsole console;
    const Ending end = run_to_end(load_music_module);
    EXPECT_EQ(end.status, c.status) << c.what;
    EXPECT_TRUE(is_report(end.output, c.status, "\r\n")) << c.what << ": " << end.output;
    EXPECT_EQ(g_state.module_ptr, nullptr) << c.what;
    // A run that fails after the open can leave its descriptor in g_state; closed here so that the
    // cases don't pile them up.
    if (g_state.exe_file >= 0) ::close(g_state.exe_file);
  }
}

TEST(LoadMusicModule, OpenAndReadFailuresPointToDifferentStatements) {
  ScratchDir dir;
  SimConsole console;
  const Ending missing = run_to_end(load_music_module);
  // Made only after the first run, so the same call meets no file first and then a directory.
  std::filesystem::create_directory("ZARVFORM.exe");
  const Ending directory = run_to_end(load_music_module);
  if (g_state.exe_file >= 0) ::close(g_state.exe_file);
  ASSERT_EQ(missing.status, 2);
  ASSERT_EQ(directory.status, 5);
  // Only these nine characters are compared: the whole reports differ anyway by their numbers, 2
  // and 5.
  EXPECT_NE(missing.output.substr(21, 9), directory.output.substr(21, 9));
}

TEST(LoadMusicModule, TakesTheLastModuleSizeBytesAndClosesTheFile) {
  ScratchDir dir;
  // Longer than 65535 on purpose: an offset cut to 16 bits would be 4465 and fail the exe_size
  // check below.
  const std::vector<std::uint8_t> image = counting_bytes(70001, 3);
  // Built whole rather than by insert(), which g++ 12 for arm64 warns about
  // falsely (array-bounds).
  std::vector<std::uint8_t> exe(image.size() + built_module().size());
  // The inner copy returns the position just past the image, which is where the module goes.
  std::copy(built_module().begin(), built_module().end(), std::copy(image.begin(), image.end(), exe.begin()));
  write_file("ZARVFORM.exe", exe);
  SimConsole console;
  // Counted with the console already set up, so that only the loader can change the number.
  const int descriptors = open_descriptors();

  const Ending end = run_to_end(load_music_module);
  // Here -1 stands for a load that returned instead of ending the program.
  EXPECT_EQ(end.status, -1);
  EXPECT_EQ(end.output, "");
  EXPECT_EQ(g_state.exe_size, image.size());
  EXPECT_EQ(g_state.read_count, MODULE_SIZE);
  EXPECT_TRUE(std::equal(built_module().begin(), built_module().end(), g_state.module_buffer.begin()));
  EXPECT_TRUE(std::all_of(g_state.module_buffer.begin() + MODULE_SIZE, g_state.module_buffer.end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(g_state.module_ptr, g_state.module_buffer.data());
  EXPECT_EQ(g_state.exe_file, -1);
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(LoadMusicModule, AShorterFileLandsWholeAtTheStartWithNoFailure) {
  // For 5000 bytes, exe_size stays 0 instead of going negative, read_count is 5000 and the buffer
  // is zero from index 5000 on. MODULE_SIZE itself is the edge where nothing precedes the module.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, std::size_t{MODULE_SIZE}}) {
    ScratchDir dir;
    const std::vector<std::uint8_t> bytes = counting_bytes(size, 11);
    write_file("ZARVFORM.exe", bytes);
    SimConsole console;
    const Ending end = run_to_end(load_music_module);
    EXPECT_EQ(end.status, -1) << size;
    EXPECT_EQ(g_state.exe_size, 0u) << size;
    EXPECT_EQ(g_state.read_count, size) << size;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), g_state.module_buffer.begin())) << size;
    EXPECT_TRUE(std::all_of(g_state.module_buffer.begin() + static_cast<long>(size), g_state.module_buffer.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << size;
    // Set even for the empty file, unlike after a failure, where it stays null.
    EXPECT_EQ(g_state.module_ptr, g_state.module_buffer.data()) << size;
  }
}

}  // namespace
